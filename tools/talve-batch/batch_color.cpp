/*
 * Decides whether results lines are coloured, and rebuilds a finished plain line with escape
 * sequences around its parts. ColoredLine checks that the line begins with the name and the hit's
 * own number, colours that prefix piece by piece and leaves the rest to AppendText, which marks
 * the match. The visible characters stay the same; only escape sequences are added.
 */
#include "batch_color.h"

#include <algorithm>
#include <cctype>

namespace talve::batch {
namespace {

// GNU grep's defaults: ms=01;31, fn=35, ln=32, bn=32, se=36; each part
// starts with SGR and erase-to-end-of-line, and ends with the reset and the
// erase again, so that a background never bleeds to the line's end.
constexpr std::string_view kMatch = "01;31";
constexpr std::string_view kFileName = "35";
constexpr std::string_view kNumber = "32";
constexpr std::string_view kSeparator = "36";

void AppendColored(std::string& out, std::string_view color, std::string_view text) {
  if (text.empty()) return;
  out += "\33[";
  out += color;
  out += "m\33[K";
  out += text;
  out += "\33[m\33[K";
}

// The match coloured in line[from, end).
void AppendText(std::string& out, std::string_view line, std::size_t from, const Hit& hit) {
  // shownStart counts from the start of the whole line, not of the text. For "a.txt[12]: foobar"
  // with `from` 11, a span of 3 bytes at 14 leaves "foo" plain and colours "bar". The clamps keep
  // a span from reaching into the prefix or past the line's end.
  const std::size_t start = std::max<std::size_t>(hit.shownStart, from);
  const std::size_t end = std::min<std::size_t>(hit.shownStart + hit.shownLength, line.size());
  if (hit.shownLength == 0 || start >= end) {
    out += line.substr(from);
    return;
  }
  out += line.substr(from, start - from);
  AppendColored(out, kMatch, line.substr(start, end - start));
  out += line.substr(end);
}

}  // namespace

bool UseColor(ColorMode mode, bool outputIsTerminal, const char* noColor) {
  switch (mode) {
    case ColorMode::kAlways:
      return true;
    case ColorMode::kNever:
      return false;
    case ColorMode::kAuto:
      break;
  }
  return outputIsTerminal && !(noColor && *noColor);
}

std::string ColoredLine(std::string_view line, const Hit& hit, std::string_view name) {
  std::string out;
  out.reserve(line.size() + 64);
  if (!line.starts_with(name)) {
    AppendText(out, line, 0, hit);
    return out;
  }
  const std::string_view rest = line.substr(name.size());
  if (hit.kind == HitKind::Binary) {
    // "name:offsetバイト目"
    if (rest.empty() || rest[0] != ':') return std::string(line);
    // In ":1024バイト目" the scan stops at index 5, so the number is the 4 bytes from index 1. The
    // cast matters because isdigit is undefined for the negative values that multibyte characters
    // can give a plain char.
    const auto digits = std::find_if(rest.begin() + 1, rest.end(), [](char c) {
      return !std::isdigit(static_cast<unsigned char>(c));
    });
    AppendColored(out, kFileName, name);
    AppendColored(out, kSeparator, ":");
    const std::size_t end = static_cast<std::size_t>(digits - rest.begin());
    AppendColored(out, kNumber, rest.substr(1, end - 1));
    out += rest.substr(end);
    return out;
  }
  // "name[line]: text"
  const std::string number = std::to_string(hit.line);
  const std::string markup = "[" + number + "]: ";
  if (!rest.starts_with(markup)) {
    AppendText(out, line, 0, hit);
    return out;
  }
  AppendColored(out, kFileName, name);
  AppendColored(out, kSeparator, "[");
  AppendColored(out, kNumber, number);
  AppendColored(out, kSeparator, "]:");
  out += ' ';
  AppendText(out, line, name.size() + markup.size(), hit);
  return out;
}

}  // namespace talve::batch
