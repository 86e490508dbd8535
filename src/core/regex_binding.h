// The process's connection to the regular-expression library (libjre32.so).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/shared_library.h"

namespace talve {

inline constexpr std::size_t kMatchRecordSize = 54;
// Offsets of the fields the program touches; every other byte is the library's.
inline constexpr std::size_t kRecordSizeOffset = 0;      // 32-bit, 54
inline constexpr std::size_t kStartPositionOffset = 8;   // 32-bit
inline constexpr std::size_t kMatchPositionOffset = 24;  // 32-bit, byte offset into the line
inline constexpr std::size_t kFuzzyOffset = 28;          // 16-bit, 1 or 0

class RegexBinding {
 public:
  RegexBinding();
  ~RegexBinding();
  RegexBinding(const RegexBinding&) = delete;
  RegexBinding& operator=(const RegexBinding&) = delete;

  // Loads the library ("jre32.dll" by default), looks up its six entry points
  // and opens the match record. 1 when regular expressions are available.
  int Open(const std::string& libraryName = "jre32.dll");
  // Non-zero when `pattern` compiled; an empty pattern gives 0.
  int Compile(const char* pattern);
  // Byte offset of the match in the NUL-terminated `line`, or none.
  std::optional<std::int32_t> Match(const char* line, std::int32_t start);
  // Writes the fuzzy box's check state (1 or 0) into the match record.
  void SetFuzzy(std::int16_t fuzzy);

  bool IsOpen() const { return isOpen_ != 0; }
  const unsigned char* MatchRecord() const { return matchRecord_; }
  static std::int32_t UseCount();

 private:
  using OpenFn = std::int32_t (*)(void*);
  using CompileFn = std::int32_t (*)(void*, const char*);
  using MatchFn = std::int32_t (*)(void*, const char*);
  using CloseFn = std::int32_t (*)(void*);

  SharedLibrary library_;
  OpenFn open_ = nullptr;
  CompileFn compile_ = nullptr;
  MatchFn getMatchInfo_ = nullptr;
  CloseFn close_ = nullptr;
  void* getVersion_ = nullptr;
  void* getMessage_ = nullptr;
  alignas(8) unsigned char matchRecord_[kMatchRecordSize] = {};
  std::int32_t isOpen_ = 0;
};

// The process-wide binding.
RegexBinding& TheRegexBinding();

}  // namespace talve
