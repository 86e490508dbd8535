// The saved results log: the search-box text, the results lines in list
// order and the status text, in the code page, every line ending in CR LF.
// Saving never leaves a half-written log under the chosen name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "results_store.h"
#include "safe_rewrite.h"

namespace talve {

class ResultsLog {
 public:
  std::string searchText;     // the search box's text, code-page bytes
  const ResultsStore& lines;  // the results lines as listed; outlives the log
  std::string statusText;     // part 0 of the status bar, possibly empty

  // The file's bytes: "検索文字列:" and the search text, each results line,
  // the status text; every line feed written as CR LF, as text mode does.
  std::string Bytes() const;

  // Writes the log to `path` (file-system bytes): into a new file beside it
  // that gets the name only once complete and on disk, replacing an existing
  // file, whose permission bits it keeps; a symbolic link stays and its target
  // is replaced. An existing file the user may not write is refused. On any
  // failure nothing is left behind and an existing file stays as it was.
  // The failure's errno comes with kFolderError where the folder refused the
  // new file or the rename, kWriteError where writing it failed, and
  // kFileError where the file itself was refused.
  RewriteResult Save(const std::string& path) const;

 private:
  // Hands the file's bytes to `write` in pieces of about a megabyte, so that
  // a log of millions of lines is never whole in memory; stops at the first
  // errno that `write` returns and returns it, else 0.
  int Emit(const std::function<int(std::string_view)>& write) const;
};

// The warning shown when saving failed, in the code page: what failed, the
// system's reason and the file's full path.
std::string LogSaveFailureMessage(const std::string& path, const RewriteResult& failure);

}  // namespace talve
