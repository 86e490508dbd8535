// What the undo tests share: a replace made as the Replace button makes it,
// the undo command on a dialog of its own (as after a restart), and a file's
// bytes, mode, owner and extended attributes to compare.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless_front.h"
#include "replace_fixture.h"
#include "support/memory_dialog.h"
#include "undo_request.h"

namespace talve::test {

struct FileState {
  std::string bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::map<std::string, std::string> attributes;
  bool operator==(const FileState&) const = default;
};

inline FileState StateOf(const std::string& path) {
  FileState state;
  state.bytes = ReadAll(path);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return state;
  state.mode = info.st_mode;
  state.owner = info.st_uid;
  state.group = info.st_gid;
  char names[4096];
  ssize_t size = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; size > 0 && at < size; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    char value[4096];
    ssize_t length = getxattr(path.c_str(), names + at, value, sizeof value);
    if (length >= 0)
      state.attributes[names + at] = std::string(value, static_cast<std::size_t>(length));
  }
  return state;
}

// Replaces `needle` by `replacement` in the files of `paths`, as the Replace
// button does, answering its question with Yes.
inline std::vector<std::string> ReplaceIn(const std::vector<std::string>& paths,
                                          const std::string& needle, const std::string& replacement,
                                          bool backup = false) {
  ReplaceSetup setup;
  setup.Search(paths, needle, replacement);
  setup.Replace(backup);
  return setup.MessageTexts();
}

// The undo menu command on a fresh dialog and state.
struct UndoCommand {
  std::unique_ptr<SearchState> state = std::make_unique<SearchState>();
  MemoryDialog dialog;
  MessageAnswer answer = MessageAnswer::Yes;  // to the question

  void Run() {
    AnswerQuestion();
    OnUndoReplace(*state, dialog);
  }
  // The same with its job run here, and how it ended.
  UndoOutcome RunHere() {
    AnswerQuestion();
    return RunUndo(*state, dialog);
  }
  void AnswerQuestion() {
    dialog.answerMessage = [this](const ShownMessage& shown) {
      return shown.buttons == MessageButtons::YesNo ? answer : MessageAnswer::Ok;
    };
  }
  // The last message (the end message of an undo that ran).
  const ShownMessage& Last() const { return dialog.messages.back(); }
};

}  // namespace talve::test
