// The lines around a hit in the line viewer: the File menu's item and its
// own DWORD value "ContextLines", the context read in every encoding with
// the hit's line and its match marked, pieces counted as the search counts
// them, a file changed or gone since the search told in the viewer, and
// the viewer as ever when the value is 0.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "dialog_template.h"
#include "line_view_dialog.h"
#include "list_rows.h"
#include "menu_switch_items.h"
#include "menu_switches.h"
#include "registry_store.h"
#include "results_delegate.h"
#include "results_model.h"
#include "settings_key.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// `utf8` in the iconv encoding `to`, with `mark` before it.
std::string Encoded(const QString& text, const char* to, const std::string& mark = {}) {
  // The result is the mark's bytes followed by the converted text. The mark is added by hand
  // because the target names used here give the byte order and no mark of their own.
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four bytes of room for each UTF-8 byte, and 16 more, is enough for every encoding used here,
  // so a single iconv call takes the whole text.
  std::string out(static_cast<std::size_t>(utf8.size()) * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = static_cast<std::size_t>(utf8.size());
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A text that can't be converted gives an empty string without even the mark. The test file is
  // then empty, and the check for one hit fails.
  if (done == static_cast<std::size_t>(-1)) return {};
  // iconv counts outLeft down as it writes, so the difference is the length in use and the zero
  // bytes behind it are cut off.
  out.resize(out.size() - outLeft);
  return mark + out;
}

// The store is reset first so that the key is read from the settings file and not from what the
// process still holds. A missing key, a missing value and a value of another type all give
// nullopt; otherwise the result is the four raw bytes, lowest first.
std::optional<std::string> StoredContextLines() {
  RegistryStore::ResetCurrentUser();
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, kSettingsKeyPath, false);
  if (!key) return std::nullopt;
  std::optional<RegValue> value = key->Query("ContextLines");
  if (!value || value->type != kRegTypeDword) return std::nullopt;
  return value->data;
}

// What the viewer showed for the selected hit.
struct Seen {
  // Stays false when no viewer was the active modal window as the timer ran, and the other members
  // then keep their defaults too.
  bool shown = false;
  QSize size;
  bool hasContext = false;
  QString context;     // the context text, lines joined by "\n"
  QString markedLine;  // the line with a background
  QString marked;      // the text in the mark's colours
};

// Presses V on results line 0 and notes what the viewer shows; `close`
// closes it (Esc when none is given).
Seen PressV(SearchDialog& dialog, std::function<void(LineViewDialog&)> close = {}) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  SelectRow(*view, 0);
  Seen seen;
  // Queued before the key press because the viewer runs modally inside keyClick: its event loop
  // fires the timer, which looks at the viewer and closes it. The captured locals are still alive
  // then, since keyClick has not returned.
  QTimer::singleShot(0, [&] {
    auto* viewer = qobject_cast<LineViewDialog*>(QApplication::activeModalWidget());
    if (!viewer) return;
    seen.shown = true;
    seen.size = viewer->size();
    if (QTextEdit* text = viewer->contextView) {
      seen.hasContext = true;
      QVERIFY(text->isReadOnly());
      QVERIFY(text->geometry().top() >= viewer->lineEdit->geometry().bottom());
      seen.context = text->document()->toPlainText();
      // The mark is recognised by its background colour, taken from the text's own palette so that
      // the comparison holds under whatever palette is in use.
      const QColor mark = MatchMarkColors(text->palette()).background;
      for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        // Text is appended, not assigned, so a second line with a background would make markedLine
        // longer than the one expected line and fail the comparison.
        if (block.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
          seen.markedLine += block.text();
        }
        // A fragment is a run of characters with one format, so the match comes out separately
        // from the text before and after it in its line.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
          if (it.fragment().charFormat().background().color() == mark) {
            seen.marked += it.fragment().text();
          }
        }
      }
    }
    if (close) {
      close(*viewer);
    } else {
      QTest::keyClick(viewer->lineEdit, Qt::Key_Escape);
    }
  });
  // Returns only after the timer's function has closed the viewer, so `seen` is filled in by then.
  QTest::keyClick(view, Qt::Key_V);
  return seen;
}

