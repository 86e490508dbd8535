#include "reg_file_format.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "utf8.h"

namespace talve {
namespace {

constexpr std::string_view kRegedit4Header = "REGEDIT4";
// Hex lines are wrapped so that no line of the file is wider than 80 columns.
constexpr std::size_t kHexLineLimit = 79;

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

// Strict UTF-8 (no overlong forms, no surrogates) without control characters.
bool IsPrintableUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// UTF-16LE (after its BOM) to UTF-8; unpaired surrogates and an odd last
// byte count as damage and become U+FFFD or are dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool* damaged) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t units = bytes.size() / 2;
  if (bytes.size() % 2 != 0) *damaged = true;
  auto unit = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8);
  };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t code = unit(k);
    if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      *damaged = true;
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Lines split at LF, a CR before the LF dropped.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  bool Next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      end = text_.size();
      unterminated_ = true;
    }
    *line = text_.substr(pos_, end - pos_);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    pos_ = end + 1;
    return true;
  }
  // The last line had no line end: the file was probably cut.
  bool Unterminated() const { return unterminated_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool unterminated_ = false;
};

// A quoted text at text[*pos] (the opening quote); \\ and \" are the only
// escapes. Advances past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size() || text[*pos] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = *pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
      c = text[++i];
    }
    out += c;
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldChar(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "xx,xx,...": exactly two hex digits per byte; spaces around them allowed.
std::optional<std::string> ParseHexList(std::string_view list) {
  std::string out;
  list = TrimSpace(list);
  if (list.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    std::string_view token =
        TrimSpace(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
    if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0) return std::nullopt;
    out += static_cast<char>(HexDigit(token[0]) * 16 + HexDigit(token[1]));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

struct ParsedData {
  bool remove = false;
  std::uint32_t type = 0;
  std::string data;
};

// One to eight hex digits.
std::optional<std::uint32_t> ParseHexNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    if (HexDigit(c) < 0) return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
  }
  return number;
}

// "hex:..." or "hex(N):...", continued on the next lines while a line ends
// in a backslash.
std::optional<ParsedData> ParseHexData(std::string_view rest, LineCursor& lines) {
  ParsedData parsed;
  rest.remove_prefix(3);  // "hex"
  parsed.type = 3;
  if (!rest.empty() && rest.front() == '(') {
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::optional<std::uint32_t> type = ParseHexNumber(rest.substr(1, close - 1));
    if (!type) return std::nullopt;
    parsed.type = *type;
    rest.remove_prefix(close + 1);
  }
  if (rest.empty() || rest.front() != ':') return std::nullopt;
  rest.remove_prefix(1);
  std::string list;
  std::string_view segment = TrimSpace(rest);
  while (!segment.empty() && segment.back() == '\\') {
    segment.remove_suffix(1);
    list += segment;
    std::string_view next;
    if (!lines.Next(&next)) return std::nullopt;  // cut inside a value
    segment = TrimSpace(next);
  }
  list += segment;
  std::optional<std::string> bytes = ParseHexList(list);
  if (!bytes) return std::nullopt;
  parsed.data = std::move(*bytes);
  return parsed;
}

// The part after "=": a quoted text, hex:, hex(N):, dword: or "-".
std::optional<ParsedData> ParseData(std::string_view rest, LineCursor& lines) {
  ParsedData parsed;
  rest = TrimSpace(rest);
  if (rest == "-") {
    parsed.remove = true;
    return parsed;
  }
  if (!rest.empty() && rest.front() == '"') {
    std::size_t pos = 0;
    std::optional<std::string> text = ParseQuoted(rest, &pos);
    if (!text || !TrimSpace(rest.substr(pos)).empty()) return std::nullopt;
    parsed.type = 1;
    parsed.data = std::move(*text);
    parsed.data += '\0';
    return parsed;
  }
  if (StartsWithFolded(rest, "dword:")) {
    std::optional<std::uint32_t> number = ParseHexNumber(TrimSpace(rest.substr(6)));
    if (!number) return std::nullopt;
    parsed.type = kRegTypeDword;
    for (int k = 0; k < 4; ++k) parsed.data += static_cast<char>((*number >> (8 * k)) & 0xFF);
    return parsed;
  }
  if (StartsWithFolded(rest, "hex")) return ParseHexData(rest, lines);
  return std::nullopt;
}

// "[root\path]" or "[-root\path]"; false when the line is no key of `rootName`.
bool ParseKeyLine(std::string_view line, std::string_view rootName, std::string* path,
                  bool* remove) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string_view inner = line.substr(1, line.size() - 2);
  *remove = !inner.empty() && inner.front() == '-';
  if (*remove) inner.remove_prefix(1);
  if (!StartsWithFolded(inner, rootName)) return false;
  inner.remove_prefix(rootName.size());
  if (!inner.empty()) {
    if (inner.front() != '\\') return false;
    inner.remove_prefix(1);
    if (inner.empty()) return false;
  }
  if (!IsValidRegKeyPath(inner)) return false;
  *path = std::string(inner);
  return true;
}

