// Whether the walk decides each file's encoding from its bytes, or reads
// every file in the system's code page.
#pragma once

namespace talve {

// The switch for the jobs that start from now on (a running walk keeps what
// it read at its start); on until set.
void SetEncodingDetection(bool on);
bool EncodingDetection();

// The DWORD value "AutoEncoding" under `keyPath` of the per-user settings
// store: false for 0; true for any other number, and when there is no such
// value or it is no DWORD.
bool EncodingDetectionSetting(const char* keyPath);
// Writes "AutoEncoding" (1 or 0) under `keyPath`, making the key if needed,
// and saves the store; false when the value could not be saved.
bool SaveEncodingDetectionSetting(const char* keyPath, bool on);

}  // namespace talve
