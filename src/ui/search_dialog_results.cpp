// The results list and the folder list of the main dialog: their keys, the
// selected hit in the status bar, deleting hits, the line viewer, and saving
// the results as a log.
#include <QAbstractItemView>
#include <QFile>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "line_view_dialog.h"
#include "list_rows.h"
#include "log_file_dialog.h"
#include "menu_switch_items.h"
#include "menu_switches.h"
#include "results_feed.h"
#include "results_keys.h"
#include "results_log.h"
#include "results_model.h"
#include "results_view.h"
#include "search_dialog.h"
#include "status_bar.h"
#include "string_table.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

// The virtual-key code of the keys the lists hand to the dialog; 0 for any
// other key, which the list handles itself.
int VirtualKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Space:
      return kVkSpace;
    case Qt::Key_PageUp:
      return kVkPageUp;
    case Qt::Key_PageDown:
      return kVkPageDown;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Delete:
      return kVkDelete;
    case Qt::Key_V:
      return kVkV;
    case Qt::Key_F7:
      return kVkF7;
    default:
      return 0;
  }
}

// Whether the user moved the focus: by keyboard, mouse, another window or a
// dialog. Opening a menu leaves the focus where it is; and when the program
// moves it (the replace job's end), part 0 shows the job's outcome, which a
// list's focus handler must not overwrite.
bool UserMovedFocus(const QEvent& event) {
  const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
  return reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
         reason != Qt::OtherFocusReason;
}

}  // namespace

void SearchDialog::WireLists() {
  resultsView_->installEventFilter(this);
  Control(kIdFolderList)->installEventFilter(this);
  connect(resultsView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!programSelects_) OnResultSelChange();
  });
  onSaveResults = [this] { OnSaveResults(); };
  chooseLogFile = [](QWidget* parent) { return ChooseLogFile(parent); };
}

bool SearchDialog::FilterListEvent(QObject* watched, QEvent* event) {
  const bool results = watched == resultsView_;
  if (!results && watched != Control(kIdFolderList)) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = VirtualKey(*static_cast<QKeyEvent*>(event));
      return key != 0 && OnVKeyToItem(key, results ? kIdResults : kIdFolderList);
    }
    case QEvent::FocusIn:
      if (!results && UserMovedFocus(*event)) OnFolderListSetFocus();
      return false;
    case QEvent::FocusOut:
      if (UserMovedFocus(*event)) OnListKillFocus();
      return false;
    default:
      return false;
  }
}

void SearchDialog::OnResultSelChange() {
  const int line = SelectedResultLine();
  if (line < 0) return;
  const Hit hit = resultsModel_->HitAt(line);
  if (hit.file >= static_cast<std::uint32_t>(state_.foundCount.load())) return;
  SetStatusText(0, HitStatusText(state_.foundFiles[hit.file], hit.line));
}

// (L - h) / h for a list client height L and rows h pixels high, the
// division truncating: the whole rows in sight less one, so that the row at
// the edge stays in sight after a page; 0 when fewer than two rows fit, -1
// for a list of no height. The rows' height is the list's own, known once
// it holds a row (before, the font's line spacing).
int SearchDialog::ResultsPageSize() const {
  auto* view = qobject_cast<ResultsView*>(resultsView_);
  if (!view) return 0;
  int row = view->RowHeight();
  if (row <= 0) row = std::max(1, view->fontMetrics().lineSpacing());
  return (view->viewport()->height() - row) / row;
}