// Builds the expected context text. Line numbers count from 1, hence `n - 1`, and the hit's number
// is followed by a colon, the others by a hyphen: Numbered(4, 6, 5, kLines) gives lines starting
// "4- ", "5: " and "6- ".
QString Numbered(int from, int to, int hit, const QStringList& lines) {
  QStringList shown;
  for (int n = from; n <= to; ++n) {
    shown << QString::number(n) + (n == hit ? QStringLiteral(": ") : QStringLiteral("- ")) +
                 lines[n - 1];
  }
  return shown.join(QLatin1Char('\n'));
}

// The searched word stands in the fifth line only, so each search gives exactly one hit. With
// three lines on either side the viewer shows 2 to 8, which leaves the first and the last line
// out.
const QStringList kLines = {
    QStringLiteral("一行目はひらがなとカタカナの文章です。"),
    QStringLiteral("二行目もふつうの日本語で書いてあります。"),
    QStringLiteral("三行目にはなにもありません。"),
    QStringLiteral("四行目のあとに目当ての行があります。"),
    QStringLiteral("五行目で検索の文字列が見つかります。"),
    QStringLiteral("六行目はそのあとの行です。"),
    QStringLiteral("七行目もつづきの行です。"),
    QStringLiteral("八行目は前後の範囲の外です。"),
    QStringLiteral("九行目でおしまいです。"),
};

}  // namespace

// Qt Test runs the slots in the order declared, and a slot with a `_data` partner once for each
// row of it.
class LineContextTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void menuItemKeepsItsOwnValue();
  void viewerShowsTheLinesAroundTheHit_data();
  void viewerShowsTheLinesAroundTheHit();
  void changedOrGoneFileIsTold_data();
  void changedOrGoneFileIsTold();
  void viewerClosesAsEver_data();
  void viewerClosesAsEver();
};

// The count belongs to the process, not to a dialog, and is left at other values by the tests. Qt
// Test calls this before each test function and each data row.
void LineContextTest::init() { SetContextLines(0); }

void LineContextTest::menuItemKeepsItsOwnValue() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  QAction* item = dialog.MenuAction(kCmdContextLines);
  QVERIFY(item);
  QCOMPARE(item->text(), QStringLiteral("前後の行を表示(&C)"));
  QVERIFY(item->isCheckable());
  QVERIFY(!item->isChecked());
  QCOMPARE(ContextLines(), 0u);
  QCOMPARE(StoredContextLines(), std::nullopt);

  item->trigger();
  QVERIFY(item->isChecked());
  QCOMPARE(ContextLines(), 3u);
  // The length is given because a string made from the literal alone would end at its first zero
  // byte.
  QCOMPARE(StoredContextLines(), std::optional<std::string>(std::string("\3\0\0\0", 4)));
  // Closing saves the Config record, which leaves the value alone.
  dialog.close();
  QCOMPARE(StoredContextLines(), std::optional<std::string>(std::string("\3\0\0\0", 4)));

  // With the switch back at 0, the 3 seen after the next Open can only have come from the stored
  // value.
  SetContextLines(0);
  item = fixture.Open().MenuAction(kCmdContextLines);
  QVERIFY(item->isChecked());
  QCOMPARE(ContextLines(), 3u);
  item->trigger();
  QVERIFY(!item->isChecked());
  QCOMPARE(ContextLines(), 0u);
  // Switching off stores a 0 and does not remove the value.
  QCOMPARE(StoredContextLines(), std::optional<std::string>(std::string("\0\0\0\0", 4)));

  // Any other number set by hand is taken as it is.
  QVERIFY(SaveDwordSetting(kSettingsKeyPath, "ContextLines", 5));
  item = fixture.Open().MenuAction(kCmdContextLines);
  QVERIFY(item->isChecked());
  QCOMPARE(ContextLines(), 5u);
  QVERIFY(fixture.messages.empty());
}

