// Opening a hit from the dialog: a double-click on a results line really
// starts the program the template names, and a first start offers the
// line-jumping editors found on PATH.
#include <stdlib.h>

#include <QAbstractItemView>
#include <QTest>

#include "string_table.h"
#include "support/recording_program.h"
#include "ui_fixture.h"

namespace talve::test {

// PATH with one folder in front for one test.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& folder, bool alone = false) {
    const char* path = getenv("PATH");
    old_ = path ? path : "";
    setenv("PATH", (alone ? folder : folder + ":" + old_).c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class OpenHitTest : public QObject {
  Q_OBJECT

 private slots:
  void doubleClickStartsTheTemplateOnTheHit();
  void failedStartWarnsAndKeepsTheHistory();
  void firstStartOffersTheEditorsOnPath();
};

void DoubleClickResult(SearchDialog& dialog, int row) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.Control(kIdResults));
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  const QPoint centre = view->visualRect(index).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

void OpenHitTest::doubleClickStartsTheTemplateOnTheHit() {
  TempTree programs;
  RecordingProgram program(programs, "bin", "talve-record");
  ScopedPath path(program.Folder());
  DialogFixture fixture;
  fixture.Tree().Write("with space/it's $(x).txt", "say hello\n");
  SearchDialog& dialog = fixture.Open();
  fixture.Search("hello");
  fixture.messages.clear();  // the search's own message at its end
  DialogPort& port = fixture.Port();
  QVERIFY(port.ListCount(kIdResults) > 0);
  const std::string appTemplate = "talve-record --line=%l %f";
  port.SetText(kIdAppBox, appTemplate);

  bool sawOddName = false;
  for (int row = 0; row < port.ListCount(kIdResults); ++row) {
    const std::optional<Hit> hit = port.ResultHit(row);
    QVERIFY(hit);
    const std::string file = TheSearchState().foundFiles[hit->file].path;
    sawOddName = sawOddName || file.find("it's $(x)") != std::string::npos;
    DoubleClickResult(dialog, row);
    std::optional<Recording> recording = program.Wait();
    QVERIFY2(recording, file.c_str());
    const std::vector<std::string> expected{"--line=" + std::to_string(hit->line), file};
    QCOMPARE(recording->arguments, expected);
    char real[4096];
    QVERIFY(realpath(fixture.Tree().Root().c_str(), real));
    QCOMPARE(recording->folder, std::string(real));
  }
  QVERIFY(sawOddName);
  QCOMPARE(port.ListText(kIdAppBox, 0), appTemplate);
  QCOMPARE(port.ListCount(kIdAppBox), 6);
  QCOMPARE(std::string(dialog.Settings().appCommand), appTemplate);
  QVERIFY(fixture.messages.empty());
}

void OpenHitTest::failedStartWarnsAndKeepsTheHistory() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  fixture.Search("hello");
  fixture.messages.clear();
  DialogPort& port = fixture.Port();
  const int entries = port.ListCount(kIdAppBox);
  port.SetText(kIdAppBox, "no-such-program-for-talve-tests %f");
  DoubleClickResult(dialog, 0);
  QCOMPARE(fixture.MessageIds(), std::vector<int>{59147});
  QCOMPARE(port.ListCount(kIdAppBox), entries);
  QCOMPARE(std::string(dialog.Settings().appCommand), LoadString(59165));
  QCOMPARE(port.Text(kIdAppBox), std::string("no-such-program-for-talve-tests %f"));
}

void OpenHitTest::firstStartOffersTheEditorsOnPath() {
  TempTree programs;
  for (const char* editor : {"gedit", "code", "not-an-editor"}) {
    programs.Write(std::string("bin/") + editor, "#!/bin/sh\n");
    chmod(programs.Path(std::string("bin/") + editor).c_str(), 0755);
  }
  ScopedPath path(programs.Path("bin"), true);
  DialogFixture fixture;
  fixture.Open();
  DialogPort& port = fixture.Port();
  QCOMPARE(port.ListCount(kIdAppBox), 7);
  QCOMPARE(port.ListText(kIdAppBox, 0), std::string("code -g %f:%l"));
  QCOMPARE(port.ListText(kIdAppBox, 1), std::string("gedit +%l %f"));
  QCOMPARE(port.ListText(kIdAppBox, 2), LoadString(59165));
  QCOMPARE(port.Text(kIdAppBox), LoadString(59165));

  // Once a history is stored, what PATH holds later changes nothing.
  fixture.Dialog().close();
  programs.Write("bin/kate", "#!/bin/sh\n");
  chmod(programs.Path("bin/kate").c_str(), 0755);
  fixture.Open();
  QCOMPARE(fixture.Port().ListCount(kIdAppBox), 7);
  QCOMPARE(fixture.Port().ListText(kIdAppBox, 0), std::string("code -g %f:%l"));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::OpenHitTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_open_hit_test.moc"
