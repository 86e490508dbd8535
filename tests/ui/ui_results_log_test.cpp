// The menu command that saves the results log: its refusals, what the log
// holds after deleting hits and replacing, the status line, replacing an
// existing file, a folder that refuses the file, and the real save dialog.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "list_rows.h"
#include "log_file_dialog.h"
#include "results_model.h"
#include "support/unprivileged.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// The log's lines, each of which must end in CR LF.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void TriggerSave(SearchDialog& dialog) {
  for (QAction* action : dialog.MenuBar()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("検索結果を保存(&S)...")) {
      action->trigger();
      return;
    }
  }
  QFAIL("no save command in the menu");
}

// Answers the save dialog with `path`, counting how often it was asked.
void ChooseFile(SearchDialog& dialog, const std::string& path, int& asked) {
  dialog.chooseLogFile = [path, &asked, &dialog](QWidget* parent) {
    ++asked;
    if (parent != &dialog) return QString();
    return QString::fromStdString(path);
  };
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

class ResultsLogTest : public QObject {
  Q_OBJECT

 private slots:
  void refusals_data();
  void refusals();
  void deletedLinesAreNeitherReplacedNorLogged();
  void lastLineIsThePartZeroText();
  void existingFileIsReplacedWhole();
  void folderThatRefusesTheFileWarns();
  void realSaveDialog();
};

void ResultsLogTest::refusals_data() {
  QTest::addColumn<bool>("withResults");
  QTest::addColumn<int>("runState");
  QTest::addColumn<int>("message");  // 0: none
  QTest::addColumn<bool>("asked");   // the save dialog was shown
  QTest::newRow("no results") << false << 0 << 59145 << false;
  QTest::newRow("no results yet while searching") << false << 1 << 59145 << false;
  QTest::newRow("searching") << true << 1 << 59143 << false;
  QTest::newRow("replacing") << true << 2 << 59144 << false;
  QTest::newRow("cancelled") << true << 0 << 0 << true;
}

void ResultsLogTest::refusals() {
  QFETCH(bool, withResults);
  QFETCH(int, runState);
  QFETCH(int, message);
  QFETCH(bool, asked);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  if (withResults) fixture.Search("hello");
  fixture.messages.clear();
  int askedCount = 0;
  dialog.chooseLogFile = [&](QWidget*) {
    ++askedCount;
    return QString();
  };
  TheSearchState().runState.store(static_cast<RunState>(runState));
  TriggerSave(dialog);
  TheSearchState().runState.store(RunState::Idle);
  QCOMPARE(fixture.MessageIds(), message ? std::vector<int>{message} : std::vector<int>{});
  if (message) QCOMPARE(fixture.messages[0].icon, MessageIcon::Information);
  QCOMPARE(askedCount, asked ? 1 : 0);
  QCOMPARE(Entries(fixture.Tree().Root()),
           (std::set<std::string>{"a.txt", "notes.dat", "odd]name", "sub"}));
}

// Deleted lines are copied unchanged by the replace and missing from the log;
// the log's last line is the replace's summary.
void ResultsLogTest::deletedLinesAreNeitherReplacedNorLogged() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetCheckState(kIdSubfolders, kCheckChecked);
  fixture.Search("hello");
  const std::string root = fixture.Tree().Root();
  QCOMPARE(dialog.Results().Count(), 3);
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  SelectRow(*view, 0);
  QTest::keyClick(view, Qt::Key_Delete);  // a.txt line 1
  QCOMPARE(TheSearchState().hitCount.load(), 2);
  fixture.Port().SetText(kIdReplaceString, "bye");
  fixture.Click(kIdReplace);
  fixture.WaitForJob();
  QCOMPARE(ReadAll(root + "/a.txt"), std::string("hello world\nsecond line\nbye again\n"));
  QCOMPARE(ReadAll(root + "/sub/b.txt"), std::string("nothing here\nsay bye from sub\n"));

  const std::string log = fixture.Tree().Path("sub/TALVE32.LOG");
  int asked = 0;
  ChooseFile(dialog, log, asked);
  const std::string summary = fixture.StatusText(0).toStdString();
  QVERIFY2(summary.starts_with("置換終了...[置換数(2)"), summary.c_str());
  TriggerSave(dialog);
  QCOMPARE(asked, 1);
  const std::vector<std::string> expected = {"検索文字列:hello", root + "/a.txt[3]: HELLO again",
                                             root + "/sub/b.txt[2]: say hello from sub", summary};
  QCOMPARE(CrLfLines(ReadAll(log)), expected);
}

