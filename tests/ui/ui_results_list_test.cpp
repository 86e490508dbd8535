// The results list and the folder list at work: the key table, the selected
// hit in the status bar (selections by the user and by the program told
// apart), the focus handlers and the line viewer.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "line_view_dialog.h"
#include "list_rows.h"
#include "results_keys.h"
#include "results_model.h"
#include "status_bar.h"
#include "string_table.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

constexpr const char* kPath = "/d/a.txt";
constexpr int kLastPage = -2;  // expected top: as far down as the list scrolls
constexpr const char* kBefore = "before";

// `count` hits of one file, line i + 1 at index i, the Replace button on.
void FillResults(SearchDialog& dialog, int count, const std::string& path = kPath,
                 std::uint32_t firstLine = 1) {
  SearchState& state = TheSearchState();
  state.foundFiles[0].path = path;
  state.foundCount.store(1);
  state.hitCount.store(count);
  dialog.Results().Clear();
  std::vector<ResultsRow> rows;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t line = firstLine + static_cast<std::uint32_t>(i);
    rows.push_back({path + "[" + std::to_string(line) + "]: text", Hit{.line = line}});
  }
  dialog.Results().Append(std::move(rows));
  dialog.Port().EnableControl(kIdReplace, count > 0);
}

void FillFolderList(SearchDialog& dialog, int count) {
  qobject_cast<QListWidget*>(dialog.Control(kIdFolderList))->clear();
  for (int i = 0; i < count; ++i) {
    dialog.Port().InsertListEntry(kIdFolderList, -1, (i < 10 ? "f0" : "f") + std::to_string(i), 0);
  }
}

// Sizes the window so that the results list, which must have rows, shows
// `rows` whole rows and half of one more.
void ShowResultRows(SearchDialog& dialog, int rows) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  const int rowHeight = view->sizeHintForRow(0);
  const int around = view->height() - view->viewport()->height();  // frame and scroll bar
  const int client = rowHeight * rows + rowHeight / 2 + around + 285;
  // Below the template's size, as only a small screen allows.
  dialog.setMinimumSize(0, 0);
  dialog.resize(dialog.width(), client + (dialog.height() - dialog.ClientArea()->height()));
  QCoreApplication::processEvents();
}

QAbstractItemView* List(SearchDialog& dialog, int id) {
  return qobject_cast<QAbstractItemView*>(dialog.Control(id));
}

// The top row when `desired` is asked for: the list cannot scroll further
// than its last page.
int ExpectedTop(QAbstractItemView& view, int desired) {
  const int rows = view.model()->rowCount();
  const int rowHeight = view.sizeHintForRow(0);
  const int visible = rowHeight > 0 ? view.viewport()->height() / rowHeight : rows;
  const int maxTop = std::max(0, rows - visible);
  return desired == kLastPage ? maxTop : std::min(desired, maxTop);
}

QString HitText(SearchDialog& dialog, int line) {
  const Hit hit = dialog.Results().HitAt(line);
  return QString::fromStdString(HitStatusText(TheSearchState().foundFiles[hit.file], hit.line));
}

// Closes the next modal dialog once it is shown, noting its edit text.
void CloseNextViewer(QString& seenText, bool& seen) {
  QTimer::singleShot(0, [&] {
    if (auto* viewer = qobject_cast<LineViewDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      seenText = viewer->lineEdit->text();
      viewer->reject();
    }
  });
}

}  // namespace

class ResultsListTest : public QObject {
  Q_OBJECT

 private slots:
  void keyTable_data();
  void keyTable();
  void pageKeysMoveByTheRowsInSight_data();
  void pageKeysMoveByTheRowsInSight();
  void userSelectionShowsTheHitProgramSelectionDoesNot();
  void spaceOnTheFolderListActivatesTheEntry();
  void focusHandlers();
  void statusText_data();
  void statusText();
  void lineViewer_data();
  void lineViewer();
};

