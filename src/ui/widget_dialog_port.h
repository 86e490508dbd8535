// The dialog's controls as the core sees them: DialogPort over the real
// widgets. A call from a worker thread is carried out on the user-interface
// thread while the worker waits; a call on that thread runs directly.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <type_traits>
#include <utility>

#include "core/dialog_port.h"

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
  int FindListEntryExact(int id, const std::string& text) override;
  int SelectedListIndex(int id) override;
  void SelectListEntry(int id, int index) override;

  // DialogPort
  void SetStatusText(int part, const std::string& text) override;
  void SetTitle(const std::string& title) override;
  void SetFocus(int id) override;
  void Repaint() override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageIcon icon, MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override;
  void EnableInputs(bool idle) override;
  void ClearResults() override;
  WalkSink& ResultsSink() override;
  void FlushResults() override;
  int ResultCount() override;
  ResultTag ResultTagAt(int index) override;
  void SelectResult(int index) override;
  void StartWorker(std::function<void()> body) override;
  void RequestClose() override;
  void AbortProgram() override;

 private:
  // Runs `work` on the dialog's thread and gives back its result.
  template <typename Work>
  auto OnUiThread(Work&& work) -> decltype(work());

  SearchDialog& dialog_;
};

}  // namespace talve
