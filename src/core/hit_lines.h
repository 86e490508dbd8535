// The results lines of a file's hits, made on the thread that searches the
// file: the name the lines show is made once per file, and each line is
// appended where the hit is kept, as the printer makes it.
#pragma once

#include <string>
#include <string_view>

#include "core/file_search.h"
#include "core/result_printer.h"
#include "core/search_state.h"

namespace talve {

// The full path a found file is entered under: its folder's path and its
// listed name; empty when the folder's path could not be read.
std::string FoundFilePath(const FileToSearch& file);

class HitLineMaker {
 public:
  // Lines name a file by its full path when `request` searches subfolders,
  // else by its bare listed name.
  explicit HitLineMaker(const SearchRequest& request);

  // The hits that follow are of `file`, borrowed until the next StartFile.
  void StartFile(const FileToSearch& file);
  // Appends the results line of `hit`, without a line end, to `out`.
  void Append(std::string& out, const FoundHit& hit);
  // The results line of `hit`, valid until the next call.
  std::string_view Line(const FoundHit& hit);

 private:
  const std::string& ShownName();

  const bool subfolders_;
  const ResultPrinter printer_;
  const FileToSearch* file_ = nullptr;
  bool named_ = false;
  std::string name_;
  std::string line_;
};

}  // namespace talve
