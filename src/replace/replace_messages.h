// The per-file messages of the replace job.
#pragma once

#include <string>

#include "file_encoding.h"
#include "safe_rewrite.h"

namespace talve {

// The per-file messages.
enum class SkipReason {
  kNotFound,
  kChanged,
  kWriteOpen,
  kSearchUnencodable,       // the file's encoding cannot hold a character of the search text
  kReplacementUnencodable,  // ... of the replacement
  kPacked,                  // a member of an archive, or the text of a compressed file
  kRegexUnusable,           // the regular expression does not compile in the file's code page
};

// For the two unencodable reasons: the character (in the code page) and the
// encoding of the file that cannot hold it.
struct UnencodableCharacter {
  std::string character;
  FileEncoding encoding = FileEncoding::System;
};

// The message for a file skipped for `reason`, in the code page, with the
// file's bare `name` as its last line. The write-open message carries, as its
// second line, what kept the file from being rewritten (`why`), so that the
// user can act on it; the unencodable ones name the character and the encoding.
std::string SkipMessage(SkipReason reason, const std::string& name, const RewriteResult& why,
                        const UnencodableCharacter& unencodable = {});
// The first line of an unencodable message, in the code page: the character
// and the encoding, in the search text (`inReplacement` false) or the replacement.
std::string UnencodableReason(bool inReplacement, const UnencodableCharacter& unencodable);
// What kept a file from being rewritten (`why`), in the code page; "" when
// there is nothing to add to the message's own words.
std::string RewriteFailureReason(const RewriteResult& why);

// What error `error` (errno) of a file, or of its folder, means for the user:
// one sentence in UTF-8, the system's own words for rare errors.
std::string FileErrorReason(int error, bool folder);

}  // namespace talve
