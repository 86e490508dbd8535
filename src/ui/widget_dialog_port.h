// The dialog's controls as the core sees them: DialogPort over the real
// widgets. A call from a worker thread is carried out on the user-interface
// thread while the worker waits; a call on that thread runs directly.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <type_traits>
#include <utility>

#include "dialog_port.h"

class QWidget;

namespace talve {

class SearchDialog;

// The code-page bytes behind `shown` in a text box (editable combo box or line
// edit): the original bytes while the box shows unchanged a text the program
// set or an entry of its list, else `shown` converted.
std::string BoxTextBytes(QWidget* box, const QString& shown);

class WidgetDialogPort : public DialogPort {
 public:
  explicit WidgetDialogPort(SearchDialog& dialog);

  // DialogControls
  int CheckState(int id) override;
  void SetCheckState(int id, int state) override;
  void EnableControl(int id, bool enabled) override;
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
  void SetTitle(const std::string& title) override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override;
  void EnableInputs(bool idle) override;
  void EnableReplace(bool enabled) override;
  void EnableBackup(bool enabled) override;
  void SetFocus(int id) override;
  bool MessageAtEndChecked() override;
  ResultLineSink& ResultsSink() override;
  void FlushResults() override;
  // From a worker, a move is shown at once only when the last one shown is
  // about 50 ms old; otherwise it waits for the next call, which shows it
  // first, so that a long run of progress moves costs few blocking calls.
  void SelectResult(int index) override;
  void RefreshFolderList() override;
  void RequestClose() override;

  // DialogPort
  void Repaint() override;
  void ClearResults() override;
  std::vector<Hit> ResultHits() override;
  std::optional<Hit> ResultHit(int index) override;
  void StartWorker(std::function<void()> body) override;

 private:
  // Runs `work` on the dialog's thread and gives back its result; from a
  // worker, a selection still waiting is shown first.
  template <typename Work>
  auto OnUiThread(Work&& work) -> decltype(work());
  void ShowSelection(int index);

  SearchDialog& dialog_;
  // A worker's progress selection not shown yet (-1: none), and when the last
  // one was shown. Used by the worker thread only.
  int pendingSelection_ = -1;
  std::chrono::steady_clock::time_point selectionShown_{};
};

}  // namespace talve
