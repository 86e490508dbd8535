#include "utf8_copy.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"
#include "encoding_convert.h"

namespace talve {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr std::size_t kFormSlots = 1 << 16;

}  // namespace

const Utf8Copier::Form& Utf8Copier::FormOf(std::string_view character) {
  if (forms_.empty()) forms_.resize(kFormSlots);
  // A one-byte character is above 0x7F here, so it shares no slot with a
  // two-byte one, whose first byte is.
  std::size_t slot = static_cast<unsigned char>(character[0]);
  if (character.size() == 2) slot = slot << 8 | static_cast<unsigned char>(character[1]);
  Form& form = forms_[slot];
  if (form.length == 0) {
    ExactConversion utf8 = ConvertExactly(character, from_, CodePageKind::Utf8);
    std::string_view bytes = utf8.ok && !utf8.text.empty() && utf8.text.size() <= sizeof form.bytes
                                 ? std::string_view(utf8.text)
                                 : kReplacement;
    std::memcpy(form.bytes, bytes.data(), bytes.size());
    form.length = static_cast<std::uint8_t>(bytes.size());
  }
  return form;
}

void Utf8Copier::Copy(std::string_view text, std::string& copy,
                      std::vector<std::uint32_t>& origin) {
  copy.clear();
  origin.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < kFirstNonAscii) {
      // ASCII is the same in both: the run is copied at once.
      std::size_t end = i + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < kFirstNonAscii) ++end;
      copy.append(text.data() + i, end - i);
      for (; i < end; ++i) origin.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    std::size_t length = CharLengthIn(from_, text.data() + i, text.size() - i);
    std::string_view character = text.substr(i, length);
    if (length <= 2) {
      const Form& form = FormOf(character);
      copy.append(form.bytes, form.length);
      origin.insert(origin.end(), form.length, static_cast<std::uint32_t>(i));
    } else {
      // Three-byte characters (JIS X 0212 in EUC-JP) are few: not cached.
      ExactConversion utf8 = ConvertExactly(character, from_, CodePageKind::Utf8);
      std::string_view bytes =
          utf8.ok && !utf8.text.empty() ? std::string_view(utf8.text) : kReplacement;
      copy.append(bytes);
      origin.insert(origin.end(), bytes.size(), static_cast<std::uint32_t>(i));
    }
    i += length;
  }
  origin.push_back(static_cast<std::uint32_t>(text.size()));
}

std::size_t Utf8Copier::CopyOffset(const std::vector<std::uint32_t>& origin, std::size_t offset) {
  auto at = std::lower_bound(origin.begin(), origin.end(), static_cast<std::uint32_t>(offset));
  return static_cast<std::size_t>(at - origin.begin());
}

}  // namespace talve
