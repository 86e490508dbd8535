// What the user sees of the files searched: each file's hits enter the
// search results and reach the sink strictly in walk order, whichever thread
// found them and whenever, so that found files, results lines, counts and
// progress texts are those of a walk that searches one file after another.
// Runs on the walk's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "file_search.h"
#include "search_state.h"
#include "walk_sink.h"

namespace talve {

class CommitStage {
 public:
  // Commits into `results` what a walk for `request` finds; `stop` is the
  // user's stop flag.
  CommitStage(const SearchRequest& request, SearchResults& results, const StopFlag& stop,
              WalkSink& sink);

  // Starts on the next file in walk order. False when none of it is to be
  // committed: the found-file table is full, a stop has been seen, or several
  // patterns listed it and it is found already.
  bool BeginFile(const FileToSearch& file);
  // Counts and delivers one hit of the file begun, entering the file in the
  // found-file table at its first. False when the hit is not taken: after a
  // stop only the hits of the block that held the last one committed are,
  // as a search that stops at its next read would have given them.
  bool CommitHit(const FoundHit& hit, const FindRecord& record);
  // A stop seen between hits.
  void NoteStop() { stopSeen_ = true; }
  // Ends the file begun: the progress text after a text file with hits, its
  // found-file entry given the encoding it was read in, and the lines the
  // regex library gave up on counted.
  void EndFile(const FileSearchEnd& end);
  // Nothing more will be committed: a stop was seen or the table is full.
  bool Ended() const;
  // Whether the hits committed must bring their results lines (FoundHit::line)
  // rather than their pieces.
  bool TakesLines() const { return takesLines_; }
  bool StopSeen() const { return stopSeen_; }

 private:
  const std::string& Path();
  bool IsAlreadyFound();
  std::uint32_t EnterHit(const FoundHit& hit, const FindRecord& record);

  SearchResults& state_;
  const StopFlag& stop_;
  WalkSink& sink_;
  const bool binary_;
  const bool subfolders_;
  const bool checkDuplicates_;
  const bool takesLines_;
  // The file begun:
  const FileToSearch* file_ = nullptr;
  std::string path_;  // its full path once asked for
  bool hasPath_ = false;
  bool entered_ = false;         // entered in foundFiles
  std::string displayName_;      // once entered
  std::uint64_t lastBlock_ = 0;  // of the last hit committed; 0 before the first
  bool stopSeen_ = false;
};

}  // namespace talve
