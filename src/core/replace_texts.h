// The replace's search text and replacement in each code page a file may be
// read in: the request holds them in the system code page, a file is
// matched and rewritten in its own.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/codepage_names.h"

namespace talve {

struct EncodedTexts {
  CodePageKind codePage = CodePageKind::Utf8;
  bool ok = false;
  std::string searchText;   // in codePage, when ok
  std::string replacement;  // in codePage, when ok
  // Otherwise: the first character that codePage cannot hold, in the system
  // code page, and whether the replacement holds it (else the search text).
  std::string unencodable;
  bool inReplacement = false;
};

class RequestTexts {
 public:
  // The two texts in the system code page.
  RequestTexts(std::string searchText, std::string replacement);
  // Both in `kind`, converted once per code page.
  const EncodedTexts& For(CodePageKind kind);

 private:
  std::string searchText_;
  std::string replacement_;
  std::array<std::optional<EncodedTexts>, 4> converted_;
};

}  // namespace talve
