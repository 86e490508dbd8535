// The results list's model, feed and view, and the port's lists: order
// across threads, every line delivered by Flush, the model's rows against its
// store, a view that asks for the rows it paints only, deleted lines missing
// from the log and the replace, original bytes kept where the shown text
// cannot hold them.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "list_rows.h"
#include "results_delegate.h"
#include "results_feed.h"
#include "results_model.h"
#include "results_view.h"
#include "support/temp_tree.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// Notes the rows whose text or mark the view asks for.
class WatchedModel : public ResultsModel {
 public:
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole || role == kMarkRole) textRows.insert(index.row());
    return ResultsModel::data(index, role);
  }
  mutable std::set<int> textRows;
};

// Counts how often the view asks for a row's size.
class WatchedDelegate : public ResultsDelegate {
 public:
  using ResultsDelegate::ResultsDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++sizeHints;
    return ResultsDelegate::sizeHint(option, index);
  }
  mutable int sizeHints = 0;
};

std::string LineOf(int i) {
  return "f" + std::to_string(i % 7) + ".txt[" + std::to_string(i + 1) + "]: text";
}

// The rows the view shows now, from its geometry alone.
std::pair<int, int> ShownRows(const QAbstractItemView& view) {
  const QModelIndex top = view.indexAt(QPoint(1, 1));
  const int rowHeight = view.visualRect(top).height();
  return {top.row(), top.row() + view.viewport()->height() / std::max(1, rowHeight)};
}

void Repaint(QAbstractItemView& view) {
  view.viewport()->repaint();
  QCoreApplication::processEvents();
}

}  // namespace

class ResultsTest : public QObject {
  Q_OBJECT

 private slots:
  void feedKeepsOrderAndFlushDeliversAll();
  void discardDropsUndeliveredLines();
  void rowsAndDataFollowTheStore();
  void viewAsksForTheRowsItPaintsOnly();
  void typeAheadFindsWhatTheTextsWould_data();
  void typeAheadFindsWhatTheTextsWould();
  void deletedLinesAreMissingFromTheLogAndTheReplace();
  void bytesThatDoNotConvertRoundTrip_data();
  void bytesThatDoNotConvertRoundTrip();
};

void ResultsTest::feedKeepsOrderAndFlushDeliversAll() {
  ResultsModel model;
  std::vector<std::string> progress;
  ResultsFeed feed(model, [&](const std::string& text) { progress.push_back(text); });
  constexpr int kLines = 20000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kLines; ++i) {
      feed.AddResultLine("line " + std::to_string(i),
                         Hit{.file = static_cast<std::uint32_t>(i % 512),
                             .line = static_cast<std::uint32_t>(i + 1),
                             .matchStart = static_cast<std::uint32_t>(i % 100),
                             .matchLength = 3});
      if (i % 1000 == 0) feed.SetProgressText("at " + std::to_string(i));
    }
    feed.SetProgressText("last");
    feed.Flush();  // waits for the user-interface thread, which runs below
    done.store(true);
  });
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  QCOMPARE(model.Count(), kLines);
  for (int i = 0; i < kLines; i += 997) {
    QCOMPARE(model.Bytes(i), "line " + std::to_string(i));
    QCOMPARE(model.HitAt(i).line, static_cast<std::uint32_t>(i + 1));
    QCOMPARE(model.HitAt(i).file, static_cast<std::uint32_t>(i % 512));
    QCOMPARE(model.HitAt(i).matchStart, static_cast<std::uint32_t>(i % 100));
    QCOMPARE(model.HitAt(i).matchLength, 3u);
  }
  QVERIFY(!progress.empty());
  QCOMPARE(progress.back(), std::string("last"));
  QVERIFY(progress.size() < 25u);         // progress texts are coalesced, never queued up
  QVERIFY(model.HitAt(kLines) == Hit{});  // outside the list
}

void ResultsTest::discardDropsUndeliveredLines() {
  ResultsModel model;
  ResultsFeed feed(model, nullptr);
  feed.AddResultLine("old", Hit{.file = 1});
  feed.Discard();
  feed.AddResultLine("new", Hit{.file = 2});
  feed.Flush();
  QCOMPARE(model.Count(), 1);
  QCOMPARE(model.Bytes(0), std::string("new"));
  QCoreApplication::processEvents();  // the delivery posted earlier finds nothing
  QCOMPARE(model.Count(), 1);
}

