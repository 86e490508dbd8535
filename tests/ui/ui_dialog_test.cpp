// The main dialog without searching: first start, layout, option interlocks,
// busy state, folder navigation, version box, ways of leaving, settings.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "about_dialog.h"
#include "codepage.h"
#include "dialog_template.h"
#include "drives.h"
#include "registry_key.h"
#include "registry_store.h"
#include "results_model.h"
#include "settings_record.h"
#include "status_bar.h"
#include "string_table.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// Check states of the four interlocked boxes, as bits.
constexpr int kCase = 1, kRegex = 2, kFuzzy = 4, kBinary = 8;
constexpr int kBoxIds[] = {kIdCaseSensitive, kIdRegex, kIdFuzzy, kIdBinary};

std::string Join(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "|";
  return joined;
}

int CheckedBoxes(DialogPort& port) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) {
    if (IsChecked(port.CheckState(kBoxIds[i]))) bits |= 1 << i;
  }
  return bits;
}

int EnabledBoxes(DialogPort& port) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) {
    if (port.IsControlEnabled(kBoxIds[i])) bits |= 1 << i;
  }
  return bits;
}

// Writes a "Config" record as a previous run would have left it.
void StoreConfig(std::uint32_t flags, WindowRect rect) {
  SettingsRecord record{};
  record.version = 1;
  record.optionFlags = flags;
  record.windowRect = rect;
  std::snprintf(record.fileMaskText, sizeof record.fileMaskText, "*.txt");
  std::snprintf(record.exclusionText, sizeof record.exclusionText, "BAK");
  std::snprintf(record.appCommand, sizeof record.appCommand, "notepad.exe %%f");
  RegistryKey key;
  QVERIFY(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath));
  QCOMPARE(key.SetValue("Config", kRegBinary, &record, sizeof record), 0);
  key.Close();
}

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartShowsDefaults();
  void everyControlOfTheTemplateIsInPlace();
  void layoutFollowsTheWindow_data();
  void layoutFollowsTheWindow();
  void statusPartsShowBothTextsWhole_data();
  void statusPartsShowBothTextsWhole();
  void startupRulesApplyStoredOptions_data();
  void startupRulesApplyStoredOptions();
  void clickInterlocks_data();
  void clickInterlocks();
  void enableInputsTable_data();
  void enableInputsTable();
  void folderListEntries();
  void homeThenSpaceOnTheFolderListGoesUp();
  void rootFolderHasNoParentEntry();
  void activateFolderEntry_data();
  void activateFolderEntry();
  void pathBoxAndDriveBox();
  void driveChangesFollowMountPoints();
  void missingHistoryFolderFallsBackToStartup();
  void textBoxesHoldNoMoreThanTheirBuffers_data();
  void textBoxesHoldNoMoreThanTheirBuffers();
  void boxBytesThatDoNotConvertStayWhole();
  void typedTextIsNotCompletedFromTheHistory();
  void ctrlASelectsAllInTextBoxesElseOpensTheVersionBox_data();
  void ctrlASelectsAllInTextBoxesElseOpensTheVersionBox();
  void waysOfLeavingWhileIdle_data();
  void waysOfLeavingWhileIdle();
  void waysOfLeavingWhileReplacing_data();
  void waysOfLeavingWhileReplacing();
  void settingsAndHistoriesComeBack();
  void closedMaximizedKeepsNormalRect_data();
  void closedMaximizedKeepsNormalRect();
  void storedWindowRect_data();
  void storedWindowRect();
  void windowComesBackWhereItWasLeft();
  void f10OpensTheMenuBar_data();
  void f10OpensTheMenuBar();
  void settingsOthersControlAreNotUsed_data();
  void settingsOthersControlAreNotUsed();
};

void DialogTest::firstStartShowsDefaults() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  DialogPort& port = fixture.Port();
  QCOMPARE(dialog.windowTitle(), QStringLiteral("TALVE PRO-Win32"));
  QCOMPARE(port.Text(kIdFileMask), std::string("*.*"));
  QCOMPARE(port.Text(kIdExclusionText), std::string("COM EXE DLL"));
  QCOMPARE(port.Text(kIdAppBox), LoadString(59165));
  // Default flags: subfolders, backup, exclusion and message at the end.
  std::map<int, bool> expected = {
      {kIdCaseSensitive, false}, {kIdSubfolders, true}, {kIdBackup, true},
      {kIdExclude, true},        {kIdOneHit, false},    {kIdMessageAtEnd, true},
      {kIdRegex, false},         {kIdFuzzy, false},     {kIdBinary, false}};
  for (auto [id, checked] : expected) QCOMPARE(IsChecked(port.CheckState(id)), checked);
  // The path box holds the start-up folder, as a history entry, selected.
  QCOMPARE(port.ListCount(kIdPathBox), 1);
  QCOMPARE(port.Text(kIdPathBox), fixture.Tree().Root());
  QCOMPARE(port.ListData(kIdPathBox, 0), std::int64_t{0});
  QCOMPARE(dialog.StartupFolder(), fixture.Tree().Root());
  QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
  // The drive box stands on the drive of the current folder.
  const int drive = DriveTable::Instance().DriveOfPath(fixture.Tree().Root());
  QCOMPARE(port.ListData(kIdDriveBox, port.SelectedListIndex(kIdDriveBox)), std::int64_t{drive});
  QVERIFY(!port.IsControlEnabled(kIdStop));
  QVERIFY(!port.IsControlEnabled(kIdReplace));
  QVERIFY(port.IsControlEnabled(kIdSearch));
  QCOMPARE(dialog.VersionText(), std::string("1.0"));
  // The window keeps its template size: 816 x 572 pixels of client area.
  QCOMPARE(dialog.ClientArea()->size(), QSize(816, 572));
  // The search-string box has the focus when the dialog opens.
  QWidget* focus = dialog.focusWidget();
  QVERIFY2(focus && (focus == dialog.Control(kIdSearchString) ||
                     dialog.Control(kIdSearchString)->isAncestorOf(focus)),
           focus ? focus->metaObject()->className() : "no focus");
  QVERIFY(fixture.messages.empty());
}

