// The File menu's item that turns the per-file encoding detection on and
// off: checked at first, the switch and the stored value follow each choice,
// the next start reads it back, and a failed save is told.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "dialog_template.h"
#include "menu_switches.h"
#include "registry_store.h"
#include "settings_record.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

const QString kItemText = QStringLiteral("文字コードを自動判別(&A)");

QAction* EncodingItem(SearchDialog& dialog) {
  for (QAction* action : dialog.MenuBar()->actions()[0]->menu()->actions()) {
    if (action->text() == kItemText) return action;
  }
  return nullptr;
}

// The DWORD as the settings file holds it, read afresh from disk.
std::optional<std::string> StoredAutoEncoding() {
  RegistryStore::ResetCurrentUser();
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, kSettingsKeyPath, false);
  if (!key) return std::nullopt;
  std::optional<RegValue> value = key->Query("AutoEncoding");
  if (!value || value->type != kRegTypeDword) return std::nullopt;
  return value->data;
}

}  // namespace

class EncodingMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void checkedAtFirstAndFollowedEachTime();
  void accessKeysAreOnePerItem();
  void aFailedSaveIsToldAndTheSwitchStillActs();
};

void EncodingMenuTest::checkedAtFirstAndFollowedEachTime() {
  DialogFixture fixture;
  SetEncodingDetection(false);  // the dialog's start takes the stored setting
  SearchDialog& dialog = fixture.Open();
  QAction* item = EncodingItem(dialog);
  QVERIFY(item);
  QCOMPARE(item, dialog.MenuAction(kCmdAutoEncoding));
  QVERIFY(item->isCheckable());
  QVERIFY(item->isChecked());
  QVERIFY(EncodingDetection());
  QCOMPARE(StoredAutoEncoding(), std::nullopt);  // nothing written until chosen

  item->trigger();
  QVERIFY(!item->isChecked());
  QVERIFY(!EncodingDetection());
  QCOMPARE(StoredAutoEncoding(), std::optional<std::string>(std::string("\0\0\0\0", 4)));

  // The next start reads it back, whatever the switch was left at.
  SetEncodingDetection(true);
  item = EncodingItem(fixture.Open());
  QVERIFY(!item->isChecked());
  QVERIFY(!EncodingDetection());

  item->trigger();
  QVERIFY(item->isChecked());
  QVERIFY(EncodingDetection());
  QCOMPARE(StoredAutoEncoding(), std::optional<std::string>(std::string("\1\0\0\0", 4)));
  QVERIFY(EncodingItem(fixture.Open())->isChecked());
  QVERIFY(fixture.messages.empty());
}

void EncodingMenuTest::accessKeysAreOnePerItem() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  for (QAction* popup : dialog.MenuBar()->actions()) {
    std::set<QChar> keys;
    for (QAction* action : popup->menu()->actions()) {
      const QString text = action->text();
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      if (amp < 0 || amp + 1 >= text.size()) continue;
      QVERIFY2(keys.insert(text[amp + 1].toUpper()).second, qPrintable(text));
    }
  }
}

void EncodingMenuTest::aFailedSaveIsToldAndTheSwitchStillActs() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  // A folder where the settings file goes: no save can replace it.
  const QString file = QString::fromStdString(fixture.ConfigFolder() + "/talve/user.reg");
  QFile::remove(file);  // written at the start
  QVERIFY(QDir().mkpath(file));
  QAction* item = EncodingItem(dialog);
  item->trigger();
  QVERIFY(!item->isChecked());
  QVERIFY(!EncodingDetection());
  QCOMPARE(fixture.messages.size(), std::size_t(1));
  const MessageRequest& told = fixture.messages[0];
  QCOMPARE(int(told.icon), int(MessageIcon::Warning));
  QCOMPARE(int(told.buttons), int(MessageButtons::Ok));
  QVERIFY2(told.text.starts_with(Bytes("文字コードを自動判別する設定を保存できませんでした。\n")),
           told.text.c_str());
  QVERIFY2(told.text.ends_with(file.toStdString()), told.text.c_str());
  SetEncodingDetection(true);
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::EncodingMenuTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_encoding_menu_test.moc"
