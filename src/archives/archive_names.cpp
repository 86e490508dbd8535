#include "archive_names.h"

#include <algorithm>
#include <array>

namespace talve {
namespace {

struct Suffix {
  std::string_view text;  // lowercase, with its dot
  PackKind kind;
};

// Compressed tars come first: ".tar.gz" is an archive, ".gz" alone a stream.
constexpr std::array<Suffix, 27> kSuffixes = {{
    {".tar.gz", PackKind::kArchive},   {".tar.bz2", PackKind::kArchive},
    {".tar.xz", PackKind::kArchive},   {".tar.zst", PackKind::kArchive},
    {".tar.lz4", PackKind::kArchive},  {".tar.lzma", PackKind::kArchive},
    {".tar.z", PackKind::kArchive},    {".tgz", PackKind::kArchive},
    {".tbz", PackKind::kArchive},      {".tbz2", PackKind::kArchive},
    {".txz", PackKind::kArchive},      {".tzst", PackKind::kArchive},
    {".tar", PackKind::kArchive},      {".zip", PackKind::kArchive},
    {".7z", PackKind::kArchive},       {".cpio", PackKind::kArchive},
    {".ar", PackKind::kArchive},       {".a", PackKind::kArchive},
    {".gz", PackKind::kCompressed},    {".bz2", PackKind::kCompressed},
    {".xz", PackKind::kCompressed},    {".lzma", PackKind::kCompressed},
    {".zst", PackKind::kCompressed},   {".lz4", PackKind::kCompressed},
    {".z", PackKind::kCompressed},     {".gzip", PackKind::kCompressed},
    {".bzip2", PackKind::kCompressed},
}};

bool EndsWithNoCase(std::string_view name, std::string_view lowerSuffix) {
  if (name.size() <= lowerSuffix.size()) return false;  // a bare ".gz" names no file inside
  std::string_view tail = name.substr(name.size() - lowerSuffix.size());
  return std::equal(tail.begin(), tail.end(), lowerSuffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

const Suffix* FindSuffix(std::string_view name) {
  for (const Suffix& suffix : kSuffixes) {
    if (EndsWithNoCase(name, suffix.text)) return &suffix;
  }
  return nullptr;
}

}  // namespace

PackKind PackKindOfName(std::string_view name) {
  const Suffix* suffix = FindSuffix(name);
  return suffix ? suffix->kind : PackKind::kNone;
}

std::string_view NameInside(std::string_view name) {
  const Suffix* suffix = FindSuffix(name);
  if (!suffix || suffix->kind != PackKind::kCompressed) return name;
  return name.substr(0, name.size() - suffix->text.size());
}

}  // namespace talve
