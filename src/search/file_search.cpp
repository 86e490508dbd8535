#include "file_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "drives.h"
#include "encoding_detect.h"
#include "listing.h"
#include "utf16_blocks.h"

namespace talve {
namespace {

// A hit names lines up to this; no later hit of a file could name its own.
constexpr std::uint64_t kMaxTaggedLineNumber = UINT32_MAX;
// Out of descriptors, an open is tried again this often, this long apart:
// the other threads close theirs within milliseconds, and a file passed
// over would be a hit lost without a word.
constexpr int kOpenAttempts = 50;
constexpr auto kOpenRetryWait = std::chrono::milliseconds(2);

int OpenToRead(int folderFd, const char* name) {
  for (int attempt = 1;; ++attempt) {
    // O_NONBLOCK: should the name be a FIFO by now, opening it must not wait.
    int fd = openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || attempt == kOpenAttempts) return fd;
    std::this_thread::sleep_for(kOpenRetryWait);
  }
}

}  // namespace

MatchKind ChooseMatchKind(const SearchOptions& options) {
  if (options.binary != 0) return MatchKind::Binary;
  if (options.regex != 0) return MatchKind::Regex;
  return options.caseSensitive != 0 ? MatchKind::Plain : MatchKind::CaseInsensitive;
}

FileSearcher::FileSearcher(const SearchRequest& request, const StopFlag& stop, RegexBinding& regex,
                           std::size_t blockBytes,
                           std::function<void(const std::string&)> beforeOpen,
                           RegexRecord* regexRecord)
    : binary_(request.options.binary != 0),
      oneHit_(request.options.oneHitPerFile != 0),
      detect_(!binary_ && request.detectEncoding),
      codePage_(request.codePage),
      matchers_(ChooseMatchKind(request.options), request.searchString, regex, regexRecord, &stop,
                request.codePage),
      scanner_(blockBytes),
      beforeOpen_(std::move(beforeOpen)) {}

bool FileSearcher::Search(const FileToSearch& file, FileHitReceiver& receiver, const StopFlag& stop,
                          FileSearchEnd& end) {
  end = FileSearchEnd{};
  if (beforeOpen_) beforeOpen_(file.name);
  if (!Open(file)) return false;
  file_ = &file;
  receiver_ = &receiver;
  hasRecord_ = false;
  SearchOpened(stop, end);
  reader_.Close();
  return true;
}

void FileSearcher::SearchStream(RewindableSource& source, const FileToSearch& file,
                                const FindRecord& record, FileHitReceiver& receiver,
                                const StopFlag& stop, FileSearchEnd& end) {
  end = FileSearchEnd{};
  file_ = &file;
  receiver_ = &receiver;
  record_ = record;
  hasRecord_ = true;
  source_ = stream_ = &source;
  SearchOpened(stop, end);
  source_ = &reader_;
  stream_ = nullptr;
}

void FileSearcher::SearchOpened(const StopFlag& stop, FileSearchEnd& end) {
  block_ = 0;
  encoding_ = FileEncoding::System;
  if (binary_) {
    SearchBinary(stop);
  } else {
    std::uint64_t undecidedBefore = matchers_.UndecidedCount();
    SearchText(stop);
    end.undecidedLines = matchers_.UndecidedCount() - undecidedBefore;
  }
  end.encoding = encoding_;
  file_ = nullptr;
  receiver_ = nullptr;
}

bool FileSearcher::Rewind(std::uint64_t offset) {
  if (stream_) return stream_->Rewind(offset);
  const auto to = static_cast<off_t>(offset);
  return lseek(reader_.Descriptor(), to, SEEK_SET) == to;
}

bool FileSearcher::Open(const FileToSearch& file) {
  if (file.folder->fd < 0) return false;
  int fd = OpenToRead(file.folder->fd, file.name.c_str());
  if (!reader_.Adopt(fd)) return false;
  // A pseudo file system's files can be endless (/proc/self/pagemap) or
  // have side effects. Entered folders never lie on one, but a link may
  // lead there.
  if ((file.attributes & kAttrLink) && IsOnPseudoFileSystem(reader_.Descriptor())) {
    reader_.Close();
    return false;
  }
  return true;
}