void DialogTest::everyControlOfTheTemplateIsInPlace() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const QRect client = dialog.ClientArea()->rect();
  for (const ControlTemplate& entry : MainDialogTemplate().controls) {
    if (entry.id < 0 || entry.id == kIdRegexLabel) continue;
    QWidget* control = dialog.Control(entry.id);
    QVERIFY2(control, qPrintable(QString::number(entry.id)));
    QVERIFY2(control->isVisible(), qPrintable(QString::number(entry.id)));
    QVERIFY2(client.contains(control->geometry()), qPrintable(QString::number(entry.id)));
    if (entry.id == kIdResults) continue;
    // Left and top come from the template (the buttons keep their tops).
    QCOMPARE(control->y(), DialogUnitsToPixels(entry.y));
    if (entry.kind != ControlKind::PushButton && entry.kind != ControlKind::DefaultPushButton) {
      QCOMPARE(control->x(), DialogUnitsToPixels(entry.x));
    }
  }
  // Tab order is template order; every control but the labels is a tab stop.
  std::vector<int> templateOrder;
  for (const ControlTemplate& entry : MainDialogTemplate().controls) {
    if (entry.kind != ControlKind::Label) templateOrder.push_back(entry.id);
  }
  std::vector<int> tabOrder;
  QWidget* widget = dialog.Control(kIdSearchString);
  do {
    for (int id : templateOrder) {
      if (dialog.Control(id) == widget && (widget->focusPolicy() & Qt::TabFocus)) {
        tabOrder.push_back(id);
      }
    }
    widget = widget->nextInFocusChain();
  } while (widget != dialog.Control(kIdSearchString));
  QCOMPARE(tabOrder, templateOrder);
  // The menu: two pop-ups and three items, texts as given.
  const QList<QAction*> popups = dialog.MenuBar()->actions();
  QCOMPARE(popups.size(), 2);
  QCOMPARE(popups[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
  QCOMPARE(popups[1]->text(), QStringLiteral("情報(&I)"));
  QCOMPARE(popups[1]->menu()->actions().at(0)->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報\t(Ctrl+A)"));
  // The file-mask box offers its 21 ready-made masks, the application box 5 entries.
  QCOMPARE(fixture.Port().ListCount(kIdFileMask), 21);
  QCOMPARE(fixture.Port().ListText(kIdFileMask, 10),
           std::string("*.txt *.doc *.log *.htm *.html  read.me"));
  QCOMPARE(fixture.Port().ListCount(kIdAppBox), 5);
}

void DialogTest::layoutFollowsTheWindow_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("template size") << 816 << 572;
  QTest::newRow("larger") << 1200 << 900;
  QTest::newRow("narrow and short") << 500 << 320;
  QTest::newRow("shorter than the results top") << 400 << 200;
}

void DialogTest::layoutFollowsTheWindow() {
  QFETCH(int, width);
  QFETCH(int, height);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const int menu = dialog.height() - dialog.ClientArea()->height();
  // Only a screen smaller than the template lets the window be smaller than
  // it; the layout must stay sound there too.
  dialog.setMinimumSize(0, 0);
  dialog.resize(width, height + menu);
  QCoreApplication::processEvents();
  QCOMPARE(dialog.ClientArea()->size(), QSize(width, height));
  auto* results = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  QCOMPARE(results->geometry(), QRect(2, 265, width - 2, std::max(0, height - 285)));
  // The page is the whole rows in sight less one, however high the rows are drawn.
  dialog.Results().Append(std::vector<ResultsRow>{{"/d/a.txt[1]: text", Hit{}}});
  const int row = results->sizeHintForRow(0);
  QCOMPARE(dialog.ResultsPageSize(), (results->viewport()->height() - row) / row);
  // The buttons stand against the right edge at their template tops.
  const std::map<int, int> tops = {
      {kIdSearch, 116}, {kIdReplace, 164}, {kIdStop, 196}, {kIdExit, 232}};
  for (auto [id, top] : tops) {
    QWidget* button = dialog.Control(id);
    QCOMPARE(button->geometry(), QRect(width - 96 - 2, top, 96, button->height()));
  }
  StatusBar* bar = dialog.StatusBarControl();
  QCOMPARE(bar->geometry().bottom(), height - 1);
  QCOMPARE(bar->width(), width);
  QCOMPARE(bar->PartRect(0).right() + 1, width - 260);
  QCOMPARE(bar->PartRect(1).width(), 260);
  QCOMPARE(bar->PartRect(1).right() + 1, width);
  // A second layout at the same size moves nothing.
  const QRect search = dialog.Control(kIdSearch)->geometry();
  dialog.LayoutControls();
  QCOMPARE(dialog.Control(kIdSearch)->geometry(), search);
}

void DialogTest::statusPartsShowBothTextsWhole_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("part0");
  QTest::addColumn<QString>("part1");
  QTest::addColumn<bool>("whole0");
  QTest::addColumn<int>("part1Width");  // 0: wider than 260, as its text needs
  const QString finished = QStringLiteral("検索終了(検索時間:1234ms)");
  const QString counts = QStringLiteral("検出数(50000):検出ファイル数(512)");
  const QString path = QStringLiteral("/home/user/") + QString(120, QChar('p')) + "/a.txt [12行目]";
  QTest::newRow("short counts: 260")
      << 816 << finished << QStringLiteral("検出数(1):検出ファイル数(1)") << true << 260;
  QTest::newRow("long counts, template size") << 816 << finished << counts << true << 0;
  QTest::newRow("long counts, wide window") << 1500 << finished << counts << true << 0;
  QTest::newRow("long counts beside a long path") << 816 << path << counts << false << 0;
}

