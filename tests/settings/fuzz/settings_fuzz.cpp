// libFuzzer target for the two readers that take bytes from disk: the
// registry-export file and the "SearchList" history value. The first input
// byte picks the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codepage.h"
#include "history_list.h"
#include "reg_file_format.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whatever the reader makes of a file, writing that and reading it again
// must give the same tree, sound, and the same bytes once more.
void FuzzRegFile(std::string_view bytes) {
  talve::RegParseResult parsed = talve::ParseRegFile(bytes, "HKEY_CURRENT_USER");
  std::string written = talve::FormatRegFile(parsed.tree, "HKEY_CURRENT_USER");
  talve::RegParseResult again = talve::ParseRegFile(written, "HKEY_CURRENT_USER");
  Check(!again.damaged);
  Check(again.tree == parsed.tree);
  Check(talve::FormatRegFile(again.tree, "HKEY_CURRENT_USER") == written);
}

// Records read are inside the value and within the text limit; written
// again they are never longer than what they were read from.
void FuzzSearchList(std::string_view bytes) {
  std::string rewritten;
  talve::ReadHistoryRecords(bytes, [&](std::int32_t kind, std::string_view text) {
    Check(text.size() <= talve::kHistoryTextLimit);
    Check(text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size());
    talve::AppendHistoryRecord(rewritten, kind, text);
  });
  Check(rewritten.size() <= bytes.size());
  std::string cut = talve::CutAtCharBoundary(bytes, talve::kHistoryTextLimit);
  Check(cut.size() <= talve::kHistoryTextLimit && cut.size() <= bytes.size());
  // The histories read, written again, read back the same.
  talve::Histories histories = talve::DecodeHistories(bytes);
  talve::Histories again = talve::DecodeHistories(talve::EncodeHistories(histories));
  Check(again.search == histories.search && again.replace == histories.replace &&
        again.paths == histories.paths && again.apps == histories.apps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      FuzzRegFile(bytes);
      break;
    case 1:
      FuzzSearchList(bytes);
      break;
    case 2:
      talve::SetCodePage(talve::CodePageKind::Cp932);
      FuzzSearchList(bytes);
      talve::SetCodePage(talve::CodePageKind::Utf8);
      break;
    default:
      // The same bytes as the body of a UTF-16LE file.
      FuzzRegFile("\xFF\xFE" + std::string(bytes));
      break;
  }
  return 0;
}
