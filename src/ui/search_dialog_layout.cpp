// The main dialog's layout, its option interlocks, the start-up rules, the
// window rectangle and the busy state of the controls.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "core/option_boxes.h"
#include "ui/dialog_template.h"
#include "ui/search_dialog.h"
#include "ui/status_bar.h"
#include "ui/widget_dialog_port.h"

namespace talve {
namespace {

constexpr int kResultsLeft = 2;
constexpr int kResultsTop = 265;
constexpr int kResultsHeightLess = 285;
constexpr int kPageRowHeight = 15;
constexpr int kButtonGap = 2;
constexpr int kStatusPart1Width = 260;

// When an entry of the busy-state table applies.
enum class BusyCondition {
  Always,
  RegexAvailableNotBinary,  // regexAvailable is 1 and the binary box is unchecked
  NeitherRegexNorBinary,    // neither the regular-expression nor the binary box is checked
};

struct BusyRule {
  int id;
  bool enabledWhileBusy;
  bool enabledWhileIdle;
  BusyCondition condition;
};

// In the order the controls are set. Replace, the replacement string, the
// backup, message and application boxes, Exit and the results stay as they are.
constexpr BusyRule kBusyTable[] = {
    {kIdStop, true, false, BusyCondition::Always},
    {kIdSearch, false, true, BusyCondition::Always},
    {kIdSearchString, false, true, BusyCondition::Always},
    {kIdFileMask, false, true, BusyCondition::Always},
    {kIdSubfolders, false, true, BusyCondition::Always},
    {kIdOneHit, false, true, BusyCondition::Always},
    {kIdExclude, false, true, BusyCondition::Always},
    {kIdBinary, false, true, BusyCondition::Always},
    {kIdRegex, false, true, BusyCondition::RegexAvailableNotBinary},
    {kIdFuzzy, false, true, BusyCondition::RegexAvailableNotBinary},
    {kIdCaseSensitive, false, true, BusyCondition::NeitherRegexNorBinary},
    {kIdExclusionText, false, true, BusyCondition::Always},
    {kIdFolderList, false, true, BusyCondition::Always},
    {kIdDriveBox, false, true, BusyCondition::Always},
    {kIdPathBox, false, true, BusyCondition::Always},
};

// Template button places: the buttons keep these tops whatever the frame.
int TemplateTop(int id) {
  for (const ControlTemplate& entry : MainDialogTemplate().controls) {
    if (entry.id == id) return DialogUnitsToPixels(entry.y);
  }
  return 0;
}

}  // namespace

void SearchDialog::EnableInputs(bool idle) {
  for (const BusyRule& rule : kBusyTable) {
    bool applies = true;
    switch (rule.condition) {
      case BusyCondition::Always:
        break;
      case BusyCondition::RegexAvailableNotBinary:
        applies = regexAvailable_ == 1 && !Checked(kIdBinary);
        break;
      case BusyCondition::NeitherRegexNorBinary:
        applies = !Checked(kIdRegex) && !Checked(kIdBinary);
        break;
    }
    if (applies) port_->EnableControl(rule.id, idle ? rule.enabledWhileIdle : rule.enabledWhileBusy);
  }
}

void SearchDialog::LayoutControls() {
  const int width = client_->width();
  const int height = client_->height();
  if (resultsView_) {
    resultsView_->setGeometry(kResultsLeft, kResultsTop, std::max(0, width - kResultsLeft),
                              std::max(0, height - kResultsHeightLess));
    // The list's client height: inside its frame, above its horizontal scroll
    // bar. Integer division truncates toward zero: a height of 0 gives -1.
    const int clientHeight =
        std::max(0, resultsView_->height() - 2 * resultsView_->frameWidth() -
                        resultsView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                           resultsView_));
    resultsPageSize_ = (clientHeight - kPageRowHeight) / kPageRowHeight;
  }
  for (int id : {kIdSearch, kIdReplace, kIdStop, kIdExit}) {
    QWidget* button = Control(id);
    if (!button) continue;
    button->move(width - button->width() - kButtonGap, TemplateTop(id));
  }
  if (statusBar_) {
    statusBar_->Dock();
    statusBar_->SetParts(width - kStatusPart1Width, width);
  }
}

