// The name under which a replace keeps the old text of a file.
#include "backup_name.h"

#include <string>

namespace talve {

std::string MakeBackupName(std::string_view path) {
  // Only the file name's own extension counts: a dot in a folder name would put
  // the backup into a parent folder under that folder's name.
  std::size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::size_t dot = path.rfind('.');
  // A dot at the name's first byte starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot <= nameStart) {
    return std::string(path) + ".bak";
  }
  return std::string(path.substr(0, dot)) + ".bak";
}

}  // namespace talve
