#include "shown_text.h"

#include <cstring>

#include "codepage.h"

namespace talve {

std::string_view NulMark() {
  // U+2400 (SYMBOL FOR NULL) is one narrow character and names the byte, but
  // only UTF-8 holds it; CP932, EUC-JP and single-byte code pages get the
  // caret form that terminals and pagers use for NUL, which every one of them
  // can show.
  return CurrentCodePage() == CodePageKind::Utf8 ? std::string_view("\xE2\x90\x80")
                                                 : std::string_view("^@");
}

void AppendShownText(std::string& out, const char* text, std::size_t length) {
  const char* end = text + length;
  while (text < end) {
    const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(end - text));
    const char* stop = nul ? static_cast<const char*>(nul) : end;
    out.append(text, static_cast<std::size_t>(stop - text));
    if (!nul) break;
    out.append(NulMark());
    text = stop + 1;
  }
}

std::size_t ShownTextLength(const char* text, std::size_t length) {
  std::size_t shown = length;
  const char* end = text + length;
  while (const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(end - text))) {
    shown += NulMark().size() - 1;
    text = static_cast<const char*>(nul) + 1;
  }
  return shown;
}

}  // namespace talve