bool SearchDialog::OnVKeyToItem(int virtualKey, int listId) {
  auto* view = qobject_cast<QAbstractItemView*>(Control(listId));
  if (!view || !view->model()) return false;
  KeyListState list;
  list.list = listId == kIdResults ? KeyList::Results : KeyList::Folders;
  list.enabled = view->isEnabled();
  list.count = view->model()->rowCount();
  list.selected = SelectedRow(*view);
  list.pageSize = ResultsPageSize();
  // While a search appends lines or a replace walks them by index, the
  // lines stay.
  list.deleteAllowed = state_.runState.load() == RunState::Idle && state_.hitCount.load() != 0;
  const KeyStep step = KeyStepFor(virtualKey, list);
  switch (step.action) {
    case KeyAction::None:
      break;
    case KeyAction::OpenHit:
      if (openHit) {
        openHit(list.selected);
      } else {
        OpenHit();
      }
      break;
    case KeyAction::ActivateEntry:
      ActivateFolderEntry();
      break;
    case KeyAction::Move:
      MoveListSelection(*view, step);
      break;
    case KeyAction::DeleteLine:
      DeleteResultLine(list.selected);
      break;
    case KeyAction::ShowLine:
      ShowSelectedLine();
      break;
  }
  return step.handled;
}

void SearchDialog::MoveListSelection(QAbstractItemView& view, const KeyStep& step) {
  {
    const QScopedValueRollback quiet(programSelects_, true);
    if (step.toTop) ScrollRowToTop(view, step.target);
    SelectRow(view, step.target);
  }
  if (step.showStatus) OnResultSelChange();
}

void SearchDialog::DeleteResultLine(int line) {
  {
    const QScopedValueRollback quiet(programSelects_, true);
    resultsModel_->RemoveRow(line);
  }
  if (state_.hitCount.fetch_sub(1) - 1 == 0) {
    SetStatusText(0, "");
    port_->EnableControl(kIdReplace, false);
    return;
  }
  SelectResultLine(SelectionAfterDelete(line, resultsModel_->Count()));
  OnResultSelChange();
}

void SearchDialog::ShowSelectedLine() {
  LineViewDialog viewer(this);
  viewer.sourceList = resultsView_;
  viewer.contextLines = ContextLines();
  const int line = SelectedResultLine();
  viewer.hit = resultsModel_->HitAt(line);
  if (line >= 0 && viewer.hit.file < static_cast<std::uint32_t>(state_.foundCount.load())) {
    viewer.hitFile = &state_.foundFiles[viewer.hit.file];
  }
  viewer.DoModal();
}

void SearchDialog::OnFolderListSetFocus() {
  SetStatusText(0, CodePageText("スペースキーでディレクトリの移動,またはファイルの選択"));
}

void SearchDialog::OnListKillFocus() { SetStatusText(0, ""); }

void SearchDialog::SelectResultLine(int index) {
  resultsFeed_->Flush();
  const QScopedValueRollback quiet(programSelects_, true);
  SelectRow(*resultsView_, index);
}

int SearchDialog::SelectedResultLine() const { return SelectedRow(*resultsView_); }

void SearchDialog::Inform(int stringId) {
  port_->ShowMessage(LoadString(stringId), "", MessageIcon::Information, MessageButtons::Ok, false);
}

void SearchDialog::OnSaveResults() {
  const int count = port_->ListCount(kIdResults);
  if (count == 0) return Inform(static_cast<int>(MessageId::kNoResults));
  const RunState run = state_.runState.load();
  if (run == RunState::Searching) return Inform(static_cast<int>(MessageId::kSearchRunning));
  if (run == RunState::Replacing) return Inform(static_cast<int>(MessageId::kReplaceRunning));
  // The texts are taken before the save-file dialog, whose focus would empty
  // part 0: the log holds what the window showed when the command was chosen.
  // The lines are read from the list itself, which nothing changes while the
  // dialog is modal and no job runs.
  const ResultsLog log{port_->Text(kIdSearchString), resultsModel_->Lines(),
                       statusBar_ ? statusBar_->PartBytes(0) : std::string()};
  const QString chosen = chooseLogFile ? chooseLogFile(this) : QString();
  if (chosen.isEmpty()) return;
  const std::string path = QFile::encodeName(chosen).toStdString();
  const RewriteResult failure = log.Save(path);
  if (!failure.Ok()) {
    port_->ShowMessage(LogSaveFailureMessage(path, failure), "", MessageIcon::Warning,
                       MessageButtons::Ok, false);
  }
}

}  // namespace talve
