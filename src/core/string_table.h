// The program's string table (ids 59143 to 59168) and its fixed texts.
#pragma once

#include <string>

namespace talve {

// The ids of the string table's texts, named after what they tell.
enum class MessageId : int {
  kSearchRunning = 59143,    // "検索中です。"
  kReplaceRunning = 59144,   // "置換中です。"
  kNoResults = 59145,        // "検索結果はありません。"
  kAppStartFailed = 59147,   // "アプリケーションの起動に失敗しました。"
  kDriveChangeFailed = 59148,
  kFolderChangeFailed = 59149,
  kReplaceStopped = 59150,
  kSearchFinished = 59151,
  kNothingFound = 59152,
  kSearchStopped = 59153,
  kTooManyFiles = 59154,     // the found-file table is full
  kResultsInvalid = 59155,   // the search string no longer matches the results
  kNoReplacement = 59156,    // empty replacement: go on?
  kInternalError = 59157,
  kNoSearchString = 59158,
  kBadDrive = 59159,
  kBadFolder = 59160,
  kReplaceFinished = 59163,
  kReplaceConfirm = 59164,
  kAssociatedApp = 59165,    // the application box's entry for the file type's program
  kRegexError = 59166,
  kRegexLibraryError = 59167,
  kUndecidedLines = 59168,   // lines the regex library gave up on
};

// The text of string `id` in the code page; empty for an unknown id.
std::string LoadString(int id);
inline std::string LoadString(MessageId id) { return LoadString(static_cast<int>(id)); }

// A UTF-8 text of the program (a literal, or one built from them) in the code page.
std::string CodePageText(const char* utf8Literal);

inline constexpr const char* kAppTitle = "TALVE PRO-Win32";

// Part 0 while a stop is on its way.
inline constexpr const char* kWaitForSearchStopText = "検索を中断するまでお待ちください";
inline constexpr const char* kWaitForReplaceStopText = "置換を中断するまでお待ちください";

}  // namespace talve
