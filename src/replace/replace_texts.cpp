#include "replace_texts.h"

#include <utility>

#include "codepage.h"
#include "encoding_convert.h"
#include "encoding_detect.h"

namespace talve {
namespace {

constexpr std::size_t kUtf16Slot = 4;

// The first byte of `text` that begins no UTF-8 character, or npos.
std::size_t FirstInvalidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = CharLengthIn(CodePageKind::Utf8, text.data() + at, text.size() - at);
    // Every valid character above ASCII takes two bytes or more.
    if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80) return at;
    at += length;
  }
  return std::string_view::npos;
}

// `text` (system code page) in `kind`; with `validUtf8Only`, bytes that are
// no UTF-8 character fail too, even where the system's code page is UTF-8.
ExactConversion ConvertText(const std::string& text, CodePageKind system, CodePageKind kind,
                            bool validUtf8Only) {
  ExactConversion converted = ConvertExactly(text, system, kind);
  if (!converted.ok || !validUtf8Only) return converted;
  std::size_t invalid = FirstInvalidUtf8(converted.text);
  if (invalid == std::string_view::npos) return converted;
  // Only text that needed no conversion (UTF-8 already) holds such a byte, so
  // it is the system's own.
  return {false, {}, converted.text.substr(invalid, 1)};
}

}  // namespace

RequestTexts::RequestTexts(std::string searchText, std::string replacement,
                           CodePageKind systemCodePage)
    : searchText_(std::move(searchText)),
      replacement_(std::move(replacement)),
      systemCodePage_(systemCodePage) {}

const EncodedTexts& RequestTexts::For(FileEncoding encoding) {
  const CodePageKind kind = MatchCodePage(encoding, systemCodePage_);
  const bool utf16 = IsUtf16(encoding);
  std::optional<EncodedTexts>& slot =
      converted_[utf16 ? kUtf16Slot : static_cast<std::size_t>(kind)];
  if (!slot) slot = Convert(kind, utf16);
  return *slot;
}

EncodedTexts RequestTexts::Convert(CodePageKind kind, bool validUtf8Only) const {
  EncodedTexts texts;
  texts.codePage = kind;
  ExactConversion search = ConvertText(searchText_, systemCodePage_, kind, validUtf8Only);
  if (!search.ok) {
    texts.unencodable = std::move(search.unencodable);
    return texts;
  }
  ExactConversion replacement = ConvertText(replacement_, systemCodePage_, kind, validUtf8Only);
  if (!replacement.ok) {
    texts.unencodable = std::move(replacement.unencodable);
    texts.inReplacement = true;
    return texts;
  }
  texts.ok = true;
  texts.searchText = std::move(search.text);
  texts.replacement = std::move(replacement.text);
  return texts;
}

}  // namespace talve
