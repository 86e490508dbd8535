#include "accessible_names.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <cstdlib>
#include <limits>

#include "control_ids.h"
#include "dialog_template.h"

namespace talve {
namespace {

// The boxes without a label of their own, by what they hold, in the words
// of the dialog's own texts.
constexpr struct {
  int id;
  const char* name;
} kUnlabelledBoxes[] = {
    {kIdDriveBox, "ドライブ"},
    {kIdFolderList, "ディレクトリ一覧"},
    {kIdExclusionText, "除外する拡張子"},
};

bool IsBox(ControlKind kind) {
  return kind == ControlKind::EditableCombo || kind == ControlKind::DropDownList ||
         kind == ControlKind::ListBox || kind == ControlKind::Edit;
}

// How far `box` lies from `label` as the box the label names: beside it on
// its right, on the same line (the label's top within half its height of
// the box's); or else just below it and overlapping it across, within one
// label's height. Beside always wins over below; -1 when neither.
long long LabelDistance(const ControlTemplate& label, const ControlTemplate& box) {
  constexpr long long kBelow = 1LL << 32;
  const int labelRight = label.x + label.width;
  const int labelBottom = label.y + label.height;
  if (box.x >= labelRight && std::abs(box.y - label.y) <= label.height / 2) {
    return box.x - labelRight;
  }
  const bool across = box.x < labelRight && box.x + box.width > label.x;
  if (across && box.y >= labelBottom && box.y - labelBottom <= label.height) {
    return kBelow + (box.y - labelBottom);
  }
  return -1;
}

void SetName(QWidget* box, const QString& name) {
  box->setAccessibleName(name);
  // An editable combo box's text is typed into its line edit, which readers
  // reach as the box's focused child.
  if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) {
    combo->lineEdit()->setAccessibleName(name);
  }
}

// Qt names a combo box by its current text on Linux, where readers would
// take the name from the label relation; a box given a name of its own says
// that name, and its text as its value.
class NamedComboBox : public QAccessibleWidget {
 public:
  explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  int childCount() const override { return Box()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable()) {
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    }
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QLineEdit* edit = Box()->lineEdit();
    if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y)) {
      return child(1);
    }
    return nullptr;
  }
  // The box is its line edit's focus proxy: the edit is what has the focus.
  QAccessibleInterface* focusChild() const override {
    return Box()->isEditable() ? child(1) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return Box()->accessibleName();
      case QAccessible::Value:
        return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) {
      QAccessibleWidget::doAction(action);
    } else if (Box()->view()->isVisible()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* NamedComboBoxFactory(const QString& className, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  if (className != QLatin1String("QComboBox") || !box || box->accessibleName().isEmpty()) {
    return nullptr;
  }
  return new NamedComboBox(box);
}

}  // namespace

QString NameOfLabel(const QString& labelText) {
  static const QRegularExpression kMnemonicGroup(QStringLiteral("\\(&[^)]\\)"));
  QString name = labelText;
  name.remove(kMnemonicGroup);
  QString plain;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] == QLatin1Char('&') && i + 1 < name.size()) ++i;  // "&&" stays one "&"
    plain += name[i];
  }
  while (plain.endsWith(QLatin1Char(':')) || plain.endsWith(QChar(0xFF1A))) plain.chop(1);
  return plain.trimmed();
}

void NameBoxesByTheirLabels(std::span<const MadeControl> controls) {
  // A combo box's interface is made when first asked for: the factory must
  // be there, and the names set, before any reader asks.
  static const bool installed = (QAccessible::installFactory(&NamedComboBoxFactory), true);
  (void)installed;
  for (const MadeControl& label : controls) {
    if (label.entry->kind != ControlKind::Label) continue;
    const QString name = NameOfLabel(QString::fromUtf8(label.entry->text));
    if (name.isEmpty()) continue;
    const MadeControl* named = nullptr;
    long long nearest = std::numeric_limits<long long>::max();
    for (const MadeControl& box : controls) {
      if (!IsBox(box.entry->kind)) continue;
      const long long distance = LabelDistance(*label.entry, *box.entry);
      if (distance >= 0 && distance < nearest) {
        nearest = distance;
        named = &box;
      }
    }
    if (!named) continue;
    static_cast<QLabel*>(label.widget)->setBuddy(named->widget);
    SetName(named->widget, name);
  }
  for (const auto& [id, name] : kUnlabelledBoxes) {
    for (const MadeControl& box : controls) {
      if (box.entry->id == id) SetName(box.widget, QString::fromUtf8(name));
    }
  }
}

}  // namespace talve