void LineContextTest::viewerShowsTheLinesAroundTheHit_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("around");
  QTest::addColumn<QString>("context");
  const QString all = kLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  const QString wanted = Numbered(2, 8, 5, kLines);
  const auto row = [&](const char* name, const std::string& bytes, int around,
                       const QString& context) {
    QTest::newRow(name) << QByteArray::fromStdString(bytes) << around << context;
  };
  row("UTF-8", all.toStdString(), 3, wanted);
  row("UTF-8 with a byte order mark", Encoded(all, "UTF-8", "\xEF\xBB\xBF"), 3, wanted);
  row("Shift_JIS", Encoded(all, "CP932"), 3, wanted);
  row("EUC-JP", Encoded(all, "EUC-JP"), 3, wanted);
  row("UTF-16LE", Encoded(all, "UTF-16LE", "\xFF\xFE"), 3, wanted);
  row("UTF-16BE", Encoded(all, "UTF-16BE", "\xFE\xFF"), 3, wanted);
  QString crlf = all;
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  row("CR LF line ends", Encoded(crlf, "CP932"), 3, wanted);
  row("one line on either side", all.toStdString(), 1, Numbered(4, 6, 5, kLines));
  // Eight on either side would be lines -3 to 13; the context stops at the file's ends, 1 and 9.
  row("more than the file holds", all.toStdString(), 8, Numbered(1, 9, 5, kLines));
  // A line longer than a piece counts as two lines, as in the results list.
  const QString x(2047, QLatin1Char('x'));
  QStringList text = kLines;
  text[2] = x + QStringLiteral("yz");
  QStringList pieces = kLines;
  pieces[2] = x;
  pieces.insert(3, QStringLiteral("yz"));
  row("a long line is two pieces", (text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString(),
      2, Numbered(4, 8, 6, pieces));
}

void LineContextTest::viewerShowsTheLinesAroundTheHit() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, around);
  QFETCH(QString, context);
  DialogFixture fixture;
  fixture.Tree().Write("jp.txt", bytes.toStdString());
  SearchDialog& dialog = fixture.Open();
  // The mask keeps the fixture's other files out of the search.
  dialog.Port().SetText(kIdFileMask, "jp.txt");
  fixture.Search(Bytes("検索"));
  QCOMPARE(dialog.Results().Count(), 1);
  // Set after Open, because the dialog's start takes the count from the settings.
  SetContextLines(static_cast<std::uint32_t>(around));
  const Seen seen = PressV(dialog);
  QVERIFY(seen.shown);
  QVERIFY(seen.hasContext);
  QCOMPARE(seen.context, context);
  // Only the hit's line has a colon after its number, so the line expected to be marked is picked
  // out of the expected context itself.
  const QStringList hitLines =
      context.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\d+: ")));
  QCOMPARE(hitLines.size(), 1);
  QCOMPARE(seen.markedLine, hitLines[0]);
  QCOMPARE(seen.marked, QStringLiteral("検索"));
  QCOMPARE(seen.size.width(), 812);
  QVERIFY(seen.size.height() > 24);
  QVERIFY(!QApplication::activeModalWidget());
}

void LineContextTest::changedOrGoneFileIsTold_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("told");
  QTest::newRow("text added") << "append"
                              << "変更";
  QTest::newRow("same size, other text") << "rewrite"
                                         << "変更";
  QTest::newRow("shorter than the hit's line") << "truncate"
                                               << "変更";
  QTest::newRow("removed") << "remove"
                           << "見つからない";
  QTest::newRow("a folder in its place") << "folder"
                                         << "読めない";
}

