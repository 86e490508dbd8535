// The results list's model and feed, and the port's lists: order across
// threads, every line delivered by Flush, original bytes kept where the
// shown text cannot hold them.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "results/results_feed.h"
#include "results/results_model.h"
#include "ui/widget_dialog_port.h"
#include "ui_fixture.h"

namespace talve::test {

class ResultsTest : public QObject {
  Q_OBJECT

 private slots:
  void feedKeepsOrderAndFlushDeliversAll();
  void discardDropsUndeliveredLines();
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
      feed.AddResultLine("line " + std::to_string(i), MakeResultTag(i % 512, i + 1));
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
    QCOMPARE(TagLineNumber(model.Tag(i)), static_cast<std::uint32_t>(i + 1));
  }
  QVERIFY(!progress.empty());
  QCOMPARE(progress.back(), std::string("last"));
  QVERIFY(progress.size() < 25u);  // progress texts are coalesced, never queued up
  QCOMPARE(model.Tag(kLines), ResultTag{0});  // outside the list
}

void ResultsTest::discardDropsUndeliveredLines() {
  ResultsModel model;
  ResultsFeed feed(model, nullptr);
  feed.AddResultLine("old", 1);
  feed.Discard();
  feed.AddResultLine("new", 2);
  feed.Flush();
  QCOMPARE(model.Count(), 1);
  QCOMPARE(model.Bytes(0), std::string("new"));
  QCoreApplication::processEvents();  // the delivery posted earlier finds nothing
  QCOMPARE(model.Count(), 1);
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
  model.Append({ResultsRow{raw, 7}});
  const QModelIndex first = model.index(0, 0);
  QCOMPARE(model.data(first, ResultsModel::kBytesRole).toByteArray(), bytes);
  QCOMPARE(model.data(first, ResultsModel::kTagRole).toULongLong(), 7ull);
  const QString shown = model.data(first).toString();
  QCOMPARE(shown.contains(QChar(0xFFFD)), replaced);

  // The dialog's boxes and lists keep the bytes of their entries too.
  DialogFixture fixture;
  fixture.Open();
  DialogPort& port = fixture.Port();
  for (int id : {kIdSearchString, kIdPathBox, kIdFolderList}) {
    port.InsertListEntry(id, 0, raw, 0);
    QCOMPARE(port.ListText(id, 0), raw);
    QCOMPARE(port.FindListEntryExact(id, raw), 0);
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
