// The main dialog without a window: its boxes, status texts, title and
// results list held in memory, for running the request and the jobs from the
// command line. The caller fills the boxes as the user would. Calls are
// serialised by a mutex, enough for one worker at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_port.h"

namespace talve {

struct ListEntry {
  std::string text;
  std::int64_t data = 0;
};

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
  MessageButtons buttons;
  bool systemModal;
  std::string details = {};
};

struct ResultLine {
  std::string text;
  Hit hit;
};

class HeadlessDialog : public DialogPort, private ResultLineSink {
 public:
  HeadlessDialog() = default;
  ~HeadlessDialog() override = default;

  // How message boxes are answered; by default OK or Yes.
  std::function<MessageAnswer(const ShownMessage&)> answerMessage;
  // Called for every results line as it arrives.
  std::function<void(const ResultLine&)> onResultLine;
  // Whether the results list keeps its lines (a replace needs them); without,
  // memory stays flat however many hits there are.
  bool keepResults = true;
  // Whether the regular-expression library is usable, for the busy state.
  bool regexAvailable = false;

  std::string statusText[2];
  std::string title;
  std::vector<ResultLine> results;
  std::map<int, bool> enabled;  // controls never touched count as enabled
  std::map<int, int> checks;
  std::map<int, std::string> texts;
  std::map<int, std::vector<ListEntry>> lists;
  std::map<int, int> listSelection;

  int ResultCount();

  // DialogControls
  int CheckState(int id) override;
  void SetCheckState(int id, int state) override;
  void EnableControl(int id, bool enabledNow) override;
  bool IsControlEnabled(int id) override;
  std::string Text(int id) override;
  void SetText(int id, const std::string& text) override;
  int ListCount(int id) override;
  std::string ListText(int id, int index) override;
  std::int64_t ListData(int id, int index) override;
  void SetListData(int id, int index, std::int64_t data) override;
  void InsertListEntry(int id, int index, const std::string& text, std::int64_t data) override;
  void DeleteListEntry(int id, int index) override;
  int FindListEntryIgnoringCase(int id, const std::string& text) override;
  int SelectedListIndex(int id) override;
  void SelectListEntry(int id, int index) override;

  // JobView
  void SetStatusText(StatusPart part, const std::string& text) override;
  void SetTitle(const std::string& text) override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override;
  void EnableInputs(bool idle) override;
  void EnableReplace(bool enabledNow) override;
  void EnableBackup(bool enabledNow) override;
  void SetFocus(int) override {}
  bool MessageAtEndChecked() override;
  ResultLineSink& ResultsSink() override { return *this; }
  void FlushResults() override {}
  void SelectResult(int) override {}
  void RefreshFolderList() override {}  // no folder list
  void RequestClose() override {}

  // DialogPort
  void Repaint() override {}
  void ClearResults() override;
  std::vector<Hit> ResultHits() override;
  std::optional<Hit> ResultHit(int index) override;
  // Runs the body on this thread, to its end.
  void StartWorker(std::function<void()> body) override { body(); }

 protected:
  std::recursive_mutex mutex_;

 private:
  // ResultLineSink
  void AddResultLine(std::string_view line, const Hit& hit) override;
  void SetProgressText(std::string_view text) override;
};

}  // namespace talve
