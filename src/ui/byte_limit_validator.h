// Keeps a text box within its buffer, counted in bytes of the code page, so
// that what the user sees is what the program uses.
#pragma once

#include <QValidator>

#include <cstddef>

class QWidget;

namespace talve {

// For the edit of `box` (a line edit, or an editable combo box, whose item
// bytes count as they are). A text over `maxBytes` bytes loses whole
// characters from just before the cursor, which is where typing and pasting
// end: a keystroke into a full box is refused, a paste is cut to what fits,
// and the text around it stays.
class ByteLimitValidator : public QValidator {
 public:
  ByteLimitValidator(std::size_t maxBytes, QWidget* box);

  State validate(QString& input, int& pos) const override;

 private:
  std::size_t maxBytes_;
  QWidget* box_;
};

// Gives `box` a ByteLimitValidator of `maxBytes`.
void LimitTextBytes(QWidget* box, std::size_t maxBytes);

}  // namespace talve