// Part 1 is 260 pixels wide unless its text needs more; it then grows to the
// left as far as the window allows, and part 0 takes the rest.
void DialogTest::statusPartsShowBothTextsWhole() {
  QFETCH(int, width);
  QFETCH(QString, part0);
  QFETCH(QString, part1);
  QFETCH(bool, whole0);
  QFETCH(int, part1Width);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const int menu = dialog.height() - dialog.ClientArea()->height();
  dialog.resize(width, 572 + menu);
  QCoreApplication::processEvents();
  QCOMPARE(dialog.ClientArea()->width(), width);
  const QByteArray utf8[] = {part0.toUtf8(), part1.toUtf8()};
  dialog.SetStatusText(0, Bytes(utf8[0].constData()));
  dialog.SetStatusText(1, Bytes(utf8[1].constData()));

  StatusBar* bar = dialog.StatusBarControl();
  QCOMPARE(bar->PartRect(0).left(), 0);
  QCOMPARE(bar->PartRect(0).right() + 1, bar->PartRect(1).left());
  QCOMPARE(bar->PartRect(1).right() + 1, width);
  if (part1Width != 0) {
    QCOMPARE(bar->PartRect(1).width(), part1Width);
  } else {
    QVERIFY2(bar->PartRect(1).width() > 260, qPrintable(QString::number(bar->PartRect(1).width())));
  }
  QCOMPARE(bar->ShownText(0) == part0, whole0);
  QCOMPARE(bar->ShownText(1), part1);
  // Part 1 follows its text: wider with a longer one, back to 260 without.
  const int grown = bar->PartRect(1).width();
  const QString longer = part1 + QStringLiteral("(0000)");
  dialog.SetStatusText(1, Bytes(longer.toUtf8().constData()));
  QVERIFY(bar->PartRect(1).width() > grown);
  QCOMPARE(bar->ShownText(1), longer);
  dialog.SetStatusText(1, "");
  QCOMPARE(bar->PartRect(1).width(), 260);
  QCOMPARE(bar->ShownText(0) == part0, whole0);
}

void DialogTest::startupRulesApplyStoredOptions_data() {
  QTest::addColumn<bool>("withRegex");
  QTest::addColumn<int>("flags");
  QTest::addColumn<int>("checked");
  QTest::addColumn<int>("enabled");
  QTest::newRow("plain") << true << 0x000 << 0 << (kCase | kRegex | kFuzzy | kBinary);
  QTest::newRow("case only") << true << 0x001 << kCase << (kCase | kRegex | kFuzzy | kBinary);
  QTest::newRow("regex forces case")
      << true << 0x040 << (kCase | kRegex) << (kRegex | kFuzzy | kBinary);
  QTest::newRow("regex and fuzzy")
      << true << 0x0C0 << (kCase | kRegex | kFuzzy) << (kRegex | kFuzzy | kBinary);
  QTest::newRow("binary wins over regex") << true << 0x1C1 << (kCase | kBinary) << kBinary;
  QTest::newRow("no library: regex bits dropped") << false << 0x0C0 << 0 << (kCase | kBinary);
  QTest::newRow("no library, binary") << false << 0x100 << kBinary << kBinary;
}

void DialogTest::startupRulesApplyStoredOptions() {
  QFETCH(bool, withRegex);
  QFETCH(int, flags);
  QFETCH(int, checked);
  QFETCH(int, enabled);
  DialogFixture fixture;
  StoreConfig(static_cast<std::uint32_t>(flags), WindowRect{40, 40, 900, 700});
  fixture.Open(withRegex);
  QCOMPARE(fixture.Dialog().RegexAvailable(), withRegex ? 1 : 0);
  QCOMPARE(CheckedBoxes(fixture.Port()), checked);
  QCOMPARE(EnabledBoxes(fixture.Port()), enabled);
  QCOMPARE(fixture.Dialog().Control(kIdRegexLabel)->isVisible(), withRegex);
}

void DialogTest::clickInterlocks_data() {
  QTest::addColumn<bool>("withRegex");
  QTest::addColumn<int>("startFlags");  // stored option flags
  QTest::addColumn<int>("click");
  QTest::addColumn<int>("checked");
  QTest::addColumn<int>("enabled");
  const int all = kCase | kRegex | kFuzzy | kBinary;
  QTest::newRow("regex on checks and locks case")
      << true << 0x000 << int(kIdRegex) << (kCase | kRegex) << (all & ~kCase);
  QTest::newRow("regex off frees case, unchecked") << true << 0x0C1 << int(kIdRegex) << 0 << all;
  QTest::newRow("fuzzy on checks regex and case")
      << true << 0x000 << int(kIdFuzzy) << (kCase | kRegex | kFuzzy) << (all & ~kCase);
  QTest::newRow("fuzzy off keeps regex")
      << true << 0x0C0 << int(kIdFuzzy) << (kCase | kRegex) << (all & ~kCase);
  QTest::newRow("binary on clears and locks three")
      << true << 0x0C0 << int(kIdBinary) << kBinary << kBinary;
  QTest::newRow("binary off frees three, unchecked") << true << 0x100 << int(kIdBinary) << 0 << all;
  QTest::newRow("no library: binary on locks case only")
      << false << 0x001 << int(kIdBinary) << kBinary << kBinary;
  QTest::newRow("no library: binary off frees case only")
      << false << 0x100 << int(kIdBinary) << 0 << (kCase | kBinary);
  QTest::newRow("no library: regex box cannot be clicked")
      << false << 0x000 << int(kIdRegex) << 0 << (kCase | kBinary);
}

void DialogTest::clickInterlocks() {
  QFETCH(bool, withRegex);
  QFETCH(int, startFlags);
  QFETCH(int, click);
  QFETCH(int, checked);
  QFETCH(int, enabled);
  DialogFixture fixture;
  StoreConfig(static_cast<std::uint32_t>(startFlags), WindowRect{40, 40, 900, 700});
  fixture.Open(withRegex);
  fixture.Click(click);
  QCOMPARE(CheckedBoxes(fixture.Port()), checked);
  QCOMPARE(EnabledBoxes(fixture.Port()), enabled);
}

void DialogTest::enableInputsTable_data() {
  QTest::addColumn<bool>("withRegex");
  QTest::addColumn<int>("startFlags");
  QTest::addColumn<int>("busyEnabled");  // of the four boxes while busy
  QTest::addColumn<int>("idleEnabled");  // after EnableInputs(true)
  const int all = kCase | kRegex | kFuzzy | kBinary;
  QTest::newRow("plain") << true << 0x000 << 0 << all;
  QTest::newRow("regex: case stays locked") << true << 0x040 << 0 << (all & ~kCase);
  QTest::newRow("binary: three stay locked") << true << 0x100 << 0 << kBinary;
  QTest::newRow("no library") << false << 0x000 << 0 << (kCase | kBinary);
  QTest::newRow("no library, binary") << false << 0x100 << 0 << kBinary;
}

