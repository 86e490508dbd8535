// The name of a replaced file's backup.
#pragma once

#include <string>
#include <string_view>

namespace talve {

// The path with the extension of its file name (from the name's last ".",
// searched back to the name's second byte) replaced by ".bak"; a name without
// one gets ".bak" appended: "/doc/A.TXT" -> "/doc/A.bak", "x.tar.gz" ->
// "x.tar.bak", "/my.dir/README" -> "/my.dir/README.bak".
std::string MakeBackupName(std::string_view path);

}  // namespace talve
