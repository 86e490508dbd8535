// Searching from the dialog: results lines, status texts, title, the
// request's and the job's messages, stop, the 512-file limit, a bad regular
// expression, closing during a search, and a picture of the dialog.
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <string>
#include <vector>

#include "drives.h"
#include "results_model.h"
#include "string_table.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

std::vector<std::string> ResultLines(SearchDialog& dialog) {
  std::vector<std::string> lines;
  for (int i = 0; i < dialog.Results().Count(); ++i) lines.push_back(dialog.Results().Bytes(i));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// Many files with many hit lines: a search long enough to be interrupted.
void WriteBigTree(const TempTree& tree, int files, int linesPerFile, const char* folder) {
  std::string text;
  for (int line = 0; line < linesPerFile; ++line)
    text += "a needle in line " + std::to_string(line) + "\n";
  for (int i = 0; i < files; ++i) {
    tree.Write(
        std::string(folder) + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt",
        text);
  }
}

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT

 private slots:
  void searchEndToEnd();
  void requestMessages_data();
  void requestMessages();
  void stopKeepsWhatWasFound();
  void fullTableWinsOverStop();
  void regexThatDoesNotCompile();
  void closeWhileSearchingWaitsForTheJob_data();
  void closeWhileSearchingWaitsForTheJob();
  void destroyedWhileSearching();
  void closeWhileReplacingClosesAfterTheJob();
  void replaceEndsOnTheLastLine();
  void backupsOfAReplaceAppearInTheFolderList();
  void screenshotAfterSearch();
};

void SearchTest::searchEndToEnd() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  QString titleDuringMessage;
  bool stopEnabledDuringMessage = true;
  fixture.onMessage = [&](const MessageRequest&) {
    titleDuringMessage = dialog.windowTitle();
    stopEnabledDuringMessage = fixture.Port().IsControlEnabled(kIdStop);
  };
  QTest::keyClicks(dialog.Control(kIdSearchString)->focusProxy()
                       ? dialog.Control(kIdSearchString)->focusProxy()
                       : dialog.Control(kIdSearchString),
                   "HeLLo");
  fixture.Click(kIdSearch);
  fixture.WaitForJob();

  const std::string root = fixture.Tree().Root();
  const std::vector<std::string> expected = {root + "/a.txt[1]: hello world",
                                             root + "/a.txt[3]: HELLO again",
                                             root + "/sub/b.txt[2]: say hello from sub"};
  QCOMPARE(QString::fromStdString(Join(ResultLines(dialog))),
           QString::fromStdString(Join(expected)));
  // Each line's hit names its found file and line.
  QCOMPARE(dialog.Results().HitAt(1).line, 3u);
  QCOMPARE(dialog.Results().HitAt(2).file, 1u);
  QCOMPARE(dialog.Results()
               .data(dialog.Results().index(0, 0), ResultsModel::kBytesRole)
               .toByteArray()
               .toStdString(),
           expected[0]);
  QVERIFY2(fixture.StatusText(0).startsWith(QStringLiteral("検索終了(検索時間:")),
           qPrintable(fixture.StatusText(0)));
  QVERIFY(fixture.StatusText(0).endsWith(QStringLiteral("ms)")));
  QCOMPARE(fixture.StatusText(1), QStringLiteral("検出数(3):検出ファイル数(2)"));
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59151});
  QCOMPARE(fixture.messages[0].icon, MessageIcon::Information);
  QVERIFY(fixture.messages[0].systemModal);
  QCOMPARE(titleDuringMessage, QStringLiteral("TALVE PRO-Win32[検索中]"));
  QVERIFY(stopEnabledDuringMessage);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("TALVE PRO-Win32"));
  QVERIFY(fixture.Port().IsControlEnabled(kIdReplace));
  QVERIFY(!fixture.Port().IsControlEnabled(kIdStop));
  QVERIFY(fixture.Port().IsControlEnabled(kIdSearch));
  QCOMPARE(fixture.Port().ListText(kIdSearchString, 0), std::string("HeLLo"));
  QCOMPARE(DriveTable::CurrentFolder(), root);
}

void SearchTest::requestMessages_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("mask");
  QTest::addColumn<int>("message");
  QTest::newRow("empty search string") << ""
                                       << "*.*" << 59158;
  QTest::newRow("folder that does not exist") << "hello"
                                              << "nosuch/*.txt" << 59160;
}

void SearchTest::requestMessages() {
  QFETCH(QString, text);
  QFETCH(QString, mask);
  QFETCH(int, message);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Search("hello");  // results from before are cleared by the request
  fixture.messages.clear();
  fixture.Port().SetText(kIdFileMask, mask.toStdString());
  fixture.Search(text.toStdString());
  QCOMPARE(fixture.MessageIds(), std::vector<int>{message});
  QCOMPARE(fixture.messages[0].icon, MessageIcon::Warning);
  QCOMPARE(dialog.Results().Count(), 0);
  QVERIFY(!dialog.WorkerRunning());
  QVERIFY(fixture.Port().IsControlEnabled(kIdSearch));
  QVERIFY(!fixture.Port().IsControlEnabled(kIdStop));
  QCOMPARE(TheSearchState().runState.load(), RunState::Idle);
  // The folder controls still tell the truth.
  QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
}

