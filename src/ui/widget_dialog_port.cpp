#include "widget_dialog_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>

#include <strings.h>

#include "codepage.h"
#include "item_roles.h"
#include "message_box.h"
#include "results_feed.h"
#include "results_model.h"
#include "search_dialog.h"
#include "status_bar.h"

namespace talve {
namespace {

// A box's own text keeps its bytes the same way while it shows them unchanged.
constexpr const char* kRawTextProperty = "talveRawText";
constexpr const char* kRawShownProperty = "talveRawShown";

QString ToQt(const std::string& bytes) { return QString::fromStdString(CodePageToUtf8(bytes)); }
std::string FromQt(const QString& text) { return Utf8ToCodePage(text.toStdString()); }
QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
std::string FromBytes(const QVariant& value) { return value.toByteArray().toStdString(); }

// The bytes behind a shown text: the stored original while the widget still
// shows it, else the shown text converted.
std::string RawOrConverted(QWidget* widget, const QString& shown) {
  if (widget->property(kRawShownProperty).toString() == shown &&
      widget->property(kRawShownProperty).isValid()) {
    return FromBytes(widget->property(kRawTextProperty));
  }
  return FromQt(shown);
}

void RememberRaw(QWidget* widget, const std::string& bytes, const QString& shown) {
  widget->setProperty(kRawTextProperty, Bytes(bytes));
  widget->setProperty(kRawShownProperty, shown);
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string BoxTextBytes(QWidget* box, const QString& shown) {
  if (auto* combo = qobject_cast<QComboBox*>(box)) {
    const int index = combo->currentIndex();
    if (index >= 0 && combo->itemText(index) == shown) {
      return FromBytes(combo->itemData(index, kItemBytesRole));
    }
  }
  return RawOrConverted(box, shown);
}

WidgetDialogPort::WidgetDialogPort(SearchDialog& dialog) : dialog_(dialog) {}

template <typename Work>
auto WidgetDialogPort::OnUiThread(Work&& work) -> decltype(work()) {
  using Result = decltype(work());
  if (QThread::currentThread() == dialog_.thread()) return work();
  const int selection = std::exchange(pendingSelection_, -1);
  auto withSelection = [&]() -> Result {
    if (selection >= 0) ShowSelection(selection);
    return work();
  };
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(&dialog_, withSelection, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(
        &dialog_, [&] { result = withSelection(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

int WidgetDialogPort::CheckState(int id) {
  return OnUiThread([&] {
    auto* box = qobject_cast<QCheckBox*>(dialog_.Control(id));
    if (!box) return kCheckUnchecked;
    switch (box->checkState()) {
      case Qt::Checked:
        return kCheckChecked;
      case Qt::PartiallyChecked:
        return 2;
      case Qt::Unchecked:
        break;
    }
    return kCheckUnchecked;
  });
}

void WidgetDialogPort::SetCheckState(int id, int state) {
  OnUiThread([&] {
    if (auto* box = qobject_cast<QCheckBox*>(dialog_.Control(id))) {
      box->setCheckState(IsChecked(state) ? Qt::Checked : Qt::Unchecked);
    }
  });
}

void WidgetDialogPort::EnableControl(int id, bool enabled) {
  OnUiThread([&] {
    if (QWidget* control = dialog_.Control(id)) control->setEnabled(enabled);
  });
}

bool WidgetDialogPort::IsControlEnabled(int id) {
  return OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    return control != nullptr && control->isEnabled();
  });
}

std::string WidgetDialogPort::Text(int id) {
  return OnUiThread([&]() -> std::string {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (!combo->isEditable()) {
        int index = combo->currentIndex();
        return index < 0 ? std::string() : FromBytes(combo->itemData(index, kItemBytesRole));
      }
      return BoxTextBytes(combo, combo->currentText());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return BoxTextBytes(edit, edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return FromQt(button->text());
    if (auto* label = qobject_cast<QLabel*>(control)) return FromQt(label->text());
    return {};
  });
}

void WidgetDialogPort::SetText(int id, const std::string& text) {
  OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    const QString shown = ToQt(text);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (!combo->isEditable()) return;  // a drop-down list shows its selected entry
      // The bytes first: the box's length limit counts them.
      RememberRaw(combo, text, shown);
      combo->setCurrentIndex(-1);
      combo->setEditText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      RememberRaw(edit, text, shown);
      edit->setText(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(shown);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(shown);
    }
  });
}

int WidgetDialogPort::ListCount(int id) {
  return OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->count();
    if (auto* list = qobject_cast<QListWidget*>(control)) return list->count();
    if (id == kIdResults) {
      dialog_.Feed().Flush();
      return dialog_.Results().Count();
    }
    return 0;
  });
}

std::string WidgetDialogPort::ListText(int id, int index) {
  return OnUiThread([&]() -> std::string {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      return index >= 0 && index < combo->count()
                 ? FromBytes(combo->itemData(index, kItemBytesRole))
                 : std::string();
    }
    if (auto* list = qobject_cast<QListWidget*>(control)) {
      QListWidgetItem* item = list->item(index);
      return item ? FromBytes(item->data(kItemBytesRole)) : std::string();
    }
    if (id == kIdResults) {
      dialog_.Feed().Flush();
      return dialog_.Results().Bytes(index);
    }
    return {};
  });
}

std::int64_t WidgetDialogPort::ListData(int id, int index) {
  return OnUiThread([&]() -> std::int64_t {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      return index >= 0 && index < combo->count()
                 ? combo->itemData(index, kItemDataRole).toLongLong()
                 : -1;
    }
    if (auto* list = qobject_cast<QListWidget*>(control)) {
      QListWidgetItem* item = list->item(index);
      return item ? item->data(kItemDataRole).toLongLong() : -1;
    }
    return -1;  // the results list's: its lines' hits, ResultHit
  });
}

void WidgetDialogPort::SetListData(int id, int index, std::int64_t data) {
  OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (index >= 0 && index < combo->count()) {
        combo->setItemData(index, QVariant::fromValue<qlonglong>(data), kItemDataRole);
      }
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      if (QListWidgetItem* item = list->item(index)) {
        item->setData(kItemDataRole, QVariant::fromValue<qlonglong>(data));
      }
    }
  });
}

