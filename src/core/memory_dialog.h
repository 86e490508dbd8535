// An in-memory stand-in for the main dialog: the batch front end and the tests
// run the request and the jobs against it without a window. Not thread-safe
// beyond what the jobs need: one worker at a time, calls serialised by a mutex.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialog_port.h"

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
  ResultTag tag;
};

class MemoryDialog : public DialogPort, private WalkSink {
 public:
  MemoryDialog();
  ~MemoryDialog() override;

  // How message boxes are answered; by default OK or Yes. Also sees each box.
  std::function<MessageAnswer(const ShownMessage&)> answerMessage;
  // Called for every results line as it arrives (the batch prints them).
  std::function<void(const ResultLine&)> onResultLine;
  // Run workers on a thread of their own (true) or inline (false, the default).
  bool threadedWorkers = false;

  // Waits for a worker started on a thread.
  void JoinWorker();

  // Inspection.
  std::vector<ShownMessage> messages;
  std::string statusText[2];
  std::string title;
  std::vector<ResultLine> results;
  std::vector<int> selections;  // every SelectResult, in order
  std::vector<bool> enableInputsCalls;
  int focus = 0;
  int closeRequests = 0;
  int aborts = 0;
  std::map<int, bool> enabled;  // controls never touched count as enabled
  std::map<int, int> checks;
  std::map<int, std::string> texts;
  std::map<int, std::vector<ListEntry>> lists;
  std::map<int, int> listSelection;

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
  int FindListEntryExact(int id, const std::string& text) override;
  int SelectedListIndex(int id) override;
  void SelectListEntry(int id, int index) override;

  // DialogPort
  void SetStatusText(int part, const std::string& text) override;
  void SetTitle(const std::string& text) override;
  void SetFocus(int id) override;
  void Repaint() override {}
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageIcon icon, MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override;
  void EnableInputs(bool idle) override;
  void ClearResults() override;
  WalkSink& ResultsSink() override { return *this; }
  void FlushResults() override {}
  int ResultCount() override;
  ResultTag ResultTagAt(int index) override;
  void SelectResult(int index) override;
  void StartWorker(std::function<void()> body) override;
  void RequestClose() override;
  void AbortProgram() override;

  // Removes results line `index` (as the user's Delete key would).
  void DeleteResult(int index);

 private:
  // WalkSink
  void AddResultLine(std::string line, ResultTag tag) override;
  void SetProgressText(std::string_view text) override;

  std::recursive_mutex mutex_;
  std::thread worker_;
};

}  // namespace talve
