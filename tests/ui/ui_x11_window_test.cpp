// The window on a real X server with a window manager (run by
// tests/support/x11_desktop.sh: Xvfb and openbox): the window manager draws
// a title bar and a border around the client area and tells the program its
// size only once the window is mapped, so a window placed by its saved outer
// rectangle before that moved by the frame at every start. Each start here is
// a modal run as the program makes it, ended by the close request, on the
// settings the previous one saved.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

#include "regex_binding.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "search_state.h"
#include "ui_fixture.h"

namespace talve::test {
namespace {

// A window manager maps and frames a window in its own time; a loaded
// machine may take long.
constexpr int kDeadlineMs = 10000;

struct Placement {
  QRect client;
  QRect frame;
};

QString Describe(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// Mapped, drawn, and framed by the window manager.
bool Framed(const SearchDialog& dialog) {
  const QWindow* window = dialog.windowHandle();
  return dialog.isVisible() && window && window->isExposed() && !window->frameMargins().isNull();
}

// The frame as the window system reports it, which the dialog saves: the
// widget's own frame geometry may keep a frame from before the window
// manager had drawn one.
QRect FrameOf(const SearchDialog& dialog) { return dialog.windowHandle()->frameGeometry(); }

// Runs `whileUp` once the dialog's modal run has shown it.
class OnShown : public QObject {
 public:
  OnShown(QWidget& dialog, std::function<void()> whileUp)
      : dialog_(dialog), whileUp_(std::move(whileUp)) {
    dialog_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show && whileUp_) {
      QTimer::singleShot(0, this, std::exchange(whileUp_, {}));
    }
    return false;
  }

 private:
  QWidget& dialog_;
  std::function<void()> whileUp_;
};

}  // namespace

class X11WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void firstStartComesBackAtTheSecond();
  void movedWindowStaysOverRestarts();

 private:
  // One start of the program on the settings in the fixture's folder: waits
  // until the window is framed (and, when `expected` is given, until it shows
  // there), calls `act`, records where the window is and closes it as the
  // user does. False, with `failure` said, when the window did not get there.
  bool Start(const Placement* expected, const std::function<bool(SearchDialog&)>& act,
             Placement& seen);
  QString failure_;
};

void X11WindowTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
           "runs on an X server with a window manager (tests/support/x11_desktop.sh)");
}

bool X11WindowTest::Start(const Placement* expected, const std::function<bool(SearchDialog&)>& act,
                          Placement& seen) {
  failure_.clear();
  RegistryStore::ResetCurrentUser();  // read back from the file, as a new process does
  RegexBinding regex;
  SearchState state;
  SearchDialog dialog(state, regex, "jre32.dll");
  bool placed = false;
  auto here = [&] { return Placement{dialog.geometry(), FrameOf(dialog)}; };
  OnShown onShown(dialog, [&] {
    if (!QTest::qWaitFor([&] { return Framed(dialog); }, kDeadlineMs)) {
      failure_ = QStringLiteral("the window manager did not frame the window");
    } else if (expected && !QTest::qWaitFor(
                               [&] {
                                 const Placement now = here();
                                 return now.client == expected->client &&
                                        now.frame == expected->frame;
                               },
                               kDeadlineMs)) {
      failure_ = QStringLiteral("opened at client %1, frame %2; left at client %3, frame %4")
                     .arg(Describe(here().client), Describe(here().frame),
                          Describe(expected->client), Describe(expected->frame));
    } else {
      placed = !act || act(dialog);
    }
    seen = here();
    dialog.close();  // the close request: saves the settings and ends the run
  });
  dialog.Run();
  return placed;
}

// The first start, without settings, opens wholly on the screen; the second
// opens where the first was left.
void X11WindowTest::firstStartComesBackAtTheSecond() {
  DialogFixture fixture;
  Placement first;
  QVERIFY2(Start(nullptr, {}, first), qPrintable(failure_));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY2(screen.contains(first.frame), qPrintable(Describe(first.frame)));
  QVERIFY(first.frame.contains(first.client) && first.frame != first.client);
  Placement second;
  QVERIFY2(Start(&first, {}, second), qPrintable(failure_));
  QCOMPARE(second.client, first.client);
  QCOMPARE(second.frame, first.frame);
}

// Moved and resized by the user, the window keeps its client area and its
// frame over three restarts.
void X11WindowTest::movedWindowStaysOverRestarts() {
  DialogFixture fixture;
  const QPoint frameAt(100, 80);
  const QSize client(900, 650);
  Placement left;
  auto moveIt = [&](SearchDialog& dialog) {
    const QMargins frame = dialog.windowHandle()->frameMargins();
    left.client = QRect(frameAt + QPoint(frame.left(), frame.top()), client);
    left.frame = left.client.marginsAdded(frame);
    // Placed by its client area, as the window manager leaves it after a
    // drag: a frame position asks the window manager to apply a gravity the
    // window may not have told it yet.
    dialog.setGeometry(left.client);
    if (!QTest::qWaitFor(
            [&] { return dialog.geometry() == left.client && FrameOf(dialog) == left.frame; },
            kDeadlineMs)) {
      failure_ = QStringLiteral("not moved: client %1, frame %2")
                     .arg(Describe(dialog.geometry()), Describe(FrameOf(dialog)));
      return false;
    }
    return true;
  };
  Placement seen;
  QVERIFY2(Start(nullptr, moveIt, seen), qPrintable(failure_));
  QCOMPARE(seen.client, left.client);
  for (int restart = 1; restart <= 3; ++restart) {
    QVERIFY2(Start(&left, {}, seen),
             qPrintable(QStringLiteral("start %1: %2").arg(restart + 1).arg(failure_)));
    QCOMPARE(seen.client, left.client);
    QCOMPARE(seen.frame, left.frame);
  }
}

}  // namespace talve::test

int main(int argc, char** argv) {
  talve::test::X11WindowTest test;
  return talve::test::RunDialogTests(argc, argv, test);
}

#include "ui_x11_window_test.moc"