void WidgetDialogPort::InsertListEntry(int id, int index, const std::string& text,
                                       std::int64_t data) {
  OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (index < 0 || index > combo->count()) index = combo->count();
      // Inserting must not change an editable box's text or selection.
      const QString editText = combo->isEditable() ? combo->currentText() : QString();
      const int current = combo->currentIndex();
      combo->blockSignals(true);
      combo->insertItem(index, ToQt(text));
      combo->setItemData(index, QVariant::fromValue<qlonglong>(data), kItemDataRole);
      combo->setItemData(index, Bytes(text), kItemBytesRole);
      if (combo->isEditable()) {
        combo->setCurrentIndex(current >= index && current >= 0 ? current + 1 : current);
        combo->setEditText(editText);
      }
      combo->blockSignals(false);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      if (index < 0 || index > list->count()) index = list->count();
      auto* item = new QListWidgetItem(ToQt(text));
      item->setData(kItemDataRole, QVariant::fromValue<qlonglong>(data));
      item->setData(kItemBytesRole, Bytes(text));
      list->insertItem(index, item);
    }
  });
}

void WidgetDialogPort::DeleteListEntry(int id, int index) {
  OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (index < 0 || index >= combo->count()) return;
      const QString editText = combo->isEditable() ? combo->currentText() : QString();
      const bool wasCurrent = combo->currentIndex() == index;
      combo->blockSignals(true);
      combo->removeItem(index);
      // A deleted selected entry leaves the box without a selection.
      if (wasCurrent) combo->setCurrentIndex(-1);
      if (combo->isEditable()) combo->setEditText(editText);
      combo->blockSignals(false);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      delete list->takeItem(index);
    } else if (id == kIdResults) {
      dialog_.Feed().Flush();
      dialog_.Results().RemoveRow(index);
    }
  });
}

int WidgetDialogPort::FindListEntryIgnoringCase(int id, const std::string& text) {
  const int count = ListCount(id);
  for (int i = 0; i < count; ++i) {
    if (EqualIgnoringAsciiCase(ListText(id, i), text)) return i;
  }
  return -1;
}

int WidgetDialogPort::SelectedListIndex(int id) {
  return OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentIndex();
    if (auto* list = qobject_cast<QListWidget*>(control)) {
      QListWidgetItem* item = list->currentItem();
      return item && item->isSelected() ? list->row(item) : -1;
    }
    // The focus frame alone (a list tabbed into) is no selection.
    if (id == kIdResults) return dialog_.SelectedResultLine();
    return -1;
  });
}

