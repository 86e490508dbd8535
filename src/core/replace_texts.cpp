#include "core/replace_texts.h"

#include <utility>

#include "platform/codepage.h"
#include "platform/encoding_convert.h"

namespace talve {

RequestTexts::RequestTexts(std::string searchText, std::string replacement)
    : searchText_(std::move(searchText)), replacement_(std::move(replacement)) {}

const EncodedTexts& RequestTexts::For(CodePageKind kind) {
  std::optional<EncodedTexts>& slot = converted_[static_cast<std::size_t>(kind)];
  if (slot) return *slot;
  slot.emplace();
  slot->codePage = kind;
  const CodePageKind system = CurrentCodePage();
  ExactConversion search = ConvertExactly(searchText_, system, kind);
  if (!search.ok) {
    slot->unencodable = std::move(search.unencodable);
    return *slot;
  }
  ExactConversion replacement = ConvertExactly(replacement_, system, kind);
  if (!replacement.ok) {
    slot->unencodable = std::move(replacement.unencodable);
    slot->inReplacement = true;
    return *slot;
  }
  slot->ok = true;
  slot->searchText = std::move(search.text);
  slot->replacement = std::move(replacement.text);
  return *slot;
}

}  // namespace talve