void ResultsListTest::keyTable_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("list");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("searching");
  QTest::addColumn<int>("selected");
  QTest::addColumn<int>("top");
  QTest::addColumn<QString>("status");  // "before" (unchanged), "hit" or the text
  QTest::addColumn<int>("hitCount");
  QTest::addColumn<bool>("replace");
  QTest::addColumn<int>("opened");      // line handed to openHit, -9 when not called
  QTest::addColumn<QString>("viewer");  // "line": the selected line; "" no viewer

  const int R = kIdResults, F = kIdFolderList;
  const QString hit = QStringLiteral("hit"), before = kBefore, none;
  auto row = [&](const char* name, int key, int list, int start, int count, int page,
                 bool searching, int selected, int top, const QString& status, int hits,
                 bool replace, int opened = -9, const QString& viewer = QString()) {
    QTest::newRow(name) << key << list << start << count << page << searching << selected << top
                        << status << hits << replace << opened << viewer;
  };
  row("space opens the hit", Qt::Key_Space, R, 4, 40, 10, false, 4, 0, before, 40, true, 4);
  row("space with none selected", Qt::Key_Space, R, -1, 40, 10, false, -1, 0, before, 40, true, -1);
  row("page down", Qt::Key_PageDown, R, 2, 40, 10, false, 12, 12, hit, 40, true);
  row("page down past the end of 8 lines", Qt::Key_PageDown, R, 2, 8, 10, false, 7, kLastPage, hit,
      8, true);
  row("page down from none", Qt::Key_PageDown, R, -1, 40, 10, false, 9, 9, hit, 40, true);
  row("page down near the end", Qt::Key_PageDown, R, 35, 40, 10, false, 39, kLastPage, hit, 40,
      true);
  row("page up", Qt::Key_PageUp, R, 30, 40, 10, false, 20, 20, hit, 40, true);
  row("page up within the first page", Qt::Key_PageUp, R, 10, 40, 10, false, 0, 0, hit, 40, true);
  row("page up from none", Qt::Key_PageUp, R, -1, 40, 10, false, 0, 0, hit, 40, true);
  row("page down with a page of 3", Qt::Key_PageDown, R, 0, 40, 3, false, 3, 3, hit, 40, true);
  row("up", Qt::Key_Up, R, 3, 40, 10, false, 2, 0, hit, 40, true);
  row("up on the first line", Qt::Key_Up, R, 0, 40, 10, false, 0, 0, before, 40, true);
  row("up from none", Qt::Key_Up, R, -1, 40, 10, false, -1, 0, before, 40, true);
  row("down", Qt::Key_Down, R, 2, 40, 10, false, 3, 0, hit, 40, true);
  row("down on the last line", Qt::Key_Down, R, 39, 40, 10, false, 39, kLastPage, before, 40, true);
  row("down from none", Qt::Key_Down, R, -1, 40, 10, false, 0, 0, hit, 40, true);
  row("down searching", Qt::Key_Down, R, 1, 40, 10, true, 2, 0, hit, 40, true);
  row("down on an empty list", Qt::Key_Down, R, -1, 0, 10, false, -1, -1, before, 0, false);
  row("delete in the middle", Qt::Key_Delete, R, 3, 40, 10, false, 3, 0, hit, 39, true);
  row("delete the last line", Qt::Key_Delete, R, 39, 40, 10, false, 38, kLastPage, hit, 39, true);
  row("delete the only line", Qt::Key_Delete, R, 0, 1, 10, false, -1, -1, none, 0, false);
  row("delete with none selected", Qt::Key_Delete, R, -1, 40, 10, false, -1, 0, before, 40, true);
  row("delete while searching", Qt::Key_Delete, R, 3, 40, 10, true, 3, 0, before, 40, true);
  // The viewer takes the focus from the list, which empties part 0.
  row("V shows the line", Qt::Key_V, R, 3, 40, 10, false, 3, 0, none, 40, true, -9, "line");
  row("F7 shows the line", Qt::Key_F7, R, 3, 40, 10, false, 3, 0, none, 40, true, -9, "line");
  row("V with none selected", Qt::Key_V, R, -1, 40, 10, false, -1, 0, before, 40, true);
  // The folder list: a page of 7 whatever the results list's, no status.
  row("folders page down", Qt::Key_PageDown, F, 2, 20, 10, false, 9, 9, before, 40, true);
  row("folders page up", Qt::Key_PageUp, F, 12, 20, 3, false, 5, 5, before, 40, true);
  row("folders page down from none", Qt::Key_PageDown, F, -1, 20, 10, false, 6, 6, before, 40,
      true);
  row("folders down", Qt::Key_Down, F, 3, 20, 10, false, 4, 0, before, 40, true);
  row("folders up from none", Qt::Key_Up, F, -1, 20, 10, false, -1, 0, before, 40, true);
  row("folders delete", Qt::Key_Delete, F, 3, 20, 10, false, 3, 0, before, 40, true);
  row("folders V", Qt::Key_V, F, 3, 20, 10, false, 3, 0, before, 40, true);
}

