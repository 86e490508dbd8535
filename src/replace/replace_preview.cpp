#include "replace_preview.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "codepage.h"
#include "encoding_convert.h"
#include "file_readers.h"
#include "regex_replacement.h"
#include "replace_in_line.h"
#include "replace_messages.h"
#include "replace_pieces.h"
#include "replace_texts.h"
#include "request_parsing.h"
#include "string_table.h"
#include "undo_messages.h"

namespace talve {
namespace {

// The line as shown: without its line feed and a carriage return before it.
std::string_view Shown(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Reads the listed lines of the found files in list order, each file once
// from its start and in its encoding as the replace will.
class LineFetcher {
 public:
  explicit LineFetcher(const SearchState& state) : state_(state) {}

  // Line `line` (1-based, pieces as the replace counts them) of found file
  // `file`, in the code page it is matched in, or false when it cannot be read.
  bool Fetch(std::uint32_t file, std::uint32_t line, std::string_view& piece) {
    if (file != file_ || line <= counter_) Reopen(file);
    while (readable_ && counter_ < line) {
      ssize_t length = source_->ReadPiece(piece_);
      readable_ = length > 0;
      if (readable_) ++counter_;
      piece = std::string_view(piece_, readable_ ? static_cast<std::size_t>(length) : 0);
    }
    return readable_;
  }

 private:
  void Reopen(std::uint32_t file) {
    if (source_) source_->Close();
    source_ = nullptr;
    file_ = file;
    counter_ = 0;
    readable_ = false;
    int count = std::min(state_.foundCount.load(), kMaxFoundFiles);
    if (file >= static_cast<std::uint32_t>(count)) return;
    const FoundFile& found = state_.foundFiles[file];
    // Inside a compressed file or an archive: the bytes on disk are not the text.
    if (found.member.Packed()) return;
    source_ = &pieces_.For(found.encoding.load());
    // O_NONBLOCK: should the name be a FIFO by now, opening it must not wait.
    int fd = OpenPath(found.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    readable_ = source_->Open(fd) == PiecesOpened::kOk;
  }

  const SearchState& state_;
  EncodedPieces pieces_;
  PieceSource* source_ = nullptr;
  char piece_[kPieceCapacity] = {};
  std::uint32_t file_ = UINT32_MAX;
  std::uint32_t counter_ = 0;
  bool readable_ = false;
};

}  // namespace

std::string ReplacePreview(const SearchState& state, const std::vector<Hit>& hits,
                           std::string_view searchText, std::string_view replacement,
                           bool caseSensitive, std::size_t maxLines, const RegexBinding* regex) {
  std::string details = WithNumber(MessageId::kPreviewTotal, hits.size());
  if (hits.size() > maxLines) details += WithNumber(MessageId::kPreviewShown, maxLines);
  const std::string before = LoadString(MessageId::kPreviewBefore);
  const std::string after = LoadString(MessageId::kPreviewAfter);
  const CodePageKind system = CurrentCodePage();
  RequestTexts texts{std::string(searchText), std::string(replacement)};
  LineFetcher lines(state);
  std::optional<RegexRewriters> rewriters;
  if (regex) rewriters.emplace(*regex);
  std::string rewritten;
  for (std::size_t index = 0; index < hits.size() && index < maxLines; ++index) {
    const std::uint32_t file = hits[index].file;
    const std::uint32_t line = hits[index].line;
    details += "\n\n";
    if (file < static_cast<std::uint32_t>(kMaxFoundFiles)) details += state.foundFiles[file].path;
    details += "[" + std::to_string(line) + "]\n  ";
    std::string_view piece;
    if (!lines.Fetch(file, line, piece)) {
      details += LoadString(MessageId::kPreviewUnreadable);
      continue;
    }
    // A file in another encoding is read in its own and shown in the system's.
    const FileEncoding encoding = state.foundFiles[file].encoding.load();
    const EncodedTexts& encoded = texts.For(encoding);
    details += before;
    details += Shown(ConvertForDisplay(piece, encoded.codePage, system));
    details += "\n  ";
    if (!encoded.ok) {
      details += UnencodableReason(encoded.inReplacement, {encoded.unencodable, encoding});
      continue;
    }
    RegexRewriter* rewriter = rewriters ? rewriters->For(encoded) : nullptr;
    if (rewriters && !rewriter) {
      details += CodePageText("（このファイルの文字コードでは正規表現を使えません）");
      continue;
    }
    if (!rewriter) {
      rewritten = ReplaceInLineIn(encoded.codePage, piece, encoded.searchText, encoded.replacement,
                                  caseSensitive);
    } else if (rewriter->Rewrite(piece, rewritten) == LineRewrite::kUndecided) {
      details += CodePageText("（照合が複雑すぎるため判定できません。この行は置換しません）");
      continue;
    }
    details += after;
    details += Shown(ConvertForDisplay(rewritten, encoded.codePage, system));
  }
  return details;
}

}  // namespace talve