// The file's encoding is decided from its bytes as they are read: the
// first block of a file with a byte order mark ends that scan, and the file
// is searched again from the text after the mark, a UTF-16 file through its
// UTF-8 copy. One that only begins like UTF-16 (an odd length, an unpaired
// surrogate) is searched again as the system code page's bytes, as every
// file is without detection: a byte order mark alone must not hide a file.
// Any other file is searched as ASCII until a block shows other bytes, then
// in the encoding they tell (OnRead). A read error ends the file quietly.
void FileSearcher::SearchText(const StopFlag& stop) {
  firstBlock_ = true;
  encoding_ = detect_ ? FileEncoding::Ascii : FileEncoding::System;
  scanner_.ScanText(*source_, matchers_.ForSystem(), *this, stop);
  if (encoding_ == FileEncoding::Utf8Bom) {
    // The mark is no text: line 1 is matched, cut and shown from after it.
    if (!Rewind(BomLength(encoding_))) return;
    scanner_.ScanText(*source_, matchers_.For(CodePageKind::Utf8), *this, stop);
    return;
  }
  if (!IsUtf16(encoding_)) return;
  const bool bigEndian = encoding_ == FileEncoding::Utf16Be;
  // A stream is read once: one that turns out no UTF-16 text ends where it does.
  const bool utf16 = stream_ || IsUtf16Text(reader_.Descriptor(), bigEndian);
  if (!Rewind(0)) return;
  if (!utf16) {
    encoding_ = FileEncoding::System;
    scanner_.ScanText(*source_, matchers_.ForSystem(), *this, stop);
    return;
  }
  Utf16Blocks blocks(*source_, bigEndian);
  scanner_.ScanText(blocks, matchers_.For(CodePageKind::Utf8), *this, stop);
}

ReadVerdict FileSearcher::OnRead(std::string_view unscanned, bool atEnd) {
  if (encoding_ != FileEncoding::Ascii) return {};
  // A byte order mark is told by the file's first three bytes.
  if (firstBlock_ && unscanned.size() < 3 && !atEnd) return {};
  BlockPlace place = firstBlock_ ? BlockPlace::FileStart : BlockPlace::AfterAscii;
  firstBlock_ = false;
  FileEncoding found = DetectEncoding(unscanned, codePage_, atEnd, place);
  if (found == FileEncoding::Ascii) return {};
  encoding_ = found;
  // SearchText reads it again after the mark (converted, for UTF-16).
  if (BomLength(found) > 0) return {nullptr, true};
  return {&matchers_.For(MatchCodePage(found, codePage_)), false};
}

void FileSearcher::SearchBinary(const StopFlag& stop) {
  // A stream is read to its end; a file as far as its size when it was opened.
  auto size = stream_ ? UINT64_MAX : static_cast<std::uint64_t>(reader_.Status().st_size);
  if (size == 0) return;
  std::optional<std::uint64_t> offset =
      scanner_.ScanBinary(*source_, size, matchers_.ForSystem(), stop);
  if (!offset) return;
  FoundHit found;
  found.hit.kind = HitKind::Binary;
  found.hit.byteOffset = *offset;
  receiver_->OnFoundHit(found, Record());
}

bool FileSearcher::OnPieceHit(std::string_view piece, std::uint64_t lineNumber, TextMatch match) {
  if (lineNumber > kMaxTaggedLineNumber) return false;
  FoundHit found;
  found.hit.encoding = encoding_;
  found.hit.line = static_cast<std::uint32_t>(lineNumber);
  // A piece is at most a few thousand bytes, so its offsets fit.
  found.hit.matchStart = static_cast<std::uint32_t>(match.start);
  found.hit.matchLength = static_cast<std::uint32_t>(match.length);
  found.piece = piece;
  found.block = block_;
  return receiver_->OnFoundHit(found, Record()) && !oneHit_;
}

void FileSearcher::OnBlockRead() {
  ++block_;
  receiver_->OnBlockRead();
}

// Made at the file's first hit, while it is still open: the identity, size
// and times it had when it was opened, so that should it change since, the
// replace finds it changed and leaves it alone.
const FindRecord& FileSearcher::Record() {
  if (!hasRecord_) {
    RecordOpenedFile(file_->folder->fd, file_->name, file_->attributes, reader_.Descriptor(),
                     reader_.Status(), record_);
    hasRecord_ = true;
  }
  return record_;
}

}  // namespace talve
