#include "log_file_dialog.h"

#include <QFileDialog>

namespace talve {

std::unique_ptr<QFileDialog> MakeLogFileDialog(QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(QStringLiteral("LOG"));
  dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog->selectFile(QStringLiteral("TALVE32.LOG"));
  return dialog;
}

QString ChooseLogFile(QWidget* parent) {
  std::unique_ptr<QFileDialog> dialog = MakeLogFileDialog(parent);
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace talve