void ResultsListTest::keyTable() {
  QFETCH(int, key);
  QFETCH(int, list);
  QFETCH(int, start);
  QFETCH(int, count);
  QFETCH(int, page);
  QFETCH(bool, searching);
  QFETCH(int, selected);
  QFETCH(int, top);
  QFETCH(QString, status);
  QFETCH(int, hitCount);
  QFETCH(bool, replace);
  QFETCH(int, opened);
  QFETCH(QString, viewer);

  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  const bool results = list == kIdResults;
  FillResults(dialog, results ? count : 40);
  if (!results) FillFolderList(dialog, count);
  // The page is the rows in sight; their height is known once there are rows.
  if (dialog.Results().Count() > 0) {
    ShowResultRows(dialog, page + 1);  // the page is the rows in sight less one
    QCOMPARE(dialog.ResultsPageSize(), page);
  }
  QAbstractItemView& view = *List(dialog, list);
  view.setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  view.scrollToTop();
  SelectRow(view, start);
  int openedLine = -9;
  dialog.openHit = [&](int index) { openedLine = index; };
  fixture.Port().SetStatusText(kStatusProgress, kBefore);
  if (searching) TheSearchState().runState.store(RunState::Searching);
  QString viewerText;
  bool viewerSeen = false;
  CloseNextViewer(viewerText, viewerSeen);

  const QString lineText = start >= 0 ? view.model()->index(start, 0).data().toString() : QString();
  QTest::keyClick(&view, static_cast<Qt::Key>(key));
  QCoreApplication::processEvents();
  TheSearchState().runState.store(RunState::Idle);

  QCOMPARE(SelectedRow(view), selected);
  QCOMPARE(TopRow(view), top == -1 ? -1 : ExpectedTop(view, top));
  QCOMPARE(fixture.StatusText(0),
           status == QStringLiteral("hit") ? HitText(dialog, selected) : status);
  QCOMPARE(TheSearchState().hitCount.load(), hitCount);
  QCOMPARE(dialog.Results().Count(), results ? hitCount : 40);
  QCOMPARE(fixture.Port().IsControlEnabled(kIdReplace), replace);
  QCOMPARE(openedLine, opened);
  QCOMPARE(viewerSeen, !viewer.isEmpty());
  if (viewerSeen) QCOMPARE(viewerText, lineText);
}

void ResultsListTest::pageKeysMoveByTheRowsInSight_data() {
  QTest::addColumn<int>("clientHeight");  // 0: half a row in sight
  QTest::newRow("template size") << 572;
  QTest::newRow("taller") << 900;
  QTest::newRow("less than a row in sight") << 0;
}