void SearchTest::stopKeepsWhatWasFound() {
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 400, 400, "big");
  SearchDialog& dialog = fixture.Open();
  bool stopped = false;
  QString waitText;
  QObject::connect(&dialog.Results(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
    if (stopped) return;
    stopped = true;
    fixture.Click(kIdStop);
    waitText = fixture.StatusText(0);
  });
  fixture.Search("needle");
  QVERIFY(stopped);
  QCOMPARE(waitText, QStringLiteral("検索を中断するまでお待ちください"));
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59153});
  QCOMPARE(fixture.StatusText(0), QStringLiteral("検索中断"));
  const int hits = TheSearchState().hitCount.load();
  QVERIFY(hits > 0 && hits < 400 * 400);
  QCOMPARE(dialog.Results().Count(), hits);  // every handed-over line is in the list
  QCOMPARE(fixture.StatusText(1), QStringLiteral("検出数(%1):検出ファイル数(%2)")
                                      .arg(hits)
                                      .arg(TheSearchState().foundCount.load()));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("TALVE PRO-Win32"));
}

void SearchTest::fullTableWinsOverStop() {
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 530, 1, "many");
  SearchDialog& dialog = fixture.Open();
  // Stop is pressed once the table is full, before the job reports.
  int stopAtReport = -1;
  QObject::connect(&dialog.Results(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
    if (dialog.Results().Count() >= kMaxFoundFiles) fixture.Click(kIdStop);
  });
  fixture.onMessage = [&](const MessageRequest&) {
    stopAtReport = TheSearchState().stopRequested.load();
  };
  fixture.Search("needle");
  QCOMPARE(stopAtReport, 1);
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59154});
  QCOMPARE(fixture.messages[0].icon, MessageIcon::Warning);
  QVERIFY(fixture.messages[0].systemModal);
  QCOMPARE(TheSearchState().foundCount.load(), kMaxFoundFiles);
  QCOMPARE(dialog.Results().Count(), kMaxFoundFiles);
  const QString part0 = fixture.StatusText(0);
  QVERIFY2(part0.startsWith(QStringLiteral("検索中断(該当ファイル512個)(検索時間:")) &&
               part0.endsWith(QStringLiteral("ms)")),
           qPrintable(part0));
  QCOMPARE(fixture.StatusText(1), QStringLiteral("検出数(512):検出ファイル数(512)"));
  QVERIFY(fixture.Port().IsControlEnabled(kIdReplace));
}

void SearchTest::regexThatDoesNotCompile() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  if (dialog.RegexAvailable() != 1) QSKIP("libjre32.so is not built beside the tests");
  fixture.Click(kIdRegex);
  QStringList titles;
  QObject::connect(&dialog, &QWidget::windowTitleChanged, &dialog,
                   [&](const QString& title) { titles << title; });
  fixture.Search("(unclosed");
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59166});
  QCOMPARE(fixture.StatusText(1), QString::fromStdString(LoadString(59167)));
  QCOMPARE(fixture.StatusText(0), QStringLiteral("検索中..."));
  QVERIFY(!titles.join('|').contains(QStringLiteral("[検索中]")));
  QVERIFY(!fixture.Port().IsControlEnabled(kIdReplace));
  QCOMPARE(dialog.Results().Count(), 0);
  // A good expression then searches, and Replace stays off after it.
  fixture.messages.clear();
  fixture.Search("hel+o");
  QCOMPARE(dialog.Results().Count(), 2);  // case-sensitive: HELLO is no hit
  QVERIFY(!fixture.Port().IsControlEnabled(kIdReplace));
}

void SearchTest::closeWhileSearchingWaitsForTheJob_data() {
  QTest::addColumn<bool>("escape");
  QTest::addColumn<bool>("saves");
  QTest::newRow("close saves") << false << true;
  QTest::newRow("Esc ends without saving") << true << false;
}

void SearchTest::closeWhileSearchingWaitsForTheJob() {
  QFETCH(bool, escape);
  QFETCH(bool, saves);
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 400, 400, "big");
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdFileMask, "*.txt");
  bool visibleAfterLeave = false;
  bool left = false;
  QObject::connect(&dialog.Results(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
    if (left) return;
    left = true;
    if (escape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.close();
    }
    visibleAfterLeave = dialog.isVisible();
  });
  fixture.Port().SetText(kIdSearchString, "needle");
  fixture.Click(kIdSearch);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
  QVERIFY(left);
  QVERIFY(visibleAfterLeave);  // the dialog waited for the job
  QVERIFY(!dialog.WorkerRunning());
  QCOMPARE(TheSearchState().runState.load(), RunState::Idle);
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59153});
  fixture.Open();
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string(saves ? "*.txt" : "*.*"));
}

