// Whether Replace follows a regular-expression search, replacing the
// matches of its expression with its groups filled in.
#pragma once

namespace talve {

// The switch for the searches that start from now on (the results of an
// earlier search keep what it was then); off until set.
void SetRegexReplace(bool on);
bool RegexReplace();

// The DWORD value "RegexReplace" under `keyPath` of the per-user settings
// store: true for a DWORD other than 0; false for 0, and when there is no
// such value or it is no DWORD.
bool RegexReplaceSetting(const char* keyPath);
// Writes "RegexReplace" (1 or 0) under `keyPath`, making the key if needed,
// and saves the store; false when the value could not be saved.
bool SaveRegexReplaceSetting(const char* keyPath, bool on);

}  // namespace talve
