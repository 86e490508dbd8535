// The C interface of libjre32.so: regular-expression matching of one line at a
// time, with an optional fuzzy mode, through a 54-byte match record.
//
// Every entry point takes the record's address first and returns 0 on failure.
// The caller owns the record: it zeroes it, sets recordSize to 54 and calls
// Jre2Open once; startPosition and fuzzy are the caller's to write,
// matchPosition, matchLength and matchStatus are the library's answer. Every
// other byte is the library's and must not be touched between Jre2Open and
// Jre2Close. No call is safe on one record from two threads at once.
//
// A match is bounded: each line gets a fixed budget of backtracking steps
// (half a million from one start position, four million in all), so even a
// pathological expression costs at most about 100 ms per line. A line that
// runs out of budget is neither a match nor a miss: matchStatus says so. A
// line that lacks every string of which each match must hold one is a miss
// at no cost.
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
  kJreMatchStatusOffset = 36,    // 32-bit, JreMatchStatus of the last match call
};

// What the last Jre2GetMatchInfo, Jre2GetMatchInfoBytes or Jre2SearchLines
// made of its text.
// Added with Jre2GetMatchInfoBytes: a caller that finds that entry point may
// read matchStatus; the return values keep their old meaning either way.
enum JreMatchStatus {
  kJreDecided = 0,    // the return value is the answer: 1 match, 0 no match
  kJreUndecided = 1,  // the line ran out of budget (or memory): no answer
  kJreAbandoned = 2,  // the abort check asked to stop before the answer
  kJreRefused = 3,    // nothing searched: no expression or bad arguments
};
// A record that Jre2Open never prepared is not written to at all.

// Asked before each line is searched; non-zero abandons the line. Called on
// the matching thread, so it must only read what other threads set.
typedef int32_t (*JreAbortCheck)(void* context);

// Prepares the record for compiling. Fails when recordSize is not 54.
JRE32_API int32_t Jre2Open(void* record);
// Compiles `pattern` (NUL-terminated, in the record's code page) in the mode
// that the fuzzy field gives; later matches use it. 0 on a syntax error (see
// GetJreMessage); a failed compile also drops the previous expression.
JRE32_API int32_t Jre2Compile(void* record, const char* pattern);
// Searches the NUL-terminated `line` from byte startPosition on. A trailing LF
// or CR LF is not part of the searched text, so `$` matches before it. On a
// match writes matchPosition and matchLength (bytes into `line` as given) and
// returns 1; 0 for no match or when there is no answer (see matchStatus).
JRE32_API int32_t Jre2GetMatchInfo(void* record, const char* line);
// The same for the `length` bytes at `line`: NUL bytes are ordinary bytes of
// the line, and no terminating NUL is needed.
JRE32_API int32_t Jre2GetMatchInfoBytes(void* record, const char* line, int32_t length);
// Searches the `length` bytes at `block` as lines (each up to and including
// an LF; the last may lack it), from the line that starts at byte
// startPosition on, for the first line that may match when matched alone as
// Jre2GetMatchInfoBytes matches it. Returns 1 with matchPosition a byte
// offset inside that line, which must then be matched on its own; every line
// before it has no match. Returns 0 otherwise, with matchStatus: decided (no
// line from startPosition on matches), undecided (the step budget ran out:
// match the lines from matchPosition on one at a time), abandoned, or
// refused (match these lines one at a time: the expression keeps to single
// lines, or nearly every line matches lately). Lines over budget
// alone are over budget here too, so a caller that matches the lines of an
// undecided block one by one counts them as it would have.
JRE32_API int32_t Jre2SearchLines(void* record, const char* block, int32_t length);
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
// Added with group spans (version 1.3); an older library lacks them.
// The number of capture groups of the compiled expression, group 0 (the
// whole match) not counted; -1 when nothing is compiled.
JRE32_API int32_t Jre2GetGroupCount(void* record);
// After a Jre2GetMatchInfo or Jre2GetMatchInfoBytes that returned 1: groups 0
// to `count` - 1 of that match into `spans`, two 32-bit values each (begin and
// end, byte offsets into the line as given; -1 and -1 for a group that took
// no part in the match). Returns how many groups were written: 0 after any
// other call, and in fuzzy mode, which matches a folded copy of the line.
JRE32_API int32_t Jre2GetGroupSpans(void* record, int32_t* spans, int32_t count);
// The number of the group called `name` (`length` bytes in the record's code
// page): where several groups share the name, the last of them that took part
// in the last match, else the last of them. 0 for no group of that name.
JRE32_API int32_t Jre2GetGroupNumber(void* record, const char* name, int32_t length);
// Installs `check` (with `context`) for the record's later matches; a null
// check removes it. With the step budget, a stop flag behind the check ends
// the matching within one line's budget.
JRE32_API int32_t JreSetAbortCheck(void* record, JreAbortCheck check, void* context);

#ifdef __cplusplus
}  // extern "C"
#endif
