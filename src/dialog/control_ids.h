// Resource ids of the main dialog's controls, by which every part of the
// program refers to them.
#pragma once

namespace talve {

enum ControlId : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdSearch = 3,
  kIdStop = 4,
  kIdReplace = 5,
  kIdSubfolders = 1004,
  kIdBackup = 1005,
  kIdResults = 1006,
  kIdCaseSensitive = 1007,
  kIdExclude = 1008,
  kIdOneHit = 1009,
  kIdMessageAtEnd = 1010,
  kIdRegex = 1011,
  kIdFuzzy = 1012,
  kIdBinary = 1013,
  kIdDriveBox = 1015,
  kIdFolderList = 1016,
  kIdFileMask = 1018,
  kIdPathBox = 1019,
  kIdAppBox = 1023,
  kIdExit = 1029,
  kIdSearchString = 1040,
  kIdReplaceString = 1041,
  kIdExclusionText = 1043,
  kIdRegexLabel = 1044,
  kIdVersionLabel = 1045,
  kIdLineEdit = 1046,  // the line viewer's edit box
  kIdStatusBar = 59393,
};

inline constexpr int kCheckUnchecked = 0;
inline constexpr int kCheckChecked = 1;

// A check box counts as checked when its state, masked to the two check bits,
// equals 1. Every test of a check box goes through here.
constexpr bool IsChecked(int checkState) { return (checkState & 3) == kCheckChecked; }
// The check state that shows `checked`.
constexpr int CheckStateOf(bool checked) { return checked ? kCheckChecked : kCheckUnchecked; }

}  // namespace talve