// Page Down brings the last line wholly in sight to the top, whatever the
// rows' height; Page Up goes back as far.
void ResultsListTest::pageKeysMoveByTheRowsInSight() {
  QFETCH(int, clientHeight);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  FillResults(dialog, 200);
  if (clientHeight > 0) {
    dialog.resize(dialog.width(), clientHeight + (dialog.height() - dialog.ClientArea()->height()));
    QCoreApplication::processEvents();
  } else {
    ShowResultRows(dialog, 0);
  }
  QAbstractItemView& view = *List(dialog, kIdResults);
  view.setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  // The rows wholly in sight, as the list draws them (they reach wider).
  int inSight = 0;
  while (view.visualRect(view.model()->index(inSight, 0)).bottom() < view.viewport()->height()) {
    ++inSight;
  }
  // Less one, so that the row at the edge stays in sight.
  const int page = std::max(0, inSight - 1);
  QCOMPARE(dialog.ResultsPageSize(), page);
  SelectRow(view, 0);
  QTest::keyClick(&view, Qt::Key_PageDown);
  QCOMPARE(SelectedRow(view), page);
  QCOMPARE(TopRow(view), page);
  QTest::keyClick(&view, Qt::Key_PageDown);
  QCOMPARE(SelectedRow(view), 2 * page);
  QTest::keyClick(&view, Qt::Key_PageUp);
  QCOMPARE(SelectedRow(view), page);
  QCOMPARE(TopRow(view), page);
}

// A click or the list's own keys are the user's selection and show the hit;
// the replace job's progress selects without a word in the status bar.
void ResultsListTest::userSelectionShowsTheHitProgramSelectionDoesNot() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  FillResults(dialog, 30);
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  const QRect third = view->visualRect(dialog.Results().index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
  QCOMPARE(SelectedRow(*view), 2);
  QCOMPARE(fixture.StatusText(0), HitText(dialog, 2));

  fixture.Port().SetStatusText(kStatusProgress, kBefore);
  fixture.Port().SelectResult(7);  // as the replace job does
  QCOMPARE(SelectedRow(*view), 7);
  QCOMPARE(fixture.Port().SelectedListIndex(kIdResults), 7);
  QCOMPARE(fixture.StatusText(0), QString(kBefore));

  QTest::keyClick(view, Qt::Key_End);  // the list's own key
  QCOMPARE(SelectedRow(*view), 29);
  QCOMPARE(fixture.StatusText(0), HitText(dialog, 29));

  // Tabbing into a list gives a line the focus frame only: nothing selected.
  SelectRow(*view, -1);
  QCOMPARE(fixture.Port().SelectedListIndex(kIdResults), -1);
}

void ResultsListTest::spaceOnTheFolderListActivatesTheEntry() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  FillFolderList(dialog, 10);
  QAbstractItemView& view = *List(dialog, kIdFolderList);
  SelectRow(view, 5);
  QTest::keyClick(&view, Qt::Key_Space);
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string("f05"));
}

void ResultsListTest::focusHandlers() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  FillResults(dialog, 5);
  const QString hint = QStringLiteral("スペースキーでディレクトリの移動,またはファイルの選択");

  dialog.Control(kIdFolderList)->setFocus(Qt::TabFocusReason);
  QCOMPARE(fixture.StatusText(0), hint);
  dialog.Control(kIdReplaceString)->setFocus(Qt::TabFocusReason);
  QCOMPARE(fixture.StatusText(0), QString());

  QAbstractItemView& results = *List(dialog, kIdResults);
  results.setFocus(Qt::TabFocusReason);
  QCOMPARE(fixture.StatusText(0),
           QString());  // no handler for the results list's focus
  QTest::keyClick(&results, Qt::Key_Down);
  QCOMPARE(fixture.StatusText(0), HitText(dialog, 0));
  // A menu opening leaves the focus where it is.
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(&results, &popup);
  QCOMPARE(fixture.StatusText(0), HitText(dialog, 0));
  QTest::keyClick(&results, Qt::Key_Tab);
  QVERIFY(!results.hasFocus());
  QCOMPARE(fixture.StatusText(0), QString());
}

