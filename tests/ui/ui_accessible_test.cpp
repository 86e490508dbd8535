// The dialog as a screen reader sees it, through Qt's accessibility
// interfaces: every box named by its label (or, without one, by what it
// holds), the results list a list of items with their line's text, place
// and selection that asks the model for the rows a reader reads only, and
// the line viewer's text readable.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <set>
#include <string>

#include "accessible_names.h"
#include "control_ids.h"
#include "line_view_dialog.h"
#include "list_rows.h"
#include "menu_switch_items.h"
#include "menu_switches.h"
#include "results_delegate.h"
#include "results_model.h"
#include "results_view.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// Notes the rows whose text anyone asks for.
class WatchedModel : public ResultsModel {
 public:
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) textRows.insert(index.row());
    return ResultsModel::data(index, role);
  }
  mutable std::set<int> textRows;
};

std::string LineOf(int i) {
  return "f.txt[" + std::to_string(i + 1) + "]: line " + std::to_string(i);
}

QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  if (!iface) qWarning("no accessible interface for %s", object->metaObject()->className());
  return iface;
}

QString TextOf(QAccessibleInterface* iface) {
  QAccessibleTextInterface* text = iface->textInterface();
  return text ? text->text(0, text->characterCount()) : QString();
}

}  // namespace

class AccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  void labelTextsBecomeNames_data();
  void labelTextsBecomeNames();
  void boxesAreNamedByTheirLabels_data();
  void boxesAreNamedByTheirLabels();
  void resultsRowsAreReadAsAsked();
  void resultsRowsFollowTheModel();
  void lineViewerTextIsReadable();
};

void AccessibleTest::labelTextsBecomeNames_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("name");
  QTest::newRow("half-width colon") << "検索文字列:"
                                    << "検索文字列";
  QTest::newRow("full-width colon") << "検索パス："
                                    << "検索パス";
  QTest::newRow("no colon") << "検索結果"
                            << "検索結果";
  QTest::newRow("mnemonic in brackets") << "置換文字列(&R):"
                                        << "置換文字列";
  QTest::newRow("mnemonic in the word") << "&Files:"
                                        << "Files";
  QTest::newRow("doubled ampersand") << "A && B:"
                                     << "A & B";
  QTest::newRow("half-width kana") << "ｱﾌﾟﾘｹｰｼｮﾝの設定:"
                                   << "ｱﾌﾟﾘｹｰｼｮﾝの設定";
}

void AccessibleTest::labelTextsBecomeNames() {
  QFETCH(QString, label);
  QFETCH(QString, name);
  QCOMPARE(NameOfLabel(label), name);
}

void AccessibleTest::boxesAreNamedByTheirLabels_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("labelled");  // by a label of the dialog, which readers relate to it
  QTest::newRow("search string") << int(kIdSearchString) << "検索文字列" << true;
  QTest::newRow("replacement string") << int(kIdReplaceString) << "置換文字列" << true;
  QTest::newRow("file masks") << int(kIdFileMask) << "検索ファイル" << true;
  QTest::newRow("search path") << int(kIdPathBox) << "検索パス" << true;
  QTest::newRow("application") << int(kIdAppBox) << "ｱﾌﾟﾘｹｰｼｮﾝの設定" << true;
  QTest::newRow("results") << int(kIdResults) << "検索結果" << true;
  QTest::newRow("drive box") << int(kIdDriveBox) << "ドライブ" << false;
  QTest::newRow("folder list") << int(kIdFolderList) << "ディレクトリ一覧" << false;
  QTest::newRow("excluded extensions") << int(kIdExclusionText) << "除外する拡張子" << false;
}