void SearchDialog::ApplyStartupOptions(std::uint32_t flags) {
  const bool binary = HasOption(flags, kOptBinary);
  for (const OptionBox& box : kOptionBoxes) {
    // The regular-expression boxes keep their marks only with the library and
    // without binary search; otherwise they stay unchecked.
    const bool regexBox = box.flag == kOptRegex || box.flag == kOptFuzzy;
    if (regexBox && (binary || regexAvailable_ != 1)) continue;
    port_->SetCheckState(box.id, CheckStateOf(HasOption(flags, box.flag)));
  }
  if (binary) {
    port_->EnableControl(kIdRegex, false);
    port_->EnableControl(kIdFuzzy, false);
    port_->EnableControl(kIdCaseSensitive, false);
    return;
  }
  if (Checked(kIdRegex)) {
    port_->SetCheckState(kIdCaseSensitive, kCheckChecked);
    port_->EnableControl(kIdCaseSensitive, false);
  }
}

void SearchDialog::OnRegexClicked() {
  if (Checked(kIdRegex)) {
    port_->SetCheckState(kIdCaseSensitive, kCheckChecked);
    port_->EnableControl(kIdCaseSensitive, false);
  } else {
    port_->SetCheckState(kIdFuzzy, kCheckUnchecked);
    port_->SetCheckState(kIdCaseSensitive, kCheckUnchecked);
    port_->EnableControl(kIdCaseSensitive, true);
  }
}

void SearchDialog::OnFuzzyClicked() {
  if (!Checked(kIdFuzzy)) return;  // the regular-expression box stays checked
  port_->SetCheckState(kIdCaseSensitive, kCheckChecked);
  port_->EnableControl(kIdCaseSensitive, false);
  port_->SetCheckState(kIdRegex, kCheckChecked);
}

void SearchDialog::OnBinaryClicked() {
  const bool binary = Checked(kIdBinary);
  if (binary) {
    port_->SetCheckState(kIdCaseSensitive, kCheckUnchecked);
    port_->SetCheckState(kIdRegex, kCheckUnchecked);
    port_->SetCheckState(kIdFuzzy, kCheckUnchecked);
  }
  port_->EnableControl(kIdCaseSensitive, !binary);
  if (regexAvailable_ == 1) {
    port_->EnableControl(kIdRegex, !binary);
    port_->EnableControl(kIdFuzzy, !binary);
  }
}

void SearchDialog::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(area.left() + (area.width() - outer.width()) / 2,
       area.top() + (area.height() - outer.height()) / 2);
}

void SearchDialog::ApplyWindowRect(const WindowRect& stored, const WindowRect& defaultRect) {
  // The defaults name the centred window and its client size: keep the window
  // as centred rather than sizing it by its screen position.
  if (stored.left == defaultRect.left && stored.top == defaultRect.top &&
      stored.right == defaultRect.right && stored.bottom == defaultRect.bottom) {
    return;
  }
  const QRect outer(stored.left, stored.top, stored.right - stored.left,
                    stored.bottom - stored.top);
  if (outer.width() <= 0 || outer.height() <= 0) return;  // degenerate: the default
  bool visible = false;
  for (QScreen* screen : QGuiApplication::screens()) {
    visible = visible || screen->geometry().intersects(outer);
  }
  if (!visible) return;  // wholly off-screen: the default
  const QSize frame = frameGeometry().size() - geometry().size();
  move(outer.topLeft());
  resize(std::max(1, outer.width() - frame.width()), std::max(1, outer.height() - frame.height()));
}

}  // namespace talve
