// Where the folder walk delivers what it finds: hits as values and progress
// as counts. Turning them into the texts the user sees is the printer's job
// (result_printer.h); no sink knows how files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/search_state.h"

namespace talve {

enum class HitKind { Text, Binary };

// One hit as the walk reports it. Its texts are views into the walk's own
// buffers, valid during the OnHit call only, so that handing a hit on costs
// no copy; a sink that keeps hits past the call keeps KeptHit copies.
struct WalkHit {
  HitKind kind = HitKind::Text;
  std::uint32_t fileIndex = 0;   // its entry in foundFiles
  std::uint32_t lineNumber = 0;  // text: the piece's number in the file, from 1; binary: 0
  // The file as results lines name it: its full path when subfolders are
  // searched, else the bare listed name.
  std::string_view displayName;
  // Text: the piece as read, line feed (and a carriage return before it)
  // included, and its first match in byte offsets into the piece.
  std::string_view piece;
  std::size_t matchStart = 0;
  std::size_t matchLength = 0;
  // Binary: the occurrence's byte offset from the file start.
  std::uint64_t byteOffset = 0;
  // Text: the encoding the piece's file is read in; its bytes are in that
  // encoding's code page (MatchCodePage), which may not be the system's.
  FileEncoding encoding = FileEncoding::System;

  ResultTag Tag() const { return MakeResultTag(fileIndex, lineNumber); }
};

// A hit that owns its bytes: what a sink keeps or queues past the call.
struct KeptHit {
  KeptHit() = default;
  explicit KeptHit(const WalkHit& hit)
      : kind(hit.kind),
        fileIndex(hit.fileIndex),
        lineNumber(hit.lineNumber),
        displayName(hit.displayName),
        piece(hit.piece),
        matchStart(hit.matchStart),
        matchLength(hit.matchLength),
        byteOffset(hit.byteOffset),
        encoding(hit.encoding) {}

  // The hit again, its views into this copy (valid while the copy lives
  // unchanged).
  WalkHit View() const {
    return {kind,       fileIndex,   lineNumber, displayName, piece,
            matchStart, matchLength, byteOffset, encoding};
  }

  HitKind kind = HitKind::Text;
  std::uint32_t fileIndex = 0;
  std::uint32_t lineNumber = 0;
  std::string displayName;
  std::string piece;
  std::size_t matchStart = 0;
  std::size_t matchLength = 0;
  std::uint64_t byteOffset = 0;
  FileEncoding encoding = FileEncoding::System;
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
