// Where the folder walk delivers what it finds. The dialog's results list, the
// batch front end and the tests implement it; none knows how files are read.
#pragma once

#include <string>
#include <string_view>

#include "core/search_state.h"

namespace talve {

class WalkSink {
 public:
  virtual ~WalkSink() = default;
  // One results line, in code-page bytes, with its tag. The found-file entry
  // the tag names is complete and counted before this is called.
  virtual void AddResultLine(std::string line, ResultTag tag) = 0;
  // The progress text for part 0 of the status bar.
  virtual void SetProgressText(std::string_view text) = 0;
};

}  // namespace talve
