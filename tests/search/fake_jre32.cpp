// A stand-in for libjre32.so that records what the binding hands it. Built in
// variants: FAKE_OMIT_<entry point> leaves that entry point out,
// FAKE_BEFORE_BYTE_LINES leaves out those added with byte lines and later (as
// an older library would), and FAKE_OPEN_FAILS makes Jre2Open refuse.
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kRecordSize = 54;
constexpr std::size_t kStartPositionOffset = 8;
constexpr std::size_t kMatchPositionOffset = 24;
constexpr std::size_t kFuzzyOffset = 28;
constexpr std::size_t kMatchLengthOffset = 32;
constexpr std::size_t kMatchStatusOffset = 36;
// Written into matchPosition on a failed match, to catch a reader that does not check.
constexpr std::int32_t kGarbagePosition = 7777;

template <typename T>
T Read(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

}  // namespace

extern "C" {

struct FakeJreLog {
  int opens, compiles, matches, closes, codePageCalls;
  std::uint32_t sizeAtOpen;
  bool zeroedAtOpen;  // every byte but recordSize was 0 at Jre2Open
  std::int16_t fuzzyAtCompile;
  std::int32_t startAtMatch;
  char pattern[64];
  char codePage[32];
  int byteMatches;                    // calls of Jre2GetMatchInfoBytes
  std::int32_t lengthAtMatch;         // its length argument
  std::int32_t statusToWrite;         // written into matchStatus when nothing is found
  std::int32_t (*abortCheck)(void*);  // as JreSetAbortCheck left them
  void* abortContext;
  int linesCalls;                     // calls of Jre2SearchLines
  std::int32_t startAtLines;          // its startPosition
  std::int32_t lengthAtLines;         // its length argument
  std::int32_t linesPositionToWrite;  // written into matchPosition when nothing is found
};

FakeJreLog g_log;
char g_pattern[64];

FakeJreLog* FakeJreLogOf() { return &g_log; }

#ifndef FAKE_OMIT_Jre2Open
std::int32_t Jre2Open(void* record) {
  ++g_log.opens;
  g_log.sizeAtOpen = Read<std::uint32_t>(record, 0);
  const auto* bytes = static_cast<const unsigned char*>(record);
  g_log.zeroedAtOpen = true;
  for (std::size_t i = 4; i < kRecordSize; ++i) g_log.zeroedAtOpen &= bytes[i] == 0;
#ifdef FAKE_OPEN_FAILS
  return 0;
#else
  return 1;
#endif
}
#endif

#ifndef FAKE_OMIT_Jre2Compile
// "(" stands for a pattern with an error; anything else is searched as plain text.
std::int32_t Jre2Compile(void* record, const char* pattern) {
  ++g_log.compiles;
  g_log.fuzzyAtCompile = Read<std::int16_t>(record, kFuzzyOffset);
  std::strncpy(g_log.pattern, pattern, sizeof g_log.pattern - 1);
  if (std::strcmp(pattern, "(") == 0) return 0;
  std::strncpy(g_pattern, pattern, sizeof g_pattern - 1);
  return 1;
}
#endif

#ifndef FAKE_OMIT_Jre2GetMatchInfo
std::int32_t Jre2GetMatchInfo(void* record, const char* line) {
  ++g_log.matches;
  g_log.startAtMatch = Read<std::int32_t>(record, kStartPositionOffset);
  const char* found = nullptr;
  auto start = static_cast<std::size_t>(g_log.startAtMatch);
  if (g_log.startAtMatch >= 0 && start <= std::strlen(line)) {
    found = std::strstr(line + start, g_pattern);
  }
  std::int32_t position = found ? static_cast<std::int32_t>(found - line) : kGarbagePosition;
  std::memcpy(static_cast<unsigned char*>(record) + kMatchPositionOffset, &position,
              sizeof position);
  return found ? 1 : 0;
}
#endif

#ifndef FAKE_BEFORE_BYTE_LINES
std::int32_t Jre2GetMatchInfoBytes(void* record, const char* line, std::int32_t length) {
  ++g_log.byteMatches;
  g_log.lengthAtMatch = length;
  g_log.startAtMatch = Read<std::int32_t>(record, kStartPositionOffset);
  auto* bytes = static_cast<unsigned char*>(record);
  const void* found = nullptr;
  auto start = static_cast<std::size_t>(g_log.startAtMatch);
  if (g_log.startAtMatch >= 0 && start <= static_cast<std::size_t>(length)) {
    found = memmem(line + start, static_cast<std::size_t>(length) - start, g_pattern,
                   std::strlen(g_pattern));
  }
  std::int32_t position =
      found ? static_cast<std::int32_t>(static_cast<const char*>(found) - line) : kGarbagePosition;
  std::memcpy(bytes + kMatchPositionOffset, &position, sizeof position);
  if (found) {
    auto matched = static_cast<std::int32_t>(std::strlen(g_pattern));
    std::memcpy(bytes + kMatchLengthOffset, &matched, sizeof matched);
  }
  std::int32_t status = found ? 0 : g_log.statusToWrite;
  std::memcpy(bytes + kMatchStatusOffset, &status, sizeof status);
  return found ? 1 : 0;
}
#endif

#ifndef FAKE_BEFORE_BYTE_LINES
// Finds the pattern as plain text in the block; without it, writes the status
// and position the test asked for.
std::int32_t Jre2SearchLines(void* record, const char* block, std::int32_t length) {
  ++g_log.linesCalls;
  g_log.lengthAtLines = length;
  g_log.startAtLines = Read<std::int32_t>(record, kStartPositionOffset);
  auto* bytes = static_cast<unsigned char*>(record);
  auto start = static_cast<std::size_t>(g_log.startAtLines);
  const void* found = memmem(block + start, static_cast<std::size_t>(length) - start, g_pattern,
                             std::strlen(g_pattern));
  std::int32_t position = found ? static_cast<std::int32_t>(static_cast<const char*>(found) - block)
                                : g_log.linesPositionToWrite;
  std::memcpy(bytes + kMatchPositionOffset, &position, sizeof position);
  std::int32_t status = found ? 0 : g_log.statusToWrite;
  std::memcpy(bytes + kMatchStatusOffset, &status, sizeof status);
  return found ? 1 : 0;
}

std::int32_t JreSetAbortCheck(void*, std::int32_t (*check)(void*), void* context) {
  g_log.abortCheck = check;
  g_log.abortContext = context;
  return 1;
}
#endif

#ifndef FAKE_OMIT_Jre2Close
std::int32_t Jre2Close(void*) {
  ++g_log.closes;
  return 1;
}
#endif

#ifndef FAKE_OMIT_JreGetVersion
std::int32_t JreGetVersion(void*) { return 0x0100; }
#endif

#ifndef FAKE_OMIT_GetJreMessage
std::int32_t GetJreMessage(void*, char*, std::int32_t) { return 0; }
#endif

#ifndef FAKE_OMIT_JreSetCodePage
std::int32_t JreSetCodePage(void*, const char* iconvName) {
  ++g_log.codePageCalls;
  std::strncpy(g_log.codePage, iconvName, sizeof g_log.codePage - 1);
  return 1;
}
#endif

}  // extern "C"
