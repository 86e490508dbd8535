#include "hit_lines.h"

#include "drives.h"

namespace talve {

std::string FoundFilePath(const FileToSearch& file) {
  const PackedMember& member = file.member;
  // A member's name is kept as the archive holds it, never resolved as a path.
  if (member.Packed()) {
    return member.name.empty() ? member.archive : member.archive + "/" + member.name;
  }
  const std::string& folder = file.folder->path;
  return folder.empty() ? std::string() : FullPath(folder + "/" + file.name);
}

HitLineMaker::HitLineMaker(const SearchRequest& request)
    : subfolders_(request.options.subfolders != 0) {}

void HitLineMaker::StartFile(const FileToSearch& file) {
  file_ = &file;
  named_ = false;
}

void HitLineMaker::Append(std::string& out, const FoundHit& hit, Hit& marked) {
  printer_.AppendResultLine(out, hit.hit, ShownName(),
                            hit.hit.kind == HitKind::Text ? hit.piece : std::string_view(),
                            &marked);
}

std::string_view HitLineMaker::Line(const FoundHit& hit, Hit& marked) {
  line_.clear();
  Append(line_, hit, marked);
  return line_;
}

// Made at the file's first hit: most files searched have none.
const std::string& HitLineMaker::ShownName() {
  if (!named_) {
    name_ = subfolders_ ? FoundFilePath(*file_) : file_->name;
    named_ = true;
  }
  return name_;
}

}  // namespace talve