void LineContextTest::changedOrGoneFileIsTold() {
  QFETCH(QString, change);
  QFETCH(QString, told);
  DialogFixture fixture;
  const QString all = kLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  const std::string path = fixture.Tree().Write("jp.txt", all.toStdString());
  SearchDialog& dialog = fixture.Open();
  dialog.Port().SetText(kIdFileMask, "jp.txt");
  fixture.Search(Bytes("検索"));
  QCOMPARE(dialog.Results().Count(), 1);
  if (change == QLatin1String("append")) {
    // The hit's line is still in place and unchanged; the file's greater size alone has to be
    // noticed.
    fixture.Tree().Write("jp.txt", all.toStdString() + "more\n");
  } else if (change == QLatin1String("rewrite")) {
    std::string other = all.toStdString();
    // The first character takes three bytes in UTF-8, so replacing all three keeps the text valid
    // and the size equal. The hit's line is untouched, and the change lies outside the lines
    // shown.
    other[0] = 'X';
    other[1] = 'X';
    other[2] = 'X';
    usleep(10000);  // a later write time, whatever the file system's clock step
    fixture.Tree().Write("jp.txt", other);
  } else if (change == QLatin1String("truncate")) {
    fixture.Tree().Write("jp.txt", kLines[0].toStdString() + "\n");
  } else {
    // Both remaining rows remove the file; the folder row then puts a directory under the same
    // name, so the path exists but can't be read as a file.
    std::filesystem::remove(path);
    if (change == QLatin1String("folder")) fixture.Tree().MakeFolder("jp.txt");
  }
  SetContextLines(3);
  const Seen seen = PressV(dialog);
  QVERIFY(seen.shown);
  QVERIFY(seen.hasContext);
  QVERIFY2(seen.context.contains(told), qPrintable(seen.context));
  QVERIFY2(seen.context.contains(QString::fromStdString(path)), qPrintable(seen.context));
  // The message stands where the context would, so nothing in it may carry the match's colours.
  QVERIFY(seen.marked.isEmpty());
}

void LineContextTest::viewerClosesAsEver_data() {
  QTest::addColumn<int>("around");
  QTest::addColumn<QString>("close");
  for (int around : {0, 3}) {
    for (const char* close : {"esc", "enter", "enter in the context", "close box"}) {
      // With 0 there is no context text to press Enter in, so seven rows remain of the eight
      // combinations.
      if (around == 0 && std::string(close) == "enter in the context") continue;
      QTest::addRow("%d, %s", around, close) << around << QString::fromLatin1(close);
    }
  }
}

// With 0 the viewer is the one-line box of ever; with context lines it
// closes the same ways, also from its context text.
void LineContextTest::viewerClosesAsEver() {
  QFETCH(int, around);
  QFETCH(QString, close);
  DialogFixture fixture;
  fixture.Tree().Write("jp.txt", kLines.join(QLatin1Char('\n')).toStdString());
  SearchDialog& dialog = fixture.Open();
  dialog.Port().SetText(kIdFileMask, "jp.txt");
  fixture.Search(Bytes("検索"));
  SetContextLines(static_cast<std::uint32_t>(around));
  const Seen seen = PressV(dialog, [&](LineViewDialog& viewer) {
    if (close == QLatin1String("esc")) QTest::keyClick(viewer.lineEdit, Qt::Key_Escape);
    if (close == QLatin1String("enter")) QTest::keyClick(viewer.lineEdit, Qt::Key_Return);
    if (close == QLatin1String("enter in the context")) {
      // The key has to be handled from the context text, not from the line above it, which the
      // other key rows use.
      viewer.contextView->setFocus();
      QTest::keyClick(viewer.contextView, Qt::Key_Return);
    }
    if (close == QLatin1String("close box")) viewer.close();
  });
  QVERIFY(seen.shown);
  QCOMPARE(seen.hasContext, around > 0);
  // Without context the viewer has exactly its one-line size; the context adds height and keeps
  // the width of 812.
  if (around == 0) QCOMPARE(seen.size, QSize(812, 24));
  QVERIFY(!QApplication::activeModalWidget());
}

}  // namespace talve::test

// The test object is made before RunDialogTests creates the QApplication, so it must not hold
// widgets; each test function makes its own fixture and dialog.
int main(int argc, char** argv) {
  talve::test::LineContextTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_line_context_test.moc"
