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

// Cuts the results line that starts at `start` of `out` to kMaxResultLineBytes
// without splitting a character.
void CutResultLine(std::string& out, std::size_t start) {
  if (out.size() - start <= kMaxResultLineBytes) return;
  std::string cut = CutAtCharBoundary(std::string_view(out).substr(start), kMaxResultLineBytes);
  out.resize(start);
  out += cut;
}

}  // namespace

ResultPrinter::ResultPrinter()
    : byteSuffix_(CodePageText("バイト目")),
      progressHead_(CodePageText("検索中...[検出数(")),
      progressMiddle_(CodePageText("):検出ファイル数(")),
      progressTail_(CodePageText(")]")) {}

void ResultPrinter::AppendTextHitLine(std::string& out, const Hit& hit, std::string_view name,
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
    AppendTextHitLine(out, shownHit, name, converted, marked ? &shownMark : nullptr);
    if (marked) {
      marked->shownStart = shownMark.shownStart;
      marked->shownLength = shownMark.shownLength;
    }
    return;
  }
  const std::size_t start = out.size();
  const std::size_t shown = ShownLength(piece);
  // No more of the text than can be shown is taken.
  const std::size_t taken = std::min(shown, kMaxResultLineBytes + kLongestCharacterBytes);
  // "[number]: " composed on the stack.
  char markup[kLineNumberMarkupBytes];
  markup[0] = '[';
  char* end = std::to_chars(markup + 1, markup + sizeof markup, hit.line).ptr;
  std::memcpy(end, "]: ", 3);
  const auto markupBytes = static_cast<std::size_t>(end + 3 - markup);
  const std::size_t bytes = name.size() + markupBytes + taken;
  if (bytes <= kMaxResultLineBytes && !std::memchr(piece.data(), '\0', taken)) {
    // The usual line, with nothing to cut and no NUL to show: copied in place.
    out.resize(start + bytes);
    char* at = out.data() + start;
    std::memcpy(at, name.data(), name.size());
    std::memcpy(at + name.size(), markup, markupBytes);
    std::memcpy(at + name.size() + markupBytes, piece.data(), taken);
  } else {
    out += name;
    out.append(markup, markupBytes);
    AppendShownText(out, piece.data(), taken);
    CutResultLine(out, start);
  }
  if (marked) {
    const std::size_t textStart = name.size() + markupBytes;
    const std::size_t lineBytes = out.size() - start;
    const std::size_t from = std::min<std::size_t>(hit.matchStart, shown);
    const std::size_t to = std::min<std::size_t>(from + hit.matchLength, shown);
    const std::size_t shownStart =
        std::min(textStart + ShownTextLength(piece.data(), from), lineBytes);
    const std::size_t shownEnd = std::min(textStart + ShownTextLength(piece.data(), to), lineBytes);
    const bool any = shownEnd > shownStart;
    marked->shownStart = any ? static_cast<std::uint32_t>(shownStart) : 0;
    marked->shownLength = any ? static_cast<std::uint32_t>(shownEnd - shownStart) : 0;
  }
}

std::string ResultPrinter::MarkedResultLine(Hit& hit, std::string_view name,
                                            std::string_view piece) const {
  std::string line;
  AppendResultLine(line, hit, name, piece, &hit);
  return line;
}

void ResultPrinter::AppendBinaryHitLine(std::string& out, const Hit& hit,
                                        std::string_view name) const {
  const std::size_t start = out.size();
  out += name;
  out += ':';
  out += std::to_string(hit.byteOffset);
  out += byteSuffix_;
  CutResultLine(out, start);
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
  target_.AddResultLine(line, marked);
}

void PrintingSink::OnProgress(std::int32_t hitCount, std::int32_t foundCount) {
  target_.SetProgressText(printer_.ProgressText(hitCount, foundCount));
}

}  // namespace talve