void DialogTest::enableInputsTable() {
  QFETCH(bool, withRegex);
  QFETCH(int, startFlags);
  QFETCH(int, busyEnabled);
  QFETCH(int, idleEnabled);
  DialogFixture fixture;
  StoreConfig(static_cast<std::uint32_t>(startFlags), WindowRect{40, 40, 900, 700});
  SearchDialog& dialog = fixture.Open(withRegex);
  DialogPort& port = fixture.Port();
  const int checkedBefore = CheckedBoxes(port);
  const int switched[] = {kIdSearch,  kIdSearchString,  kIdFileMask,   kIdSubfolders, kIdOneHit,
                          kIdExclude, kIdExclusionText, kIdFolderList, kIdDriveBox,   kIdPathBox};
  const int untouched[] = {kIdReplaceString, kIdBackup, kIdMessageAtEnd,
                           kIdAppBox,        kIdExit,   kIdResults};
  port.EnableControl(kIdReplace, true);

  dialog.EnableInputs(false);
  QVERIFY(port.IsControlEnabled(kIdStop));
  for (int id : switched) QVERIFY2(!port.IsControlEnabled(id), qPrintable(QString::number(id)));
  for (int id : untouched) QVERIFY2(port.IsControlEnabled(id), qPrintable(QString::number(id)));
  QVERIFY(port.IsControlEnabled(kIdReplace));
  QCOMPARE(EnabledBoxes(port), busyEnabled);

  for (int round = 0; round < 2; ++round) {  // twice gives the same as once
    dialog.EnableInputs(true);
    QVERIFY(!port.IsControlEnabled(kIdStop));
    for (int id : switched) QVERIFY(port.IsControlEnabled(id));
    for (int id : untouched) QVERIFY(port.IsControlEnabled(id));
    QCOMPARE(EnabledBoxes(port), idleEnabled);
  }
  QCOMPARE(CheckedBoxes(port), checkedBefore);
}

void DialogTest::folderListEntries() {
  DialogFixture fixture;
  fixture.Tree().Write("B.txt", "x");
  fixture.Tree().Write(".hidden", "x");
  fixture.Tree().Write("01.txt", "x");
  fixture.Tree().Write("-dash", "x");
  fixture.Tree().MakeFolder("Zeta");
  std::filesystem::create_symlink(fixture.Tree().Path("a.txt"), fixture.Tree().Path("link.txt"));
  SearchDialog& dialog = fixture.Open();
  std::vector<std::string> texts;
  for (int i = 0; i < fixture.Port().ListCount(kIdFolderList); ++i) {
    texts.push_back(fixture.Port().ListText(kIdFolderList, i));
  }
  // The parent first, even before names that sort before "["; then
  // case-insensitive order; hidden files listed; folders in brackets.
  const std::vector<std::string> expected = {"[..]",       "-dash",    ".hidden",  "01.txt",
                                             "[odd]name]", "[sub]",    "[Zeta]",   "a.txt",
                                             "B.txt",      "link.txt", "notes.dat"};
  QCOMPARE(QString::fromStdString(Join(texts)), QString::fromStdString(Join(expected)));
  QCOMPARE(fixture.Port().SelectedListIndex(kIdFolderList), -1);  // after the path box move
  (void)dialog;
}

void DialogTest::homeThenSpaceOnTheFolderListGoesUp() {
  DialogFixture fixture;
  fixture.Tree().Write(".X51-lock", "x");
  SearchDialog& dialog = fixture.Open();
  auto* list = qobject_cast<QListWidget*>(dialog.Control(kIdFolderList));
  list->setFocus(Qt::TabFocusReason);
  fixture.Port().SelectListEntry(kIdFolderList, 3);
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Space);
  const std::string parent = FullPath(fixture.Tree().Root() + "/..");
  QCOMPARE(QString::fromStdString(DriveTable::CurrentFolder()), QString::fromStdString(parent));
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string("*.*"));
  QVERIFY(fixture.messages.empty());
}

void DialogTest::rootFolderHasNoParentEntry() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  DialogPort& port = fixture.Port();
  // Up through the parent entries to the root; every folder on the way has one.
  while (DriveTable::CurrentFolder() != "/") {
    const int parent = port.FindListEntryIgnoringCase(kIdFolderList, "[..]");
    QVERIFY2(parent >= 0, DriveTable::CurrentFolder().c_str());
    port.SelectListEntry(kIdFolderList, parent);
    dialog.ActivateFolderEntry();
  }
  QCOMPARE(port.ListText(kIdPathBox, 0), std::string("/"));
  QVERIFY(port.ListCount(kIdFolderList) > 0);
  QCOMPARE(port.FindListEntryIgnoringCase(kIdFolderList, "[..]"), -1);
  QVERIFY(fixture.messages.empty());
}

void DialogTest::activateFolderEntry_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("folder");  // relative to the fixture root; "" = unchanged
  QTest::addColumn<QString>("mask");
  QTest::addColumn<int>("message");
  QTest::newRow("subfolder") << "[sub]"
                             << "sub"
                             << "*.*" << 0;
  QTest::newRow("parent") << "[..]"
                          << ".."
                          << "*.*" << 0;
  QTest::newRow("file name goes to the mask") << "a.txt"
                                              << ""
                                              << "a.txt" << 0;
  QTest::newRow("name cut at the first ]") << "[odd]name]"
                                           << ""
                                           << "*.*" << 59149;
}

void DialogTest::activateFolderEntry() {
  QFETCH(QString, entry);
  QFETCH(QString, folder);
  QFETCH(QString, mask);
  QFETCH(int, message);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  DialogPort& port = fixture.Port();
  const int index = port.FindListEntryIgnoringCase(kIdFolderList, entry.toStdString());
  QVERIFY(index >= 0);
  port.SelectListEntry(kIdFolderList, index);
  auto* list = qobject_cast<QListWidget*>(dialog.Control(kIdFolderList));
  const QRect place = list->visualItemRect(list->item(index));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, place.center());

  const std::string root = fixture.Tree().Root();
  const std::string expected =
      folder.isEmpty() ? root : FullPath(root + "/" + folder.toStdString());
  QCOMPARE(QString::fromStdString(DriveTable::CurrentFolder()), QString::fromStdString(expected));
  QCOMPARE(QString::fromStdString(port.Text(kIdFileMask)), mask);
  if (message) {
    QCOMPARE(fixture.MessageIds(), std::vector<int>{message});
    QCOMPARE(fixture.messages[0].icon, MessageIcon::Warning);
    QCOMPARE(port.SelectedListIndex(kIdFolderList), index);  // the entry stays selected
  } else {
    QVERIFY(fixture.messages.empty());
  }
  if (!folder.isEmpty()) {
    // The folder reached is the current-folder entry at the top, and the
    // new listing's first entry is selected.
    QCOMPARE(port.ListText(kIdPathBox, 0), expected);
    QCOMPARE(port.ListData(kIdPathBox, 0), std::int64_t{1});
    QCOMPARE(port.SelectedListIndex(kIdFolderList), 0);
    QCOMPARE(port.ListCount(kIdPathBox), 2);  // the start-up folder stays below
  }
}

