// The dialogs' font: asked for by its template name, with substitutes that a
// plain Linux desktop has.
#pragma once

#include <QFont>

#include "ui/dialog_template.h"

namespace talve {

// Registers Noto Sans Mono CJK JP, then IPAGothic, for the template font. Once
// per process.
void InstallFontSubstitutions();

// The font a template names, at its point size.
QFont TemplateFont(const DialogTemplate& dialogTemplate);

}  // namespace talve
