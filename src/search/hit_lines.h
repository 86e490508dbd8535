// The results lines of a file's hits, made on the thread that searches the
// file: the name the lines show is made once per file, and each line is
// appended where the hit is kept, as the printer makes it.
#pragma once

#include <string>
#include <string_view>

#include "file_search.h"
#include "result_printer.h"
#include "search_state.h"

namespace talve {

// The full path a found file is entered under: its folder's path and its
// listed name (a member: its archive's path and its name inside); empty when
// the folder's path could not be read.
std::string FoundFilePath(const FileToSearch& file);

class HitLineMaker {
 public:
  // Lines name a file by its full path when `request` searches subfolders,
  // else by its bare listed name.
  explicit HitLineMaker(const SearchRequest& request);

  // The hits that follow are of `file`, borrowed until the next StartFile.
  void StartFile(const FileToSearch& file);
  // Appends the results line of `hit`, without a line end, to `out`, and
  // sets `marked`'s shown span to where the match lies in that line.
  void Append(std::string& out, const FoundHit& hit, Hit& marked);
  // The results line of `hit`, valid until the next call, with `marked`'s
  // shown span set as Append sets it.
  std::string_view Line(const FoundHit& hit, Hit& marked);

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
