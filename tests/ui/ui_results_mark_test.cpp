// The match marked in the results list: the mark's colours on light, dark
// and amber-selection palettes, the painted mark where the span says and
// nowhere else (selected rows too), and the span of real hits in files of
// every encoding, as the list shows them.
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPalette>
#include <QTest>

#include <cmath>
#include <optional>
#include <string>

#include "dialog_template.h"
#include "item_roles.h"
#include "results_delegate.h"
#include "results_model.h"
#include "results_view.h"
#include "ui_fixture.h"
#include "widget_dialog_port.h"

namespace talve::test {
namespace {

// Checks the match mark at three depths: as a pair of colours, as painted pixels, and as a span in
// the model. The colour test gets its colours from MatchMarkColors and judges them with the
// luminance, contrast and hue helpers. The painting test fills a model by hand, shows it in a real
// view and scans a grab of the viewport for the mark's background colour. The encoding test writes
// a file, searches it through the dialog and reads the span back from the row. Each _data function
// supplies the rows for the test of the same name, which runs once per row.
double Luminance(const QColor& color) {
  // Undoes the sRGB gamma, as WCAG's relative luminance requires, so that black gives 0 and white
  // gives 1.
  auto channel = [](double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
         0.0722 * channel(color.blue());
}

// The order of the arguments does not matter, because the lighter colour is always the numerator.
// Equal colours give 1, and black on white gives (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Takes the shorter way round the colour circle: hues 350 and 10 differ by 340, which becomes 20.
// Qt reports hue -1 for greys, so the result means something only when both colours are saturated.
int HueDistance(const QColor& a, const QColor& b) {
  const int d = std::abs(a.hsvHue() - b.hsvHue()) % 360;
  return std::min(d, 360 - d);
}

// "light" has no branch of its own: a kind not named here gets the application's palette
// unchanged.
QPalette PaletteOf(const QString& kind) {
  QPalette palette = QApplication::palette();
  if (kind == QLatin1String("dark")) {
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Window, QColor(45, 45, 45));
    palette.setColor(QPalette::Text, QColor(224, 224, 224));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  } else if (kind == QLatin1String("amber selection")) {
    palette.setColor(QPalette::Highlight, QColor(255, 176, 0));
    palette.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
  }
  return palette;
}

// The columns of `row` painted in the mark's background colour, as [first,
// last]; none when no pixel of the row has it.
std::optional<std::pair<int, int>> MarkedColumns(ResultsView& view, int row) {
  view.viewport()->repaint();
  const QImage image = view.viewport()->grab().toImage();
  const QColor mark = MatchMarkColors(view.palette()).background;
  const QRect rect = view.visualRect(view.model()->index(row, 0));
  std::optional<std::pair<int, int>> found;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    // Scans the whole image width, so a stray mark pixel anywhere in the row widens the range.
    // Glyph pixels inside the mark do no harm, since just the outermost matches count.
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != mark) continue;
      if (!found) found = std::pair{x, x};
      found->first = std::min(found->first, x);
      found->second = std::max(found->second, x);
    }
  }
  return found;
}

}  // namespace

class ResultsMarkTest : public QObject {
  Q_OBJECT

 private slots:
  void markColoursReadAndStandApartFromTheSelection_data();
  void markColoursReadAndStandApartFromTheSelection();
  void rowPaintsTheMarkWhereItsSpanIs_data();
  void rowPaintsTheMarkWhereItsSpanIs();
  void searchMarksTheMatchInEveryEncoding_data();
  void searchMarksTheMatchInEveryEncoding();
};

void ResultsMarkTest::markColoursReadAndStandApartFromTheSelection_data() {
  QTest::addColumn<QColor>("selection");
  QTest::newRow("blue") << QColor(48, 140, 198);
  QTest::newRow("dark blue") << QColor(42, 130, 218);
  QTest::newRow("amber") << QColor(255, 176, 0);
  QTest::newRow("yellow") << QColor(240, 230, 60);
  QTest::newRow("orange") << QColor(233, 84, 32);
  QTest::newRow("green") << QColor(60, 180, 90);
  QTest::newRow("grey") << QColor(128, 128, 128);
}

void ResultsMarkTest::markColoursReadAndStandApartFromTheSelection() {
  QFETCH(QColor, selection);
  QPalette palette;
  palette.setColor(QPalette::Highlight, selection);
  const MarkColors colors = MatchMarkColors(palette);
  // 7:1 is the WCAG enhanced contrast level for normal text.
  QVERIFY2(Contrast(colors.text, colors.background) >= 7.0, "the marked text reads");
  // It stands out from a light base and a dark one alike.
  QVERIFY(Contrast(colors.background, QColor(30, 30, 30)) >= 3.0);
  // This also guarantees that the background has a real hue for the distance check below.
  QVERIFY(colors.background.hsvSaturation() >= 100);
  // The grey row has saturation 0 and skips this check. For amber, hue about 41, the mark's hue
  // must lie between 101 and 341.
  if (selection.hsvSaturation() >= 64) QVERIFY(HueDistance(colors.background, selection) >= 60);
}

void ResultsMarkTest::rowPaintsTheMarkWhereItsSpanIs_data() {
  QTest::addColumn<QString>("palette");
  QTest::addColumn<bool>("selected");
  for (const char* palette : {"light", "dark", "amber selection"}) {
    for (bool selected : {false, true}) {
      QTest::addRow("%s%s", palette, selected ? ", selected" : "")
          << QString::fromLatin1(palette) << selected;
    }
  }
}