void WidgetDialogPort::SelectListEntry(int id, int index) {
  OnUiThread([&] {
    QWidget* control = dialog_.Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // Selecting by the program is no selection change by the user.
      combo->blockSignals(true);
      combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
      combo->blockSignals(false);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      if (index >= 0 && index < list->count()) {
        list->setCurrentRow(index);
      } else {
        list->setCurrentItem(nullptr);
        list->clearSelection();
      }
    } else if (id == kIdResults) {
      SelectResult(index);
    }
  });
}

void WidgetDialogPort::SetStatusText(StatusPart part, const std::string& text) {
  OnUiThread([&] { dialog_.SetStatusText(part, text); });
}

void WidgetDialogPort::SetTitle(const std::string& title) {
  OnUiThread([&] { dialog_.setWindowTitle(ToQt(title)); });
}

void WidgetDialogPort::SetFocus(int id) {
  OnUiThread([&] {
    if (QWidget* control = dialog_.Control(id)) control->setFocus(Qt::OtherFocusReason);
  });
}

void WidgetDialogPort::Repaint() {
  OnUiThread([&] {
    if (StatusBar* bar = dialog_.StatusBarControl()) bar->repaint();
  });
}

MessageAnswer WidgetDialogPort::ShowMessage(const std::string& text, const std::string& caption,
                                            MessageIcon icon, MessageButtons buttons,
                                            bool systemModal, const std::string& details) {
  return OnUiThread([&] {
    return ShowMessageBox(&dialog_,
                          MessageRequest{text, caption, icon, buttons, systemModal, details});
  });
}

void WidgetDialogPort::EnableInputs(bool idle) {
  OnUiThread([&] { dialog_.EnableInputs(idle); });
}

void WidgetDialogPort::EnableReplace(bool enabled) { EnableControl(kIdReplace, enabled); }

void WidgetDialogPort::EnableBackup(bool enabled) { EnableControl(kIdBackup, enabled); }

bool WidgetDialogPort::MessageAtEndChecked() { return IsChecked(CheckState(kIdMessageAtEnd)); }

void WidgetDialogPort::ClearResults() {
  OnUiThread([&] {
    dialog_.Feed().Discard();
    dialog_.Results().Clear();
  });
}

ResultLineSink& WidgetDialogPort::ResultsSink() { return dialog_.Feed(); }

void WidgetDialogPort::FlushResults() {
  OnUiThread([&] { dialog_.Feed().Flush(); });
}

std::vector<Hit> WidgetDialogPort::ResultHits() {
  return OnUiThread([&] {
    dialog_.Feed().Flush();
    std::vector<Hit> hits;
    const int count = dialog_.Results().Count();
    hits.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) hits.push_back(dialog_.Results().HitAt(index));
    return hits;
  });
}

std::optional<Hit> WidgetDialogPort::ResultHit(int index) {
  return OnUiThread([&]() -> std::optional<Hit> {
    dialog_.Feed().Flush();
    if (index < 0 || index >= dialog_.Results().Count()) return std::nullopt;
    return dialog_.Results().HitAt(index);
  });
}

void WidgetDialogPort::ShowSelection(int index) { dialog_.SelectResultLine(index); }

void WidgetDialogPort::SelectResult(int index) {
  if (QThread::currentThread() == dialog_.thread()) {
    ShowSelection(index);
    return;
  }
  constexpr auto kSelectionInterval = std::chrono::milliseconds(50);
  const auto now = std::chrono::steady_clock::now();
  pendingSelection_ = index;
  if (now - selectionShown_ < kSelectionInterval) return;
  selectionShown_ = now;
  OnUiThread([] {});
}

void WidgetDialogPort::StartWorker(std::function<void()> body) {
  OnUiThread([&] {
    // A selection the job's last call left waiting is shown before it ends.
    dialog_.StartWorker([this, body = std::move(body)] {
      body();
      if (pendingSelection_ >= 0) OnUiThread([] {});
    });
  });
}

void WidgetDialogPort::RefreshFolderList() {
  OnUiThread([&] { dialog_.RefillFolderList(); });
}

void WidgetDialogPort::RequestClose() {
  OnUiThread([&] { dialog_.close(); });
}

}  // namespace talve
