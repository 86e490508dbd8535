// The main dialog's layout, its option interlocks, the start-up rules, the
// window rectangle and the busy state of the controls.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "busy_state.h"
#include "dialog_template.h"
#include "option_boxes.h"
#include "option_interlocks.h"
#include "search_dialog.h"
#include "status_bar.h"
#include "widget_dialog_port.h"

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

// `outer` moved into `area`, and shrunk to it only where it is larger.
QRect FitInto(QRect outer, const QRect& area) {
  outer.setWidth(std::min(outer.width(), area.width()));
  outer.setHeight(std::min(outer.height(), area.height()));
  outer.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - outer.width()));
  outer.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - outer.height()));
  return outer;
}

// The screen that shows most of `outer`; the primary screen when none does.
QScreen* ScreenFor(const QRect& outer) {
  QScreen* best = QGuiApplication::primaryScreen();
  long long bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(outer);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

// The client size the template gives the dialog: its controls and the menu bar.
QSize TemplateClientSize(const QMenuBar& menuBar) {
  return QSize(DialogUnitsToPixels(MainDialogTemplate().width),
               DialogUnitsToPixels(MainDialogTemplate().height) + menuBar.sizeHint().height());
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
  const QSize outer = size().grownBy(FrameMargins());
  PlaceWindow(QRect(QPoint(area.left() + (area.width() - outer.width()) / 2,
                           area.top() + (area.height() - outer.height()) / 2),
                    outer));
}

QMargins SearchDialog::FrameMargins() const {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  return frame.isNull() ? savedFrame_ : frame;
}

void SearchDialog::PlaceWindow(QRect outer) {
  QScreen* screen = ScreenFor(outer);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameMargins();
  // Smaller than its template the dialog's controls overlap; only a screen
  // smaller than that makes it smaller.
  const QSize minimum = TemplateClientSize(*menuBar_).boundedTo(area.size().shrunkBy(frame));
  setMinimumSize(minimum);
  const QSize client = outer.size().shrunkBy(frame).expandedTo(minimum);
  outer = FitInto(QRect(outer.topLeft(), client.grownBy(frame)), area);
  // Placed by its client area: before the window is first shown, X11 window
  // managers take a frame-inclusive position as the client's, so a window
  // restored by its outer rectangle crept up by its title bar at each start.
  setGeometry(outer.marginsRemoved(frame));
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
  PlaceWindow(outer);
}

}  // namespace talve
