// The dialogs' font: asked for by its template name, with substitutes that a
// plain Linux desktop has.
#pragma once

#include <QFont>

#include "dialog_template.h"

namespace talve {

// Registers Noto Sans Mono CJK JP, then IPAGothic, for the template font. Once
// per process.
void InstallFontSubstitutions();

// The font a template names, at its point size.
QFont TemplateFont(const DialogTemplate& dialogTemplate);

// A static text's height in pixels: the template's, or the line height of
// `font` where that is taller (the substitutes space their lines more widely
// than the template's font), so that no text loses its foot.
int StaticTextHeight(const QFont& font, int templatePixels);

}  // namespace talve
