// Folder navigation of the main dialog: the drive box, the path box with its
// current-folder entry, and the folder list.
#include <strings.h>
#include <sys/stat.h>

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "drives.h"
#include "listing.h"
#include "search_dialog.h"
#include "string_table.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

constexpr std::int64_t kHistoryEntry = 0;
constexpr std::int64_t kCurrentFolderEntry = 1;

// Case-insensitive order by text, as the sorted list shows its entries.
bool ListOrder(const std::string& a, const std::string& b) {
  const int folded = strcasecmp(a.c_str(), b.c_str());
  return folded != 0 ? folded < 0 : a < b;
}

// The folder list's texts for the current folder: files by name, folders
// (and the parent) in square brackets; system entries are not listed. The
// parent comes first, whatever sorts before "[" (dot files, digits), so that
// the list's first entry always leads up.
std::vector<std::string> FolderListTexts() {
  std::vector<std::string> texts;
  bool hasParent = false;
  for (const FindRecord& record : ListFolder("*.*")) {
    if (record.name == ".") continue;
    if (record.attributes & kAttrSystem) continue;
    if (record.name == "..") {
      hasParent = true;
      continue;
    }
    texts.push_back((record.attributes & kAttrFolder) ? "[" + record.name + "]" : record.name);
  }
  std::sort(texts.begin(), texts.end(), ListOrder);
  if (hasParent) texts.insert(texts.begin(), "[..]");
  return texts;
}

// The first local file or folder among what is dropped, as the bytes of its
// path (a name that is no UTF-8 survives); empty when there is none.
std::string DroppedPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.isEmpty()) return path.toStdString();
  }
  return {};
}

}  // namespace

void SearchDialog::FillDriveBox() {
  for (const Drive& drive : DriveTable::Instance().Drives()) {
    port_->InsertListEntry(kIdDriveBox, -1, DriveBoxText(drive), drive.number);
  }
}

void SearchDialog::ShowCurrentFolder(const std::string& folder) {
  if (port_->ListCount(kIdPathBox) > 0) {
    port_->SelectListEntry(kIdPathBox, 0);
    if (port_->ListData(kIdPathBox, 0) != kHistoryEntry) port_->DeleteListEntry(kIdPathBox, 0);
  }
  port_->InsertListEntry(kIdPathBox, 0, folder, kCurrentFolderEntry);
  port_->SelectListEntry(kIdPathBox, 0);
}

void SearchDialog::RefillFolderList() {
  qobject_cast<QListWidget*>(Control(kIdFolderList))->clear();
  for (const std::string& text : FolderListTexts()) {
    port_->InsertListEntry(kIdFolderList, -1, text, 0);
  }
  port_->SelectListEntry(kIdFolderList, -1);
}

void SearchDialog::SyncDriveBox(const std::string& path) {
  // The drive is the one whose mount point is the longest prefix of the path.
  const int drive = DriveTable::Instance().DriveOfPath(path);
  if (drive == 0) return;
  for (int i = 0; i < port_->ListCount(kIdDriveBox); ++i) {
    if (port_->ListData(kIdDriveBox, i) == drive) {
      port_->SelectListEntry(kIdDriveBox, i);
      return;
    }
  }
}

void SearchDialog::ChangeToPathBoxFolder() {
  std::string path = port_->Text(kIdPathBox);
  if (DriveTable::Instance().ChangeFolder(path) != 0) {
    Warn(MessageId::kFolderChangeFailed);
    if (DriveTable::Instance().ChangeFolder(startupFolder_) != 0) {
      Warn(MessageId::kFolderChangeFailed);
      return;
    }
    ShowCurrentFolder(startupFolder_);
    path = port_->Text(kIdPathBox);
  }
  SyncDriveBox(path);
  RefillFolderList();
}

void SearchDialog::ChangeDrive() {
  const int selected = port_->SelectedListIndex(kIdDriveBox);
  const auto drive = static_cast<int>(port_->ListData(kIdDriveBox, selected));
  if (selected < 0 || DriveTable::Instance().ChangeDrive(drive) != 0) {
    Warn(MessageId::kDriveChangeFailed);
    ShowCurrentFolder(DriveTable::CurrentFolder());
    ChangeToPathBoxFolder();
    return;
  }
  ShowCurrentFolder(DriveTable::CurrentFolder());
  RefillFolderList();
}

void SearchDialog::ActivateFolderEntry() {
  const int selected = port_->SelectedListIndex(kIdFolderList);
  if (selected < 0) return;
  const std::string text = port_->ListText(kIdFolderList, selected);
  if (text.empty() || text[0] != '[') {
    port_->SetText(kIdFileMask, text);
    return;
  }
  const std::size_t close = text.find(']', 1);
  std::string folder = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  if (DriveTable::Instance().ChangeFolder(folder) != 0) {
    port_->SelectListEntry(kIdFolderList, selected);
    Warn(MessageId::kFolderChangeFailed);
    return;
  }
  ShowCurrentFolder(DriveTable::CurrentFolder());
  RefillFolderList();
  if (port_->ListCount(kIdFolderList) > 0) port_->SelectListEntry(kIdFolderList, 0);
}

bool SearchDialog::OpenFolderOf(const std::string& path) {
  std::string folder = path;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }
  if (DriveTable::Instance().ChangeFolder(folder) != 0) {
    Warn(MessageId::kFolderChangeFailed);
    return false;
  }
  const std::string current = DriveTable::CurrentFolder();
  ShowCurrentFolder(current);
  SyncDriveBox(current);
  RefillFolderList();
  if (port_->ListCount(kIdFolderList) > 0) port_->SelectListEntry(kIdFolderList, 0);
  return true;
}

// While a job runs the folder belongs to it, and the folder list, disabled,
// takes no clicks: a drop is refused then too.
void SearchDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (Control(kIdFolderList)->isEnabled() && !DroppedPath(event->mimeData()).empty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void SearchDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (Control(kIdFolderList)->isEnabled() && !DroppedPath(event->mimeData()).empty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void SearchDialog::dropEvent(QDropEvent* event) {
  const std::string path = DroppedPath(event->mimeData());
  if (!Control(kIdFolderList)->isEnabled() || path.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  OpenFolderOf(path);
}

}  // namespace talve
