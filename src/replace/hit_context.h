// The lines around a hit, read afresh from its file when the user asks to
// see them: in the file's own encoding, cut into pieces as the search cut
// them, so that line numbers agree with the results list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codepage_names.h"
#include "search_state.h"

namespace talve {

// The most lines shown on either side of a hit, whatever the setting says.
inline constexpr std::uint32_t kMaxContextLines = 1000;

enum class ContextStatus {
  Ok,
  Gone,        // no file at its path any more
  Changed,     // not the file the search read: other contents, size or identity
  Unreadable,  // not a regular file, or reading it failed
};

struct ContextLine {
  std::uint32_t number = 0;  // from 1, as the results list counts
  std::string piece;         // as read, line end included, in HitContext::codePage
};

struct HitContext {
  ContextStatus status = ContextStatus::Unreadable;
  CodePageKind codePage = CodePageKind::Utf8;  // the pieces' code page
  std::vector<ContextLine> lines;              // in file order; the hit's among them when Ok
};

// Lines `line` - `around` to `line` + `around` of `file` (as many of them as
// there are), read now in the encoding the search read it in. The file must
// still be the one the search saw: the same identity, size and times.
// `around` is held to kMaxContextLines.
// With `copy`, the text is read from that file instead: a private copy of an
// archive member, made just now, which no listing of the search describes.
HitContext ReadHitContext(const FoundFile& file, std::uint32_t line, std::uint32_t around,
                          const std::string& copy = {});

}  // namespace talve
