// talve-corpus FILES SEED FOLDER: writes a deterministic tree of FILES files
// under FOLDER for the speed comparison. Nested folders; mostly code-like
// ASCII, some Japanese UTF-8, some CR LF files, some lines over 4 KB and some
// binary files. The same FILES and SEED always give the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

const std::vector<std::string> kWords{
    "int",      "return", "buffer",  "size_t",  "const",   "static",  "value",  "count",
    "index",    "result", "struct",  "config",  "handler", "message", "status", "error",
    "length",   "offset", "pointer", "string",  "vector",  "update",  "delete", "create",
    "file",     "folder", "search",  "replace", "line",    "piece",   "block",  "match",
    "if",       "else",   "for",     "while",   "switch",  "case",    "break",  "void",
    "unsigned", "char",   "double",  "float",   "bool",    "true",    "false",  "nullptr",
    "TODO",     "FIXME",  "Widget",  "Manager", "Factory", "Context", "Stream", "Parser"};
const std::vector<std::string> kJapanese{"検索",   "置換",     "ファイル", "フォルダ", "文字列",
                                         "設定",   "表示",     "結果",     "行番号",   "一覧",
                                         "です",   "ます",     "する",     "この",     "その",
                                         "日本語", "テキスト", "確認",     "保存",     "終了"};
const std::vector<std::string> kOperators{
    " = ", " + ", " - ", " * ", " / ", " == ", " != ", " < ", " > ", " && ", " || "};

// The planted word the benchmark looks for, in three spellings. It is rare, so
// that fewer than 512 files have hits and every search reads the whole corpus.
const char* const kMarkers[] = {"talvemarker", "TalveMarker", "TALVEMARKER"};

void CodeLine(Random& random, std::string& out, bool longLine) {
  std::size_t indent = random.Below(4) * 2;
  out.append(indent, ' ');
  std::size_t words = longLine ? 600 + random.Below(400) : 2 + random.Below(9);
  for (std::size_t w = 0; w < words; ++w) {
    if (w > 0) out += (w % 3 == 2) ? kOperators[random.Below(kOperators.size())] : " ";
    out += kWords[random.Below(kWords.size())];
    if (random.Below(7) == 0) out += std::to_string(random.Below(1000));
  }
  if (random.Below(100000) == 0) {
    out += " ";
    out += kMarkers[random.Below(3)];
  }
  out += random.Below(3) == 0 ? ");" : ";";
}

void JapaneseLine(Random& random, std::string& out) {
  std::size_t words = 3 + random.Below(12);
  for (std::size_t w = 0; w < words; ++w) {
    out += kJapanese[random.Below(kJapanese.size())];
    if (random.Below(5) == 0) out += kWords[random.Below(kWords.size())];
  }
  if (random.Below(100000) == 0) out += kMarkers[random.Below(3)];
  out += "。";
}

enum class Kind { Code, CrLfCode, Japanese, LongLines, Binary };

Kind PickKind(Random& random) {
  std::size_t roll = random.Below(100);
  if (roll < 75) return Kind::Code;
  if (roll < 83) return Kind::CrLfCode;
  if (roll < 93) return Kind::Japanese;
  if (roll < 97) return Kind::LongLines;
  return Kind::Binary;
}

const char* Extension(Kind kind, Random& random) {
  static const char* const kCode[] = {".c", ".h", ".cpp", ".py", ".java", ".txt"};
  switch (kind) {
    case Kind::Code:
    case Kind::CrLfCode:
      return kCode[random.Below(6)];
    case Kind::Japanese:
      return ".md";
    case Kind::LongLines:
      return ".js";
    case Kind::Binary:
      return ".bin";
  }
  return ".txt";
}

std::size_t PickSize(Random& random) {
  // Mostly 1 KB to 60 KB, one file in a hundred about a megabyte: about 40 KB on average.
  if (random.Below(100) == 0) return 512 * 1024 + random.Below(1024 * 1024);
  return 1024 + random.Below(59 * 1024);
}

void FillText(Random& random, Kind kind, std::size_t size, std::string& out) {
  const char* lineEnd = kind == Kind::CrLfCode ? "\r\n" : "\n";
  while (out.size() < size) {
    if (kind == Kind::Japanese) {
      JapaneseLine(random, out);
    } else {
      CodeLine(random, out, kind == Kind::LongLines && random.Below(8) == 0);
    }
    out += lineEnd;
  }
}

void FillBinary(Random& random, std::size_t size, std::string& out) {
  while (out.size() < size) {
    if (random.Below(64) == 0) {
      out += kWords[random.Below(kWords.size())];
      if (random.Below(20000) == 0) out += kMarkers[random.Below(3)];
    } else {
      std::uint64_t bits = random.Next();
      out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
  }
}

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: talve-corpus FILES SEED FOLDER\n");
    return 2;
  }
  long files = std::strtol(argv[1], nullptr, 10);
  std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  std::string root = argv[3];
  if (files <= 0 || !MakeFolder(root)) {
    std::fprintf(stderr, "talve-corpus: bad file count or folder %s\n", root.c_str());
    return 2;
  }
  Random random(seed);
  std::string content;
  std::uint64_t total = 0;
  for (long i = 0; i < files; ++i) {
    // 100 files per folder, folders three levels deep: g00/m0/p0 ...
    long folder = i / 100;
    std::string path = root + "/g" + std::to_string(folder / 50);
    if (!MakeFolder(path)) return 1;
    path += "/m" + std::to_string(folder / 10 % 5);
    if (!MakeFolder(path)) return 1;
    path += "/p" + std::to_string(folder % 10);
    if (!MakeFolder(path)) return 1;
    Kind kind = PickKind(random);
    path += "/file" + std::to_string(i) + Extension(kind, random);
    content.clear();
    std::size_t size = PickSize(random);
    if (kind == Kind::Binary) {
      FillBinary(random, size, content);
    } else {
      FillText(random, kind, size, content);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(content.data(), 1, content.size(), out) != content.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "talve-corpus: cannot write %s\n", path.c_str());
      return 1;
    }
    total += content.size();
  }
  std::printf("%ld files, %llu bytes\n", files, static_cast<unsigned long long>(total));
  return 0;
}
