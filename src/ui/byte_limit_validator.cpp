#include "byte_limit_validator.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "codepage.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

std::size_t CodePageBytes(const QString& text) { return Utf8ToCodePage(text.toStdString()).size(); }

// Length in QChars of the character at `at`: a surrogate pair is one character.
qsizetype CharacterAt(const QString& text, qsizetype at) {
  return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2
                                                                                             : 1;
}

// The longest run of whole characters from the start of `text` that fits.
QString FittingStart(const QString& text, std::size_t maxBytes) {
  std::size_t bytes = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    const qsizetype length = CharacterAt(text, end);
    const std::size_t more = CodePageBytes(text.mid(end, length));
    if (bytes + more > maxBytes) break;
    bytes += more;
    end += length;
  }
  return text.left(end);
}

}  // namespace

ByteLimitValidator::ByteLimitValidator(std::size_t maxBytes, QWidget* box)
    : QValidator(box), maxBytes_(maxBytes), box_(box) {}

QValidator::State ByteLimitValidator::validate(QString& input, int& pos) const {
  if (BoxTextBytes(box_, input).size() <= maxBytes_) return Acceptable;
  const QString after = input.mid(pos);
  const std::size_t afterBytes = CodePageBytes(after);
  if (afterBytes > maxBytes_) {
    // Only a text set whole can be this long; its start is kept.
    input = FittingStart(input, maxBytes_);
    pos = std::min<int>(pos, static_cast<int>(input.size()));
    return Acceptable;
  }
  const QString before = FittingStart(input.left(pos), maxBytes_ - afterBytes);
  input = before + after;
  pos = static_cast<int>(before.size());
  return Acceptable;
}

void LimitTextBytes(QWidget* box, std::size_t maxBytes) {
  auto* validator = new ByteLimitValidator(maxBytes, box);
  if (auto* combo = qobject_cast<QComboBox*>(box)) {
    combo->setValidator(validator);
  } else if (auto* edit = qobject_cast<QLineEdit*>(box)) {
    edit->setValidator(validator);
  }
}

}  // namespace talve
