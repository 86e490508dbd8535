#include "search_dialog.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>
#include <vector>

#include "about_dialog.h"
#include "accessible_names.h"
#include "byte_limit_validator.h"
#include "codepage.h"
#include "dialog_font.h"
#include "dialog_template.h"
#include "drives.h"
#include "member_copies.h"
#include "menu_switch_items.h"
#include "open_hit.h"
#include "program_icon.h"
#include "replace_request.h"
#include "results_delegate.h"
#include "results_feed.h"
#include "results_model.h"
#include "results_view.h"
#include "search_request.h"
#include "settings_boxes.h"
#include "settings_store.h"
#include "status_bar.h"
#include "stop_command.h"
#include "string_table.h"
#include "undo_command.h"
#include "walk_threads.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

SearchDialog* gMainDialog = nullptr;

// The visible height of a one-line box; the template's height is its
// dropped-down height.
constexpr int kBoxHeight = 24;
constexpr int kResultsExtent = 2048;

// Beside "Config": the frame (left, top, right, bottom; four signed 32-bit
// numbers) the window had when its outer rectangle was saved. Before the
// window system has drawn a frame it cannot tell how much of that rectangle
// is frame, and a window sized by the whole rectangle grew at every start.
constexpr const char* kWindowFrameValue = "WindowFrame";
constexpr int kMaxFrameSide = 256;  // a larger one is not a frame

QMargins LoadWindowFrame(RegistryKey& key) {
  std::int32_t sides[4] = {};
  if (key.QueryValue(kWindowFrameValue, kRegBinary, sides, sizeof sides) != sizeof sides) return {};
  for (std::int32_t side : sides) {
    if (side < 0 || side > kMaxFrameSide) return {};
  }
  return QMargins(sides[0], sides[1], sides[2], sides[3]);
}

void SaveWindowFrame(RegistryKey& key, const QMargins& frame) {
  const std::int32_t sides[4] = {frame.left(), frame.top(), frame.right(), frame.bottom()};
  key.SetValue(kWindowFrameValue, kRegBinary, sides, sizeof sides);
}

// What each text box holds, in bytes of the code page: the buffers the
// program reads the boxes into.
constexpr std::pair<int, std::size_t> kTextLimits[] = {
    {kIdSearchString, kMaxSearchStringBytes},
    {kIdReplaceString, kMaxSearchStringBytes},
    {kIdFileMask, kMaxBoxTextBytes},
    {kIdExclusionText, kMaxBoxTextBytes},
    {kIdAppBox, kMaxBoxTextBytes},
};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// What the dialog says when the settings file is left alone; empty when it is used.
std::string RefusalText(const StoreRefusalReason& reason) {
  static constexpr struct {
    StoreRefusal refusal;
    MessageId id;
  } kTexts[] = {
      {StoreRefusal::FolderForeign, MessageId::kSettingsFolderForeign},
      {StoreRefusal::FolderOpen, MessageId::kSettingsFolderOpen},
      {StoreRefusal::ParentForeign, MessageId::kSettingsParentForeign},
      {StoreRefusal::FolderLink, MessageId::kSettingsFolderLink},
      {StoreRefusal::FileLink, MessageId::kSettingsFileLink},
      {StoreRefusal::FileForeign, MessageId::kSettingsFileForeign},
      {StoreRefusal::FileOpen, MessageId::kSettingsFileOpen},
  };
  const auto entry = std::find_if(std::begin(kTexts), std::end(kTexts),
                                  [&](const auto& e) { return e.refusal == reason.refusal; });
  if (entry == std::end(kTexts)) return {};
  std::string text = LoadString(entry->id);
  const std::size_t slot = text.find("%s");
  if (slot != std::string::npos) text.replace(slot, 2, reason.path);
  return text;
}

QWidget* MakeControl(const ControlTemplate& entry, QWidget* parent) {
  const QString text = Utf8(entry.text);
  switch (entry.kind) {
    case ControlKind::Label:
    case ControlKind::Icon: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // static texts hang from their top
      return label;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(entry.kind == ControlKind::DefaultPushButton);
      return button;
    }
    case ControlKind::EditableCombo:
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(entry.kind == ControlKind::EditableCombo);
      // An inline completion would add a history entry's tail to what is
      // typed, and the search would use text the user never wrote.
      if (combo->isEditable()) combo->setCompleter(nullptr);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setMaxVisibleItems(
          std::max(1, (DialogUnitsToPixels(entry.height) - kBoxHeight) / (kBoxHeight - 6)));
      // Long mount points and paths stay readable in the open list.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      return combo;
    }
    case ControlKind::ListBox:
      if (entry.id == kIdResults) return new ResultsView(parent);
      return new QListWidget(parent);
    case ControlKind::Edit:
      return new QLineEdit(text, parent);
  }
  return nullptr;
}

}  // namespace

