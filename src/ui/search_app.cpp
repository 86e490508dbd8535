#include "search_app.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "codepage.h"
#include "command_line.h"
#include "dialog_font.h"
#include "journal_recorder.h"
#include "program_icon.h"
#include "qt_translation.h"
#include "regex_binding.h"
#include "search_dialog.h"
#include "search_state.h"

namespace talve {

namespace {

constexpr int kExitUsage = 2;

// Prints what the command line asks for; true when the program ends here.
bool Answered(const CommandLineCheck& check, int& exitCode) {
  switch (check.action) {
    case CommandLineAction::RunDialog:
      return false;
    case CommandLineAction::ShowHelp:
      std::fputs(HelpText().c_str(), stdout);
      break;
    case CommandLineAction::ShowVersion:
      std::fputs(VersionText().c_str(), stdout);
      break;
    case CommandLineAction::Refuse:
      std::fputs(check.hint.c_str(), stderr);
      exitCode = kExitUsage;
      return true;
  }
  exitCode = 0;
  return true;
}

}  // namespace

int SearchApp::Run(int argc, char** argv) {
  // Before any window system is asked for, so that these work without one.
  int exitCode = 0;
  if (Answered(CheckCommandLine(argc, argv), exitCode)) return exitCode;
  SetLocaleAndCodePage();
  QApplication application(argc, argv);
  // Qt has taken its own options out; whatever it did not know is left.
  const CommandLineCheck left = CheckLeftOverArguments(argc, argv);
  if (Answered(left, exitCode)) return exitCode;
  // Taken from where the program was started, before the dialog moves on.
  if (!left.folder.empty()) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(left.folder, failed);
    startFolder_ = failed ? left.folder : absolute.string();
  }
  QApplication::setApplicationName(QStringLiteral("talve"));
  // Names the menu entry, from which the desktop takes the window's name and icon.
  QApplication::setDesktopFileName(QStringLiteral(TALVE_APP_ID));
  QApplication::setWindowIcon(ProgramIcon());
  InstallFontSubstitutions();
  InstallQtJapaneseTranslation();
  CloseInterruptedJournalRuns();
  InitInstance();
  return 0;
}

bool SearchApp::InitInstance() {
  // The dialog's own record of its searches; the results live as long as it.
  auto state = std::make_unique<SearchState>();
  SearchDialog dialog(*state, TheRegexBinding());
  dialog.SetStartFolder(startFolder_);
  dialog.Run();
  return false;
}

}  // namespace talve
