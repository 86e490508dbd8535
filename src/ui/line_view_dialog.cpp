#include "line_view_dialog.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

#include "control_ids.h"
#include "dialog_font.h"
#include "dialog_template.h"
#include "encoding_convert.h"
#include "hit_context.h"
#include "list_rows.h"
#include "member_copies.h"
#include "results_delegate.h"
#include "shown_text.h"

namespace talve {
namespace {

// The context text shows at most this many rows at once; more scroll.
constexpr int kMaxContextRows = 15;

// `bytes` of code page `from` as the viewer shows them.
QString Shown(std::string_view bytes, CodePageKind from) {
  const std::string utf8 = ConvertForDisplay(bytes, from, CodePageKind::Utf8);
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  text.replace(QChar(0), QChar(0x2400));  // what follows a NUL stays visible
  return text;
}

QString WhyNoContext(ContextStatus status) {
  switch (status) {
    case ContextStatus::Gone:
      return QStringLiteral("ファイルが見つからないため、前後の行を表示できません。");
    case ContextStatus::Changed:
      return QStringLiteral("検索の後でファイルが変更されたため、前後の行を表示できません。");
    case ContextStatus::Unreadable:
    case ContextStatus::Ok:
      break;
  }
  return QStringLiteral("ファイルを読めないため、前後の行を表示できません。");
}

}  // namespace

LineViewDialog::LineViewDialog(QWidget* owner) : QDialog(owner) {
  const DialogTemplate& dialogTemplate = LineViewDialogTemplate();
  setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(TemplateFont(dialogTemplate));
  setFixedSize(DialogUnitsToPixels(dialogTemplate.width),
               DialogUnitsToPixels(dialogTemplate.height));
  const ControlTemplate& entry = dialogTemplate.controls.front();
  lineEdit = new QLineEdit(this);
  lineEdit->setObjectName(QStringLiteral("control%1").arg(entry.id));
  lineEdit->setAccessibleName(QStringLiteral("検索結果の行"));
  lineEdit->setFrame((entry.flags & kFlagBorder) != 0);
  lineEdit->setGeometry(DialogUnitsToPixels(entry.x), DialogUnitsToPixels(entry.y),
                        DialogUnitsToPixels(entry.width), DialogUnitsToPixels(entry.height));
  // A dialog without buttons: Enter is the OK command, Esc the Cancel one.
  connect(lineEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void LineViewDialog::OnInitDialog() {
  if (!sourceList || !sourceList->model()) return;
  const int row = SelectedRow(*sourceList);
  if (row < 0) return;
  lineEdit->setText(sourceList->model()->index(row, 0).data(Qt::DisplayRole).toString());
  lineEdit->setCursorPosition(0);  // the line's start in view; End reaches the rest
  if (contextLines > 0 && hitFile && hit.kind == HitKind::Text && hit.line > 0) ShowContext();
}

void LineViewDialog::ShowContext() {
  contextView = new QTextEdit(this);
  contextView->setObjectName(QStringLiteral("contextView"));
  contextView->setAccessibleName(QStringLiteral("前後の行"));
  contextView->setReadOnly(true);
  contextView->setLineWrapMode(QTextEdit::NoWrap);
  contextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  HitContext context;
  if (hitFile->member.Packed()) {
    // A member has no file of its own: it is read from the private copy that
    // opening it would use (none when the archive changed or cannot be read).
    const PackedMember& member = hitFile->member;
    const std::string copy =
        MemberCopies::Instance().CopyOf(member.archive, member.index, member.name);
    if (copy.empty()) {
      context.status = ContextStatus::Unreadable;
    } else {
      context = ReadHitContext(*hitFile, hit.line, contextLines, copy);
    }
  } else {
    context = ReadHitContext(*hitFile, hit.line, contextLines);
  }
  QTextCursor cursor(contextView->document());
  if (context.status != ContextStatus::Ok) {
    cursor.insertText(
        WhyNoContext(context.status) + QLatin1Char('\n') +
        QString::fromUtf8(ConvertForDisplay(hitFile->path, CurrentCodePage(), CodePageKind::Utf8)));
  }
  const MarkColors colors = MatchMarkColors(palette());
  QColor lineBackground = colors.background;
  lineBackground.setAlpha(64);
  const int numberWidth =
      context.lines.empty() ? 1
                            : static_cast<int>(std::to_string(context.lines.back().number).size());
  for (std::size_t i = 0; i < context.lines.size(); ++i) {
    const ContextLine& line = context.lines[i];
    const bool isHit = line.number == hit.line;
    QTextBlockFormat block;
    if (isHit) block.setBackground(lineBackground);
    if (i == 0) {
      cursor.setBlockFormat(block);
    } else {
      cursor.insertBlock(block, QTextCharFormat());
    }
    const std::string_view piece(line.piece.data(), ShownLength(line.piece));
    cursor.insertText(QString::number(line.number).rightJustified(numberWidth) +
                      QLatin1String(isHit ? ": " : "- "));
    if (!isHit) {
      cursor.insertText(Shown(piece, context.codePage));
      continue;
    }
    // The match in the piece as the walk found it, held to what is shown.
    const std::size_t start = std::min<std::size_t>(hit.matchStart, piece.size());
    const std::size_t end = std::min<std::size_t>(start + hit.matchLength, piece.size());
    QTextCharFormat marked;
    marked.setBackground(colors.background);
    marked.setForeground(colors.text);
    cursor.insertText(Shown(piece.substr(0, start), context.codePage), QTextCharFormat());
    cursor.insertText(Shown(piece.substr(start, end - start), context.codePage), marked);
    cursor.insertText(Shown(piece.substr(end), context.codePage), QTextCharFormat());
  }
  // Rows enough for the lines (or the note), at most kMaxContextRows.
  const int rows = std::clamp(contextView->document()->blockCount() + 1, 2, kMaxContextRows);
  const int height = contextView->fontMetrics().lineSpacing() * rows +
                     2 * contextView->frameWidth() +
                     static_cast<int>(2 * contextView->document()->documentMargin()) +
                     contextView->horizontalScrollBar()->sizeHint().height();
  const QRect edit = lineEdit->geometry();
  contextView->setGeometry(edit.left(), edit.bottom() + 1, edit.width(), height);
  setFixedSize(width(), edit.bottom() + 1 + height);
  // The hit's line in sight, the text's start at the left.
  QTextCursor hitLine(contextView->document());
  for (QTextBlock b = contextView->document()->begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) hitLine = QTextCursor(b);
  }
  contextView->setTextCursor(hitLine);
  contextView->ensureCursorVisible();
}

void LineViewDialog::keyPressEvent(QKeyEvent* event) {
  // Enter closes the viewer wherever its focus is, as in the edit box.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

int LineViewDialog::DoModal() {
  OnInitDialog();
  return exec();
}

}  // namespace talve