SearchDialog* MainDialog() { return gMainDialog; }

SearchDialog::SearchDialog(SearchState& state, RegexBinding& regex, std::string regexLibrary,
                           QWidget* parent)
    : QDialog(parent),
      state_(state),
      regex_(regex),
      regexLibrary_(std::move(regexLibrary)),
      port_(std::make_unique<WidgetDialogPort>(*this)) {
  InstallFontSubstitutions();
  const DialogTemplate& dialogTemplate = MainDialogTemplate();
  setWindowTitle(Utf8(dialogTemplate.caption));
  setFont(TemplateFont(dialogTemplate));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setAcceptDrops(true);
  BuildMenu();
  BuildControls();
  ConnectCommands();
}

SearchDialog::~SearchDialog() {
  // The job must never touch a dialog that is gone; a dialog being destroyed
  // has nothing left to close or cancel.
  pendingLeave_ = PendingLeave::None;
  state_.stopRequested.store(1);
  WaitForWorker();
  if (gMainDialog == this) gMainDialog = nullptr;
  // The copies of archive members that hits were opened in.
  MemberCopies::Instance().RemoveAll();
}

void SearchDialog::BuildMenu() {
  menuBar_ = new QMenuBar(this);
  QMenu* popup = nullptr;
  for (const MenuItemTemplate& item : MainMenuTemplate()) {
    if (item.popup) popup = menuBar_->addMenu(Utf8(item.popup));
    QAction* action = popup->addAction(Utf8(item.text));
    const int command = item.command;
    action->setData(command);
    action->setCheckable(item.checkable);
    action->setChecked(item.checkable);
    if (command == kCmdAbout) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
  // The shortcut must work while the menu bar is closed, in the whole window;
  // a text box keeps Ctrl+A for its own select-all, as Linux users expect.
  for (QAction* action : menuBar_->findChildren<QAction*>()) {
    if (!action->shortcut().isEmpty()) addAction(action);
  }
  // F10 opens the menu bar, as on Linux desktops; the Alt letters stay with
  // the dialog's boxes, as in the original dialog.
  auto* openMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(openMenu, &QShortcut::activated, this, [this] {
    if (!menuBar_->actions().isEmpty()) menuBar_->setActiveAction(menuBar_->actions().first());
  });
}

QAction* SearchDialog::MenuAction(int command) const {
  for (QAction* action : menuBar_->findChildren<QAction*>()) {
    if (!action->menu() && action->data() == QVariant(command)) return action;
  }
  return nullptr;
}

void SearchDialog::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  client_ = new QWidget(this);
  layout->addWidget(client_);
  client_->installEventFilter(this);

  std::vector<MadeControl> made;
  for (const ControlTemplate& entry : MainDialogTemplate().controls) {
    QWidget* control = MakeControl(entry, client_);
    made.push_back({&entry, control});
    int height = entry.kind == ControlKind::EditableCombo || entry.kind == ControlKind::DropDownList
                     ? kBoxHeight
                     : DialogUnitsToPixels(entry.height);
    if (entry.kind == ControlKind::Label) height = StaticTextHeight(font(), height);
    control->setGeometry(DialogUnitsToPixels(entry.x), DialogUnitsToPixels(entry.y),
                         DialogUnitsToPixels(entry.width), height);
    if (!(entry.flags & kFlagTabStop)) control->setFocusPolicy(Qt::NoFocus);
    if (entry.id >= 0) {
      control->setObjectName(QStringLiteral("control%1").arg(entry.id));
      controls_[entry.id] = control;
    }
  }
  NameBoxesByTheirLabels(made);
  for (const auto& [id, maxBytes] : kTextLimits) LimitTextBytes(Control(id), maxBytes);
  for (const char* mask : FileMaskPresets()) {
    port_->InsertListEntry(kIdFileMask, -1, CodePageText(mask), 0);
  }
  for (const char* entry : BuiltInAppEntries()) {
    port_->InsertListEntry(kIdAppBox, -1, CodePageText(entry), 0);
  }

  resultsModel_ = new ResultsModel(this);
  resultsFeed_ = new ResultsFeed(
      *resultsModel_, [this](const std::string& text) { SetStatusText(0, text); }, this);
  resultsView_ = qobject_cast<QAbstractItemView*>(Control(kIdResults));
  resultsView_->setModel(resultsModel_);
  resultsView_->setSelectionMode(QAbstractItemView::SingleSelection);
  resultsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultsView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultsView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultsView_->setItemDelegate(new ResultsDelegate(0, resultsView_));
  resize(DialogUnitsToPixels(MainDialogTemplate().width),
         DialogUnitsToPixels(MainDialogTemplate().height) + menuBar_->sizeHint().height());
}

