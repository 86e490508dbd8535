#include "core/replace_pieces.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/encoding_convert.h"
#include "platform/encoding_detect.h"

namespace talve {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// UTF-8 text converted and written at once: few conversions, little held back.
constexpr std::size_t kWriteChunk = 64 * 1024;

std::string_view ByteOrderMark(bool bigEndian) {
  return bigEndian ? std::string_view("\xFE\xFF", 2) : std::string_view("\xFF\xFE", 2);
}

// Every byte of `file` up to `limit` bytes (one more than the recorded size,
// so that a grown file shows); none on a read error.
std::optional<std::string> ReadUpTo(BinaryReader& file, std::uint64_t limit) {
  std::string bytes;
  while (bytes.size() < limit) {
    std::size_t had = bytes.size();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, limit - had));
    bytes.resize(had + want);
    ssize_t got = file.Read(bytes.data() + had, want);
    if (got < 0) return std::nullopt;
    bytes.resize(had + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace

PiecesOpened FilePieces::Open(int fd, std::uint64_t /*recordedSize*/) {
  bytesRead_ = 0;
  return reader_.Adopt(fd) ? PiecesOpened::kOk : PiecesOpened::kReadError;
}

ssize_t FilePieces::ReadPiece(char* piece) {
  ssize_t length = reader_.ReadPiece(piece);
  if (length > 0) bytesRead_ += static_cast<std::uint64_t>(length);
  return length;
}

PiecesOpened Utf16Pieces::Open(int fd, std::uint64_t recordedSize) {
  Close();
  BinaryReader file;
  if (!file.Adopt(fd)) return PiecesOpened::kReadError;
  std::optional<std::string> raw = ReadUpTo(file, recordedSize + 1);
  if (!raw) return PiecesOpened::kReadError;
  bytesRead_ = raw->size();
  std::string_view mark = ByteOrderMark(bigEndian_);
  if (raw->size() != recordedSize || std::string_view(*raw).substr(0, mark.size()) != mark) {
    return PiecesOpened::kChanged;
  }
  std::optional<std::string> utf8 =
      Utf16ToUtf8(std::string_view(*raw).substr(mark.size()), bigEndian_);
  if (!utf8) return PiecesOpened::kChanged;
  utf8_ = std::move(*utf8);
  return PiecesOpened::kOk;
}

ssize_t Utf16Pieces::ReadPiece(char* piece) {
  piece[0] = '\0';
  if (at_ == utf8_.size()) return 0;
  std::size_t length = CutPiece(utf8_.data() + at_, utf8_.size() - at_, true, CodePageKind::Utf8);
  std::memcpy(piece, utf8_.data() + at_, length);
  piece[length] = '\0';
  at_ += length;
  return static_cast<ssize_t>(length);
}

void Utf16Pieces::Close() {
  // A large file's copy is not kept for the next file.
  std::string().swap(utf8_);
  at_ = 0;
  bytesRead_ = 0;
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