void ResultsListTest::statusText_data() {
  QTest::addColumn<int>("pathLength");
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<bool>("shortened");
  QTest::addColumn<FileEncoding>("encoding");
  constexpr FileEncoding system = FileEncoding::System;
  QTest::newRow("text hit") << 20 << 12 << QStringLiteral(" [12行目]") << false << system;
  QTest::newRow("binary hit") << 20 << 0 << QString() << false << system;
  QTest::newRow("line above 65535")
      << 20 << 70000 << QStringLiteral(" [70000行目]") << false << system;
  // Far beyond 255 bytes and the part's width: kept whole, drawn shortened
  // in its middle, the line number in view.
  QTest::newRow("path of 700 bytes")
      << 700 << 70000 << QStringLiteral(" [70000行目]") << true << system;
  // A file not in the system's code page (UTF-8 here) names its encoding.
  QTest::newRow("Shift_JIS file") << 20 << 12 << QStringLiteral(" [12行目] Shift_JIS") << false
                                  << FileEncoding::Cp932;
  QTest::newRow("UTF-8 file") << 20 << 12 << QStringLiteral(" [12行目]") << false
                              << FileEncoding::Utf8;
  QTest::newRow("binary hit in a Shift_JIS file")
      << 20 << 0 << QString() << false << FileEncoding::Cp932;
  QTest::newRow("path of 700 bytes, UTF-16LE")
      << 700 << 70000 << QStringLiteral(" [70000行目] UTF-16LE") << true << FileEncoding::Utf16Le;
}

void ResultsListTest::statusText() {
  QFETCH(int, pathLength);
  QFETCH(int, line);
  QFETCH(QString, suffix);
  QFETCH(bool, shortened);
  QFETCH(FileEncoding, encoding);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const std::string path =
      "/" + std::string(static_cast<std::size_t>(pathLength - 6), 'p') + "/a.bin";
  SearchState& state = TheSearchState();
  state.foundFiles[0].path = path;
  state.foundFiles[0].encoding = encoding;
  const QScopeGuard undecided([&state] { state.foundFiles[0].encoding = FileEncoding::System; });
  state.foundCount.store(1);
  state.hitCount.store(1);
  dialog.Results().Clear();
  dialog.Results().Append({{path + "[x]", Hit{.line = static_cast<std::uint32_t>(line)}}});
  auto* view = List(dialog, kIdResults);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(dialog.Results().index(0, 0)).center());

  const QString whole = QString::fromStdString(path) + suffix;
  QCOMPARE(fixture.StatusText(0), whole);
  QCOMPARE(dialog.StatusBarControl()->PartBytes(0), whole.toStdString());
  const QString shown = dialog.StatusBarControl()->ShownText(0);
  QCOMPARE(shown != whole, shortened);
  if (shortened) {
    QVERIFY2(shown.endsWith(suffix), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("/ppp")));
    QVERIFY(shown.contains(QChar(0x2026)));
  }
}

void ResultsListTest::lineViewer_data() {
  QTest::addColumn<QString>("close");
  QTest::newRow("Esc") << "esc";
  QTest::newRow("Enter") << "enter";
  QTest::newRow("close box") << "close";
}

// The viewer of template 143 shows the whole listed line, also what lies
// beyond the list's width, and closes three ways.
void ResultsListTest::lineViewer() {
  QFETCH(QString, close);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  FillResults(dialog, 3);
  const std::string longLine = std::string(kPath) + "[2]: " + std::string(900, 'w') + "\tend";
  dialog.Results().Clear();
  dialog.Results().Append({{"first", Hit{.line = 1}}, {longLine, Hit{.line = 2}}});
  QAbstractItemView& view = *List(dialog, kIdResults);
  SelectRow(view, 1);

  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* viewer = qobject_cast<LineViewDialog*>(QApplication::activeModalWidget());
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("LINEVIEW"));
    QCOMPARE(viewer->parentWidget(), &dialog);
    QCOMPARE(viewer->size(), QSize(812, 24));
    QLineEdit* edit = viewer->findChild<QLineEdit*>(QStringLiteral("control1046"));
    QCOMPARE(edit, viewer->lineEdit);
    QCOMPARE(edit->geometry(), QRect(0, 0, 812, 24));
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->text().toStdString(), longLine);
    checked = true;
    if (close == QStringLiteral("esc")) QTest::keyClick(edit, Qt::Key_Escape);
    if (close == QStringLiteral("enter")) QTest::keyClick(edit, Qt::Key_Return);
    if (close == QStringLiteral("close")) viewer->close();
  });
  QTest::keyClick(&view, Qt::Key_V);
  QVERIFY(checked);
  QVERIFY(!QApplication::activeModalWidget());
  QCOMPARE(SelectedRow(view), 1);
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::ResultsListTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_results_list_test.moc"
