// The registry-export text format ("Windows Registry Editor Version 5.00") in
// which the settings store keeps one root: a tree of keys with typed values,
// its reader (tolerant: what cannot be read is skipped and reported) and its
// writer (deterministic: the same tree always gives the same bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace talve {

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";
// A settings file larger than this is not read at all (it cannot be ours).
inline constexpr std::size_t kRegFileMaxBytes = 16u << 20;

// Registry value types (the platform's numbers): text, bytes, and the one
// more that the reader knows by name.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegTypeDword = 4;

struct RegValue {
  std::string name;  // spelling as first written; empty for the key's default value
  std::uint32_t type = 0;
  std::string data;  // the exact bytes
};

struct RegKeyData {
  std::string path;  // spelling as first written, below the root; "" is the root itself
  std::map<std::string, RegValue> values;  // by ASCII-lowercased name
};

// ASCII-lowercased copy: the comparison key of key paths and value names.
std::string FoldRegName(std::string_view name);

// The keys of one root by ASCII-lowercased path. The root key ("") always
// exists, and so do the parents of every key.
class RegTree {
 public:
  RegTree();

  // The key at `path` (backslash-separated, "" for the root), or nullptr.
  const RegKeyData* Find(std::string_view path) const;
  // The key at `path`, made with its missing parents; existing spellings are kept.
  RegKeyData& Create(std::string_view path);
  // Creates or replaces a value (the key is made when missing); a value that
  // exists keeps the spelling of its name.
  void SetValue(std::string_view path, std::string_view name, std::uint32_t type, std::string data);
  // Removes a key with all keys below it (never the root), or one value.
  void DeleteKey(std::string_view path);
  void DeleteValue(std::string_view path, std::string_view name);

  const std::map<std::string, RegKeyData>& Keys() const { return keys_; }
  bool operator==(const RegTree& other) const;

 private:
  std::map<std::string, RegKeyData> keys_;
};

// True when `path` can be a key path in the file: "" or components separated
// by single backslashes, each non-empty valid UTF-8 without control characters.
bool IsValidRegKeyPath(std::string_view path);
// True when `name` can be a value name in the file: valid UTF-8 without
// control characters (empty is the default value).
bool IsValidRegValueName(std::string_view name);

struct RegParseResult {
  RegTree tree;
  // Something could not be read (wrong header, a malformed or cut line, NUL
  // bytes, a key of another root, a file over the size limit); the tree holds
  // what could.
  bool damaged = false;
};

// Reads a registry-export file of root `rootName` (e.g. "HKEY_CURRENT_USER"):
// UTF-8 (with or without BOM) or UTF-16LE with BOM, LF or CR LF line ends.
// Deletion entries ([-key], "name"=-) are applied. Never reads outside `bytes`.
RegParseResult ParseRegFile(std::string_view bytes, std::string_view rootName);

// Writes `tree` as UTF-8 with LF line ends: keys in folded-path order, values
// in folded-name order. Text values that are printable UTF-8 ending in one NUL
// are quoted; every other value is hex (REG_BINARY as hex:, others as hex(N):),
// so its bytes survive exactly. Keys or names that fail the checks above are
// left out (the store never creates them).
std::string FormatRegFile(const RegTree& tree, std::string_view rootName);

}  // namespace talve
