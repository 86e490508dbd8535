// The main dialog (template 102): its controls, initialisation, command
// routing, closing rules, layout, option interlocks, folder navigation and
// busy state. Every member runs on the user-interface thread; the jobs reach
// the dialog through its WidgetDialogPort.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QRect>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "option_interlocks.h"
#include "regex_binding.h"
#include "search_state.h"
#include "settings_record.h"
#include "string_table.h"

class QAbstractItemView;
class QAction;
class QCheckBox;
class QComboBox;
class QMenuBar;

namespace talve {

class ResultsFeed;
class ResultsModel;
class StatusBar;
class WidgetDialogPort;
struct KeyStep;

class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  // `regexLibrary` is the library the binding opens ("jre32.dll" means
  // libjre32.so beside the program).
  SearchDialog(SearchState& state, RegexBinding& regex, std::string regexLibrary = "jre32.dll",
               QWidget* parent = nullptr);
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
  // The menu item of `command`, or nullptr.
  QAction* MenuAction(int command) const;

  bool RegexAvailable() const { return regexAvailable_; }
  // The lines Page Up and Page Down move the results list by: its whole rows
  // in sight. Taken when asked, as the rows' height is known once the list
  // has rows and follows its font.
  int ResultsPageSize() const;
  const std::string& VersionText() const { return versionText_; }
  const std::string& StartupFolder() const { return startupFolder_; }
  const SettingsRecord& Settings() const { return record_; }
  bool WorkerRunning() const { return worker_.joinable(); }

  // The busy state of the inputs: false = job starting, true = job ended.
  void EnableInputs(bool idle);
  void LayoutControls();
  // Folder navigation.
  void ShowCurrentFolder(const std::string& folder);
  void RefillFolderList();
  void SyncDriveBox(const std::string& path);
  void ChangeToPathBoxFolder();
  void ChangeDrive();
  void ActivateFolderEntry();
  // A folder handed to the program (a file: the folder it is in), entered as
  // the folder list enters one; a folder that cannot be entered is told.
  bool OpenFolderOf(const std::string& path);
  // The folder OnInitDialog moves into at its end (the command line's).
  void SetStartFolder(std::string path) { startFolderArgument_ = std::move(path); }

  // Starts `body` on the worker thread (one worker at a time).
  void StartWorker(std::function<void()> body);
  // The status bar's part 0 or 1, from code-page bytes.
  void SetStatusText(int part, const std::string& text);
  // Shows the version box (command 32771).
  void ShowAboutBox();
  // Opens the selected results line in the application the box names (the
  // list's double-click; also what Space on the list does).
  void OpenHit();

  // The results list and the folder list. A selection that the user makes
  // shows its hit through OnResultSelChange; one that the program makes does
  // not, unless the program calls it.
  void OnResultSelChange();
  // A key pressed in the results list or the folder list (`listId`), before
  // the list handles it; true when the list must do nothing more with it.
  bool OnVKeyToItem(int virtualKey, int listId);
  void OnFolderListSetFocus();
  void OnListKillFocus();
  // Selects results line `index` (none when outside the list), by program.
  void SelectResultLine(int index);
  int SelectedResultLine() const;  // -1 when none
  // Menu command 32772: saves the results list as a log.
  void OnSaveResults();

  // The menu command that saves the results (OnSaveResults unless replaced).
  std::function<void()> onSaveResults;
  // Replaces OpenHit for the Space key, which hands it the selected line
  // (-1 when none); tests watch the key table through it.
  std::function<void(int index)> openHit;
  // Asks for the log's file name; an empty text when cancelled. The real
  // save-file dialog unless a test replaces it.
  std::function<QString(QWidget* parent)> chooseLogFile;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc: the Cancel command (id 2)
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A folder or a file dropped onto the window, while the folder list is
  // enabled: its folder becomes the current one.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class PendingLeave { None, Close, Cancel };

  void BuildControls();
  void BuildMenu();
  void ConnectCommands();
  void OnCommand(int command);
  void CentreOnScreen();
  // Moves the window to the outer rectangle `outer`, wholly on a screen:
  // moved there, and shrunk to it only where it is larger.
  void PlaceWindow(QRect outer);
  // The frame around the window; before the window system has drawn one,
  // the frame it had when its rectangle was saved.
  QMargins FrameMargins() const;
  void FillDriveBox();
  void ApplyStartupOptions(std::uint32_t optionFlags);
  void ApplyWindowRect(const WindowRect& stored, const WindowRect& defaultRect);
  // A click on the regular-expression, fuzzy or binary box.
  void OnOptionClicked(int id);
  InterlockedBoxes ReadInterlockedBoxes();
  void WriteInterlockedBoxes(const InterlockedBoxes& boxes);
  void SaveSettings();
  void OnWorkerEnded();
  void WireLists();
  bool FilterListEvent(QObject* watched, QEvent* event);
  void MoveListSelection(QAbstractItemView& view, const KeyStep& step);
  void DeleteResultLine(int line);
  void ShowSelectedLine();
  void Inform(int stringId);
  void JoinEndedWorker();
  bool Checked(int id);
  void Warn(MessageId message);

  SearchState& state_;
  RegexBinding& regex_;
  std::string regexLibrary_;
  std::unique_ptr<WidgetDialogPort> port_;
  std::map<int, QWidget*> controls_;
  QMenuBar* menuBar_ = nullptr;
  QWidget* client_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  QAbstractItemView* resultsView_ = nullptr;
  ResultsModel* resultsModel_ = nullptr;
  ResultsFeed* resultsFeed_ = nullptr;

  SettingsRecord record_{};
  QMargins savedFrame_;  // the frame when the window rectangle was saved
  std::string versionText_;
  std::string startupFolder_;
  std::string startFolderArgument_;
  int startupDrive_ = 0;
  bool regexAvailable_ = false;
  bool initialised_ = false;
  bool programSelects_ = false;  // a selection change now is the program's

  std::thread worker_;
  std::atomic<bool> workerDone_{false};  // written by the worker, read by the UI thread
  PendingLeave pendingLeave_ = PendingLeave::None;
};

// The main window of the process (the dialog once initialised), or nullptr.
SearchDialog* MainDialog();

}  // namespace talve
