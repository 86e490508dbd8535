// Which files a search with archives on opens, told by their names alone: a
// compressed single file is searched as its text, an archive as its members.
#pragma once

#include <string>
#include <string_view>

namespace talve {

enum class PackKind {
  kNone,        // searched as it is
  kCompressed,  // one stream: gzip, bzip2, xz, lzma, zstd, lz4, compress
  kArchive,     // members: zip, tar (also compressed), 7z, cpio, ar
};

// What `name`'s extension says, ASCII letters A-Z compared without case.
PackKind PackKindOfName(std::string_view name);

// A compressed single file's name without its compression extension
// ("syslog.2.gz" gives "syslog.2"); `name` itself for any other.
std::string_view NameInside(std::string_view name);

}  // namespace talve
