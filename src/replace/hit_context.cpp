/*
 * Reads the lines around a hit from disk again and hands them out only while the file still
 * matches what the search recorded. The open descriptor is checked first, then its pieces are
 * counted from the start of the file up to the last wanted line. The status starts as Unreadable,
 * so an early return that sets none reports that.
 */
#include "hit_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codepage.h"
#include "file_readers.h"
#include "replace_pieces.h"

namespace talve {
namespace {

FileTime TimeOf(const struct timespec& time) { return {time.tv_sec, time.tv_nsec}; }

// Whether the open file is still what the search recorded at its first hit.
bool SameAsSearched(const struct stat& now, const FindRecord& searched) {
  // The change time also catches a rewrite that kept the size and put the old write time back;
  // device and inode catch another file moved to the same path.
  return static_cast<std::uint64_t>(now.st_size) == searched.size &&
         TimeOf(now.st_mtim) == searched.writeTime && TimeOf(now.st_ctim) == searched.changeTime &&
         now.st_dev == searched.device && now.st_ino == searched.inode;
}

}  // namespace

HitContext ReadHitContext(const FoundFile& file, std::uint32_t line, std::uint32_t around,
                          const std::string& copy) {
  HitContext context;
  const FileEncoding encoding = file.encoding.load();
  context.codePage = MatchCodePage(encoding, CurrentCodePage());
  around = std::min(around, kMaxContextLines);
  // O_NONBLOCK: should the name be a FIFO by now, opening it must not wait.
  const int fd = OpenPath(copy.empty() ? file.path : copy, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    context.status =
        errno == ENOENT || errno == ENOTDIR ? ContextStatus::Gone : ContextStatus::Unreadable;
    return context;
  }
  struct stat now {};
  // Asks the descriptor, not the path, so that the file checked is the one read below.
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
    close(fd);
    return context;
  }
  if (copy.empty() && !SameAsSearched(now, file.findRecord)) {
    close(fd);
    context.status = ContextStatus::Changed;
    return context;
  }
  EncodedPieces pieces;
  PieceSource& source = pieces.For(encoding);
  const PiecesOpened opened = source.Open(fd);  // takes fd
  if (opened != PiecesOpened::kOk) {
    context.status =
        opened == PiecesOpened::kChanged ? ContextStatus::Changed : ContextStatus::Unreadable;
    return context;
  }
  const std::uint64_t first = line > around ? line - around : 1;
  const std::uint64_t last = std::uint64_t{line} + around;
  char piece[kPieceCapacity];
  std::uint64_t number = 0;
  ssize_t length = 0;
  // Earlier pieces have to be read too, as counting them is the only way to know a line's number.
  while (number < last && (length = source.ReadPiece(piece)) > 0) {
    if (++number < first) continue;
    context.lines.push_back(
        {static_cast<std::uint32_t>(number), std::string(piece, static_cast<std::size_t>(length))});
  }
  source.Close();
  if (length < 0) {
    context.lines.clear();
    return context;
  }
  // A file that ends before the hit's line is not the text the search read.
  context.status = number >= line ? ContextStatus::Ok : ContextStatus::Changed;
  if (context.status != ContextStatus::Ok) context.lines.clear();
  return context;
}

}  // namespace talve
