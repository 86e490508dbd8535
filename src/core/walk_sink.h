// Where the folder walk delivers what it finds: hits as values and progress
// as counts. Turning them into the texts the user sees is the printer's job
// (result_printer.h); no sink knows how files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/search_state.h"

namespace talve {

enum class HitKind { Text, Binary };

// One hit. It owns its bytes, so a sink may keep or queue a copy.
struct WalkHit {
  HitKind kind = HitKind::Text;
  std::uint32_t fileIndex = 0;  // its entry in foundFiles
  std::uint32_t lineNumber = 0;  // text: the piece's number in the file, from 1; binary: 0
  // The file as results lines name it: its full path when subfolders are
  // searched, else the bare listed name.
  std::string displayName;
  // Text: the piece as read, line feed (and a carriage return before it)
  // included, and its first match in byte offsets into the piece.
  std::string piece;
  std::size_t matchStart = 0;
  std::size_t matchLength = 0;
  // Binary: the occurrence's byte offset from the file start.
  std::uint64_t byteOffset = 0;

  ResultTag Tag() const { return MakeResultTag(fileIndex, lineNumber); }
};

class WalkSink {
 public:
  virtual ~WalkSink() = default;
  // One hit, in file order within a file and in walk order across files. The
  // found-file entry it names is complete and counted before this is called.
  virtual void OnHit(const WalkHit& hit) = 0;
  // The counts so far, after a file with hits (text searches only).
  virtual void OnProgress(std::int32_t hitCount, std::int32_t foundCount) = 0;
};

}  // namespace talve
