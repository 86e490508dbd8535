// The C interface of libjre32.so: regular-expression matching of one line at a
// time, with an optional fuzzy mode, through a 54-byte match record.
//
// Every entry point takes the record's address first and returns 0 on failure.
// The caller owns the record: it zeroes it, sets recordSize to 54 and calls
// Jre2Open once; startPosition and fuzzy are the caller's to write,
// matchPosition (and matchLength) are the library's answer. Every other byte is
// the library's and must not be touched between Jre2Open and Jre2Close.
// No call is safe on one record from two threads at once.
#pragma once

#include <stdint.h>

#if defined(JRE32_BUILDING)
#define JRE32_API __attribute__((visibility("default")))
#else
#define JRE32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Field offsets in the record (little-endian).
enum {
  kJreRecordSize = 54,
  kJreRecordSizeOffset = 0,      // 32-bit, must be 54 at Jre2Open
  kJreStartPositionOffset = 8,   // 32-bit, byte offset where the search starts
  kJreMatchPositionOffset = 24,  // 32-bit, byte offset of the match in the line
  kJreFuzzyOffset = 28,          // 16-bit, 1 = fuzzy, read by Jre2Compile
  kJreMatchLengthOffset = 32,    // 32-bit, length in bytes of the match in the line
};

// Prepares the record for compiling. Fails when recordSize is not 54.
JRE32_API int32_t Jre2Open(void* record);
// Compiles `pattern` (NUL-terminated, in the record's code page) in the mode
// that the fuzzy field gives; later matches use it. 0 on a syntax error (see
// GetJreMessage); a failed compile also drops the previous expression.
JRE32_API int32_t Jre2Compile(void* record, const char* pattern);
// Searches the NUL-terminated `line` from byte startPosition on. A trailing LF
// or CR LF is not part of the searched text, so `$` matches before it. On a
// match writes matchPosition and matchLength (bytes into `line` as given) and
// returns 1; 0 for no match or an error.
JRE32_API int32_t Jre2GetMatchInfo(void* record, const char* line);
// Releases what Jre2Open and Jre2Compile allocated. The record can be opened again.
JRE32_API int32_t Jre2Close(void* record);
// The library's version: major in bits 8 to 15, minor in bits 0 to 7. The
// record may be null.
JRE32_API int32_t JreGetVersion(void* record);
// Copies the message of the record's last failure (ASCII, NUL-terminated, cut
// to `size` - 1 bytes) into `buffer`; returns the message's full length, 0
// when there is none.
JRE32_API int32_t GetJreMessage(void* record, char* buffer, int32_t size);
// Sets the code page of later compiles and matches by its iconv name ("UTF-8",
// "CP932" or any Shift_JIS name, "EUC-JP"; any other name is single-byte).
// Without this call the locale's character set at Jre2Open is used.
JRE32_API int32_t JreSetCodePage(void* record, const char* iconvName);

#ifdef __cplusplus
}  // extern "C"
#endif