void DialogTest::pathBoxAndDriveBox() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  DialogPort& port = fixture.Port();
  // Every drive entry reads "[-mount-]" and carries its number.
  const auto& drives = DriveTable::Instance().Drives();
  QCOMPARE(port.ListCount(kIdDriveBox), static_cast<int>(drives.size()));
  for (std::size_t i = 0; i < drives.size(); ++i) {
    QCOMPARE(port.ListText(kIdDriveBox, static_cast<int>(i)), "[-" + drives[i].mountPoint + "-]");
    QCOMPARE(port.ListData(kIdDriveBox, static_cast<int>(i)), std::int64_t{drives[i].number});
  }
  // Repeated moves keep exactly one current-folder entry at the top.
  for (const char* entry : {"[sub]", "[..]", "[sub]"}) {
    port.SelectListEntry(kIdFolderList, port.FindListEntryIgnoringCase(kIdFolderList, entry));
    dialog.ActivateFolderEntry();
  }
  int currentEntries = 0;
  for (int i = 0; i < port.ListCount(kIdPathBox); ++i) {
    if (port.ListData(kIdPathBox, i) != 0) ++currentEntries;
  }
  QCOMPARE(currentEntries, 1);
  QCOMPARE(port.ListData(kIdPathBox, 0), std::int64_t{1});
  // Picking the history entry (the start-up folder) moves back there without
  // reordering the box; no listing entry is selected afterwards.
  auto* pathBox = qobject_cast<QComboBox*>(dialog.Control(kIdPathBox));
  const int count = pathBox->count();
  pathBox->setCurrentIndex(1);
  emit pathBox->activated(1);
  QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
  QCOMPARE(pathBox->count(), count);
  QCOMPARE(port.SelectedListIndex(kIdFolderList), -1);
  QVERIFY(port.FindListEntryIgnoringCase(kIdFolderList, "[sub]") >= 0);
  // The drive box follows the longest mount point of the folder.
  const int drive = DriveTable::Instance().DriveOfPath(fixture.Tree().Root());
  QCOMPARE(port.ListData(kIdDriveBox, port.SelectedListIndex(kIdDriveBox)), std::int64_t{drive});
}

void DialogTest::driveChangesFollowMountPoints() {
  DialogFixture fixture;
  const std::string root = fixture.Tree().Root();
  const std::string mounted = fixture.Tree().MakeFolder("vol");
  fixture.Tree().MakeFolder("vol/inner");
  const std::string gone = fixture.Tree().MakeFolder("gone");
  // Drives: "/" (1), the fixture's "gone" (2) and "vol" (3), in sorted order.
  DriveTable::Instance().LoadMounts("/dev/root / ext4 rw 0 0\n/dev/a " + gone +
                                    " ext4 rw 0 0\n/dev/b " + mounted + " ext4 rw 0 0\n");
  std::filesystem::remove(gone);
  SearchDialog& dialog = fixture.Open();
  DialogPort& port = fixture.Port();
  auto* driveBox = qobject_cast<QComboBox*>(dialog.Control(kIdDriveBox));
  auto pick = [&](int drive) {
    const int index = driveBox->findData(QVariant::fromValue<qlonglong>(drive));
    driveBox->setCurrentIndex(index);
    emit driveBox->activated(index);
  };
  QCOMPARE(port.ListCount(kIdDriveBox), 3);
  QCOMPARE(port.ListText(kIdDriveBox, 2), "[-" + mounted + "-]");
  QCOMPARE(port.ListData(kIdDriveBox, port.SelectedListIndex(kIdDriveBox)), std::int64_t{1});

  pick(3);  // into the mount point, shown as the current folder
  QCOMPARE(DriveTable::CurrentFolder(), mounted);
  QCOMPARE(port.ListText(kIdPathBox, 0), mounted);
  QVERIFY(port.FindListEntryIgnoringCase(kIdFolderList, "[inner]") >= 0);
  port.SelectListEntry(kIdFolderList, port.FindListEntryIgnoringCase(kIdFolderList, "[inner]"));
  dialog.ActivateFolderEntry();
  // The longest mount point decides: the inner folder is still on drive 3.
  QCOMPARE(port.ListData(kIdDriveBox, port.SelectedListIndex(kIdDriveBox)), std::int64_t{3});

  pick(1);  // drive 1 remembers the fixture root
  QCOMPARE(DriveTable::CurrentFolder(), root);
  pick(3);  // and drive 3 its inner folder, not its root
  QCOMPARE(DriveTable::CurrentFolder(), mounted + "/inner");

  pick(2);  // a drive that cannot be made current
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59148});
  QCOMPARE(fixture.messages[0].icon, MessageIcon::Warning);
  QCOMPARE(DriveTable::CurrentFolder(), mounted + "/inner");
  QCOMPARE(port.ListText(kIdPathBox, 0), mounted + "/inner");
  QCOMPARE(port.ListData(kIdDriveBox, port.SelectedListIndex(kIdDriveBox)), std::int64_t{3});

  fixture.Drop();
  std::string mounts;
  {
    std::ifstream in("/proc/self/mounts");
    mounts.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  DriveTable::Instance().LoadMounts(mounts);
}

void DialogTest::missingHistoryFolderFallsBackToStartup() {
  DialogFixture fixture;
  const std::string gone = fixture.Tree().MakeFolder("gone");
  {
    fixture.Open();
    fixture.Port().SelectListEntry(
        kIdFolderList, fixture.Port().FindListEntryIgnoringCase(kIdFolderList, "[gone]"));
    fixture.Dialog().ActivateFolderEntry();
    fixture.Port().SetText(kIdSearchString, "zzz-no-hit");
    fixture.Click(kIdSearch);  // puts the folder into the path history
    fixture.WaitForJob();
    fixture.Dialog().close();
    fixture.Drop();
  }
  std::filesystem::remove(gone);
  fixture.messages.clear();
  SearchDialog& dialog = fixture.Open();
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59149});
  QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
  QCOMPARE(fixture.Port().Text(kIdPathBox), fixture.Tree().Root());
  QCOMPARE(fixture.Port().ListData(kIdPathBox, 0), std::int64_t{1});
  (void)dialog;
}

