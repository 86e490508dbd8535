// Where the folder walk delivers what it finds: hits as values and progress
// as counts. Turning them into the texts the user sees is the printer's job
// (result_printer.h); no sink knows how files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hit.h"

namespace talve {

class WalkSink {
 public:
  virtual ~WalkSink() = default;
  // One hit, in file order within a file and in walk order across files. The
  // found-file entry it names is complete and counted before this is called.
  // `displayName` is the file as results lines name it (its full path when
  // subfolders are searched, else the bare listed name); `piece` is a text
  // hit's piece as read, line feed (and a carriage return before it)
  // included. Both are views into the walk's own buffers, valid during the
  // call only, so that handing a hit on costs no copy.
  virtual void OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) = 0;
  // True for a sink that wants each hit as its results line (OnLine) instead
  // of OnHit: the threads that search then make the lines as they find the
  // hits, and the walk's thread, which keeps the order, only hands them on.
  virtual bool TakesLines() const { return false; }
  // One hit with its results line as ResultPrinter::ResultLine makes it, in
  // the order OnHit would have come; `line` is valid during the call only.
  virtual void OnLine(const Hit& hit, std::string_view line) {
    static_cast<void>(hit);
    static_cast<void>(line);
  }
  // The counts so far, after a file with hits (text searches only).
  virtual void OnProgress(std::int32_t hitCount, std::int32_t foundCount) = 0;
};

}  // namespace talve
