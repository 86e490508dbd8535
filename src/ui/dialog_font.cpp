#include "dialog_font.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace talve {

void InstallFontSubstitutions() {
  const QString family = QString::fromUtf8(MainDialogTemplate().fontFamily);
  if (!QFont::substitutes(family).isEmpty()) return;
  // IPAGothic draws 0x5C as a yen sign, which misleads in paths, "\n" and
  // regular expressions; it is only the fallback.
  QFont::insertSubstitutions(
      family, {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic")});
}

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
  QFont font(QString::fromUtf8(dialogTemplate.fontFamily));
  // The templates were drawn with base units of 8 x 16 pixels: 12 points at
  // 96 dots per inch. Qt scales pixels for dense screens itself.
  font.setPixelSize(dialogTemplate.fontPointSize * 96 / 72);
  return font;
}

int StaticTextHeight(const QFont& font, int templatePixels) {
  return std::max(templatePixels, QFontMetrics(font).height());
}

}  // namespace talve
