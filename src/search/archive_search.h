// Compressed files and archives searched as their text and members, when a
// request asks for it: each member is a file of its own for the commit stage
// (its own encoding, found-file entry, one hit per file, the 512-file limit
// and a stop), taken in the archive's order, on the walk's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "commit_stage.h"
#include "file_search.h"
#include "hit_lines.h"
#include "member_reader.h"
#include "search_state.h"

namespace talve {

// Whether a search for `request` opens `name` as a compressed file or an
// archive rather than searching its bytes.
bool OpensAsArchive(const SearchRequest& request, std::string_view name);

class ArchiveSearch : private FileHitReceiver {
 public:
  // Commits what it finds through `commit` and counts the members it cannot
  // read in `results`; `limit` ends a member that expands too far.
  ArchiveSearch(const SearchRequest& request, const StopFlag& stop, RegexBinding& regex,
                std::size_t blockBytes, const ExpansionLimit& limit, CommitStage& commit,
                SearchResults& results);

  // Searches the members of `archive` (a listed file for which OpensAsArchive
  // holds) whose names the request's masks take. Every file handed to the
  // commit stage before must have been committed.
  void Search(const FileToSearch& archive);

 private:
  bool OnFoundHit(const FoundHit& hit, const FindRecord& record) override;
  bool Wanted(PackKind kind, const FileToSearch& archive, const MemberInfo& member) const;
  void SearchMember(const FileToSearch& archive, const std::string& archivePath,
                    const FindRecord& archiveRecord, const MemberInfo& member);
  void CountEnd(MemberEnd end);

  const SearchRequest& request_;
  const StopFlag& stop_;
  CommitStage& commit_;
  SearchResults& results_;
  FileSearcher searcher_;
  ArchiveReader reader_;
  std::optional<HitLineMaker> lines_;  // where the sink takes lines
};

}  // namespace talve