void ResultsLogTest::lastLineIsThePartZeroText() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  fixture.Search("hello");
  const std::string log = fixture.Tree().Path("TALVE32.LOG");
  int asked = 0;
  ChooseFile(dialog, log, asked);
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  view->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view, Qt::Key_Down);
  const std::string hit = fixture.Tree().Root() + "/a.txt [1行目]";
  QCOMPARE(fixture.StatusText(0).toStdString(), hit);
  // Saved while the list has the focus: the selected hit.
  TriggerSave(dialog);
  QCOMPARE(CrLfLines(ReadAll(log)).back(), hit);
  // With the focus moved away the last line is CR LF alone.
  QTest::keyClick(view, Qt::Key_Tab);
  TriggerSave(dialog);
  const std::vector<std::string> lines = CrLfLines(ReadAll(log));
  QCOMPARE(lines.size(), std::size_t(dialog.Results().Count() + 2));
  QCOMPARE(lines.back(), std::string());
}

void ResultsLogTest::existingFileIsReplacedWhole() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Search("second");
  const std::string log = fixture.Tree().Write("old.LOG", std::string(3000, 'o') + "\r\n");
  int asked = 0;
  ChooseFile(dialog, log, asked);
  TriggerSave(dialog);
  QCOMPARE(CrLfLines(ReadAll(log)).size(), 3u);
  QCOMPARE(CrLfLines(ReadAll(log))[1], fixture.Tree().Root() + "/a.txt[2]: second line");
}

// A folder that refuses new files: a warning naming the file and the reason,
// and nothing left in the folder.
void ResultsLogTest::folderThatRefusesTheFileWarns() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Search("hello");
  const std::string folder = fixture.Tree().MakeFolder("locked");
  QVERIFY(chmod(fixture.Tree().Root().c_str(), 0755) == 0);
  QVERIFY(chmod(folder.c_str(), 0555) == 0);
  const std::string log = folder + "/TALVE32.LOG";
  int asked = 0;
  ChooseFile(dialog, log, asked);
  fixture.messages.clear();
  {
    ScopedUnprivileged unprivileged;
    TriggerSave(dialog);
  }
  QCOMPARE(fixture.messages.size(), std::size_t{1});
  QCOMPARE(fixture.messages[0].icon, MessageIcon::Warning);
  QCOMPARE(fixture.messages[0].text,
           "検索結果を保存できませんでした。\nフォル"
           "ダーに書き込む権限がありません。\n" +
               log);
  QVERIFY(Entries(folder).empty());
}

// The real dialog once: save mode over the main window, the initial name,
// ".LOG" added to a bare name, and the question before replacing a file.
void ResultsLogTest::realSaveDialog() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  std::unique_ptr<QFileDialog> chooser = MakeLogFileDialog(&dialog);
  QCOMPARE(chooser->parentWidget(), &dialog);
  QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(chooser->defaultSuffix(), QStringLiteral("LOG"));
  QVERIFY(!chooser->testOption(QFileDialog::DontConfirmOverwrite));
  QVERIFY(chooser->nameFilters().size() <= 1);
  chooser->setDirectory(QString::fromStdString(fixture.Tree().Root()));
  chooser->open();
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY2(name, "a file dialog of Qt's own widgets");
  QCOMPARE(name->text(), QStringLiteral("TALVE32.LOG"));

  name->setText(QStringLiteral("mine"));
  static_cast<QDialog*>(chooser.get())->accept();  // as the Save button does
  QCOMPARE(chooser->selectedFiles().value(0),
           QString::fromStdString(fixture.Tree().Root() + "/mine.LOG"));

  // An existing file: the question comes, and "yes" accepts the name.
  chooser->open();
  name->setText(QStringLiteral("a.txt"));
  bool asked = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      asked = true;
      box->button(QMessageBox::Yes)->click();
    }
  });
  static_cast<QDialog*>(chooser.get())->accept();  // as the Save button does
  QVERIFY(asked);
  QCOMPARE(chooser->result(), int(QDialog::Accepted));
  QCOMPARE(chooser->selectedFiles().value(0),
           QString::fromStdString(fixture.Tree().Root() + "/a.txt"));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::ResultsLogTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_results_log_test.moc"
