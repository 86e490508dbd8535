// Where formatted results lines go: the dialog's results list, the in-memory
// dialog of the batch front end and the tests. The walk reaches them through
// a PrintingSink (result_printer.h), which makes every line.
#pragma once

#include <string>
#include <string_view>

#include "hit.h"

namespace talve {

class ResultLineSink {
 public:
  virtual ~ResultLineSink() = default;
  // One results line, in code-page bytes, with the hit it shows; `line` is
  // valid during the call only. The found-file entry the hit names is
  // complete and counted before this is called.
  virtual void AddResultLine(std::string_view line, const Hit& hit) = 0;
  // The progress text for part 0 of the status bar.
  virtual void SetProgressText(std::string_view text) = 0;
};

}  // namespace talve