// Rows across several blocks, removed at the start, in the middle and at the
// end: the model's rows, texts, bytes and tags are the store's.
void ResultsTest::rowsAndDataFollowTheStore() {
  ResultsModel model;
  std::vector<std::string> lines;
  for (int batch = 0; batch < 3; ++batch) {
    ResultsStore store;
    for (int i = 0; i < 2000; ++i) {
      lines.push_back(LineOf(static_cast<int>(lines.size())));
      store.Append(lines.back(), Hit{.line = static_cast<std::uint32_t>(lines.size())});
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Append(std::move(store));
    QCOMPARE(inserted.size(), 1);  // one insertion per batch
  }
  for (int row : {0, 3000, 5997, 2047}) {
    model.RemoveRow(row);
    lines.erase(lines.begin() + row);
  }
  QCOMPARE(model.rowCount(), static_cast<int>(lines.size()));
  QCOMPARE(model.Lines().Count(), lines.size());
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row, 0);
    const std::string& line = lines[static_cast<std::size_t>(row)];
    QCOMPARE(model.data(index).toString().toStdString(), line);
    QCOMPARE(model.data(index, ResultsModel::kBytesRole).toByteArray().toStdString(), line);
    QCOMPARE(model.data(index, ResultsModel::kFileRole).toULongLong(),
             qulonglong{model.Lines().HitAt(row).file});
    QCOMPARE(model.data(index, ResultsModel::kLineRole).toULongLong(),
             qulonglong{model.Lines().HitAt(row).line});
    QCOMPARE(model.Bytes(row), std::string(model.Lines().Line(row)));
  }
  QCOMPARE(model.data(model.index(model.rowCount(), 0)), QVariant());
  model.Clear();
  QCOMPARE(model.rowCount(), 0);
  QCOMPARE(model.Lines().MemoryBytes(), std::size_t{0});
}

// A million rows: painting, End, a removal and a batch appended ask for the
// text of the rows in sight only, and for no row's size.
void ResultsTest::viewAsksForTheRowsItPaintsOnly() {
  constexpr int kRows = 1000000;
  WatchedModel model;
  ResultsStore store;
  for (int i = 0; i < kRows; ++i)
    store.Append(LineOf(i), Hit{.line = static_cast<std::uint32_t>(i), .shownLength = 2});
  model.Append(std::move(store));
  ResultsView view;
  auto* delegate = new WatchedDelegate(2048, &view);
  view.setItemDelegate(delegate);
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  const auto expectShownOnly = [&](const char* step) {
    const auto [first, last] = ShownRows(view);
    QVERIFY2(!model.textRows.empty(), step);
    QVERIFY2(*model.textRows.begin() >= first && *model.textRows.rbegin() <= last, step);
    model.textRows.clear();
  };
  Repaint(view);
  expectShownOnly("shown");
  delegate->sizeHints = 0;  // asked while the view was set up; from now on never
  QCOMPARE(view.horizontalScrollBar()->maximum(), 2048 - view.viewport()->width());

  view.setFocus();
  QTest::keyClick(&view, Qt::Key_End);
  Repaint(view);
  QCOMPARE(SelectedRow(view), kRows - 1);
  const QRect lastRect = view.visualRect(model.index(kRows - 1, 0));
  QVERIFY(lastRect.top() >= 0 && lastRect.bottom() < view.viewport()->height());
  QCOMPARE(view.indexAt(view.visualRect(model.index(kRows - 1, 0)).center()).row(), kRows - 1);
  expectShownOnly("after End");

  model.RemoveRow(kRows / 2);
  model.Append({ResultsRow{"one more", Hit{.file = 1}}});
  Repaint(view);
  QCOMPARE(view.model()->rowCount(), kRows);
  expectShownOnly("after a removal and an append");
  QCOMPARE(delegate->sizeHints, 0);
}

void ResultsTest::typeAheadFindsWhatTheTextsWould_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("hits");
  QTest::addColumn<bool>("wrap");
  QTest::newRow("one letter, any case") << "B" << 0 << 1 << true;
  QTest::newRow("from the middle") << "be" << 3 << 1 << true;
  QTest::newRow("wrapping to the top") << "alpha" << 5 << 1 << true;
  QTest::newRow("no wrap") << "alpha" << 5 << 1 << false;
  QTest::newRow("longer than some lines") << "beta22" << 0 << -1 << true;
  QTest::newRow("every hit") << "b" << 2 << -1 << true;
  QTest::newRow("two hits") << "b" << 0 << 2 << false;
  QTest::newRow("no line") << "zz" << 1 << 1 << true;
  QTest::newRow("empty text") << "" << 4 << 2 << true;
  QTest::newRow("Japanese") << "検" << 0 << 1 << true;
}

// The byte comparison finds the rows that the texts' own comparison finds.
void ResultsTest::typeAheadFindsWhatTheTextsWould() {
  QFETCH(QString, typed);
  QFETCH(int, start);
  QFETCH(int, hits);
  QFETCH(bool, wrap);
  ResultsModel model;
  model.Append({{"alpha", Hit{.file = 1}},
                {"Beta", Hit{.file = 2}},
                {"", Hit{.file = 3}},
                {"b", Hit{.file = 4}},
                {"beta22 x", Hit{.file = 5}},
                {"検索", Hit{.file = 6}},
                {"BETA2", Hit{.file = 7}},
                {"gamma b", Hit{.file = 8}}});
  const Qt::MatchFlags flags = wrap ? Qt::MatchStartsWith | Qt::MatchWrap : Qt::MatchStartsWith;
  const QModelIndex from = model.index(start, 0);
  QCOMPARE(model.match(from, Qt::DisplayRole, typed, hits, flags),
           model.QAbstractItemModel::match(from, Qt::DisplayRole, typed, hits, flags));
}

