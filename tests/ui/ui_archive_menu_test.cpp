// The File menu's item that searches inside compressed files and archives:
// off at first, kept as its own DWORD beside the Config record, and a hit in
// a member opened from the list in a private read-only copy that goes when
// the dialog closes.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "dialog_template.h"
#include "line_view_dialog.h"
#include "list_rows.h"
#include "member_copies.h"
#include "menu_switch_items.h"
#include "menu_switches.h"
#include "registry_store.h"
#include "settings_key.h"
#include "support/archive_writer.h"
#include "support/recording_program.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

// QAction::text() keeps the mnemonic marker, so the "(&Z)" belongs in the constant; without it the
// comparison below would match nothing.
const QString kItemText = QStringLiteral("圧縮ファイルの中も検索(&Z)");

// Searches only the first menu of the bar, and gives null when no item there has the text.
QAction* ArchiveItem(SearchDialog& dialog) {
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == kItemText) return action;
  }
  return nullptr;
}

// A value as the settings file holds it, read afresh from disk.
std::optional<std::string> Stored(const char* name) {
  RegistryStore::ResetCurrentUser();
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, kSettingsKeyPath, false);
  // A missing key and a missing value both come back as nullopt, so a caller can't tell them
  // apart.
  if (!key) return std::nullopt;
  std::optional<RegValue> value = key->Query(name);
  if (!value) return std::nullopt;
  return value->data;
}

void DoubleClickResult(SearchDialog& dialog, int row) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  // visualRect answers in viewport coordinates for the present scroll position, so the row is
  // scrolled into view first and the clicks go to the viewport, not to the view.
  const QPoint centre = view->visualRect(index).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

