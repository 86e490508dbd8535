// The replace's details and the undo command in the dialog: the File menu's
// entry, a replace undone from the menu, the refusal while a job runs, and
// the details part of a real message box.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>

#include "dialog_template.h"
#include "status_bar.h"
#include "string_table.h"
#include "support/journal_env.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

QAction* FileMenuAction(SearchDialog& dialog, const QString& text) {
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace

class UndoTest : public QObject {
  Q_OBJECT

 private slots:
  void fileMenuHoldsTheCommand();
  void replaceThenUndoFromTheMenu();
  void undoIsRefusedWhileAJobRuns();
  void messageBoxShowsItsDetails();
};

void UndoTest::fileMenuHoldsTheCommand() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  QStringList texts;
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) texts << action->text();
  QCOMPARE(texts, (QStringList{"検索結果を保存(&S)...", "置換を元に戻す(&U)",
                               "文字コードを自動判別(&A)", "前後の行を表示(&C)",
                               "圧縮ファイルの中も検索(&Z)", "正規表現で置換(&R)", "終了(&X)"}));
}

void UndoTest::replaceThenUndoFromTheMenu() {
  JournalEnv journal;
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const std::string a = fixture.Tree().Path("a.txt");
  const std::string before = ReadAll(a);
  fixture.Search("hello");
  fixture.messages.clear();
  fixture.Port().SetText(kIdReplaceString, "bye");
  fixture.Click(kIdReplace);
  fixture.WaitForJob();
  QCOMPARE(ReadAll(a), std::string("bye world\nsecond line\nbye again\n"));
  // The question showed each line before and after.
  QVERIFY(!fixture.messages.empty());
  const MessageRequest& question = fixture.messages[0];
  QCOMPARE(question.text, Bytes("置換を開始します。よろしいですか？"));
  QVERIFY2(question.details.find(a + "[3]\n  置換前: HELLO again\n  置換後: bye again") !=
               std::string::npos,
           question.details.c_str());

  fixture.messages.clear();
  FileMenuAction(dialog, "置換を元に戻す(&U)")->trigger();
  fixture.WaitForJob();
  QCOMPARE(ReadAll(a), before);
  QCOMPARE(ReadAll(fixture.Tree().Path("sub/b.txt")),
           std::string("nothing here\nsay hello from sub\n"));
  QCOMPARE(int(fixture.messages.size()), 2);
  // The question names the run: when, where, what by what.
  const std::string& asked = fixture.messages[0].text;
  QVERIFY2(asked.rfind(Bytes("次の置換で書き換えた2個のファイルを置換前の内容に戻します。"
                             "よろしいですか？\n\n置換日時: "),
                       0) == 0,
           asked.c_str());
  const std::string named = Bytes("\nフォルダー: ") + fixture.Tree().Root() +
                            Bytes("\n検索文字列: hello\n置換文字列: bye");
  QVERIFY2(asked.size() > named.size() &&
               asked.compare(asked.size() - named.size(), named.size(), named) == 0,
           asked.c_str());
  QCOMPARE(fixture.messages[1].text, Bytes("2個のファイルを置換前の内容に戻しました。"));
  QCOMPARE(fixture.StatusText(1), QStringLiteral("元に戻した数(2):残した数(0)"));
  // The counts part is 260 pixels wide; the longest counts still fit.
  QVERIFY(dialog.StatusBarControl()->fontMetrics().horizontalAdvance(
              QStringLiteral("元に戻した数(512):残した数(512)")) < 250);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("TALVE PRO-Win32"));
  QVERIFY(fixture.Port().IsControlEnabled(kIdSearch));
  QVERIFY(!fixture.Port().IsControlEnabled(kIdReplace));
  QCOMPARE(int(TheSearchState().runState.load()), int(RunState::Idle));
}

void UndoTest::undoIsRefusedWhileAJobRuns() {
  JournalEnv journal;
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  TheSearchState().runState.store(RunState::Searching);
  FileMenuAction(dialog, "置換を元に戻す(&U)")->trigger();
  TheSearchState().runState.store(RunState::Idle);
  QCOMPARE(fixture.MessageIds(), (std::vector<int>{59143}));
  QVERIFY(!dialog.WorkerRunning());
}

void UndoTest::messageBoxShowsItsDetails() {
  MessageRequest request{Bytes("置換を開始します。よろしいですか？"),
                         "",
                         MessageIcon::Warning,
                         MessageButtons::YesNo,
                         true,
                         Bytes("/d/a.txt[1]\n  置換前: foo\n  置換後: bar")};
  QString text, details, defaultLabel;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    text = box->text();
    details = box->detailedText();
    defaultLabel = box->defaultButton() ? box->defaultButton()->text() : QString();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  QCOMPARE(int(RunQtMessageBox(nullptr, request)), int(MessageAnswer::No));
  QCOMPARE(text, QStringLiteral("置換を開始します。よろしいですか？"));
  QCOMPARE(details, QStringLiteral("/d/a.txt[1]\n  置換前: foo\n  置換後: bar"));
  QCOMPARE(defaultLabel, QStringLiteral("いいえ(&N)"));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::UndoTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_undo_test.moc"
