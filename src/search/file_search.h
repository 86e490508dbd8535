// One file's search, on whichever thread searches it: the file is opened
// through its folder's descriptor, read in blocks, and its hits are handed on
// in file order. The walk decides which files are searched and in what order;
// the commit stage decides what of their hits the user sees.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "block_scanner.h"
#include "encoded_matchers.h"
#include "file_encoding.h"
#include "file_readers.h"
#include "find_record.h"
#include "hit.h"
#include "listed_folder.h"
#include "regex_binding.h"
#include "search_state.h"
#include "text_matcher.h"

namespace talve {

// A file the walk picked, with what its listing said of it.
struct FileToSearch {
  std::shared_ptr<const ListedFolder> folder;
  std::string name;              // the bare listed name
  std::uint32_t attributes = 0;  // kind bits of the listing
  // Set for a member of an archive or a compressed file's text: `name` is
  // then the archive's listed name, a "/" and the member's path.
  PackedMember member = {};
};

// One hit as the searcher found it (its file index still unset). The piece is
// valid during the call only.
struct FoundHit {
  Hit hit;
  std::string_view piece;  // text: the piece as read
  // Its results line, where the walk's sink takes lines (WalkSink::TakesLines).
  std::string_view line;
  // The read, from 1, that brought the hit's block: a stop keeps the hits of
  // the block it came in, as a search that stops at its next read does.
  std::uint64_t block = 1;
};

// Receives the hits of one file in file order.
class FileHitReceiver {
 public:
  virtual ~FileHitReceiver() = default;
  // `record` describes the opened file, the same for every hit of a file.
  // False ends the file.
  virtual bool OnFoundHit(const FoundHit& hit, const FindRecord& record) = 0;
  // After each block a text search reads, before the block's hits.
  virtual void OnBlockRead() {}
};

// What one file's search tells at its end.
struct FileSearchEnd {
  std::uint64_t undecidedLines = 0;  // lines the regex library gave up on
  // The encoding its bytes were matched in, as decided by the end: the
  // replace reads the file in it.
  FileEncoding encoding = FileEncoding::System;
};

// Where the walk hands the files it picks, in walk order.
class FileStage {
 public:
  virtual ~FileStage() = default;
  virtual void Submit(FileToSearch file) = 0;
  // Commits every file handed on so far: last, before a walk commits files
  // of its own (archive members), and whenever the walk runs short of
  // descriptors (committed files let their folders go).
  virtual void Finish() = 0;
};

// Bytes read in order that can go back to an offset within the first bytes
// read: a member of an archive, which is read once from its start.
class RewindableSource : public ByteSource {
 public:
  // False when `offset` lies beyond what can be read again.
  virtual bool Rewind(std::uint64_t offset) = 0;
};

// Searches one file at a time with a reader, buffers and a matcher of its
// own, so that every searching thread has one.
class FileSearcher : private PieceHitSink {
 public:
  // Takes the search string, options, code page and encoding rule of
  // `request`; `stop` is the user's stop flag; `regex` is used only by a
  // regular-expression search, through `regexRecord` when one is given (a
  // searching thread's own, which must outlive the searcher), else through
  // its own record. `beforeOpen`, when set, is called with each file's name
  // before it is opened (tests slow chosen files with it).
  FileSearcher(const SearchRequest& request, const StopFlag& stop, RegexBinding& regex,
               std::size_t blockBytes, std::function<void(const std::string&)> beforeOpen = {},
               RegexRecord* regexRecord = nullptr);

  // Opens `file` and hands its hits to `receiver`, polling `stop` before
  // every block read. False when it cannot be opened or lies on a pseudo file
  // system. `end` is set to what the search tells at its end.
  bool Search(const FileToSearch& file, FileHitReceiver& receiver, const StopFlag& stop,
              FileSearchEnd& end);
  // Searches `source` from its start as the text (or bytes) of `file`, which
  // `record` describes, as Search searches a file's.
  void SearchStream(RewindableSource& source, const FileToSearch& file, const FindRecord& record,
                    FileHitReceiver& receiver, const StopFlag& stop, FileSearchEnd& end);

 private:
  bool OnPieceHit(std::string_view piece, std::uint64_t lineNumber, TextMatch match) override;
  void OnBlockRead() override;
  ReadVerdict OnRead(std::string_view unscanned, bool atEnd) override;
  bool Open(const FileToSearch& file);
  void SearchBinary(const StopFlag& stop);
  void SearchText(const StopFlag& stop);
  const FindRecord& Record();
  void SearchOpened(const StopFlag& stop, FileSearchEnd& end);
  bool Rewind(std::uint64_t offset);

  const bool binary_;
  const bool oneHit_;
  // Whether each file's encoding is found from its bytes; else every file
  // is read in the system code page.
  const bool detect_;
  const CodePageKind codePage_;  // of the search string and of System files
  EncodedMatchers matchers_;
  BlockScanner scanner_;
  BinaryReader reader_;
  ByteSource* source_ = &reader_;       // reader_, or the stream searched
  RewindableSource* stream_ = nullptr;  // the stream searched, if any
  std::function<void(const std::string&)> beforeOpen_;
  // Of the file being searched:
  const FileToSearch* file_ = nullptr;
  FileHitReceiver* receiver_ = nullptr;
  std::uint64_t block_ = 0;
  bool hasRecord_ = false;
  FindRecord record_;
  FileEncoding encoding_ = FileEncoding::System;  // Ascii: to be decided by a later block
  bool firstBlock_ = true;
};

// The matcher kind for the options of a search.
MatchKind ChooseMatchKind(const SearchOptions& options);

}  // namespace talve
