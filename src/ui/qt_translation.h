// Qt's own texts (standard buttons, the file dialog) in Japanese, whatever
// the locale, as the program's own texts are.
#pragma once

namespace talve {

// Loads qtbase_ja.qm from Qt's translations folder into the application.
// False when the file is missing (then Qt's texts stay English). Call once the
// QApplication exists; a second call does nothing.
bool InstallQtJapaneseTranslation();

}  // namespace talve
