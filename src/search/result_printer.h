// Turns what the walk finds into the texts the user sees: the results line of
// each hit and the progress text of part 0. Every sink of formatted lines is
// reached through PrintingSink, so no sink formats on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "result_line_sink.h"
#include "walk_sink.h"

namespace talve {

// The longest results line in bytes; a longer one is cut before the first
// character that would not fit whole.
inline constexpr std::size_t kMaxResultLineBytes = 1023;

class ResultPrinter {
 public:
  // Takes its fixed texts in the current code page, once.
  ResultPrinter();

  // A text hit as "name[line]: text": `piece` (in the code page of the hit's
  // encoding) without its line end, each NUL shown as NulMark(). A binary hit
  // as "name:offsetバイト目". Either cut to kMaxResultLineBytes. Depends on
  // its arguments and the code page alone.
  std::string ResultLine(const Hit& hit, std::string_view name, std::string_view piece) const {
    std::string line;
    AppendResultLine(line, hit, name, piece);
    return line;
  }
  // The same line appended to `out`: the threads that search format their
  // hits' lines into their batches this way, allocating nothing per line.
  // With `marked`, its shownStart and shownLength are set to where the match
  // (matchStart, matchLength in `piece`) lies in the line appended, counted
  // from the line's start: converted, NUL marks counted, and cut where the
  // line is cut; nothing marked for a binary hit. `marked` may be `&hit`.
  void AppendResultLine(std::string& out, const Hit& hit, std::string_view name,
                        std::string_view piece, Hit* marked = nullptr) const {
    if (hit.kind == HitKind::Binary) {
      AppendBinaryHitLine(out, hit, name);
      if (marked) marked->shownStart = marked->shownLength = 0;
    } else {
      AppendTextHitLine(out, hit, name, piece, marked);
    }
  }
  // The same line, and `hit`'s shownStart and shownLength set to where its
  // match (matchStart, matchLength in `piece`) lies in it: converted, NUL
  // marks counted, and cut where the line is cut. Nothing marked for a
  // binary hit.
  std::string MarkedResultLine(Hit& hit, std::string_view name, std::string_view piece) const;

  // "検索中...[検出数(hits):検出ファイル数(files)]" in the code page.
  std::string ProgressText(std::int32_t hitCount, std::int32_t foundCount) const;

 private:
  void AppendTextHitLine(std::string& out, const Hit& hit, std::string_view name,
                         std::string_view piece, Hit* marked) const;
  void AppendBinaryHitLine(std::string& out, const Hit& hit, std::string_view name) const;

  std::string byteSuffix_;
  std::string progressHead_;
  std::string progressMiddle_;
  std::string progressTail_;
};

// Takes the walk's hits and progress, and hands the formatted lines and texts
// to `target`, in the order they came.
class PrintingSink : public WalkSink {
 public:
  explicit PrintingSink(ResultLineSink& target) : target_(target) {}

  void OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) override;
  // The lines are made where the hits are found; they are handed on as they come.
  bool TakesLines() const override { return true; }
  void OnLine(const Hit& hit, std::string_view line) override { target_.AddResultLine(line, hit); }
  void OnProgress(std::int32_t hitCount, std::int32_t foundCount) override;

 private:
  ResultLineSink& target_;
  const ResultPrinter printer_;
};

}  // namespace talve