// PATH with one folder in front for one test.
class ScopedPath {
 public:
  // Copies the old value before setenv, which may invalidate the pointer from getenv. With
  // "/usr/bin" as PATH and "/x" as folder the result is "/x:/usr/bin". An unset PATH is held as an
  // empty string and comes back as one.
  explicit ScopedPath(const std::string& folder) {
    const char* path = getenv("PATH");
    old_ = path ? path : "";
    setenv("PATH", (folder + ":" + old_).c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

}  // namespace

// Qt Test runs these slots one after another in one process, so a switch that one test turns on is
// still on for the next unless the test puts it back.
class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void offAtFirstAndKeptApartFromTheConfigRecord();
  void aHitInAMemberOpensInAPrivateCopy();
  void theViewerReadsTheLinesAroundAHitInAMember();
};

void ArchiveMenuTest::offAtFirstAndKeptApartFromTheConfigRecord() {
  DialogFixture fixture;
  SetSearchArchives(true);  // the dialog's start takes the stored setting
  SearchDialog& dialog = fixture.Open();
  QAction* item = ArchiveItem(dialog);
  QVERIFY(item);
  QCOMPARE(item, dialog.MenuAction(kCmdSearchArchives));
  QVERIFY(item->isCheckable());
  QVERIFY(!item->isChecked());
  // The switch was set to true before Open, so false here shows that opening with nothing stored
  // turned it off.
  QVERIFY(!SearchArchives());
  QCOMPARE(Stored("SearchArchives"), std::nullopt);  // nothing written until chosen

  // Taken before the item is triggered, to show below that the choice leaves the record's bytes as
  // they were, or still absent.
  const std::optional<std::string> config = Stored("Config");
  item->trigger();
  QVERIFY(item->isChecked());
  QVERIFY(SearchArchives());
  // The length is given because the literal holds zero bytes: without it the string would end
  // after the first byte. The four bytes are the DWORD 1, lowest byte first.
  QCOMPARE(Stored("SearchArchives"), std::optional<std::string>(std::string("\1\0\0\0", 4)));
  QCOMPARE(Stored("Config"), config);

  // The next start reads it back.
  SetSearchArchives(false);
  item = ArchiveItem(fixture.Open());
  // The switch in memory was just set to false, so a checked item must come from the value stored
  // by the trigger above.
  QVERIFY(item->isChecked());
  QVERIFY(SearchArchives());
  item->trigger();
  QCOMPARE(Stored("SearchArchives"), std::optional<std::string>(std::string("\0\0\0\0", 4)));
  QVERIFY(fixture.messages.empty());
}

void ArchiveMenuTest::aHitInAMemberOpensInAPrivateCopy() {
  TempTree programs;
  RecordingProgram program(programs, "bin", "talve-record");
  // Declared before the fixture and so destroyed after it: PATH leads to the recording program for
  // as long as the fixture lives.
  ScopedPath path(program.Folder());
  DialogFixture fixture;
  QVERIFY(WritePacked(fixture.Tree().Path("src-1.0.tar.xz"), Packing::kTarXz,
                      {{"src/main.c", "int x;\nint zebra42() { return 0; }\n"}}));
  SearchDialog& dialog = fixture.Open();
  ArchiveItem(dialog)->trigger();
  fixture.Search("zebra42");
  // Drops what the search itself reported, so the check for no messages further down covers only
  // the opening of the hit.
  fixture.messages.clear();
  DialogPort& port = fixture.Port();
  QCOMPARE(port.ListCount(kIdResults), 1);
  const std::string line = port.ListText(kIdResults, 0);
  QVERIFY2(line.ends_with("src-1.0.tar.xz/src/main.c[2]: int zebra42() { return 0; }"),
           line.c_str());
  // The recorded arguments show what the placeholders become: %l the hit's line, giving
  // "--line=2", and %f the path of the copy, as one argument.
  port.SetText(kIdAppBox, "talve-record --line=%l %f");
  DoubleClickResult(dialog, 0);
  std::optional<Recording> recording = program.Wait();
  QVERIFY(recording);
  QCOMPARE(recording->arguments.size(), std::size_t(2));
  QCOMPARE(recording->arguments[0], std::string("--line=2"));
  const std::string copy = recording->arguments[1];
  QVERIFY2(copy.starts_with(MemberCopies::Instance().Folder()), copy.c_str());
  QVERIFY2(copy.ends_with("/main.c"), copy.c_str());
  QCOMPARE(ReadAll(copy), std::string("int x;\nint zebra42() { return 0; }\n"));
  struct stat status {};
  QCOMPARE(stat(copy.c_str(), &status), 0);
  // The mask leaves out the file type bits that st_mode also holds; 0400 is read permission for
  // the owner and nothing else.
  QCOMPARE(status.st_mode & 0777, 0400u);
  QVERIFY(fixture.messages.empty());
  // The copy lasts as long as the dialog, so its contents and mode are checked before this, and
  // its absence after.
  fixture.Drop();
  QVERIFY(access(copy.c_str(), F_OK) != 0);
  SetSearchArchives(false);
}

// With the lines around a hit asked for, the viewer reads a member from the
// private copy that opening it uses.
void ArchiveMenuTest::theViewerReadsTheLinesAroundAHitInAMember() {
  DialogFixture fixture;
  QVERIFY(WritePacked(fixture.Tree().Path("src-1.0.tar.xz"), Packing::kTarXz,
                      {{"src/main.c", "one\ntwo\nint zebra42;\nfour\nfive\n"}}));
  SearchDialog& dialog = fixture.Open();
  ArchiveItem(dialog)->trigger();
  SetContextLines(1);
  fixture.Search("zebra42");
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  QVERIFY(view);
  SelectRow(*view, 0);
  QString context;
  // Tells a viewer that never opened from one that opened without context; both would leave the
  // text empty.
  bool shown = false;
  // Queued before the key press, because the viewer is modal and keyClick does not return until it
  // closes. The timer fires inside the viewer's own event loop, reads the text and closes it with
  // Escape.
  QTimer::singleShot(0, [&] {
    auto* viewer = qobject_cast<LineViewDialog*>(QApplication::activeModalWidget());
    if (!viewer) return;
    shown = true;
    if (viewer->contextView) context = viewer->contextView->document()->toPlainText();
    QTest::keyClick(viewer->lineEdit, Qt::Key_Escape);
  });
  QTest::keyClick(view, Qt::Key_V);
  QVERIFY(shown);
  // The hit's line number is followed by a colon, those of the lines around it by a hyphen.
  QCOMPARE(context, QStringLiteral("2- two\n3: int zebra42;\n4- four"));
  SetContextLines(0);
  fixture.Drop();
  SetSearchArchives(false);
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::ArchiveMenuTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_archive_menu_test.moc"
