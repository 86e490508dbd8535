// The C entry points. Each checks its record, reaches the record's engine and
// turns every exception into a failure: nothing may unwind into the caller.
#include "jre32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "regex_engine.h"

namespace {

using talve::jre32::BlockOutcome;
using talve::jre32::MatchOutcome;
using talve::jre32::RegexEngine;

// The library's own bytes of the record: a mark that Jre2Open has run, and the
// engine's address (kept unaligned, so always through memcpy).
constexpr std::size_t kMarkOffset = 4;
constexpr std::size_t kEngineOffset = 12;
constexpr std::uint32_t kMark = 0x3245524A;  // "JRE2"
constexpr std::int32_t kVersion = 0x0103;    // 1.3: group spans

std::uint32_t Read32(const void* record, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

void Write32(void* record, std::size_t offset, std::uint32_t value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

RegexEngine* EngineOf(void* record) {
  if (!record || Read32(record, kMarkOffset) != kMark) return nullptr;
  RegexEngine* engine;
  std::memcpy(&engine, static_cast<unsigned char*>(record) + kEngineOffset, sizeof engine);
  return engine;
}

void SetEngine(void* record, RegexEngine* engine) {
  std::memcpy(static_cast<unsigned char*>(record) + kEngineOffset, &engine, sizeof engine);
  Write32(record, kMarkOffset, engine ? kMark : 0);
}

bool FuzzyOf(const void* record) {
  std::uint16_t fuzzy;
  std::memcpy(&fuzzy, static_cast<const unsigned char*>(record) + kJreFuzzyOffset, sizeof fuzzy);
  return fuzzy == 1;
}

JreMatchStatus StatusOf(MatchOutcome outcome) {
  switch (outcome) {
    case MatchOutcome::Match:
    case MatchOutcome::NoMatch:
      return kJreDecided;
    case MatchOutcome::Undecided:
      return kJreUndecided;
    case MatchOutcome::Abandoned:
      return kJreAbandoned;
    case MatchOutcome::Refused:
      break;
  }
  return kJreRefused;
}

// The body of both match calls: the answer in the record, 1 for a match.
std::int32_t MatchInto(void* record, const char* line, std::size_t length) {
  RegexEngine* engine = EngineOf(record);
  if (!engine) return 0;  // no record of ours: not even the status is ours to write
  MatchOutcome outcome = MatchOutcome::Refused;
  try {
    auto start = static_cast<std::int32_t>(Read32(record, kJreStartPositionOffset));
    std::int32_t position = 0, matchLength = 0;
    outcome = engine->Match(line, length, start, position, matchLength);
    if (outcome == MatchOutcome::Match) {
      Write32(record, kJreMatchPositionOffset, static_cast<std::uint32_t>(position));
      Write32(record, kJreMatchLengthOffset, static_cast<std::uint32_t>(matchLength));
    }
  } catch (...) {
    outcome = MatchOutcome::Undecided;  // out of memory on this line
  }
  Write32(record, kJreMatchStatusOffset, StatusOf(outcome));
  return outcome == MatchOutcome::Match ? 1 : 0;
}

JreMatchStatus StatusOf(BlockOutcome outcome) {
  switch (outcome) {
    case BlockOutcome::Candidate:
    case BlockOutcome::NoLine:
      return kJreDecided;
    case BlockOutcome::Undecided:
      return kJreUndecided;
    case BlockOutcome::Abandoned:
      return kJreAbandoned;
    case BlockOutcome::Refused:
      break;
  }
  return kJreRefused;
}

}  // namespace

extern "C" {

int32_t Jre2Open(void* record) {
  try {
    if (!record || Read32(record, kJreRecordSizeOffset) != kJreRecordSize) return 0;
    // A record is opened once; whatever an earlier open left is the caller's
    // to close, and is never freed from here (a copied record would free twice).
    SetEngine(record, new RegexEngine());
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t Jre2Compile(void* record, const char* pattern) {
  try {
    RegexEngine* engine = EngineOf(record);
    if (!engine) return 0;
    return engine->Compile(pattern, FuzzyOf(record)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t Jre2GetMatchInfo(void* record, const char* line) {
  return MatchInto(record, line, line ? std::strlen(line) : 0);
}

int32_t Jre2GetMatchInfoBytes(void* record, const char* line, int32_t length) {
  if (length < 0) line = nullptr;  // refused like a missing line
  return MatchInto(record, line, line ? static_cast<std::size_t>(length) : 0);
}

int32_t Jre2SearchLines(void* record, const char* block, int32_t length) {
  RegexEngine* engine = EngineOf(record);
  if (!engine) return 0;
  BlockOutcome outcome = BlockOutcome::Refused;
  try {
    auto start = static_cast<std::int32_t>(Read32(record, kJreStartPositionOffset));
    std::size_t position = 0;
    if (block && length >= 0 && start >= 0) {
      outcome = engine->SearchLines(block, static_cast<std::size_t>(length),
                                    static_cast<std::size_t>(start), position);
    }
    if (outcome == BlockOutcome::Candidate || outcome == BlockOutcome::Undecided) {
      Write32(record, kJreMatchPositionOffset, static_cast<std::uint32_t>(position));
    }
  } catch (...) {
    outcome = BlockOutcome::Refused;  // out of memory: the lines are matched one by one
  }
  Write32(record, kJreMatchStatusOffset, StatusOf(outcome));
  engine->ForgetGroups();
  return outcome == BlockOutcome::Candidate ? 1 : 0;
}

int32_t Jre2Close(void* record) {
  try {
    RegexEngine* engine = EngineOf(record);
    if (!engine) return 0;
    SetEngine(record, nullptr);
    delete engine;
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t JreGetVersion(void*) { return kVersion; }

int32_t GetJreMessage(void* record, char* buffer, int32_t size) {
  try {
    RegexEngine* engine = EngineOf(record);
    if (!engine || engine->Message().empty()) return 0;
    const std::string& message = engine->Message();
    if (buffer && size > 0) {
      std::size_t copied = std::min(message.size(), static_cast<std::size_t>(size - 1));
      std::memcpy(buffer, message.data(), copied);
      buffer[copied] = '\0';
    }
    return static_cast<int32_t>(message.size());
  } catch (...) {
    return 0;
  }
}

int32_t Jre2GetGroupCount(void* record) {
  RegexEngine* engine = EngineOf(record);
  return engine ? engine->GroupCount() : -1;
}

int32_t Jre2GetGroupSpans(void* record, int32_t* spans, int32_t count) {
  RegexEngine* engine = EngineOf(record);
  return engine ? engine->GroupSpans(spans, count) : 0;
}

int32_t Jre2GetGroupNumber(void* record, const char* name, int32_t length) {
  RegexEngine* engine = EngineOf(record);
  if (!engine || length < 0) return 0;
  return engine->GroupNumber(name, static_cast<std::size_t>(length));
}

int32_t JreSetAbortCheck(void* record, JreAbortCheck check, void* context) {
  RegexEngine* engine = EngineOf(record);
  if (!engine) return 0;
  engine->SetAbortCheck(check, context);
  return 1;
}

int32_t JreSetCodePage(void* record, const char* iconvName) {
  try {
    RegexEngine* engine = EngineOf(record);
    if (!engine || !iconvName) return 0;
    engine->SetCodePage(iconvName);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