// A search of 3000 hits in one file (lines of about 90 bytes: the list's
// store holds them in five blocks); the lines deleted at the start, in the
// middle, in a run and at the end are neither rewritten by the replace nor
// written to the log.
void ResultsTest::deletedLinesAreMissingFromTheLogAndTheReplace() {
  DialogFixture fixture;
  constexpr int kLines = 3000;
  const std::string tail = " " + std::string(60, 'x');
  std::string text;
  for (int i = 1; i <= kLines; ++i) text += "needle " + std::to_string(i) + tail + "\n";
  fixture.Tree().Write("big.txt", text);
  SearchDialog& dialog = fixture.Open();
  fixture.Port().SetCheckState(kIdSubfolders, kCheckUnchecked);
  fixture.Search("needle");
  QCOMPARE(dialog.Results().Count(), kLines);
  std::vector<int> kept(kLines);  // the file's line numbers still listed
  for (int i = 0; i < kLines; ++i) kept[static_cast<std::size_t>(i)] = i + 1;
  std::vector<int> deleted = {0, 1500, kLines - 3};
  for (int i = 0; i < 600; ++i) deleted.push_back(700);
  deleted.push_back(kLines - 604);  // the last line by then
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  for (int row : deleted) {
    SelectRow(*view, row);
    QTest::keyClick(view, Qt::Key_Delete);
    kept.erase(kept.begin() + row);
  }
  QCOMPARE(TheSearchState().hitCount.load(), static_cast<int>(kept.size()));
  std::vector<std::string> listed;
  for (int line : kept) {
    const std::string number = std::to_string(line);
    listed.push_back("big.txt[" + number + "]: needle " + number + tail);
  }

  fixture.Port().SetText(kIdReplaceString, "pin");
  fixture.Click(kIdReplace);
  dialog.WaitForWorker();  // serves the job's calls as they come
  QCoreApplication::processEvents();
  std::string replaced;
  for (int i = 1; i <= kLines; ++i) {
    const bool listedLine = std::binary_search(kept.begin(), kept.end(), i);
    replaced += (listedLine ? "pin " : "needle ") + std::to_string(i) + tail + "\n";
  }
  QCOMPARE(ReadAll(fixture.Tree().Path("big.txt")), replaced);

  const std::string log = fixture.Tree().Path("TALVE32.LOG");
  dialog.chooseLogFile = [&](QWidget*) { return QString::fromStdString(log); };
  dialog.OnSaveResults();
  std::vector<std::string> expected = {"検索文字列:needle"};
  for (const std::string& line : listed) expected.push_back(line);
  expected.push_back(fixture.StatusText(0).toStdString());
  std::vector<std::string> written;
  const std::string bytes = ReadAll(log);
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    written.push_back(bytes.substr(start, end - start));
  }
  QCOMPARE(written, expected);
}

void ResultsTest::bytesThatDoNotConvertRoundTrip_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("replaced");  // shown with U+FFFD
  QTest::newRow("invalid UTF-8") << QByteArray("/tmp/bad\xff\xfename.txt[3]: x\x80y") << true;
  QTest::newRow("truncated sequence") << QByteArray("abc\xe6\x97") << true;
  QTest::newRow("plain Japanese") << QByteArray("検索と置換") << false;
}

void ResultsTest::bytesThatDoNotConvertRoundTrip() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, replaced);
  const std::string raw = bytes.toStdString();
  ResultsModel model;
  model.Append({ResultsRow{raw, Hit{.file = 7}}});
  const QModelIndex first = model.index(0, 0);
  QCOMPARE(model.data(first, ResultsModel::kBytesRole).toByteArray(), bytes);
  QCOMPARE(model.data(first, ResultsModel::kFileRole).toULongLong(), 7ull);
  const QString shown = model.data(first).toString();
  QCOMPARE(shown.contains(QChar(0xFFFD)), replaced);

  // The dialog's boxes and lists keep the bytes of their entries too.
  DialogFixture fixture;
  fixture.Open();
  DialogPort& port = fixture.Port();
  for (int id : {kIdSearchString, kIdPathBox, kIdFolderList}) {
    port.InsertListEntry(id, 0, raw, 0);
    QCOMPARE(port.ListText(id, 0), raw);
    QCOMPARE(port.FindListEntryIgnoringCase(id, raw), 0);
  }
  port.SelectListEntry(kIdPathBox, 0);
  QCOMPARE(port.Text(kIdPathBox), raw);
  port.SetText(kIdSearchString, raw);
  QCOMPARE(port.Text(kIdSearchString), raw);
  port.SelectListEntry(kIdSearchString, 0);
  QCOMPARE(port.Text(kIdSearchString), raw);
  // A text the user changed is taken as typed.
  auto* box = qobject_cast<QComboBox*>(fixture.Dialog().Control(kIdSearchString));
  box->setEditText(QStringLiteral("typed"));
  QCOMPARE(port.Text(kIdSearchString), std::string("typed"));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::ResultsTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_results_test.moc"