void DialogTest::textBoxesHoldNoMoreThanTheirBuffers_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("cp932");
  QTest::addColumn<QString>("before");  // the box's text; the cursor stands at its 10th character
  QTest::addColumn<QString>("how");     // "type" or "paste"
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("after");
  const QString a255(255, 'a');
  const QString kanji = QStringLiteral("検");
  QTest::newRow("search string typed")
      << int(kIdSearchString) << false << QString() << "type" << QString(260, 'a') << a255;
  QTest::newRow("replacement pasted") << int(kIdReplaceString) << false << QString() << "paste"
                                      << QString(260, 'b') << QString(255, 'b');
  QTest::newRow("cut on a whole character")
      << int(kIdSearchString) << false << QString() << "paste"
      << "x" + kanji.repeated(100) << "x" + kanji.repeated(84);  // 253 bytes of UTF-8
  QTest::newRow("CP932 counts two bytes") << int(kIdReplaceString) << true << QString() << "paste"
                                          << kanji.repeated(200) << kanji.repeated(127);
  QTest::newRow("a full box takes no more typing")
      << int(kIdSearchString) << false << a255 << "type"
      << "Z" << a255;
  QTest::newRow("a paste into the middle gives way, the text around stays")
      << int(kIdReplaceString) << false << QString(250, 'a') << "paste"
      << "0123456789" << QString(10, 'a') + "01234" + QString(240, 'a');
  QTest::newRow("file mask") << int(kIdFileMask) << false << QString() << "paste"
                             << QString(800, 'm') << QString(767, 'm');
  QTest::newRow("excluded extensions") << int(kIdExclusionText) << false << QString() << "paste"
                                       << QString(800, 'e') << QString(767, 'e');
  QTest::newRow("application box")
      << int(kIdAppBox) << false << QString() << "paste" << QString(800, 'p') << QString(767, 'p');
}

void DialogTest::textBoxesHoldNoMoreThanTheirBuffers() {
  QFETCH(int, id);
  QFETCH(bool, cp932);
  QFETCH(QString, before);
  QFETCH(QString, how);
  QFETCH(QString, input);
  QFETCH(QString, after);
  struct CodePageScope {
    explicit CodePageScope(bool cp932) {
      if (cp932) SetCodePage(CodePageKind::Cp932);
    }
    ~CodePageScope() { SetCodePage(CodePageKind::Utf8); }
  } codePage(cp932);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  QWidget* control = dialog.Control(id);
  auto* combo = qobject_cast<QComboBox*>(control);
  QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
  QVERIFY(edit);
  control->setFocus(Qt::OtherFocusReason);
  edit->setText(before);
  edit->setCursorPosition(before.isEmpty() ? 0 : 10);
  if (how == "type") {
    QTest::keyClicks(edit, input);
  } else {
    QGuiApplication::clipboard()->setText(input);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }
  QCOMPARE(edit->text().size(), after.size());
  QCOMPARE(edit->text(), after);
  // What the box shows is what the program reads from it.
  QCOMPARE(QString::fromStdString(CodePageToUtf8(fixture.Port().Text(id))), after);
}

void DialogTest::boxBytesThatDoNotConvertStayWhole() {
  // 200 bytes that are no UTF-8 show as 200 replacement characters, 600
  // bytes if converted back; the box counts the bytes it really holds.
  const std::string raw(200, '\xff');
  DialogFixture fixture;
  fixture.Open();
  DialogPort& port = fixture.Port();
  port.SetText(kIdSearchString, raw);
  QCOMPARE(port.Text(kIdSearchString), raw);
  port.InsertListEntry(kIdReplaceString, 0, raw, 0);
  qobject_cast<QComboBox*>(fixture.Dialog().Control(kIdReplaceString))->setCurrentIndex(0);
  QCOMPARE(port.Text(kIdReplaceString), raw);
}

void DialogTest::typedTextIsNotCompletedFromTheHistory() {
  // A typed mask that is the start of a history entry must stay as typed:
  // the program reads the box's text, not what a completion would add.
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  for (int id : {int(kIdSearchString), int(kIdReplaceString), int(kIdFileMask)}) {
    fixture.Port().InsertListEntry(id, 0, "*.txt *.doc", 0);
    auto* combo = qobject_cast<QComboBox*>(dialog.Control(id));
    QVERIFY(combo);
    combo->setFocus(Qt::OtherFocusReason);
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "*.txt");
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("*.txt"));
    QCOMPARE(fixture.Port().Text(id), std::string("*.txt"));
  }
}

void DialogTest::ctrlASelectsAllInTextBoxesElseOpensTheVersionBox_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("textBox");
  QTest::newRow("search-string box") << int(kIdSearchString) << true;
  QTest::newRow("replacement box") << int(kIdReplaceString) << true;
  QTest::newRow("file-mask box") << int(kIdFileMask) << true;
  QTest::newRow("excluded extensions") << int(kIdExclusionText) << true;
  QTest::newRow("application box") << int(kIdAppBox) << true;
  QTest::newRow("results list") << int(kIdResults) << false;
  QTest::newRow("folder list") << int(kIdFolderList) << false;
  QTest::newRow("path box, no typing") << int(kIdPathBox) << false;
  QTest::newRow("check box") << int(kIdSubfolders) << false;
  QTest::newRow("Search button") << int(kIdSearch) << false;
}

void DialogTest::ctrlASelectsAllInTextBoxesElseOpensTheVersionBox() {
  QFETCH(int, id);
  QFETCH(bool, textBox);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  QWidget* control = dialog.Control(id);
  auto* combo = qobject_cast<QComboBox*>(control);
  auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
  if (edit) {
    edit->setText(QStringLiteral("hello world"));
    edit->end(false);
  }
  control->setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), control);
  QString shown;
  QTimer::singleShot(0, [&shown] {
    if (auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget())) {
      shown =
          box->windowTitle() + "|" + qobject_cast<QLabel*>(box->Control(kIdVersionLabel))->text();
      const char* binaryDir = getenv("TALVE_TEST_BINARY_DIR");
      box->grab().save(QString(binaryDir ? binaryDir : ".") + "/ui-version-box.png", "PNG");
      box->accept();
    }
  });
  QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::processEvents();
  if (textBox) {
    QVERIFY(shown.isEmpty());
    QCOMPARE(edit->selectedText(), QStringLiteral("hello world"));
  } else {
    QCOMPARE(shown, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報|1.0"));
  }
}

