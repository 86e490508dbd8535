// The program's string table (ids 59143 to 59202) and its fixed texts.
#pragma once

#include <cstdint>
#include <string>

namespace talve {

// The ids of the string table's texts, named after what they tell.
enum class MessageId : int {
  kSearchRunning = 59143,   // "検索中です。"
  kReplaceRunning = 59144,  // "置換中です。"
  kNoResults = 59145,       // "検索結果はありません。"
  kAppStartFailed = 59147,  // "アプリケーションの起動に失敗しました。"
  kDriveChangeFailed = 59148,
  kFolderChangeFailed = 59149,
  kReplaceStopped = 59150,
  kSearchFinished = 59151,
  kNothingFound = 59152,
  kSearchStopped = 59153,
  kTooManyFiles = 59154,    // the found-file table is full
  kResultsInvalid = 59155,  // the search string no longer matches the results
  kNoReplacement = 59156,   // empty replacement: go on?
  kInternalError = 59157,
  kNoSearchString = 59158,
  kBadDrive = 59159,
  kBadFolder = 59160,
  kReplaceFinished = 59163,
  kReplaceConfirm = 59164,
  kAssociatedApp = 59165,  // the application box's entry for the file type's program
  kRegexError = 59166,
  kRegexLibraryError = 59167,
  kUndecidedLines = 59168,  // lines the regex library gave up on
  // Undoing a replace, and the replace's journal.
  kNothingToUndo = 59169,
  kUndoConfirm = 59170,    // "%d" files of the run below will be put back: go on?
  kUndoFinished = 59171,   // "%d" files put back
  kUndoLeftFiles = 59172,  // "%d" files left as they are, listed below
  kUndoStopped = 59173,
  kNotUndoable = 59174,   // "%d" rewritten files cannot be undone, listed below
  kMoreFiles = 59175,     // "... and %d more"
  kReasonNoRoom = 59176,  // why a file's old text is not in the journal
  kReasonOverBudget = 59177,
  kReasonNotRecorded = 59178,
  kReasonNoJournal = 59179,
  kReasonEdited = 59180,  // why an undo left a file as it is
  kReasonMissing = 59181,
  kReasonReplaced = 59182,
  kReasonKeptTextMissing = 59183,
  kPreviewTotal = 59184,  // the replace confirmation's details
  kPreviewShown = 59185,
  kPreviewBefore = 59186,
  kPreviewAfter = 59187,
  kPreviewUnreadable = 59188,
  kUndoRunDetails = 59189,  // the run the undo confirmation names: time, folder, texts
  // Why the settings are not read or saved ("%s": the folder or file).
  kSettingsFolderForeign = 59190,
  kSettingsFolderOpen = 59191,
  kSettingsParentForeign = 59192,
  kSettingsFileLink = 59193,
  kSettingsFileForeign = 59194,
  kSettingsFileOpen = 59195,
  kSettingsFolderLink = 59196,
  // Members of compressed files and archives left unsearched ("%llu").
  kUnreadableMembers = 59200,
  kOversizedMembers = 59201,
  kMemberCopyFailed = 59202,  // a hit inside an archive could not be opened
};

// The text of string `id` in the code page; empty for an unknown id.
std::string LoadString(int id);
inline std::string LoadString(MessageId id) { return LoadString(static_cast<int>(id)); }

// A UTF-8 text of the program (a literal, or one built from them) in the code page.
std::string CodePageText(const char* utf8Literal);
// A UTF-8 text with two "%d" (the status bar's counts) in the code page, the
// two numbers in their place.
std::string CountsText(const char* utf8Format, std::uint64_t first, std::uint64_t second);

inline constexpr const char* kAppTitle = "TALVE PRO-Win32";

// Part 0 while a stop is on its way.
inline constexpr const char* kWaitForSearchStopText = "検索を中断するまでお待ちください";
inline constexpr const char* kWaitForReplaceStopText = "置換を中断するまでお待ちください";

}  // namespace talve
