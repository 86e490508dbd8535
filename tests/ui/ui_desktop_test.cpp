// What a Japanese Linux desktop shows of the program: the dialog font's
// backslash, the message boxes' buttons, and Qt's own dialogs in Japanese.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/dialog_font.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

// True when the font draws U+005C as a backslash: in the top quarter of its
// ink there is nothing at the right, where a yen sign has its right arm.
bool DrawsABackslash(QFont font) {
  font.setPixelSize(64);
  QImage image(96, 96, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("\\"));
  }
  auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (inked(x, y)) ink |= QRect(x, y, 1, 1);
    }
  }
  if (ink.width() < 8 || ink.height() < 16) return false;
  bool left = false, right = false;
  for (int y = ink.top(); y < ink.top() + ink.height() / 4; ++y) {
    for (int x = ink.left(); x <= ink.right(); ++x) {
      if (!inked(x, y)) continue;
      if (x < ink.left() + ink.width() / 3) left = true;
      if (x > ink.right() - ink.width() / 3) right = true;
    }
  }
  return left && !right;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogFontDrawsABackslash();
};

void DesktopTest::dialogFontDrawsABackslash() {
  DialogFixture fixture;
  const QFont font = fixture.Open().Control(kIdSearchString)->font();
  // Qt keeps substitutes in lower case.
  QCOMPARE(QFont::substitutes(font.family()),
           QStringList({QStringLiteral("noto sans mono cjk jp"), QStringLiteral("ipagothic")}));
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Mono CJK JP"))) {
    QSKIP("fonts-noto-cjk is not installed");
  }
  QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans Mono CJK JP"));
  QVERIFY(DrawsABackslash(font));
  // The check itself: the fallback font draws a yen sign there.
  if (QFontDatabase::families().contains(QStringLiteral("IPAGothic"))) {
    QVERIFY(!DrawsABackslash(QFont(QStringLiteral("IPAGothic"))));
  }
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::DesktopTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_desktop_test.moc"
