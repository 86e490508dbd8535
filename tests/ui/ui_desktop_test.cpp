// What a Japanese Linux desktop shows of the program: the dialog font's
// backslash, static texts whole, the message boxes' buttons, and Qt's own
// dialogs in Japanese.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "about_dialog.h"
#include "dialog_font.h"
#include "message_box.h"
#include "qt_translation.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

// True when the font draws U+005C as a backslash: in the top quarter of its
// ink there is nothing at the right, where a yen sign has its right arm.
bool DrawsABackslash(QFont font) {
  // The font is a copy, so the caller's size stays as it was. A 64 pixel glyph in a 96 pixel
  // square leaves room around the ink.
  font.setPixelSize(64);
  QImage image(96, 96, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("\\"));
  }
  auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  // Starts as a null rectangle, which takes the first inked pixel's rectangle when united with it,
  // and then grows to the bounds of all the ink.
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (inked(x, y)) ink |= QRect(x, y, 1, 1);
    }
  }
  // Also covers a font that draws nothing: too little ink to judge counts as no backslash.
  if (ink.width() < 8 || ink.height() < 16) return false;
  bool left = false, right = false;
  // For ink 24 wide and 40 high with its left edge at 10, this reads the top 10 rows. Columns 10
  // to 17 count as left and 26 to 33 as right; the middle third counts as neither.
  for (int y = ink.top(); y < ink.top() + ink.height() / 4; ++y) {
    for (int x = ink.left(); x <= ink.right(); ++x) {
      if (!inked(x, y)) continue;
      if (x < ink.left() + ink.width() / 3) left = true;
      if (x > ink.right() - ink.width() / 3) right = true;
    }
  }
  // Ink at the left is required as well, so a glyph with nothing in either outer third at the top
  // is refused, and a forward slash fails for its ink at the right.
  return left && !right;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogFontDrawsABackslash();
  void staticTextsKeepTheirFoot();
  // Runs before Qt's translation is loaded: the labels are the program's own.
  void messageBoxButtonsReadJapanese_data();
  void messageBoxButtonsReadJapanese();
  // Loads the translation, and slots run in the order declared, so this one has to stay below the
  // button test.
  void qtDialogsReadJapanese();
  void messageBoxIsWideEnoughForItsCaption_data();
  void messageBoxIsWideEnoughForItsCaption();
};

void DesktopTest::dialogFontDrawsABackslash() {
  DialogFixture fixture;
  // Taken from a control of the opened dialog, so the test sees the font in real use.
  const QFont font = fixture.Open().Control(kIdSearchString)->font();
  // Qt keeps substitutes in lower case.
  QCOMPARE(QFont::substitutes(font.family()),
           QStringList({QStringLiteral("noto sans mono cjk jp"), QStringLiteral("ipagothic")}));
  // The skip comes after the check of the substitutes, which needs no installed font and so runs
  // on every machine.
  if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Mono CJK JP"))) {
    QSKIP("fonts-noto-cjk is not installed");
  }
  // QFont::family() gives the name asked for; QFontInfo gives the font Qt found for it, which is
  // where a substitute shows.
  QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans Mono CJK JP"));
  QVERIFY(DrawsABackslash(font));
  // The check itself: the fallback font draws a yen sign there.
  if (QFontDatabase::families().contains(QStringLiteral("IPAGothic"))) {
    QVERIFY(!DrawsABackslash(QFont(QStringLiteral("IPAGothic"))));
  }
}

void DesktopTest::staticTextsKeepTheirFoot() {
  DialogFixture fixture;
  SearchDialog& dialog = fixture.Open();
  // Declared after the fixture, so it is destroyed first, while its parent dialog still exists.
  AboutDialog about("1.0", &dialog);
  std::vector<QLabel*> labels;
  for (QLabel* label : dialog.ClientArea()->findChildren<QLabel*>()) labels.push_back(label);
  for (QLabel* label : about.findChildren<QLabel*>()) labels.push_back(label);
  int texts = 0;
  for (QLabel* label : labels) {
    if (label->text().isEmpty()) continue;  // the icons and the empty label
    ++texts;
    // The font's height includes the descent, so a lower label would cut off the foot of its text.
    QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->text()));
  }
  // Without the count the loop would also pass when no label had a text to check.
  QCOMPARE(texts, 6 + 2);
}

void DesktopTest::messageBoxButtonsReadJapanese_data() {
  QTest::addColumn<int>("buttons");
  QTest::addColumn<QStringList>("labels");
  QTest::addColumn<QString>("defaultLabel");
  QTest::addColumn<int>("answerToEnter");
  QTest::addColumn<int>("answerToEsc");
  // With a single button, Esc gives the same answer as Enter.
  QTest::newRow("OK") << int(MessageButtons::Ok) << QStringList{"OK"} << "OK"
                      << int(MessageAnswer::Ok) << int(MessageAnswer::Ok);
  QTest::newRow("OK and Cancel") << int(MessageButtons::OkCancel) << QStringList{"OK", "キャンセル"}
                                 << "OK" << int(MessageAnswer::Ok) << int(MessageAnswer::Cancel);
  // No is the default here, so Enter must not start anything: both keys answer No.
  QTest::newRow("Yes and No") << int(MessageButtons::YesNo) << QStringList{"はい(&Y)", "いいえ(&N)"}
                              << "いいえ(&N)" << int(MessageAnswer::No) << int(MessageAnswer::No);
}

