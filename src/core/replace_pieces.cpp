#include "core/replace_pieces.h"

#include <unistd.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/encoding_convert.h"
#include "platform/encoding_detect.h"

namespace talve {
namespace {

// UTF-8 text converted and written at once: few conversions, little held back.
constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr std::size_t kCopyBytes = 64 * 1024;

std::string_view ByteOrderMark(bool bigEndian) {
  return bigEndian ? std::string_view("\xFE\xFF", 2) : std::string_view("\xFF\xFE", 2);
}

}  // namespace

PiecesOpened FilePieces::Open(int fd) {
  bytesRead_ = 0;
  return reader_.Adopt(fd) ? PiecesOpened::kOk : PiecesOpened::kReadError;
}

ssize_t FilePieces::ReadPiece(char* piece) {
  ssize_t length = reader_.ReadPiece(piece);
  if (length > 0) bytesRead_ += static_cast<std::uint64_t>(length);
  return length;
}

Utf16Pieces::Utf16Pieces() : copy_(kCopyBytes + kPieceLookahead) {}

PiecesOpened Utf16Pieces::Open(int fd) {
  Close();
  if (!file_.Adopt(fd)) return PiecesOpened::kReadError;
  // The search checked it so before it read it as UTF-16.
  if (!IsUtf16Text(file_.Descriptor(), bigEndian_)) return PiecesOpened::kChanged;
  blocks_.emplace(file_, bigEndian_);
  return PiecesOpened::kOk;
}

ssize_t Utf16Pieces::ReadPiece(char* piece) {
  piece[0] = '\0';
  if (!blocks_) return -1;
  if (end_ - begin_ < kPieceLookahead) Refill();
  if (begin_ == end_) return failed_ ? -1 : 0;
  std::size_t length =
      CutPiece(copy_.data() + begin_, end_ - begin_, atEnd_ || failed_, CodePageKind::Utf8);
  std::memcpy(piece, copy_.data() + begin_, length);
  piece[length] = '\0';
  begin_ += length;
  return static_cast<ssize_t>(length);
}

void Utf16Pieces::Refill() {
  std::memmove(copy_.data(), copy_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < kPieceLookahead && !atEnd_ && !failed_) {
    ssize_t got = blocks_->Read(copy_.data() + end_, copy_.size() - end_);
    if (got < 0) failed_ = true;
    if (got == 0) atEnd_ = true;
    if (got > 0) end_ += static_cast<std::size_t>(got);
  }
}

std::uint64_t Utf16Pieces::BytesRead() const {
  // The conversion reads the file in order, so its offset is what it has read.
  off_t offset = file_.IsOpen() ? lseek(file_.Descriptor(), 0, SEEK_CUR) : 0;
  return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

void Utf16Pieces::Close() {
  blocks_.reset();
  file_.Close();
  begin_ = end_ = 0;
  atEnd_ = failed_ = false;
}

PieceSource& EncodedPieces::For(FileEncoding encoding) {
  if (IsUtf16(encoding)) {
    utf16_.SetBigEndian(encoding == FileEncoding::Utf16Be);
    return utf16_;
  }
  file_.SetCodePage(MatchCodePage(encoding, CurrentCodePage()));
  return file_;
}

bool EncodedWriter::Start(SafeRewrite& rewrite, FileEncoding encoding) {
  rewrite_ = &rewrite;
  utf16_ = IsUtf16(encoding);
  bigEndian_ = encoding == FileEncoding::Utf16Be;
  pending_.clear();
  if (!utf16_) return true;
  std::string_view mark = ByteOrderMark(bigEndian_);
  return rewrite.Write(mark.data(), mark.size());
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
