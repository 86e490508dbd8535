// The window on a screen smaller than the dialog (run with QT_SCALE_FACTOR=2
// on a 1366 x 768 screen, which Qt sees as 683 x 384): it opens wholly on the
// screen, shrunk to it, whether it starts centred or from a rectangle saved
// at another scale.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "registry_key.h"
#include "settings_record.h"
#include "ui_fixture.h"

namespace talve::test {

class WindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWhollyOnTheScreen_data();
  void opensWhollyOnTheScreen();
};

void WindowPlaceTest::opensWhollyOnTheScreen_data() {
  QTest::addColumn<QRect>("saved");  // null: the first start
  QTest::newRow("first start, centred") << QRect();
  QTest::newRow("saved at 1x") << QRect(300, 150, 1000, 700);
  QTest::newRow("saved centred on a small screen") << QRect(-16, -100, 820, 605);
}

void WindowPlaceTest::opensWhollyOnTheScreen() {
  QFETCH(QRect, saved);
  DialogFixture fixture;
  if (!saved.isNull()) {
    SettingsRecord record{};
    SetDefaultSettings(record, WindowRect{});
    record.windowRect = {saved.left(), saved.top(), saved.left() + saved.width(),
                         saved.top() + saved.height()};
    RegistryKey key;
    QVERIFY(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath));
    QCOMPARE(key.SetValue("Config", kRegBinary, &record, sizeof record), 0);
    key.Close();
  }
  SearchDialog& dialog = fixture.Open();
  const QRect area = dialog.screen()->availableGeometry();
  QVERIFY2(area.width() < 820, "the screen must be smaller than the dialog");
  QVERIFY2(area.contains(dialog.frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3x%4")
                          .arg(dialog.frameGeometry().x())
                          .arg(dialog.frameGeometry().y())
                          .arg(dialog.frameGeometry().width())
                          .arg(dialog.frameGeometry().height())));
  // Shrunk only as far as the screen makes it: it fills the screen's width.
  QCOMPARE(dialog.frameGeometry().width(), area.width());
  QVERIFY(dialog.minimumWidth() <= dialog.width());
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::WindowPlaceTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_window_place_test.moc"