void DialogTest::waysOfLeavingWhileIdle_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("saves");
  QTest::newRow("close box") << "close" << true;
  QTest::newRow("exit button") << "exit" << true;
  QTest::newRow("menu exit") << "menu" << true;
  QTest::newRow("Esc") << "esc" << false;
}

void DialogTest::waysOfLeavingWhileIdle() {
  QFETCH(QString, way);
  QFETCH(bool, saves);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetText(kIdFileMask, "*.leave");
  // Wander off; a close returns to the start-up folder.
  fixture.Port().SelectListEntry(kIdFolderList,
                                 fixture.Port().FindListEntryIgnoringCase(kIdFolderList, "[sub]"));
  dialog.ActivateFolderEntry();
  if (way == "close") dialog.close();
  if (way == "exit") fixture.Click(kIdExit);
  if (way == "menu") {
    for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
      if (action->text() == QStringLiteral("終了(&X)")) action->trigger();
    }
  }
  if (way == "esc") QTest::keyClick(&dialog, Qt::Key_Escape);
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  if (saves) QCOMPARE(DriveTable::CurrentFolder(), fixture.Tree().Root());
  fixture.Open();
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string(saves ? "*.leave" : "*.*"));
}

void DialogTest::waysOfLeavingWhileReplacing_data() {
  QTest::addColumn<bool>("escape");
  QTest::newRow("close") << false;
  QTest::newRow("Esc") << true;
}

