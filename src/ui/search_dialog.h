// The main dialog (template 102): its controls, initialisation, command
// routing, closing rules, layout, option interlocks, folder navigation and
// busy state. Every member runs on the user-interface thread; the jobs reach
// the dialog through its WidgetDialogPort.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/option_interlocks.h"
#include "core/regex_binding.h"
#include "core/search_state.h"
#include "settings/settings_record.h"

class QCheckBox;
class QComboBox;
class QListView;
class QMenuBar;

namespace talve {

class ResultsFeed;
class ResultsModel;
class StatusBar;
class WidgetDialogPort;

class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  // `regexLibrary` is the library the binding opens ("jre32.dll" means
  // libjre32.so beside the program).
  SearchDialog(SearchState& state, RegexBinding& regex,
               std::string regexLibrary = "jre32.dll", QWidget* parent = nullptr);
  ~SearchDialog() override;

  // The initialisation sequence; true when it ran to its end.
  bool OnInitDialog();
  // OnInitDialog, then the modal run; returns when the dialog has ended and
  // no worker is left.
  int Run();
  // Keeps the event loop serving the worker until it has ended, then joins it.
  void WaitForWorker();

  // Controls by resource id (nullptr for an unknown id).
  QWidget* Control(int id) const;
  WidgetDialogPort& Port() { return *port_; }
  ResultsModel& Results() { return *resultsModel_; }
  ResultsFeed& Feed() { return *resultsFeed_; }
  StatusBar* StatusBarControl() const { return statusBar_; }
  QWidget* ClientArea() const { return client_; }
  QMenuBar* MenuBar() const { return menuBar_; }

  bool RegexAvailable() const { return regexAvailable_; }
  int ResultsPageSize() const { return resultsPageSize_; }
  const std::string& VersionText() const { return versionText_; }
  const std::string& StartupFolder() const { return startupFolder_; }
  int StartupDrive() const { return startupDrive_; }
  const SettingsRecord& Settings() const { return record_; }
  bool WorkerRunning() const { return worker_.joinable(); }

  // Part of the busy-state table: false = job starting, true = job ended.
  void EnableInputs(bool idle);
  void LayoutControls();
  // Folder navigation.
  void ShowCurrentFolder(const std::string& folder);
  void RefillFolderList();
  void SyncDriveBox(const std::string& path);
  void ChangeToPathBoxFolder();
  void ChangeDrive();
  void ActivateFolderEntry();

  // Starts `body` on the worker thread (one worker at a time).
  void StartWorker(std::function<void()> body);
  // The status bar's part 0 or 1, from code-page bytes.
  void SetStatusText(int part, const std::string& text);
  // Shows the version box (command 32771).
  void ShowAboutBox();

  // The menu command that saves the results (filled in by the results log).
  std::function<void()> onSaveResults;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc: the Cancel command (id 2)
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class PendingLeave { None, Close, Cancel };

  void BuildControls();
  void BuildMenu();
  void ConnectCommands();
  void OnCommand(int command);
  void CentreOnScreen();
  void FillDriveBox();
  void ApplyStartupOptions(std::uint32_t optionFlags);
  void ApplyWindowRect(const WindowRect& stored, const WindowRect& defaultRect);
  // A click on the regular-expression, fuzzy or binary box.
  void OnOptionClicked(int id);
  InterlockedBoxes ReadInterlockedBoxes();
  void WriteInterlockedBoxes(const InterlockedBoxes& boxes);
  void SaveSettings();
  void OnWorkerEnded();
  void JoinEndedWorker();
  bool Checked(int id);
  void Warn(int stringId);

  SearchState& state_;
  RegexBinding& regex_;
  std::string regexLibrary_;
  std::unique_ptr<WidgetDialogPort> port_;
  std::map<int, QWidget*> controls_;
  QMenuBar* menuBar_ = nullptr;
  QWidget* client_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  QListView* resultsView_ = nullptr;
  ResultsModel* resultsModel_ = nullptr;
  ResultsFeed* resultsFeed_ = nullptr;

  SettingsRecord record_{};
  std::string versionText_;
  std::string startupFolder_;
  int startupDrive_ = 0;
  bool regexAvailable_ = false;
  int resultsPageSize_ = 0;
  bool initialised_ = false;

  std::thread worker_;
  std::atomic<bool> workerDone_{false};  // written by the worker, read by the UI thread
  PendingLeave pendingLeave_ = PendingLeave::None;
};

// The main window of the process (the dialog once initialised), or nullptr.
SearchDialog* MainDialog();

}  // namespace talve