struct ParseState {
  RegParseResult result;
  std::optional<std::string> key;  // the section the values belong to; none after a bad one
};

void ParseValueLine(std::string_view line, LineCursor& lines, ParseState& state) {
  std::string name;
  std::size_t pos = 0;
  if (line.front() == '@') {
    pos = 1;
  } else {
    std::optional<std::string> quoted = ParseQuoted(line, &pos);
    if (!quoted || !IsValidRegValueName(*quoted)) {
      state.result.damaged = true;
      return;
    }
    name = std::move(*quoted);
  }
  std::string_view rest = TrimSpace(line.substr(pos));
  std::optional<ParsedData> data;
  if (!rest.empty() && rest.front() == '=') data = ParseData(rest.substr(1), lines);
  if (!data || !state.key) {
    state.result.damaged = true;
    return;
  }
  if (data->remove) {
    state.result.tree.DeleteValue(*state.key, name);
  } else {
    state.result.tree.SetValue(*state.key, name, data->type, std::move(data->data));
  }
}

}  // namespace

std::string FoldRegName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

RegTree::RegTree() { keys_[""]; }

const RegKeyData* RegTree::Find(std::string_view path) const {
  auto found = keys_.find(FoldRegName(path));
  return found == keys_.end() ? nullptr : &found->second;
}

RegKeyData& RegTree::Create(std::string_view path) {
  // Parents first, so that a parent keeps the spelling of its first mention.
  std::size_t cut = 0;
  RegKeyData* key = &keys_[""];
  while (cut < path.size()) {
    std::size_t next = path.find('\\', cut);
    if (next == std::string_view::npos) next = path.size();
    std::string_view prefix = path.substr(0, next);
    auto [it, inserted] = keys_.try_emplace(FoldRegName(prefix));
    if (inserted) {
      // Each name keeps its own first spelling, so the parents' come from them.
      std::string_view part = path.substr(cut, next - cut);
      it->second.path =
          key->path.empty() ? std::string(part) : key->path + "\\" + std::string(part);
    }
    key = &it->second;
    cut = next + 1;
  }
  return *key;
}

void RegTree::SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                       std::string data) {
  RegKeyData& key = Create(path);
  auto [it, inserted] = key.values.try_emplace(FoldRegName(name));
  if (inserted) it->second.name = std::string(name);
  it->second.type = type;
  it->second.data = std::move(data);
}

void RegTree::DeleteKey(std::string_view path) {
  if (path.empty()) return;
  std::string folded = FoldRegName(path);
  keys_.erase(folded);
  std::string below = folded + "\\";
  for (auto sub = keys_.lower_bound(below);
       sub != keys_.end() && sub->first.compare(0, below.size(), below) == 0;) {
    sub = keys_.erase(sub);
  }
}

void RegTree::DeleteValue(std::string_view path, std::string_view name) {
  auto found = keys_.find(FoldRegName(path));
  if (found != keys_.end()) found->second.values.erase(FoldRegName(name));
}

bool RegTree::operator==(const RegTree& other) const {
  if (keys_.size() != other.keys_.size()) return false;
  for (auto a = keys_.begin(), b = other.keys_.begin(); a != keys_.end(); ++a, ++b) {
    if (a->first != b->first || a->second.path != b->second.path ||
        a->second.values.size() != b->second.values.size()) {
      return false;
    }
    for (auto va = a->second.values.begin(), vb = b->second.values.begin();
         va != a->second.values.end(); ++va, ++vb) {
      if (va->first != vb->first || va->second.name != vb->second.name ||
          va->second.type != vb->second.type || va->second.data != vb->second.data) {
        return false;
      }
    }
  }
  return true;
}

