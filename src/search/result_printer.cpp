#include "result_printer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "codepage.h"
#include "encoding_convert.h"
#include "shown_text.h"
#include "string_table.h"

namespace talve {
namespace {

// What a text hit's line holds besides the name and the text, at most.
constexpr std::size_t kLineNumberMarkupBytes = sizeof("[4294967295]: ") - 1;
static_assert(sizeof(Hit::line) == 4, "the markup holds a 32-bit line number");
// The longest character of any code page: a character that crosses the cut
// is seen whole when this much more of the text is taken.
constexpr std::size_t kLongestCharacterBytes = 4;

// Cuts a results line to kMaxResultLineBytes without splitting a character.
void CutResultLine(std::string& line) {
  if (line.size() > kMaxResultLineBytes) line = CutAtCharBoundary(line, kMaxResultLineBytes);
}

}  // namespace

ResultPrinter::ResultPrinter()
    : byteSuffix_(CodePageText("バイト目")),
      progressHead_(CodePageText("検索中...[検出数(")),
      progressMiddle_(CodePageText("):検出ファイル数(")),
      progressTail_(CodePageText(")]")) {}

std::string ResultPrinter::TextHitLine(const Hit& hit, std::string_view name,
                                       std::string_view piece, Hit* marked) const {
  const CodePageKind pieceCodePage = MatchCodePage(hit.encoding, CurrentCodePage());
  if (pieceCodePage != CurrentCodePage()) {
    // A file in another encoding is shown in the system's; the piece itself
    // stays as read for the replace.
    std::string converted = ConvertForDisplay(piece, pieceCodePage, CurrentCodePage());
    Hit shownHit = hit;
    shownHit.encoding = FileEncoding::System;
    if (marked) {
      // The match starts and ends on character boundaries, so the text
      // before it converts on its own to what comes before it in `converted`.
      const std::size_t start = std::min<std::size_t>(hit.matchStart, piece.size());
      const std::size_t end = std::min<std::size_t>(start + hit.matchLength, piece.size());
      const std::size_t shownStart =
          ConvertForDisplay(piece.substr(0, start), pieceCodePage, CurrentCodePage()).size();
      const std::size_t shownEnd =
          ConvertForDisplay(piece.substr(0, end), pieceCodePage, CurrentCodePage()).size();
      shownHit.matchStart = static_cast<std::uint32_t>(shownStart);
      shownHit.matchLength = static_cast<std::uint32_t>(shownEnd - shownStart);
    }
    Hit shownMark;
    std::string line = TextHitLine(shownHit, name, converted, marked ? &shownMark : nullptr);
    if (marked) {
      marked->shownStart = shownMark.shownStart;
      marked->shownLength = shownMark.shownLength;
    }
    return line;
  }
  std::size_t shown = ShownLength(piece);
  std::string line;
  line.reserve(name.size() + kLineNumberMarkupBytes + std::min(shown, kMaxResultLineBytes));
  line += name;
  // "[number]: " composed on the stack and appended at once.
  char markup[kLineNumberMarkupBytes];
  markup[0] = '[';
  char* end = std::to_chars(markup + 1, markup + sizeof markup, hit.line).ptr;
  std::memcpy(end, "]: ", 3);
  line.append(markup, static_cast<std::size_t>(end + 3 - markup));
  const std::size_t textStart = line.size();
  // No more of the text than can be shown is copied.
  AppendShownText(line, piece.data(),
                  std::min(shown, kMaxResultLineBytes + kLongestCharacterBytes));
  CutResultLine(line);
  if (marked) {
    const std::size_t start = std::min<std::size_t>(hit.matchStart, shown);
    const std::size_t stop = std::min<std::size_t>(start + hit.matchLength, shown);
    const std::size_t shownStart =
        std::min(textStart + ShownTextLength(piece.data(), start), line.size());
    const std::size_t shownEnd =
        std::min(textStart + ShownTextLength(piece.data(), stop), line.size());
    const bool any = shownEnd > shownStart;
    marked->shownStart = any ? static_cast<std::uint32_t>(shownStart) : 0;
    marked->shownLength = any ? static_cast<std::uint32_t>(shownEnd - shownStart) : 0;
  }
  return line;
}

std::string ResultPrinter::MarkedResultLine(Hit& hit, std::string_view name,
                                            std::string_view piece) const {
  hit.shownStart = 0;
  hit.shownLength = 0;
  return hit.kind == HitKind::Binary ? BinaryHitLine(hit, name)
                                     : TextHitLine(hit, name, piece, &hit);
}

std::string ResultPrinter::BinaryHitLine(const Hit& hit, std::string_view name) const {
  std::string line(name);
  line += ':';
  line += std::to_string(hit.byteOffset);
  line += byteSuffix_;
  CutResultLine(line);
  return line;
}

std::string ResultPrinter::ProgressText(std::int32_t hitCount, std::int32_t foundCount) const {
  std::string text = progressHead_;
  text += std::to_string(hitCount);
  text += progressMiddle_;
  text += std::to_string(foundCount);
  text += progressTail_;
  return text;
}

void PrintingSink::OnHit(const Hit& hit, std::string_view displayName, std::string_view piece) {
  Hit marked = hit;
  std::string line = printer_.MarkedResultLine(marked, displayName, piece);
  target_.AddResultLine(std::move(line), marked);
}

void PrintingSink::OnProgress(std::int32_t hitCount, std::int32_t foundCount) {
  target_.SetProgressText(printer_.ProgressText(hitCount, foundCount));
}

}  // namespace talve
