#include "replace_pieces.h"

#include <unistd.h>

#include "codepage.h"
#include "encoding_convert.h"
#include "encoding_detect.h"
#include "write_all.h"

namespace talve {
namespace {

// UTF-8 text converted and written at once: few conversions, little held back.
constexpr std::size_t kWriteChunk = 64 * 1024;

// The mark a file of `encoding` begins with, "" for none.
std::string_view ByteOrderMark(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::Utf8Bom:
      return "\xEF\xBB\xBF";
    case FileEncoding::Utf16Le:
      return std::string_view("\xFF\xFE", 2);
    case FileEncoding::Utf16Be:
      return std::string_view("\xFE\xFF", 2);
    default:
      return {};
  }
}

}  // namespace

PiecesOpened FilePieces::Open(int fd) {
  bytesRead_ = 0;
  if (!mark_.empty()) {
    // The mark is no text: the pieces begin after it, as the search's did.
    char mark[4];
    ssize_t got = ReadUpTo(fd, mark, mark_.size());
    if (got < 0 || mark_ != std::string_view(mark, static_cast<std::size_t>(got))) {
      close(fd);
      return got < 0 ? PiecesOpened::kReadError : PiecesOpened::kChanged;
    }
    bytesRead_ = mark_.size();
  }
  return reader_.Adopt(fd) ? PiecesOpened::kOk : PiecesOpened::kReadError;
}

ssize_t FilePieces::ReadPiece(char* piece) {
  ssize_t length = reader_.ReadPiece(piece);
  if (length > 0) bytesRead_ += static_cast<std::uint64_t>(length);
  return length;
}

PiecesOpened Utf16Pieces::Open(int fd) {
  Close();
  if (!file_.Adopt(fd)) return PiecesOpened::kReadError;
  // The search checked it so before it read it as UTF-16.
  if (!IsUtf16Text(file_.Descriptor(), bigEndian_)) return PiecesOpened::kChanged;
  blocks_.emplace(file_, bigEndian_);
  reader_.ReadFrom(*blocks_);
  return PiecesOpened::kOk;
}

std::uint64_t Utf16Pieces::BytesRead() const {
  // The conversion reads the file in order, so its offset is what it has read.
  off_t offset = file_.IsOpen() ? lseek(file_.Descriptor(), 0, SEEK_CUR) : 0;
  return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

void Utf16Pieces::Close() {
  reader_.Close();
  blocks_.reset();
  file_.Close();
}

PieceSource& EncodedPieces::For(FileEncoding encoding) {
  if (IsUtf16(encoding)) {
    utf16_.SetBigEndian(encoding == FileEncoding::Utf16Be);
    return utf16_;
  }
  file_.SetCodePage(MatchCodePage(encoding, CurrentCodePage()));
  file_.SetByteOrderMark(ByteOrderMark(encoding));
  return file_;
}

bool EncodedWriter::Start(SafeRewrite& rewrite, FileEncoding encoding) {
  rewrite_ = &rewrite;
  utf16_ = IsUtf16(encoding);
  bigEndian_ = encoding == FileEncoding::Utf16Be;
  pending_.clear();
  std::string_view mark = ByteOrderMark(encoding);
  return mark.empty() || rewrite.Write(mark.data(), mark.size());
}

bool EncodedWriter::Write(std::string_view text) {
  if (!utf16_) return rewrite_->Write(text.data(), text.size());
  pending_.append(text);
  return pending_.size() < kWriteChunk || Flush();
}

bool EncodedWriter::Finish() { return !utf16_ || Flush(); }

bool EncodedWriter::Flush() {
  if (pending_.empty()) return true;
  std::string converted = Utf8ToUtf16(pending_, bigEndian_);
  pending_.clear();
  return rewrite_->Write(converted.data(), converted.size());
}

}  // namespace talve
