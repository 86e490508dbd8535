// A folder handed to the program from the desktop: the command line's one
// FOLDER (or a file, for its folder) as the start folder, and a folder or a
// file dropped onto the window, both entered as the folder list enters one;
// a drop is refused while a job runs, as the folder list is.
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

#include "command_line.h"
#include "drives.h"
#include "string_table.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// Tests the start folder at three levels: the argument checks alone, a start folder set before the
// dialog initializes, and drag events sent to an open dialog. The last two must end in the same
// place, so both go through ExpectIn, which compares the process's folder, the path box and the
// folder list. All three tests are driven by tables. Paths in the rows are relative, because the
// fixture's tree exists only once the test runs and turns them into full paths.
std::vector<std::string> FolderListTexts(SearchDialog& dialog) {
  std::vector<std::string> texts;
  for (int i = 0; i < dialog.Port().ListCount(kIdFolderList); ++i) {
    texts.push_back(dialog.Port().ListText(kIdFolderList, i));
  }
  return texts;
}

// Where the dialog stands: the process's folder, the path box (entered: its
// current-folder entry) and the folder list of that folder.
void ExpectIn(SearchDialog& dialog, const std::string& folder,
              const std::vector<std::string>& listed, bool entered = true) {
  // A failed QCOMPARE returns only from this helper: the test is marked as failed, but its caller
  // goes on.
  QCOMPARE(DriveTable::CurrentFolder(), folder);
  QCOMPARE(dialog.Port().Text(kIdPathBox), folder);
  // The value 1 marks the list's first entry as the current folder's. A start folder that could
  // not be entered never gets that far, so such callers pass false.
  if (entered) QCOMPARE(dialog.Port().ListData(kIdPathBox, 0), std::int64_t{1});
  QCOMPARE(FolderListTexts(dialog), listed);
}

// Drags `urls` over the dialog and drops them; whether the drag was taken.
bool Drop(SearchDialog& dialog, const QList<QUrl>& urls) {
  // Both events keep only a pointer to this data, so it has to outlive them.
  QMimeData data;
  data.setUrls(urls);
  const QPoint at = dialog.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once, so the dialog's answer can be read from the event afterwards.
  QApplication::sendEvent(&dialog, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The drop is sent even when the drag was refused, so a refusal is also tested against a drop
  // that comes anyway.
  QApplication::sendEvent(&dialog, &drop);
  return enter.isAccepted();
}

}  // namespace

class StartFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLineTakesOneFolder_data();
  void commandLineTakesOneFolder();
  void startsInTheFolderGiven_data();
  void startsInTheFolderGiven();
  void dropMakesItsFolderCurrent_data();
  void dropMakesItsFolderCurrent();
};

void StartFolderTest::commandLineTakesOneFolder_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("leftOver");  // what is left after Qt took its options
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("folder");
  // Kept as int so that the table and QCOMPARE need no metatype for the enum.
  const int run = int(CommandLineAction::RunDialog);
  const int refuse = int(CommandLineAction::Refuse);
  // The same five cases run against both checks, before and after Qt has removed its own options,
  // and must give the same answers.
  for (bool leftOver : {false, true}) {
    const char* when = leftOver ? "left over" : "at first";
    QTest::addRow("%s: none", when) << QStringList{} << leftOver << run << "";
    QTest::addRow("%s: a folder", when)
        << QStringList{"some/folder"} << leftOver << run << "some/folder";
    // "--" ends the options, so "-odd" after it is a folder name although it starts with a dash.
    QTest::addRow("%s: a name after --", when)
        << QStringList{"--", "-odd"} << leftOver << run << "-odd";
    QTest::addRow("%s: two folders", when) << QStringList{"a", "b"} << leftOver << refuse << "";
    QTest::addRow("%s: an unknown option", when)
        << QStringList{"--bogus", "a"} << leftOver << refuse << "";
  }
  // Only for the first check: "-style fusion" is still among the arguments then and must not be
  // counted as a second folder or an unknown option.
  QTest::newRow("at first: beside a Qt option")
      << QStringList{"-style", "fusion", "/tmp"} << false << run << "/tmp";
}

void StartFolderTest::commandLineTakesOneFolder() {
  QFETCH(QStringList, args);
  QFETCH(bool, leftOver);
  QFETCH(int, action);
  QFETCH(QString, folder);
  // The first word is the program's name, as in a real argv.
  std::vector<std::string> words = {"talve"};
  for (const QString& arg : args) words.push_back(arg.toStdString());
  // Filled only after words is complete, because a growing vector moves its strings and would
  // leave earlier c_str() pointers dangling.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  const int argc = static_cast<int>(argv.size());
  const CommandLineCheck check =
      leftOver ? CheckLeftOverArguments(argc, argv.data()) : CheckCommandLine(argc, argv.data());
  QCOMPARE(int(check.action), action);
  QCOMPARE(QString::fromStdString(check.folder), folder);
  // Only a refusal must carry a hint, and the hint has to end by pointing to the help.
  if (action == int(CommandLineAction::Refuse)) QVERIFY(check.hint.ends_with("see talve --help\n"));
}

