// Whether a search opens compressed files and archives and searches what
// they hold, or searches their bytes as they lie on disk.
#pragma once

namespace talve {

// The switch for the jobs that start from now on; off until set.
void SetSearchArchives(bool on);
bool SearchArchives();

// The DWORD value "SearchArchives" under `keyPath` of the per-user settings
// store: true for any number but 0; false when there is no such value or it
// is no DWORD.
bool SearchArchivesSetting(const char* keyPath);
// Writes "SearchArchives" (1 or 0) under `keyPath`, making the key if
// needed, and saves the store; false when the value could not be saved.
bool SaveSearchArchivesSetting(const char* keyPath, bool on);

}  // namespace talve