void SearchDialog::ConnectCommands() {
  auto button = [this](int id) { return qobject_cast<QAbstractButton*>(Control(id)); };
  for (int id : {kIdSearch, kIdStop, kIdReplace, kIdExit, kIdRegex, kIdFuzzy, kIdBinary}) {
    connect(button(id), &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  auto combo = [this](int id) { return qobject_cast<QComboBox*>(Control(id)); };
  // activated: a choice by the user, never one made by the program.
  connect(combo(kIdDriveBox), &QComboBox::activated, this, [this] { ChangeDrive(); });
  connect(combo(kIdPathBox), &QComboBox::activated, this, [this] { ChangeToPathBoxFolder(); });
  connect(qobject_cast<QListWidget*>(Control(kIdFolderList)), &QListWidget::itemDoubleClicked, this,
          [this] { ActivateFolderEntry(); });
  connect(resultsView_, &QAbstractItemView::doubleClicked, this, [this] { OpenHit(); });
  WireLists();
}

void SearchDialog::OnCommand(int command) {
  switch (command) {
    case kIdSearch:
      OnSearch(state_, *port_, regex_);
      break;
    case kIdStop: {
      const std::string text = OnStop(state_);
      if (!text.empty()) SetStatusText(0, text);
      break;
    }
    case kIdReplace:
      OnReplace(state_, *port_, regex_);
      break;
    case kIdExit:
    case kCmdExit:
      close();
      break;
    case kIdRegex:
    case kIdFuzzy:
    case kIdBinary:
      OnOptionClicked(command);
      break;
    case kCmdAbout:
      ShowAboutBox();
      break;
    case kCmdSaveResults:
      if (onSaveResults) onSaveResults();
      break;
    case kCmdUndoReplace:
      OnUndoCommand(*this, state_);
      break;
    default:
      // The items that each keep a switch of their own.
      OnMenuSwitchCommand(*this, command);
      break;
  }
}

QWidget* SearchDialog::Control(int id) const {
  auto found = controls_.find(id);
  if (found != controls_.end()) return found->second;
  return id == kIdStatusBar ? statusBar_ : nullptr;
}

bool SearchDialog::Checked(int id) { return IsChecked(port_->CheckState(id)); }

void SearchDialog::Warn(MessageId message) {
  port_->ShowMessage(LoadString(message), "", MessageIcon::Warning, MessageButtons::Ok, false);
}

void SearchDialog::SetStatusText(int part, const std::string& text) {
  if (statusBar_) statusBar_->SetPartBytes(part, text);
}

bool SearchDialog::OnInitDialog() {
  if (initialised_) return true;
  initialised_ = true;
  // The platform window exists from here, so the frame's size is known.
  winId();
  CentreOnScreen();
  gMainDialog = this;
  setWindowIcon(ProgramIcon());
  versionText_ = std::to_string(TALVE_VERSION_MAJOR) + "." + std::to_string(TALVE_VERSION_MINOR);
  regexAvailable_ = regex_.Open(regexLibrary_);
  if (!regexAvailable_) {
    port_->EnableControl(kIdRegex, false);
    port_->EnableControl(kIdFuzzy, false);
    Control(kIdRegexLabel)->hide();
  }
  statusBar_ = new StatusBar(client_);
  statusBar_->setFont(font());
  statusBar_->show();
  startupDrive_ = DriveTable::Instance().CurrentDrive();
  startupFolder_ = DriveTable::CurrentFolder();

  RegistryKey key;
  key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath);
  const QRect outer = frameGeometry();
  const WindowRect defaultRect{outer.left(), outer.top(), client_->width(), client_->height()};
  LoadConfig(key, record_, defaultRect);
  savedFrame_ = LoadWindowFrame(key);
  // Said once, when the window is up: the defaults apply and nothing will be saved.
  if (std::string why = RefusalText(RegistryStore::CurrentUser().Refusal()); !why.empty()) {
    QTimer::singleShot(0, this, [this, why] {
      port_->ShowMessage(why, "", MessageIcon::Warning, MessageButtons::Ok, false);
    });
  }
  SetWalkThreads(ThreadsSetting(kSettingsKeyPath));
  LoadMenuSwitches(*this);
  FillDriveBox();
  port_->SelectListEntry(kIdDriveBox, port_->ListCount(kIdDriveBox) > 1 ? 1 : 0);
  RefillFolderList();
  if (port_->ListCount(kIdFolderList) > 0) port_->SelectListEntry(kIdFolderList, 0);
  port_->SetText(kIdFileMask, record_.fileMaskText);
  port_->SetText(kIdExclusionText, record_.exclusionText);
  PutHistories(LoadHistory(key), *port_);
  if (port_->ListCount(kIdAppBox) == static_cast<int>(BuiltInAppEntries().size())) {
    AddEditorTemplates(*port_);
  }
  if (port_->ListCount(kIdPathBox) == 0) {
    port_->InsertListEntry(kIdPathBox, 0, startupFolder_, 0);
  }
  port_->SelectListEntry(kIdPathBox, 0);
  port_->SetText(kIdAppBox, record_.appCommand);
  ChangeToPathBoxFolder();
  key.Close();
  if (!startFolderArgument_.empty()) OpenFolderOf(startFolderArgument_);

  ApplyStartupOptions(record_.optionFlags);
  ApplyWindowRect(record_.windowRect, defaultRect);
  port_->EnableControl(kIdStop, false);
  port_->EnableControl(kIdReplace, false);
  static_cast<ResultsDelegate*>(resultsView_->itemDelegate())->setHorizontalExtent(kResultsExtent);
  LayoutControls();
  Control(kIdSearchString)->setFocus(Qt::OtherFocusReason);
  return true;
}

int SearchDialog::Run() {
  OnInitDialog();
  const int result = exec();
  WaitForWorker();
  return result;
}

void SearchDialog::SaveSettings() {
  RegistryKey key;
  key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath);
  TakeSettingsFromBoxes(*port_, record_);
  SaveConfig(key, record_);
  if (!savedFrame_.isNull()) SaveWindowFrame(key, savedFrame_);
  SaveHistory(key, TakeHistories(*port_));
  key.Close();
}

void SearchDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (state_.runState.load() == RunState::Replacing) {
    state_.stopRequested.store(1);
    state_.closeAfterJob.store(1);
    SetStatusText(kStatusProgress, CodePageText(kWaitForReplaceStopText));
    return;
  }
  if (WorkerRunning()) {
    // The dialog stays until the job has ended, serving its calls meanwhile.
    const std::string text = OnStop(state_);
    if (!text.empty()) SetStatusText(0, text);
    pendingLeave_ = PendingLeave::Close;
    return;
  }
  pendingLeave_ = PendingLeave::None;
  // The normal rectangle is stored, whatever state the window is in; the
  // window system restores the state itself later, so it is not read back.
  const bool restored = isMinimized() || isMaximized();
  const QRect normal = restored ? normalGeometry() : geometry();
  if (restored) showNormal();
  if (initialised_) {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect outer = normal.marginsAdded(frame);
    if (!frame.isNull()) savedFrame_ = frame;
    record_.windowRect = {outer.left(), outer.top(), outer.left() + outer.width(),
                          outer.top() + outer.height()};
    SaveSettings();
    DriveTable::Instance().ChangeDrive(startupDrive_);
    DriveTable::Instance().ChangeFolder(startupFolder_);
  }
  event->accept();
  done(QDialog::Rejected);
}

void SearchDialog::reject() {
  if (state_.runState.load() == RunState::Replacing) {
    state_.stopRequested.store(1);
    state_.closeAfterJob.store(1);
    return;
  }
  if (WorkerRunning()) {
    state_.stopRequested.store(1);
    pendingLeave_ = PendingLeave::Cancel;
    return;
  }
  pendingLeave_ = PendingLeave::None;
  done(QDialog::Rejected);  // ends at once: nothing is saved
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
  if (FilterListEvent(watched, event)) return true;
  if (watched == client_ && event->type() == QEvent::Resize) {
    if (!isMinimized()) LayoutControls();
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

void SearchDialog::StartWorker(std::function<void()> body) {
  WaitForWorker();
  workerDone_.store(false);
  worker_ = std::thread([this, body = std::move(body)] {
    body();
    workerDone_.store(true);
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerEnded(); }, Qt::QueuedConnection);
  });
}

void SearchDialog::WaitForWorker() {
  while (worker_.joinable() && !workerDone_.load()) {
    // The worker's calls and its final notice all arrive as events; the
    // user's input waits, so that nothing starts another job meanwhile.
    // The final notice may join the worker in here already.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  JoinEndedWorker();
}

void SearchDialog::JoinEndedWorker() {
  // Only an ended worker is joined, so the UI thread never blocks on a job
  // that still needs it; a joined one is left alone.
  if (worker_.joinable() && workerDone_.load()) worker_.join();
}

void SearchDialog::OnWorkerEnded() {
  JoinEndedWorker();
  if (WorkerRunning()) return;  // the notice of an earlier worker; this one still runs
  const PendingLeave leave = pendingLeave_;
  pendingLeave_ = PendingLeave::None;
  if (leave == PendingLeave::Close) close();
  if (leave == PendingLeave::Cancel) reject();
}

void SearchDialog::ShowAboutBox() {
  AboutDialog box(versionText_, this);
  box.exec();
}

}  // namespace talve
