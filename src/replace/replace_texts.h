// The replace's search text and replacement in each code page a file may be
// read in: the request holds them in the system code page, a file is
// matched and rewritten in its own.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "codepage.h"
#include "codepage_names.h"
#include "file_encoding.h"

namespace talve {

struct EncodedTexts {
  CodePageKind codePage = CodePageKind::Utf8;  // the file's match code page
  bool ok = false;
  std::string searchText;   // in codePage, when ok
  std::string replacement;  // in codePage, when ok
  // Otherwise: the first character that the file's encoding cannot hold, in
  // the system code page, and whether the replacement holds it (else the
  // search text).
  std::string unencodable;
  bool inReplacement = false;
};

class RequestTexts {
 public:
  // The two texts in `systemCodePage`, the system's code page when the
  // request was taken.
  RequestTexts(std::string searchText, std::string replacement,
               CodePageKind systemCodePage = CurrentCodePage());
  // Both for a file the walk read in `encoding`: in its match code page,
  // converted once per code page. A UTF-16 file takes only valid UTF-8, which
  // converts back to it.
  const EncodedTexts& For(FileEncoding encoding);

 private:
  EncodedTexts Convert(CodePageKind kind, bool validUtf8Only) const;

  std::string searchText_;
  std::string replacement_;
  CodePageKind systemCodePage_;
  // By code page, and last for UTF-16.
  std::array<std::optional<EncodedTexts>, 5> converted_;
};

}  // namespace talve
