// The text of a file that the replace rewrites: read piece by piece as the
// search cut it, in the code page the search matched it in, and the new text
// written back in the file's own encoding.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_encoding.h"
#include "file_readers.h"
#include "safe_rewrite.h"
#include "utf16_blocks.h"

namespace talve {

// How opening a file's text ended.
enum class PiecesOpened {
  kOk,
  kReadError,  // not a regular file, or reading failed
  kChanged,    // no longer the text the search read: no UTF-16 text, or its byte order mark gone
};

class PieceSource {
 public:
  virtual ~PieceSource() = default;
  // Takes the descriptor `fd` (at offset 0, closed here whatever happens).
  virtual PiecesOpened Open(int fd) = 0;
  // The next piece into `piece` (kPieceCapacity bytes), NUL-terminated, cut
  // as the search cut it; its length, 0 at the end, -1 on a read error.
  virtual ssize_t ReadPiece(char* piece) = 0;
  // How many of the file's own bytes have been read.
  virtual std::uint64_t BytesRead() const = 0;
  virtual void Close() = 0;
};

// A file matched in its own bytes: pieces cut by the characters of its code
// page, from after its byte order mark if it has one, as the search cut them.
class FilePieces : public PieceSource {
 public:
  void SetCodePage(CodePageKind kind) { reader_.SetCodePage(kind); }
  // The mark the file begins with, "" for none. A file that no longer
  // begins with it opens as kChanged.
  void SetByteOrderMark(std::string_view mark) { mark_ = mark; }
  PiecesOpened Open(int fd) override;
  ssize_t ReadPiece(char* piece) override;
  // The mark included.
  std::uint64_t BytesRead() const override { return bytesRead_; }
  void Close() override { reader_.Close(); }

 private:
  TextReader reader_;
  std::string_view mark_;
  std::uint64_t bytesRead_ = 0;
};

// A UTF-16 file, matched through its UTF-8 copy (the text after its byte
// order mark), as the search read it: checked whole first, then converted
// block by block, pieces cut from the copy by UTF-8 characters.
class Utf16Pieces : public PieceSource {
 public:
  Utf16Pieces() { reader_.SetCodePage(CodePageKind::Utf8); }
  void SetBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
  PiecesOpened Open(int fd) override;
  ssize_t ReadPiece(char* piece) override { return reader_.ReadPiece(piece); }
  // The UTF-16 bytes read, byte order mark included.
  std::uint64_t BytesRead() const override;
  void Close() override;

 private:
  bool bigEndian_ = false;
  BinaryReader file_;
  std::optional<Utf16Blocks> blocks_;  // the UTF-8 copy of file_
  TextReader reader_;                  // cuts blocks_ into pieces
};

// Both sources, the one that fits a file's encoding picked for each file.
class EncodedPieces {
 public:
  // The source for a file the walk read in `encoding`, set up for it.
  PieceSource& For(FileEncoding encoding);

 private:
  FilePieces file_;
  Utf16Pieces utf16_;
};

// Writes a file's new text, given in the code page its pieces came in, in the
// file's own encoding: its byte order mark if it has one, then the text as it
// is, or for a UTF-16 file its UTF-16 form. Every piece ends on a character
// boundary, so pieces convert without their neighbours.
class EncodedWriter {
 public:
  // Begins the new text of `rewrite` (borrowed until Finish).
  bool Start(SafeRewrite& rewrite, FileEncoding encoding);
  bool Write(std::string_view text);
  // Writes what is still held back; false as SafeRewrite::Write is.
  bool Finish();

 private:
  bool Flush();

  SafeRewrite* rewrite_ = nullptr;
  bool utf16_ = false;
  bool bigEndian_ = false;
  std::string pending_;  // UTF-8 text not converted yet
};

}  // namespace talve
