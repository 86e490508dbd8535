#include "ui/search_app.h"

#include <QApplication>

#include "core/journal_recorder.h"
#include "core/regex_binding.h"
#include "core/search_state.h"
#include "platform/codepage.h"
#include "ui/dialog_font.h"
#include "ui/program_icon.h"
#include "ui/qt_translation.h"
#include "ui/search_dialog.h"

namespace talve {

int SearchApp::Run(int argc, char** argv) {
  SetLocaleAndCodePage();
  QApplication application(argc, argv);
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
  SearchDialog dialog(TheSearchState(), TheRegexBinding());
  dialog.Run();
  return false;
}

}  // namespace talve