bool IsValidRegKeyPath(std::string_view path) {
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t next = path.find('\\', start);
    std::string_view part = path.substr(start, next == path.npos ? path.npos : next - start);
    if (part.empty() || !IsPrintableUtf8(part)) return false;
    if (next == std::string_view::npos) return true;
    start = next + 1;
  }
}

bool IsValidRegValueName(std::string_view name) { return IsPrintableUtf8(name); }

RegParseResult ParseRegFile(std::string_view bytes, std::string_view rootName) {
  ParseState state;
  if (bytes.empty()) return state.result;  // a new, empty file holds nothing
  if (bytes.size() > kRegFileMaxBytes) {
    state.result.damaged = true;
    return state.result;
  }
  std::string decoded;
  std::string_view text = bytes;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    decoded = Utf16ToUtf8(bytes.substr(2), &state.result.damaged);
    text = decoded;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  LineCursor lines(text);
  std::string_view line;
  if (!lines.Next(&line) ||
      (TrimSpace(line) != kRegFileHeader && TrimSpace(line) != kRegedit4Header)) {
    state.result.damaged = true;  // not a registry file: read nothing from it
    return state.result;
  }
  while (lines.Next(&line)) {
    if (line.find('\0') != std::string_view::npos) {
      state.result.damaged = true;
      continue;
    }
    std::string_view trimmed = TrimSpace(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      std::string path;
      bool remove = false;
      state.key.reset();
      if (!ParseKeyLine(trimmed, rootName, &path, &remove)) {
        state.result.damaged = true;  // its values are skipped with it
      } else if (remove) {
        state.result.tree.DeleteKey(path);
      } else {
        state.result.tree.Create(path);
        state.key = std::move(path);
      }
      continue;
    }
    if (trimmed.front() == '@' || trimmed.front() == '"') {
      ParseValueLine(trimmed, lines, state);
      continue;
    }
    state.result.damaged = true;
  }
  // Our files end with a line end; a last line without one was probably cut,
  // so keep the file aside even when that line read well.
  if (lines.Unterminated()) state.result.damaged = true;
  return state.result;
}

namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

bool IsQuotableText(const RegValue& value) {
  if (value.type != kRegSz || value.data.empty() || value.data.back() != '\0') return false;
  std::string_view text(value.data.data(), value.data.size() - 1);
  return IsPrintableUtf8(text);  // no NUL, CR, LF or other control character inside
}

void AppendValue(std::string& out, const RegValue& value) {
  std::string line;
  if (value.name.empty()) {
    line = "@=";
  } else {
    AppendQuoted(line, value.name);
    line += '=';
  }
  if (IsQuotableText(value)) {
    AppendQuoted(line, std::string_view(value.data.data(), value.data.size() - 1));
    out += line;
    out += '\n';
    return;
  }
  static const char kDigits[] = "0123456789abcdef";
  if (value.type == kRegBinary) {
    line += "hex:";
  } else {
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    line += type;
  }
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    bool last = i + 1 == value.data.size();
    std::size_t width = last ? 2 : 3;
    if (line.size() + width > kHexLineLimit - 1 && line != "  ") {
      out += line;
      out += "\\\n";
      line = "  ";
    }
    unsigned char byte = static_cast<unsigned char>(value.data[i]);
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
    if (!last) line += ',';
  }
  out += line;
  out += '\n';
}

}  // namespace

std::string FormatRegFile(const RegTree& tree, std::string_view rootName) {
  std::string out(kRegFileHeader);
  out += "\n\n";
  for (const auto& [folded, key] : tree.Keys()) {
    if (!IsValidRegKeyPath(key.path)) continue;
    if (key.path.empty() && key.values.empty()) continue;  // the bare root says nothing
    out += '[';
    out += rootName;
    if (!key.path.empty()) {
      out += '\\';
      out += key.path;
    }
    out += "]\n";
    for (const auto& [name, value] : key.values) {
      if (IsValidRegValueName(value.name)) AppendValue(out, value);
    }
    out += '\n';
  }
  return out;
}

}  // namespace talve