// The combo boxes keep their text as their value, not as their name; an
// editable one's line edit, which has the focus, says the same name.
void AccessibleTest::boxesAreNamedByTheirLabels() {
  QFETCH(int, id);
  QFETCH(QString, name);
  QFETCH(bool, labelled);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdSearchString, "hello");
  fixture.Port().SetText(kIdReplaceString, "bye");
  QWidget* box = dialog.Control(id);
  QAccessibleInterface* iface = Accessible(box);
  QVERIFY(iface);
  QCOMPARE(iface->text(QAccessible::Name), name);
  if (auto* combo = qobject_cast<QComboBox*>(box)) {
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
    if (combo->isEditable()) {
      QCOMPARE(iface->text(QAccessible::Value), combo->lineEdit()->text());
      QAccessibleInterface* edit = iface->focusChild();
      QVERIFY(edit);
      QCOMPARE(edit->object(), combo->lineEdit());
      QCOMPARE(edit->text(QAccessible::Name), name);
      QCOMPARE(iface->indexOfChild(edit), 1);
    }
  }
  const auto labels = iface->relations(QAccessible::Label);
  QCOMPARE(labels.size(), labelled ? 1 : 0);
  if (labelled) {
    auto* label = qobject_cast<QLabel*>(labels.first().first->object());
    QVERIFY(label);
    QCOMPARE(NameOfLabel(label->text()), name);
  }
}

// A million rows: the list says how many it has without a row's text; a
// row's text is asked of the model when a reader asks for that row's name.
void AccessibleTest::resultsRowsAreReadAsAsked() {
  constexpr int kRows = 1000000;
  WatchedModel model;
  ResultsStore store;
  for (int i = 0; i < kRows; ++i) store.Append(LineOf(i), Hit{.line = std::uint32_t(i + 1)});
  model.Append(std::move(store));
  ResultsView view;
  view.setItemDelegate(new ResultsDelegate(2048, &view));
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.viewport()->repaint();
  QCoreApplication::processEvents();
  model.textRows.clear();  // the rows painted

  QAccessibleInterface* list = Accessible(&view);
  QVERIFY(list);
  QCOMPARE(list->role(), QAccessible::List);
  QCOMPARE(list->childCount(), kRows);
  QAccessibleTableInterface* table = list->tableInterface();
  QVERIFY(table);
  QCOMPARE(table->rowCount(), kRows);
  QCOMPARE(table->columnCount(), 1);
  QAccessibleInterface* third = list->child(2);
  QAccessibleInterface* last = list->child(kRows - 1);
  QVERIFY(third && last);
  QCOMPARE(list->child(kRows), nullptr);
  QCOMPARE(third->role(), QAccessible::ListItem);
  QCOMPARE(third->parent(), list);
  QCOMPARE(list->child(2), third);  // one interface per row, asked again
  QCOMPARE(table->cellAt(2, 0), third);
  QCOMPARE(list->indexOfChild(third), 2);
  QCOMPARE(third->tableCellInterface()->rowIndex(), 2);
  QVERIFY(third->state().selectable && !third->state().selected);
  QVERIFY(!third->state().offscreen && last->state().offscreen);
  QVERIFY(model.textRows.empty());

  QCOMPARE(third->text(QAccessible::Name), QString::fromStdString(LineOf(2)));
  QCOMPARE(third->text(QAccessible::Description), QStringLiteral("3 / 1000000"));
  QCOMPARE(last->text(QAccessible::Name), QString::fromStdString(LineOf(kRows - 1)));
  QCOMPARE(last->text(QAccessible::Description), QStringLiteral("1000000 / 1000000"));
  QCOMPARE(model.textRows, (std::set<int>{2, kRows - 1}));

  // Selected by the user, then by the reader: the row, and only it.
  SelectRow(view, 2);
  QVERIFY(third->state().selected);
  QVERIFY(table->isRowSelected(2));
  QCOMPARE(table->selectedRows(), QList<int>{2});
  QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{third});
  QVERIFY(table->selectRow(kRows - 1));
  QCOMPARE(SelectedRow(view), kRows - 1);
  QCOMPARE(view.currentIndex().row(), kRows - 1);
  QVERIFY(!third->state().selected && last->state().selected);
  QCOMPARE(table->selectedRowCount(), 1);
  QVERIFY(!last->state().offscreen);  // brought into sight
  view.setFocus();
  QCOMPARE(list->focusChild(), view.hasFocus() ? last : nullptr);
  QVERIFY(table->unselectRow(kRows - 1));
  QCOMPARE(SelectedRow(view), -1);
  const QPoint top = view.viewport()->mapToGlobal(QPoint(5, 2));
  QCOMPARE(list->childAt(top.x(), top.y()), list->child(view.indexAt(QPoint(5, 2)).row()));
}

