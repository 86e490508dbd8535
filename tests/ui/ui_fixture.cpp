#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdlib>

#include "codepage.h"
#include "dialog_font.h"
#include "registry_store.h"
#include "status_bar.h"
#include "string_table.h"
#include "support/desktop_env.h"
#include "widget_dialog_port.h"

namespace talve::test {

SearchState& TheSearchState() {
  static SearchState state;
  return state;
}

DialogFixture::DialogFixture() {
  setenv("HOME", home_.path().toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit().constData(), 1);
  RegistryStore::ResetCurrentUser();  // the store reads the new folder
  tree_.Write("a.txt", "hello world\nsecond line\nHELLO again\n");
  tree_.Write("sub/b.txt", "nothing here\nsay hello from sub\n");
  tree_.Write("notes.dat", "no match at all\n");
  tree_.MakeFolder("odd]name");
  chdir_ = std::make_unique<ScopedChdir>(tree_.Root());
  TheSearchState().runState.store(RunState::Idle);
  TheSearchState().stopRequested.store(0);
  TheSearchState().closeAfterJob.store(0);
  SetMessageHandler([this](QWidget*, const MessageRequest& request) {
    messages.push_back(request);
    if (onMessage) onMessage(request);
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
}

DialogFixture::~DialogFixture() {
  Drop();
  RegistryStore::ResetCurrentUser();
  SetMessageHandler({});
}

SearchDialog& DialogFixture::Open(bool withRegex) {
  Drop();
  regex_ = std::make_unique<RegexBinding>();
  dialog_ = std::make_unique<SearchDialog>(
      TheSearchState(), *regex_, withRegex ? "jre32.dll" : "no-such-library-for-tests.dll");
  if (beforeInit) beforeInit(*dialog_);
  dialog_->OnInitDialog();
  dialog_->show();
  QCoreApplication::processEvents();
  return *dialog_;
}

void DialogFixture::Drop() {
  dialog_.reset();
  regex_.reset();
}

DialogPort& DialogFixture::Port() { return dialog_->Port(); }

std::vector<int> DialogFixture::MessageIds() const {
  std::vector<int> ids;
  for (const MessageRequest& request : messages) {
    for (int id = 59143; id <= 59167; ++id) {
      if (!LoadString(id).empty() && LoadString(id) == request.text) ids.push_back(id);
    }
  }
  return ids;
}

void DialogFixture::Search(const std::string& text) {
  Port().SetText(kIdSearchString, text);
  Click(kIdSearch);
  WaitForJob();
}

void DialogFixture::WaitForJob() {
  QTRY_VERIFY_WITH_TIMEOUT(!dialog_->WorkerRunning(), 30000);
  QCoreApplication::processEvents();
}

void DialogFixture::Click(int id) { qobject_cast<QAbstractButton*>(dialog_->Control(id))->click(); }

QString DialogFixture::StatusText(int part) { return dialog_->StatusBarControl()->PartText(part); }

std::string Bytes(const char* utf8) { return CodePageText(utf8); }

int RunDialogTests(int argc, char** argv, QObject& test) {
  // Whatever programs, desktop entries and MIME defaults the machine has: the
  // first start's editor offers and every start see only the tests' own.
  DesktopEnv desktop;
  // One desktop-sized screen, the same on every machine: the platform's own
  // 800 x 800 screen is narrower than the dialog. A test that brings its own
  // screens (QT_QPA_PLATFORM with a configuration) keeps them.
  TempTree screens;
  const char* platform = getenv("QT_QPA_PLATFORM");
  const bool onX11 = platform && std::string(platform).rfind("xcb", 0) == 0;
  if (!platform || std::string(platform) == "offscreen") {
    const std::string config = screens.Write(
        "screens.json",
        R"({"windowFrameMargins": true, "screens": [{"name": "desktop", "x": 0, "y": 0,)"
        R"( "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  // With an X display the bus library would start a session bus for it
  // (dbus-launch) that outlives the test: an address that leads nowhere.
  if (onX11) {
    const std::string nowhere = "unix:path=" + desktop.Tree().Path("runtime/no-bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
  }
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  SetCodePage(CodePageKind::Utf8);
  QApplication application(argc, argv);
  InstallFontSubstitutions();
  return QTest::qExec(&test, argc, argv);
}

}  // namespace talve::test
