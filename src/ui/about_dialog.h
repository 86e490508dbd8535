// The version box (template 130): the program's name and version and an OK
// button.
#pragma once

#include <QDialog>

#include <string>

namespace talve {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // `versionText` replaces the template's "1.00" in label 1045.
  AboutDialog(const std::string& versionText, QWidget* parent);

  QWidget* Control(int id) const;
};

}  // namespace talve