void StartFolderTest::startsInTheFolderGiven_data() {
  QTest::addColumn<QString>("given");   // below the fixture tree
  QTest::addColumn<QString>("folder");  // where the dialog stands then; "" the tree
  QTest::addColumn<bool>("warned");
  QTest::newRow("a folder") << "sub"
                            << "sub" << false;
  QTest::newRow("a file: its folder") << "sub/b.txt"
                                      << "sub" << false;
  // The list shows a folder in brackets, so this one appears as "[odd]name]". Its own bracket must
  // not be taken for the closing one.
  QTest::newRow("a folder with a bracket") << "odd]name"
                                           << "odd]name" << false;
  // A path that does not exist leaves the dialog in the tree's root and gives one warning.
  QTest::newRow("nothing there") << "nosuch"
                                 << "" << true;
}

void StartFolderTest::startsInTheFolderGiven() {
  QFETCH(QString, given);
  QFETCH(QString, folder);
  QFETCH(bool, warned);
  DialogFixture fixture;
  const std::string root = fixture.Tree().Root();
  // Runs inside Open, before the dialog initializes. The path can only be made here or later,
  // since it depends on the fixture's tree.
  fixture.beforeInit = [&](SearchDialog& dialog) {
    dialog.SetStartFolder(fixture.Tree().Path(given.toStdString()));
  };
  SearchDialog& dialog = fixture.Open();
  if (folder.isEmpty()) {
    // The whole list is compared, order included: the parent entry, then folders, then files.
    ExpectIn(dialog, root, {"[..]", "[odd]name]", "[sub]", "a.txt", "notes.dat"}, false);
  } else {
    const std::string expected = fixture.Tree().Path(folder.toStdString());
    // sub holds only b.txt, and the bracket folder is empty and shows just its parent entry.
    ExpectIn(dialog, expected,
             folder == "sub" ? std::vector<std::string>{"[..]", "b.txt"}
                             : std::vector<std::string>{"[..]"});
  }
  QCOMPARE(fixture.MessageIds(),
           warned ? std::vector<int>{int(MessageId::kFolderChangeFailed)} : std::vector<int>{});
}

void StartFolderTest::dropMakesItsFolderCurrent_data() {
  QTest::addColumn<QString>("dropped");  // below the fixture tree; "web" a remote address
  QTest::addColumn<bool>("busy");
  QTest::addColumn<bool>("taken");
  QTest::newRow("a folder") << "sub" << false << true;
  QTest::newRow("a file: its folder") << "sub/b.txt" << false << true;
  // The same folder as in the first row, so only the busy state can be the cause of the refusal.
  QTest::newRow("while a job runs") << "sub" << true << false;
  QTest::newRow("no local file") << "web" << false << false;
}

void StartFolderTest::dropMakesItsFolderCurrent() {
  QFETCH(QString, dropped);
  QFETCH(bool, busy);
  QFETCH(bool, taken);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const std::string root = fixture.Tree().Root();
  // Disabling the inputs puts the dialog in the state it has during a job, without a real job
  // whose timing would matter.
  if (busy) dialog.EnableInputs(false);
  // Either a remote address, which has no local path, or a file URL for a path in the tree.
  const QUrl url =
      dropped == "web"
          ? QUrl(QStringLiteral("https://example.org/sub"))
          : QUrl::fromLocalFile(QString::fromStdString(fixture.Tree().Path(dropped.toStdString())));
  QCOMPARE(Drop(dialog, {url}), taken);
  if (taken) {
    // One expectation serves both accepted rows, since dropping sub/b.txt must lead to its folder
    // sub.
    ExpectIn(dialog, fixture.Tree().Path("sub"), {"[..]", "b.txt"});
  } else {
    // A refused drop must leave the process's folder and the path box as they were.
    QCOMPARE(DriveTable::CurrentFolder(), root);
    QCOMPARE(dialog.Port().Text(kIdPathBox), root);
  }
  if (busy) dialog.EnableInputs(true);
  // Neither an accepted nor a refused drop shows a message; the refusal is seen only in the drag
  // not being accepted.
  QVERIFY(fixture.messages.empty());
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::StartFolderTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_start_folder_test.moc"