// The rows a reader holds stay on their lines as lines are deleted, added or
// all cleared, as Qt tells the list when a reader is active.
void AccessibleTest::resultsRowsFollowTheModel() {
  ResultsModel model;
  ResultsStore store;
  for (int i = 0; i < 20; ++i) store.Append(LineOf(i), Hit{.line = std::uint32_t(i + 1)});
  model.Append(std::move(store));
  ResultsView view;
  view.setModel(&model);
  QAccessibleInterface* list = Accessible(&view);
  QVERIFY(list);
  QAccessibleTableInterface* table = list->tableInterface();
  const auto tell = [&](QAccessibleTableModelChangeEvent::ModelChangeType type, int first,
                        int last) {
    QAccessibleTableModelChangeEvent event(&view, type);
    event.setFirstRow(first);
    event.setLastRow(last);
    table->modelChange(&event);
  };
  QAccessibleInterface* before = list->child(2);
  QAccessibleInterface* after = list->child(10);
  model.RemoveRow(5);
  tell(QAccessibleTableModelChangeEvent::RowsRemoved, 5, 5);
  QCOMPARE(list->child(2), before);
  QCOMPARE(list->child(9), after);
  QCOMPARE(after->tableCellInterface()->rowIndex(), 9);
  QCOMPARE(after->text(QAccessible::Name), QString::fromStdString(LineOf(10)));
  QCOMPARE(after->text(QAccessible::Description), QStringLiteral("10 / 19"));
  QCOMPARE(list->indexOfChild(after), 9);

  model.RemoveRow(9);  // the row held itself: a new one for the line that moved up
  tell(QAccessibleTableModelChangeEvent::RowsRemoved, 9, 9);
  QCOMPARE(list->child(9)->text(QAccessible::Name), QString::fromStdString(LineOf(11)));
  model.Append({ResultsRow{"added", Hit{.line = 99}}});
  tell(QAccessibleTableModelChangeEvent::RowsInserted, 18, 18);
  QCOMPARE(list->childCount(), 19);
  QCOMPARE(list->child(18)->text(QAccessible::Name), QStringLiteral("added"));
  QCOMPARE(list->child(2), before);

  model.Clear();
  tell(QAccessibleTableModelChangeEvent::ModelReset, -1, -1);
  QCOMPARE(list->childCount(), 0);
  QCOMPARE(list->child(0), nullptr);
}

// The viewer's line and its context, each named, with the text a reader reads.
void AccessibleTest::lineViewerTextIsReadable() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Search("second");
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  QCOMPARE(view->model()->rowCount(), 1);
  SelectRow(*view, 0);
  const QString line = view->model()->index(0, 0).data().toString();
  SetContextLines(1);
  QString lineName, lineText, contextName, contextText;
  QTimer::singleShot(0, [&] {
    auto* viewer = qobject_cast<LineViewDialog*>(QApplication::activeModalWidget());
    if (!viewer) return;
    QAccessibleInterface* edit = Accessible(viewer->lineEdit);
    lineName = edit->text(QAccessible::Name);
    lineText = TextOf(edit);
    if (viewer->contextView) {
      QAccessibleInterface* context = Accessible(viewer->contextView);
      contextName = context->text(QAccessible::Name);
      contextText = TextOf(context);
    }
    QTest::keyClick(viewer->lineEdit, Qt::Key_Escape);
  });
  QTest::keyClick(view, Qt::Key_V);
  SetContextLines(0);
  QCOMPARE(lineName, QStringLiteral("検索結果の行"));
  QCOMPARE(lineText, line);
  QCOMPARE(contextName, QStringLiteral("前後の行"));
  QVERIFY2(contextText.contains(QStringLiteral("2: second line")), qPrintable(contextText));
  QVERIFY2(contextText.contains(QStringLiteral("1- hello world")), qPrintable(contextText));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::AccessibleTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_accessible_test.moc"