void DialogTest::waysOfLeavingWhileReplacing() {
  QFETCH(bool, escape);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  SearchState& state = TheSearchState();
  DialogPort& port = fixture.Port();
  std::atomic<bool> release{false};
  state.runState.store(RunState::Replacing);
  // A stand-in for the replace job's last steps: once stopped it calls the
  // dialog from its thread and sends the close request it was asked for.
  dialog.StartWorker([&] {
    while (state.stopRequested.load() == 0 || !release.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    port.SetText(kIdFileMask, "*.after");
    const int closeAfter = state.closeAfterJob.load();
    state.runState.store(RunState::Idle);
    if (closeAfter == 1) port.RequestClose();
  });
  for (int twice = 0; twice < 2; ++twice) {
    if (escape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.close();
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(state.stopRequested.load(), 1);
    QCOMPARE(state.closeAfterJob.load(), 1);
    QCOMPARE(fixture.StatusText(0),
             escape ? QString() : QStringLiteral("置換を中断するまでお待ちください"));
  }
  release.store(true);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
  QTRY_VERIFY(!dialog.WorkerRunning());
  // The window closed once the job had ended, saving as an idle close does.
  fixture.Open();
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string("*.after"));
}

void DialogTest::settingsAndHistoriesComeBack() {
  DialogFixture fixture;
  SearchDialog& first = fixture.Open();
  DialogPort& port = fixture.Port();
  fixture.Click(kIdBinary);
  fixture.Click(kIdOneHit);
  fixture.Click(kIdSubfolders);
  port.SetText(kIdExclusionText, "OBJ LIB");
  port.SetText(kIdFileMask, "*.txt");
  port.SetText(kIdReplaceString, "bye");
  port.InsertListEntry(kIdReplaceString, 0, "bye", 0);
  port.SetText(kIdAppBox, "notepad.exe %f");
  fixture.Search("second");
  fixture.Search(Bytes("検索"));
  first.move(30, 40);
  first.resize(900, 650);
  QCoreApplication::processEvents();
  const QRect outer = first.frameGeometry();
  first.close();

  SearchDialog& second = fixture.Open();
  DialogPort& again = fixture.Port();
  QVERIFY(IsChecked(again.CheckState(kIdBinary)));
  QVERIFY(IsChecked(again.CheckState(kIdOneHit)));
  QVERIFY(!IsChecked(again.CheckState(kIdSubfolders)));
  QVERIFY(!again.IsControlEnabled(kIdCaseSensitive));
  QCOMPARE(again.Text(kIdExclusionText), std::string("OBJ LIB"));
  QCOMPARE(again.Text(kIdFileMask), std::string("*.txt"));
  // A command typed without starting a hit is not saved.
  QCOMPARE(again.Text(kIdAppBox), LoadString(59165));
  QCOMPARE(again.ListCount(kIdSearchString), 2);
  QCOMPARE(again.ListText(kIdSearchString, 0), Bytes("検索"));
  QCOMPARE(again.ListText(kIdSearchString, 1), std::string("second"));
  QCOMPARE(again.ListText(kIdReplaceString, 0), std::string("bye"));
  QCOMPARE(again.ListCount(kIdAppBox), 5);  // "notepad.exe %f" is a built-in entry
  // The path history holds the searched folder once; no current-folder entry was stored.
  QCOMPARE(again.ListText(kIdPathBox, 0), fixture.Tree().Root());
  QCOMPARE(again.ListData(kIdPathBox, 0), std::int64_t{0});
  QCOMPARE(second.frameGeometry(), outer);
}

void DialogTest::closedMaximizedKeepsNormalRect_data() {
  QTest::addColumn<bool>("minimize");
  QTest::newRow("maximized") << false;
  QTest::newRow("minimized") << true;
}

void DialogTest::closedMaximizedKeepsNormalRect() {
  QFETCH(bool, minimize);
  DialogFixture fixture;
  SearchDialog& first = fixture.Open();
  first.setGeometry(50, 60, 820, 600);
  QCoreApplication::processEvents();
  const QRect normal = first.frameGeometry();
  if (minimize) {
    first.showMinimized();
  } else {
    first.showMaximized();
  }
  QCoreApplication::processEvents();
  first.close();
  SearchDialog& second = fixture.Open();
  QVERIFY(!second.isMaximized() && !second.isMinimized());
  QCOMPARE(second.frameGeometry(), normal);
}

void DialogTest::storedWindowRect_data() {
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("right");
  QTest::addColumn<int>("bottom");
  // Where the window opens on the 1920 x 1080 test screen; a null rectangle
  // for the centred default, "minimum" for the template's size at left, top.
  QTest::addColumn<QRect>("opens");
  QTest::addColumn<bool>("minimum");
  QTest::newRow("normal") << 10 << 20 << 1010 << 720 << QRect(10, 20, 1000, 700) << false;
  QTest::newRow("smaller than the template") << 10 << 20 << 710 << 620 << QRect() << true;
  QTest::newRow("title bar above the screen")
      << 100 << -31 << 1100 << 669 << QRect(100, 0, 1000, 700) << false;
  QTest::newRow("partly off the right edge")
      << 1500 << 100 << 2500 << 800 << QRect(920, 100, 1000, 700) << false;
  QTest::newRow("larger than the screen")
      << -50 << -50 << 2050 << 1250 << QRect(0, 0, 1920, 1080) << false;
  QTest::newRow("zero width") << 100 << 100 << 100 << 500 << QRect() << false;
  QTest::newRow("negative height") << 100 << 500 << 700 << 100 << QRect() << false;
  QTest::newRow("wholly off-screen") << 20000 << 20000 << 20800 << 20600 << QRect() << false;
}

void DialogTest::storedWindowRect() {
  QFETCH(int, left);
  QFETCH(int, top);
  QFETCH(int, right);
  QFETCH(int, bottom);
  QFETCH(QRect, opens);
  QFETCH(bool, minimum);
  DialogFixture fixture;
  QRect centred;
  {
    centred = fixture.Open().frameGeometry();
    fixture.Drop();
  }
  StoreConfig(0x02E, WindowRect{left, top, right, bottom});
  SearchDialog& dialog = fixture.Open();
  if (minimum) opens = QRect(QPoint(left, top), centred.size());  // the template's size
  QCOMPARE(dialog.frameGeometry(), opens.isNull() ? centred : opens);
}

// The window's rectangle survives any number of restarts, and the window is
// never smaller than its template.
void DialogTest::windowComesBackWhereItWasLeft() {
  DialogFixture fixture;
  SearchDialog& first = fixture.Open();
  const QSize templateClient(816, 572 + first.MenuBar()->sizeHint().height());
  QCOMPARE(first.minimumSize(), templateClient);
  first.resize(300, 100);
  QCoreApplication::processEvents();
  QCOMPARE(first.size(), templateClient);
  first.setGeometry(123, 77, 1001, 702);
  QCoreApplication::processEvents();
  const QRect outer = first.frameGeometry();
  first.close();
  for (int start = 0; start < 4; ++start) {
    SearchDialog& again = fixture.Open();
    QCOMPARE(again.frameGeometry(), outer);
    again.close();
  }
}

void DialogTest::f10OpensTheMenuBar_data() {
  QTest::addColumn<int>("focusId");
  QTest::newRow("search box") << int(kIdSearchString);
  QTest::newRow("results list") << int(kIdResults);
  QTest::newRow("folder list") << int(kIdFolderList);
  QTest::newRow("check box") << int(kIdSubfolders);
}

void DialogTest::f10OpensTheMenuBar() {
  QFETCH(int, focusId);
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  dialog.activateWindow();
  QWidget* control = dialog.Control(focusId);
  control->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  QMenu* fileMenu = dialog.MenuBar()->actions().first()->menu();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  QTRY_VERIFY(fileMenu->isVisible());
  QCOMPARE(dialog.MenuBar()->activeAction(), dialog.MenuBar()->actions().first());
  QTest::keyClick(fileMenu, Qt::Key_Escape);
  QTRY_VERIFY(!fileMenu->isVisible());
  QVERIFY(dialog.isVisible());
  // Alt+F still belongs to the fuzzy box, as in the original dialog.
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  control->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  QTest::keyClick(control, Qt::Key_F, Qt::AltModifier);
  QCoreApplication::processEvents();
  QVERIFY(!fileMenu->isVisible());
  QCOMPARE(QApplication::focusWidget(), dialog.Control(kIdFuzzy));
}

void DialogTest::settingsOthersControlAreNotUsed_data() {
  QTest::addColumn<QString>("place");
  QTest::addColumn<int>("message");
  QTest::addColumn<bool>("folder");  // the message names the folder, else the file
  QTest::newRow("settings file is a link") << "link" << int(MessageId::kSettingsFileLink) << false;
  QTest::newRow("others may write the folder")
      << "open" << int(MessageId::kSettingsFolderOpen) << true;
  QTest::newRow("file of another user")
      << "foreign" << int(MessageId::kSettingsFileForeign) << false;
}

void DialogTest::settingsOthersControlAreNotUsed() {
  QFETCH(QString, place);
  QFETCH(int, message);
  QFETCH(bool, folder);
  if (place == "foreign" && geteuid() != 0) QSKIP("only root can hand a file to another user");
  DialogFixture fixture;
  fixture.Open().Port().SetText(kIdFileMask, "*.saved");
  fixture.Dialog().close();
  const std::string talveFolder = fixture.ConfigFolder() + "/talve";
  const std::string file = talveFolder + "/user.reg";
  std::string kept = file;  // the bytes that must stay as they are
  if (place == "link") {
    // As a planted link to a private file of the running user would be.
    kept = fixture.Tree().Path("private.reg");
    std::filesystem::rename(file, kept);
    QCOMPARE(symlink(kept.c_str(), file.c_str()), 0);
  }
  if (place == "open") QCOMPARE(chmod(talveFolder.c_str(), 0777), 0);
  if (place == "foreign") QCOMPARE(chown(file.c_str(), 65534, 65534), 0);
  const std::string before = ReadAll(kept);
  RegistryStore::ResetCurrentUser();  // as a new start would

  fixture.messages.clear();
  SearchDialog& dialog = fixture.Open();
  QCOMPARE(fixture.Port().Text(kIdFileMask), std::string("*.*"));  // the defaults
  QCOMPARE(int(fixture.messages.size()), 1);
  std::string expected = LoadString(static_cast<MessageId>(message));
  expected.replace(expected.find("%s"), 2, folder ? talveFolder : file);
  QCOMPARE(fixture.messages[0].text, expected);
  QCOMPARE(int(fixture.messages[0].icon), int(MessageIcon::Warning));
  fixture.Port().SetText(kIdFileMask, "*.again");
  dialog.close();
  QVERIFY(!dialog.isVisible());
  QCOMPARE(int(fixture.messages.size()), 1);  // said once
  QCOMPARE(ReadAll(kept), before);
  if (place == "link") QVERIFY(std::filesystem::is_symlink(file));
  QCOMPARE(NamesIn(talveFolder), (std::set<std::string>{"user.reg", "user.reg.lock"}));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::DialogTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_dialog_test.moc"