void SearchTest::destroyedWhileSearching() {
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 400, 400, "big");
  // The walk's last file: 4 GiB of holes, read long after the first hits
  // reach the list, so the search is surely running when the dialog goes.
  const std::string last = fixture.Tree().Write("big/d9/zz.txt", "");
  QCOMPARE(truncate(last.c_str(), off_t{4} << 30), 0);
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdSearchString, "needle");
  fixture.Click(kIdSearch);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.Results().Count() > 0, 30000);
  QVERIFY(dialog.WorkerRunning());
  // Destroying stops the job and waits for it; the process lives on.
  fixture.Drop();
  QCOMPARE(TheSearchState().runState.load(), RunState::Idle);
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59153});
  QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
}

void SearchTest::closeWhileReplacingClosesAfterTheJob() {
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 40, 10, "big");
  const std::string lastFile = fixture.Tree().Path("big/d19/f39.txt");
  const std::string before = ReadAll(lastFile);
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdFileMask, "*.txt");
  fixture.Search("needle");
  fixture.messages.clear();
  fixture.Port().SetText(kIdReplaceString, "pin");
  bool visibleAfterClose = false;
  // The job names itself in the title before it reaches the first file.
  QObject::connect(&dialog, &QWidget::windowTitleChanged, &dialog, [&](const QString& title) {
    if (!title.contains(QStringLiteral("[置換中]"))) return;
    dialog.close();
    visibleAfterClose = dialog.isVisible();
  });
  fixture.Click(kIdReplace);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
  QVERIFY(visibleAfterClose);
  QVERIFY(!dialog.WorkerRunning());
  QCOMPARE(TheSearchState().runState.load(), RunState::Idle);
  QCOMPARE(fixture.MessageIds(), (std::vector<int>{59164, 59150}));
  QCOMPARE(ReadAll(lastFile), before);  // the job stopped long before it
  fixture.Open();                       // the close saved the settings
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string("*.txt"));
}

// 600 hits: the job's progress moves every 32nd line and ends on the last
// one, which the list shows once the job has ended.
void SearchTest::replaceEndsOnTheLastLine() {
  DialogFixture fixture;
  WriteBigTree(fixture.Tree(), 40, 15, "big");
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdFileMask, "*.txt");
  fixture.Search("needle");
  QCOMPARE(dialog.Results().Count(), 600);
  fixture.messages.clear();
  fixture.Port().SetText(kIdReplaceString, "pin");
  fixture.Click(kIdReplace);
  fixture.WaitForJob();
  QCOMPARE(fixture.MessageIds().front(), 59164);
  QCOMPARE(fixture.StatusText(0), QStringLiteral("置換終了...[置換数(600):置換ファイル数(40)]"));
  QCOMPARE(fixture.StatusText(1), QStringLiteral("置換数(600):置換ファイル数(40)"));
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  QCOMPARE(view->currentIndex().row(), 599);
  QVERIFY(ReadAll(fixture.Tree().Path("big/d19/f39.txt")).find("a pin in line 14\n") !=
          std::string::npos);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("TALVE PRO-Win32"));
  QVERIFY(!fixture.Port().IsControlEnabled(kIdReplace));
  QVERIFY(fixture.Port().IsControlEnabled(kIdBackup));
  QVERIFY(fixture.Port().IsControlEnabled(kIdSearch));
}

void SearchTest::backupsOfAReplaceAppearInTheFolderList() {
  DialogFixture fixture;
  fixture.Open();
  DialogPort& port = fixture.Port();
  if (!IsChecked(port.CheckState(kIdBackup))) fixture.Click(kIdBackup);
  fixture.Search("hello");
  QCOMPARE(port.FindListEntryIgnoringCase(kIdFolderList, "a.bak"), -1);
  port.SetText(kIdReplaceString, "bye");
  fixture.Click(kIdReplace);
  fixture.WaitForJob();
  QCOMPARE(ReadAll(fixture.Tree().Path("a.bak")),
           std::string("hello world\nsecond line\nHELLO again\n"));
  QVERIFY(port.FindListEntryIgnoringCase(kIdFolderList, "a.bak") >= 0);
  QCOMPARE(port.ListText(kIdFolderList, 0), std::string("[..]"));
}

void SearchTest::screenshotAfterSearch() {
  DialogFixture fixture;
  fixture.Tree().Write("docs/readme.txt", "検索と置換のテスト: hello\n");
  SearchDialog& dialog = fixture.Open();
  fixture.Search("hello");
  QCOMPARE(dialog.Results().Count(), 4);
  qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults))
      ->setCurrentIndex(dialog.Results().index(0, 0));
  QCoreApplication::processEvents();
  const QPixmap picture = dialog.grab();
  QCOMPARE(picture.size(), dialog.size());
  const char* binaryDir = getenv("TALVE_TEST_BINARY_DIR");
  const QString path = QDir(binaryDir ? binaryDir : ".").filePath("ui-screenshot.png");
  QVERIFY2(picture.save(path, "PNG"), qPrintable(path));
  QVERIFY(!QImage(path).isNull());
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::SearchTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_search_test.moc"