void DesktopTest::messageBoxButtonsReadJapanese() {
  QFETCH(int, buttons);
  QFETCH(QStringList, labels);
  QFETCH(QString, defaultLabel);
  QFETCH(int, answerToEnter);
  QFETCH(int, answerToEsc);
  MessageRequest request{Bytes("置換を開始します。よろしいですか？"), "", MessageIcon::Warning,
                         static_cast<MessageButtons>(buttons), false};
  // Each key closes the box, so each gets a box of its own and fresh lists of what was seen.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    QStringList seen;
    QString seenDefault;
    // Queued before the box opens, because RunQtMessageBox returns only once it is answered. The
    // key press at the end of the callback gives that answer.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      for (QAbstractButton* button : box->findChild<QDialogButtonBox*>()->buttons()) {
        seen << button->text();
      }
      seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
      QTest::keyClick(box, key);
    });
    const MessageAnswer answer = RunQtMessageBox(nullptr, request);
    // QDialogButtonBox orders its buttons by the platform's layout, so both lists are sorted and
    // only the set of labels counts.
    seen.sort();
    labels.sort();
    QCOMPARE(seen, labels);
    QCOMPARE(seenDefault, defaultLabel);
    QCOMPARE(int(answer), key == Qt::Key_Return ? answerToEnter : answerToEsc);
  }
}

void DesktopTest::qtDialogsReadJapanese() {
  // The tests run in the C locale: the translation does not depend on it.
  QVERIFY2(InstallQtJapaneseTranslation(), "qtbase_ja.qm not found (qt6-translations-l10n)");
  // The caption is left empty so that the title comes from Qt's own text, which depends on the
  // accept mode set below.
  QFileDialog dialog(nullptr, QString(), QDir::tempPath());
  // A native dialog would bring the platform's texts, not those of Qt's translation.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The save dialog of the results log, as Qt draws it.
  QCOMPARE(dialog.windowTitle(), QStringLiteral("名前を付けて保存"));
  QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("保存(&S)"));
  QCOMPARE(dialog.labelText(QFileDialog::Reject), QStringLiteral("キャンセル"));
  QCOMPARE(dialog.labelText(QFileDialog::FileName), QStringLiteral("ファイル名(&N):"));
  // A standard button takes its text from Qt, so a temporary box with one is enough to read the
  // translated label.
  QCOMPARE(QDialogButtonBox(QDialogButtonBox::Yes).buttons().at(0)->text(),
           QStringLiteral("はい(&Y)"));
}

void DesktopTest::messageBoxIsWideEnoughForItsCaption_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("icon");
  QTest::newRow("short text, the program's caption") << "検索を終了しました。"
                                                     << "" << int(MessageIcon::Information);
  // A short text without an icon asks for little width by itself, which leaves the caption to
  // decide how wide the box must be.
  QTest::newRow("no icon") << "OK"
                           << "" << int(MessageIcon::None);
  QTest::newRow("a longer caption")
      << "置換を中断しました。"
      << "TALVE PRO-Win32 置換の取り消し" << int(MessageIcon::Warning);
}

void DesktopTest::messageBoxIsWideEnoughForItsCaption() {
  QFETCH(QString, text);
  QFETCH(QString, caption);
  QFETCH(int, icon);
  MessageRequest request{Bytes(text.toUtf8().constData()), Bytes(caption.toUtf8().constData()),
                         static_cast<MessageIcon>(icon), MessageButtons::Ok, false};
  // If the callback finds no message box, the title stays empty and the comparison below fails.
  int width = 0;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    // Read while the box is open, since it is out of reach once RunQtMessageBox returns; accept()
    // then lets that call finish.
    width = box->width();
    title = box->windowTitle();
    box->accept();
  });
  RunQtMessageBox(nullptr, request);
  // An empty caption in the request stands for the program's own name as the title.
  QCOMPARE(title, caption.isEmpty() ? QStringLiteral("TALVE PRO-Win32") : caption);
  // The caption in a bold title font, beside a window icon and three title
  // buttons of at least 24 pixels each.
  QFont bold = QApplication::font("QMdiSubWindowTitleBar");
  bold.setBold(true);
  // The allowance is 4 * 24 = 96 pixels, so a title 150 pixels wide needs a box of at least 246.
  // The title measured is the one shown, so the rows with an empty caption are held to the default
  // title's width.
  QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 4 * 24,
           qPrintable(QString::number(width)));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::DesktopTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_desktop_test.moc"
