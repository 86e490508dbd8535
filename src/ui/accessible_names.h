// What a screen reader calls the main dialog's boxes. A box is named by the
// label a sighted user reads it by: the one on its left on its own line, or
// else the one just above it, without the label's colon and mnemonic; the
// boxes that have no label of their own get names of what they hold.
#pragma once

#include <QString>

#include <span>

class QWidget;

namespace talve {

struct ControlTemplate;

// One control of a template with the widget made from it.
struct MadeControl {
  const ControlTemplate* entry;
  QWidget* widget;
};

// The label's text as a name: without a mnemonic ("&", "(&C)") and without
// a trailing colon, half-width or full-width.
QString NameOfLabel(const QString& labelText);

// Names every box among `controls` and makes each label its box's buddy, so
// that readers also see which label belongs to which box.
void NameBoxesByTheirLabels(std::span<const MadeControl> controls);

}  // namespace talve
