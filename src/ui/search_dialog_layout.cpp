// The main dialog's layout, its option interlocks, the start-up rules, the
// window rectangle and the busy state of the controls.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "core/busy_state.h"
#include "core/option_boxes.h"
#include "core/option_interlocks.h"
#include "ui/dialog_template.h"
#include "ui/search_dialog.h"
#include "ui/status_bar.h"
#include "ui/widget_dialog_port.h"

namespace talve {
namespace {

constexpr int kResultsLeft = 2;
constexpr int kResultsTop = 265;
constexpr int kResultsHeightLess = 285;
constexpr int kButtonGap = 2;
constexpr int kStatusPart1Width = 260;

// Template button places: the buttons keep these tops whatever the frame.
int TemplateTop(int id) {
  for (const ControlTemplate& entry : MainDialogTemplate().controls) {
    if (entry.id == id) return DialogUnitsToPixels(entry.y);
  }
  return 0;
}

}  // namespace

void SearchDialog::EnableInputs(bool idle) {
  const BusyConditions conditions{regexAvailable_, Checked(kIdBinary), Checked(kIdRegex)};
  for (const ControlEnable& control : InputStates(idle, conditions)) {
    port_->EnableControl(control.id, control.enabled);
  }
}

void SearchDialog::LayoutControls() {
  const int width = client_->width();
  const int height = client_->height();
  if (resultsView_) {
    resultsView_->setGeometry(kResultsLeft, kResultsTop, std::max(0, width - kResultsLeft),
                              std::max(0, height - kResultsHeightLess));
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
  // The interlocked boxes follow the startup rules; the others keep their marks.
  for (const OptionBox& box : kOptionBoxes) {
    const bool interlocked = box.flag == kOptRegex || box.flag == kOptFuzzy;
    if (!interlocked) port_->SetCheckState(box.id, CheckStateOf(HasOption(flags, box.flag)));
  }
  InterlockedBoxes stored = ReadInterlockedBoxes();
  stored.regex.checked = HasOption(flags, kOptRegex);
  stored.fuzzy.checked = HasOption(flags, kOptFuzzy);
  WriteInterlockedBoxes(AtStartup(stored, regexAvailable_));
}

void SearchDialog::OnOptionClicked(int id) {
  WriteInterlockedBoxes(AfterClick(ReadInterlockedBoxes(), id, regexAvailable_));
}

InterlockedBoxes SearchDialog::ReadInterlockedBoxes() {
  InterlockedBoxes boxes;
  for (int id : {kIdCaseSensitive, kIdRegex, kIdFuzzy, kIdBinary}) {
    boxes.Box(id) = {Checked(id), port_->IsControlEnabled(id)};
  }
  return boxes;
}

// Only what changed is written, so a box the rules leave alone is not touched.
void SearchDialog::WriteInterlockedBoxes(const InterlockedBoxes& boxes) {
  const InterlockedBoxes now = ReadInterlockedBoxes();
  for (int id : {kIdCaseSensitive, kIdRegex, kIdFuzzy, kIdBinary}) {
    const CheckBoxState& box = boxes.Box(id);
    const CheckBoxState& old = now.Box(id);
    if (box.checked != old.checked) {
      port_->SetCheckState(id, CheckStateOf(box.checked));
    }
    if (box.enabled != old.enabled) port_->EnableControl(id, box.enabled);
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