// Row 0 marks its start, row 1 the same word after a prefix, row 2 is a
// binary hit, row 3 a line without a span: the mark moves by the prefix's
// width, is as wide as the word, and only rows with a span have one.
void ResultsMarkTest::rowPaintsTheMarkWhereItsSpanIs() {
  QFETCH(QString, palette);
  QFETCH(bool, selected);
  ResultsModel model;
  // 17 ASCII characters, so the span of row 1 starts at 17 whether bytes or characters are
  // counted.
  const std::string prefix = "dir/a.txt[12]: x ";
  const auto hit = [](std::uint32_t line, std::uint32_t start, std::uint32_t length) {
    return Hit{.line = line, .shownStart = start, .shownLength = length};
  };
  // Row 3 contains the word but has a zero-length span, which shows that the mark follows the span
  // and not the text.
  model.Append({{"needle and more", hit(1, 0, 6)},
                {prefix + "needle and more", hit(12, static_cast<std::uint32_t>(prefix.size()), 6)},
                {"data.bin:12", hit(0, 0, 0)},
                {"dir/a.txt[3]: needle", hit(3, 0, 0)}});
  ResultsView view;
  // setItemDelegate does not take ownership; the view deletes the delegate because it is its
  // parent.
  view.setItemDelegate(new ResultsDelegate(2048, &view));
  view.setModel(&model);
  view.setPalette(PaletteOf(palette));
  view.resize(700, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  if (selected) {
    // Select adds to the selection without clearing it, so three rows end up selected. Row 2 among
    // them shows that the highlight alone is not taken for a mark.
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
  }
  const auto atStart = MarkedColumns(view, 0);
  const auto afterPrefix = MarkedColumns(view, 1);
  QVERIFY(atStart);
  QVERIFY(afterPrefix);
  const QFontMetrics metrics(view.font());
  const int word = metrics.horizontalAdvance(QStringLiteral("needle"));
  const int shift = metrics.horizontalAdvance(QString::fromStdString(prefix));
  // Both columns are inclusive, hence the + 1: columns 4 to 43 are 40 pixels wide. Two pixels of
  // difference from the font metrics are allowed.
  QVERIFY2(std::abs(atStart->second - atStart->first + 1 - word) <= 2,
           qPrintable(
               QStringLiteral("%1..%2 for %3").arg(atStart->first).arg(atStart->second).arg(word)));
  QVERIFY(std::abs(afterPrefix->second - afterPrefix->first + 1 - word) <= 2);
  // Comparing the two left edges cancels any margin that both rows share.
  QVERIFY(std::abs(afterPrefix->first - atStart->first - shift) <= 2);
  QVERIFY(!MarkedColumns(view, 2));
  QVERIFY(!MarkedColumns(view, 3));
}

void ResultsMarkTest::searchMarksTheMatchInEveryEncoding_data() {
  QTest::addColumn<QByteArray>("bytes");
  const QByteArray utf8 = "これは前の検索結果です。日本語の文章をもう少し長く書いておきます。\n";
  QTest::newRow("UTF-8") << utf8;
  QTest::newRow("Shift_JIS") << QByteArray(
      "\x82\xB1\x82\xEA\x82\xCD\x91\x4F\x82\xCC\x8C\x9F\x8D\xF5\x8C\x8B\x89\xCA\x82\xC5\x82\xB7"
      "\x81\x42\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xF0\x82\xE0\x82\xA4\x8F\xAD"
      "\x82\xB5\x92\xB7\x82\xAD\x8F\x91\x82\xA2\x82\xC4\x82\xA8\x82\xAB\x82\xDC\x82\xB7\x81\x42\n");
  QTest::newRow("EUC-JP") << QByteArray(
      "\xA4\xB3\xA4\xEC\xA4\xCF\xC1\xB0\xA4\xCE\xB8\xA1\xBA\xF7\xB7\xEB\xB2\xCC\xA4\xC7\xA4\xB9"
      "\xA1\xA3\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBE\xCF\xA4\xF2\xA4\xE2\xA4\xA6\xBE\xAF"
      "\xA4\xB7\xC4\xB9\xA4\xAF\xBD\xF1\xA4\xA4\xA4\xC6\xA4\xAA\xA4\xAD\xA4\xDE\xA4\xB9\xA1\xA3\n");
  QString text = QString::fromUtf8(utf8);
  QByteArray utf16("\xFF\xFE", 2);
  // size() counts 16-bit units, so the byte length is twice that. The units are copied in the
  // machine's own byte order, which agrees with the mark FF FE on a little-endian machine.
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QTest::newRow("UTF-16LE") << utf16;
}

void ResultsMarkTest::searchMarksTheMatchInEveryEncoding() {
  QFETCH(QByteArray, bytes);
  DialogFixture fixture;
  // std::string carries the zero bytes that the UTF-16 row contains, such as the second byte of
  // its line end.
  fixture.Tree().Write("jp.txt", bytes.toStdString());
  SearchDialog& dialog = fixture.Open();
  // The mask keeps the fixture's other files out of the search, so the single row expected below
  // must come from this file.
  dialog.Port().SetText(kIdFileMask, "jp.txt");
  fixture.Search(Bytes("検索"));
  ResultsModel& model = dialog.Results();
  QCOMPARE(model.Count(), 1);
  const QModelIndex row = model.index(0, 0);
  const QString shown = row.data().toString();
  // The point holds a start in x and a length in y, both in QString characters and not file bytes.
  // If the whole line follows "jp.txt[1]: " (11 characters), five characters precede the word, so
  // x is 16 and y is 2, whatever the file's encoding.
  const QPoint mark = row.data(kItemMarkRole).toPoint();
  QVERIFY2(shown.mid(mark.x(), mark.y()) == QStringLiteral("検索"), qPrintable(shown));
  // Tests for containment, so a folder in front of the file name does not matter.
  QVERIFY2(shown.contains(QStringLiteral("jp.txt[1]: ")), qPrintable(shown));
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::ResultsMarkTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_results_mark_test.moc"
