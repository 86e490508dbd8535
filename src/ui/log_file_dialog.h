// The save-file dialog of the results log.
#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace talve {

// A save dialog over `parent` that starts with the name "TALVE32.LOG", adds
// ".LOG" to a name typed without a suffix, asks before an existing file is
// replaced, and offers no list of file types.
std::unique_ptr<QFileDialog> MakeLogFileDialog(QWidget* parent);

// Runs that dialog modally: the chosen full path, or an empty text when the
// user cancelled.
QString ChooseLogFile(QWidget* parent);

}  // namespace talve
