// The File menu's item that lets Replace follow a regular-expression search:
// unchecked at first, the switch and the stored value follow each choice,
// the next start reads it back; with it on, a regular-expression search
// enables Replace, whose question shows each line with its groups filled in.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "dialog_template.h"
#include "menu_switches.h"
#include "registry_store.h"
#include "settings_record.h"
#include "support/journal_env.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

QAction* RegexReplaceItem(SearchDialog& dialog) {
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == QStringLiteral("正規表現で置換(&R)")) return action;
  }
  return nullptr;
}

// The DWORD as the settings file holds it, read afresh from disk.
std::optional<std::string> StoredRegexReplace() {
  RegistryStore::ResetCurrentUser();
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, kSettingsKeyPath, false);
  if (!key) return std::nullopt;
  std::optional<RegValue> value = key->Query("RegexReplace");
  if (!value || value->type != kRegTypeDword) return std::nullopt;
  return value->data;
}

}  // namespace

class RegexReplaceMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void uncheckedAtFirstAndFollowedEachTime();
  void regexSearchEnablesReplaceOnlyWithTheSwitch();
};

void RegexReplaceMenuTest::uncheckedAtFirstAndFollowedEachTime() {
  DialogFixture fixture;
  SetRegexReplace(true);  // the dialog's start takes the stored setting
  SearchDialog& dialog = fixture.Open();
  QAction* item = RegexReplaceItem(dialog);
  QVERIFY(item);
  QCOMPARE(item, dialog.MenuAction(kCmdRegexReplace));
  QVERIFY(item->isCheckable());
  QVERIFY(!item->isChecked());
  QVERIFY(!RegexReplace());
  QCOMPARE(StoredRegexReplace(), std::nullopt);  // nothing written until chosen

  item->trigger();
  QVERIFY(item->isChecked());
  QVERIFY(RegexReplace());
  QCOMPARE(StoredRegexReplace(), std::optional<std::string>(std::string("\1\0\0\0", 4)));
  // The next start reads it back, whatever the switch was left at.
  SetRegexReplace(false);
  item = RegexReplaceItem(fixture.Open());
  QVERIFY(item->isChecked());
  QVERIFY(RegexReplace());
  item->trigger();
  QVERIFY(!RegexReplace());
  QCOMPARE(StoredRegexReplace(), std::optional<std::string>(std::string("\0\0\0\0", 4)));
  QVERIFY(fixture.messages.empty());
}

void RegexReplaceMenuTest::regexSearchEnablesReplaceOnlyWithTheSwitch() {
  JournalEnv journal;
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  const std::string a = fixture.Tree().Path("a.txt");
  const std::string before = ReadAll(a);
  fixture.Click(kIdRegex);
  fixture.Search("h(e)llo");
  QVERIFY(TheSearchState().hitCount.load() > 0);
  QVERIFY(!fixture.Port().IsControlEnabled(kIdReplace));

  RegexReplaceItem(dialog)->trigger();
  fixture.Search("h(e)llo");
  QVERIFY(fixture.Port().IsControlEnabled(kIdReplace));
  fixture.messages.clear();
  fixture.Port().SetText(kIdReplaceString, "[\\1\\0]");
  fixture.Click(kIdReplace);
  fixture.WaitForJob();
  QCOMPARE(ReadAll(a), std::string("[ehello] world\nsecond line\nHELLO again\n"));
  QVERIFY(!fixture.messages.empty());
  const MessageRequest& question = fixture.messages[0];
  QCOMPARE(question.text, Bytes("置換を開始します。よろしいですか？"));
  QVERIFY2(question.details.find(a + "[1]\n  置換前: hello world\n  置換後: [ehello] world") !=
               std::string::npos,
           question.details.c_str());

  fixture.messages.clear();
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == QStringLiteral("置換を元に戻す(&U)")) action->trigger();
  }
  fixture.WaitForJob();
  QCOMPARE(ReadAll(a), before);
  RegexReplaceItem(dialog)->trigger();
  QVERIFY(!RegexReplace());
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::RegexReplaceMenuTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_regex_replace_menu_test.moc"
