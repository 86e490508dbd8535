// A search set up by hand for the replace tests: files in a throw-away tree,
// their hit lines found piece by piece as the walk counts them, and the search
// state and in-memory dialog filled as a search would leave them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "drives.h"
#include "file_readers.h"
#include "headless_front.h"
#include "listing.h"
#include "replace_request.h"
#include "search_state.h"
#include "support/memory_dialog.h"
#include "support/temp_tree.h"

namespace talve::test {

// A literal with its NUL bytes, without the terminating one.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// The line numbers (1-based, one per piece) of the pieces that hold `needle`.
inline std::vector<std::uint32_t> HitLines(const std::string& path, const std::string& needle,
                                           bool caseSensitive) {
  std::vector<std::uint32_t> lines;
  TextReader reader;
  if (!reader.Adopt(OpenPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC))) return lines;
  std::string lowered = needle;
  if (!caseSensitive) LowerMultibyte(lowered);
  char piece[kPieceCapacity];
  std::uint32_t number = 0;
  ssize_t length;
  while ((length = reader.ReadPiece(piece)) > 0) {
    ++number;
    std::string text(piece, static_cast<std::size_t>(length));
    if (!caseSensitive) LowerMultibyte(text);
    if (FindMultibyte(text, lowered) != std::string::npos) lines.push_back(number);
  }
  return lines;
}

// Names in `folder` that begin with the temporary files' prefix.
inline std::vector<std::string> TempLeftovers(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name).rfind("TALVE32", 0) == 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// The in-memory dialog with hooks into the moments a test needs to act in.
class ProbeDialog : public MemoryDialog {
 public:
  std::function<void(int)> onSelect;  // the job selects a results line
  std::function<void()> onClose;      // the close request
  void SelectResult(int index) override {
    MemoryDialog::SelectResult(index);
    if (onSelect) onSelect(index);
  }
  void RequestClose() override {
    MemoryDialog::RequestClose();
    if (onClose) onClose();
  }
};

class ReplaceSetup {
 public:
  ReplaceSetup() : state(std::make_unique<SearchState>()) { SetCodePage(CodePageKind::Utf8); }

  // Records every file of `paths` (full paths) that holds `needle` as a found
  // file, with one results line per hit line; fills the boxes and the request.
  void Search(const std::vector<std::string>& paths, const std::string& needle,
              const std::string& replacement, bool caseSensitive = false) {
    dialog.results.clear();
    int found = 0;
    int hits = 0;
    for (const std::string& path : paths) {
      std::vector<std::uint32_t> lines = HitLines(path, needle, caseSensitive);
      if (lines.empty()) continue;
      FoundFile& file = state->foundFiles[found];
      file.path = path;
      std::size_t slash = path.rfind('/');
      // By the folder's descriptor, which reaches a folder of any path length.
      int folder = OpenPath(path.substr(0, slash), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      StatEntry("/proc/self/fd/" + std::to_string(folder), path.substr(slash + 1), file.findRecord);
      close(folder);
      for (std::uint32_t line : lines) {
        dialog.results.push_back(
            {file.findRecord.name, Hit{.file = static_cast<std::uint32_t>(found), .line = line}});
        ++hits;
      }
      ++found;
    }
    state->foundCount = found;
    state->hitCount = hits;
    state->request.searchString = needle;
    if (!caseSensitive) LowerMultibyte(state->request.searchString);
    state->request.options.caseSensitive = caseSensitive ? 1 : 0;
    dialog.texts[kIdSearchString] = needle;
    dialog.texts[kIdReplaceString] = replacement;
    dialog.checks[kIdCaseSensitive] = caseSensitive ? 1 : 0;
    DriveTable& drives = DriveTable::Instance();
    state->savedFolder = DriveTable::CurrentFolder();
    state->savedDrive = drives.DriveOfPath(state->savedFolder);
    state->replaceDrive = paths.empty() ? state->savedDrive : drives.DriveOfPath(paths[0]);
  }

  // Removes results line `index` as the Delete key does.
  void DeleteResult(int index) {
    dialog.DeleteResult(index);
    state->hitCount.fetch_sub(1);
  }

  // Presses Replace; the job runs inline.
  void Replace(bool backup = false) {
    dialog.checks[kIdBackup] = backup ? 1 : 0;
    OnReplace(*state, dialog);
  }
  // The same through the headless front, which tells how the replace ended.
  ReplaceOutcome ReplaceAndTell(bool backup = false) {
    dialog.checks[kIdBackup] = backup ? 1 : 0;
    return RunReplace(*state, dialog);
  }

  // The per-file and summary messages as UTF-8, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : dialog.messages) texts.push_back(message.text);
    return texts;
  }

  std::unique_ptr<SearchState> state;
  ProbeDialog dialog;
};

// The write-open message with its reason line.
inline std::string WriteOpenMessage(const std::string& name, const std::string& reason) {
  return "ファイルを書き込みモードでオープンできませんでした。\n" + reason + "\n" + name;
}
inline constexpr const char* kDiskFull = "ディスクの空き容量が足りません。";
inline constexpr const char* kFileTooLarge = "ファイルサイズの上限を超えています。";
inline constexpr const char* kFileNotWritable = "ファイルに書き込む権限がありません。";
inline constexpr const char* kFolderNotWritable = "フォルダーに書き込む権限がありません。";
inline constexpr const char* kFileLocked =
    "ファイルの変更が禁止されています（変更不可または追記のみの属性）。";
inline constexpr const char* kFolderLocked = "フォルダーの変更が禁止されています。";
inline constexpr const char* kReadOnlyFileSystem = "読み取り専用のファイルシステムです。";
inline constexpr const char* kHardLinked =
    "ほかの名前（ハードリンク）でも参照されているファイルです。";
inline constexpr const char* kStickyFolder =
    "ほかのユーザーのファイルは置き換えられないフォルダーです（スティッキービット）。";
inline constexpr const char* kForeignLink =
    "リンク先の所有者ではないほかのユーザーのシンボリックリンクを経由するファイルです。";
inline constexpr const char* kOpenForWriting =
    "ほかのプログラムがファイルを書き込み用に開いています。";
inline constexpr const char* kOwnerNotKept = "ファイルの所有者を保てません。";
inline constexpr const char* kGroupNotKept = "ファイルのグループを保てません。";
inline std::string ChangedMessage(const std::string& name) {
  return "ファイルが更新されている恐れがあります。\nこのファイルの置換は行いません。\n" + name;
}
inline std::string NotFoundMessage(const std::string& name) {
  return "ファイルが見つかりません。\nこのファイルの置換は行いません。\n" + name;
}

}  // namespace talve::test
