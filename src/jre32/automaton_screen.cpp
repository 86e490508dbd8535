// The looser form. Oniguruma matches a line without its LF, so no match holds
// an LF, and every piece written here leaves LF out. Each construct becomes
// one that matches at least what it matches, as bytes of the encoding:
//   - a character is its bytes; `.`, negated classes and classes that are not
//     plain ASCII are any one character (any byte, or a lead byte and what
//     may follow it in the encoding), \w, \d, \s and \h their ASCII members
//     or any character outside ASCII;
//   - anchors, \b, \B, \G and look-arounds match the empty string: what they
//     would refuse is let through;
//   - atomic groups, possessive and lazy repeats are plain groups and repeats,
//     whose matches include theirs; a back-reference or a call is any run of
//     characters of the line;
//   - under ignore-case an ASCII letter is itself, its other case and every
//     character Oniguruma folds it with; any other character that folds is
//     one to three characters of any kind; and a text character that folds
//     into several (ß into ss, ﬁ into fi) makes its line a candidate, since
//     it may stand for several characters of the expression.
// Option letters other than i and m, \x above 7F, \u, octal and control
// escapes, conditionals and the absent operator give no screen.
#include "automaton_screen.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "pattern_syntax.h"

namespace talve::jre32 {
namespace {

constexpr std::size_t kMaxClassDepth = 8;
// Large enough for repeats of any character over a few hundred counts; an
// expression that needs more goes to Oniguruma.
constexpr std::int64_t kMaxAutomatonMemory = 4 << 20;

enum class Bytes { Utf8, Sjis, EucJp, Single };

Bytes BytesOf(OnigEncoding encoding) {
  if (encoding == ONIG_ENCODING_UTF8) return Bytes::Utf8;
  if (encoding == ONIG_ENCODING_SJIS) return Bytes::Sjis;
  if (encoding == ONIG_ENCODING_EUC_JP) return Bytes::EucJp;
  return Bytes::Single;
}

std::string Hex(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string HexBytes(const unsigned char* bytes, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += Hex(bytes[i]);
  return out;
}

// One character of any kind, and one outside ASCII, without LF.
const char* AnyCharacter(Bytes bytes) {
  switch (bytes) {
    case Bytes::Utf8:
      return "(?:[^\\n]|[\\xC0-\\xFF][\\x80-\\xBF]{1,3})";
    case Bytes::Sjis:
      return "(?:[^\\n]|[\\x80-\\xFF][^\\n])";
    case Bytes::EucJp:
      return "(?:[^\\n]|[\\x80-\\xFF][^\\n]{1,2})";
    case Bytes::Single:
      break;
  }
  return "[^\\n]";
}

const char* NonAsciiCharacter(Bytes bytes) {
  switch (bytes) {
    case Bytes::Utf8:
      return "(?:[\\x80-\\xFF]|[\\xC0-\\xFF][\\x80-\\xBF]{1,3})";
    case Bytes::Sjis:
      return "(?:[\\x80-\\xFF][^\\n]?)";
    case Bytes::EucJp:
      return "(?:[\\x80-\\xFF][^\\n]{0,2})";
    case Bytes::Single:
      break;
  }
  return "[\\x80-\\xFF]";
}

const char kAnyRun[] = "[^\\n]*";

// The case folds of the `length` bytes at `bytes` (one character).
int FoldsOf(OnigEncoding encoding, const unsigned char* bytes, std::size_t length,
            OnigCaseFoldCodeItem* items) {
  return ONIGENC_GET_CASE_FOLD_CODES_BY_STR(encoding, onig_get_default_case_fold_flag(), bytes,
                                            bytes + length, items);
}

bool FoldsIntoSeveral(OnigEncoding encoding, const unsigned char* bytes, std::size_t length) {
  if (ONIGENC_MBC_ENC_LEN(encoding, bytes) != static_cast<int>(length)) return false;
  OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
  int count = FoldsOf(encoding, bytes, length, items);
  for (int i = 0; i < count; ++i) {
    if (items[i].code_len > 1) return true;
  }
  return false;
}

// Every character of the encoding that folds into more than one, as an
// alternation of its bytes; empty when there is none. Found once per
// encoding from Oniguruma's own tables.
std::string FindMultiFolds(OnigEncoding encoding) {
  std::vector<std::string> found;
  auto check = [&](const unsigned char* bytes, std::size_t length) {
    if (FoldsIntoSeveral(encoding, bytes, length)) found.push_back(HexBytes(bytes, length));
  };
  unsigned char bytes[ONIGENC_CODE_TO_MBC_MAXLEN];
  switch (BytesOf(encoding)) {
    case Bytes::Utf8:
      // Unicode's folds into several characters all lie in its first plane.
      for (OnigCodePoint code = 0x80; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        int length = ONIGENC_CODE_TO_MBC(encoding, code, bytes);
        if (length > 0) check(bytes, static_cast<std::size_t>(length));
      }
      break;
    case Bytes::Sjis:
    case Bytes::EucJp:
      for (int lead = 0x80; lead <= 0xFF; ++lead) {
        bytes[0] = static_cast<unsigned char>(lead);
        check(bytes, 1);
        for (int second = 0x00; second <= 0xFF; ++second) {
          bytes[1] = static_cast<unsigned char>(second);
          check(bytes, 2);
          if (lead != 0x8F || BytesOf(encoding) != Bytes::EucJp) continue;
          for (int third = 0xA1; third <= 0xFE; ++third) {
            bytes[2] = static_cast<unsigned char>(third);
            check(bytes, 3);
          }
        }
      }
      break;
    case Bytes::Single:
      for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes[0] = static_cast<unsigned char>(byte);
        check(bytes, 1);
      }
      break;
  }
  std::string out;
  for (const std::string& one : found) out += (out.empty() ? "" : "|") + one;
  return out;
}

const std::string& MultiFolds(OnigEncoding encoding) {
  static std::mutex mutex;
  static std::map<OnigEncoding, std::string> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(encoding);
  if (it == cache.end()) it = cache.emplace(encoding, FindMultiFolds(encoding)).first;
  return it->second;
}

// A set of ASCII characters, with or without every character outside ASCII.
struct AsciiSet {
  std::array<bool, 128> members{};
  bool nonAscii = false;

  void Add(unsigned char c) {
    if (c < 0x80) members[c] = true;
  }
  void AddRange(unsigned char from, unsigned char to) {
    for (unsigned c = from; c <= to && c < 0x80; ++c) members[c] = true;
  }
};

class ScreenWriter {
 public:
  ScreenWriter(std::string_view pattern, OnigEncoding encoding, bool ignoreCase)
      : text_(reinterpret_cast<const unsigned char*>(pattern.data())),
        size_(pattern.size()),
        encoding_(encoding),
        bytes_(BytesOf(encoding)),
        ignoreCase_(ignoreCase || MayIgnoreCase(pattern)) {}

  std::string Write() {
    std::string body = ReadAlternatives();
    if (failed_ || at_ != size_) return {};
    if (!ignoreCase_) return body;
    const std::string& multiFolds = MultiFolds(encoding_);
    return multiFolds.empty() ? body : "(?:" + body + ")|" + multiFolds;
  }

 private:
  bool AtEnd() const { return at_ >= size_; }
  unsigned char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < size_ ? text_[at_ + ahead] : 0;
  }
  std::string Fail() {
    failed_ = true;
    return {};
  }
  std::size_t CharLengthAt(std::size_t at) const {
    auto length = static_cast<std::size_t>(ONIGENC_MBC_ENC_LEN(encoding_, text_ + at));
    return std::clamp<std::size_t>(length, 1, size_ - at);
  }
  const char* Any() const { return AnyCharacter(bytes_); }
  // Under ignore-case a character that folds may match up to three.
  std::string AnyFolded() const {
    return ignoreCase_ ? std::string("(?:") + Any() + "){1,3}" : std::string(Any());
  }

  std::string ReadAlternatives() {
    std::string out = ReadSequence();
    while (!failed_ && !AtEnd() && Peek() == '|') {
      ++at_;
      out += "|" + ReadSequence();
    }
    return out;
  }

  std::string ReadSequence() {
    std::string out;
    while (!failed_ && !AtEnd() && Peek() != '|' && Peek() != ')') {
      if (ReadIsolatedOptions()) {
        // The options hold to the end of the group, alternatives included:
        // a(?i)b|c reads as a(?i:b|c).
        out += "(?:" + ReadAlternatives() + ")";
        break;
      }
      out += ReadQuantified();
    }
    return out.empty() ? "(?:)" : out;
  }

  // Option letters from `from` on; false for one not read here. `end` is
  // left on the first byte that is not an option letter.
  bool ReadOptionLetters(std::size_t from, std::size_t& end) const {
    end = from;
    while (end < size_ && (text_[end] == 'i' || text_[end] == 'm' || text_[end] == '-')) ++end;
    return end < size_ && (text_[end] == ')' || text_[end] == ':');
  }

  bool ReadIsolatedOptions() {
    if (Peek() != '(' || Peek(1) != '?') return false;
    std::size_t end = 0;
    if (!ReadOptionLetters(at_ + 2, end) || end == at_ + 2 || text_[end] != ')') return false;
    at_ = end + 1;
    return true;
  }

  std::string ReadQuantified() {
    std::string atom = ReadAtom();
    while (!failed_ && !AtEnd()) {
      unsigned char c = Peek();
      if (c == '*' || c == '+' || c == '?') {
        // A lazy or possessive mark after it is read as one more repeat,
        // which only allows more.
        ++at_;
        atom = "(?:" + atom + ")" + static_cast<char>(c);
        continue;
      }
      std::string interval;
      if (c == '{' && ReadInterval(interval)) {
        atom = "(?:" + atom + ")" + interval;
        continue;
      }
      break;
    }
    return atom;
  }

  // {n}, {n,}, {,m} or {n,m} as the automaton writes them; anything else is
  // no interval, and its brace an ordinary character.
  bool ReadInterval(std::string& out) {
    std::size_t i = at_ + 1;
    auto number = [&](std::string& digits) {
      std::size_t first = i;
      while (i < size_ && IsDigit(text_[i]) && i - first < 6)
        digits += static_cast<char>(text_[i++]);
      return i > first;
    };
    std::string low, high;
    bool hasLow = number(low);
    bool comma = i < size_ && text_[i] == ',';
    bool hasHigh = false;
    if (comma) {
      ++i;
      hasHigh = number(high);
    }
    if (i >= size_ || text_[i] != '}' || (!hasLow && !hasHigh)) return false;
    at_ = i + 1;
    if (!hasLow) low = "0";
    out = "{" + low + (comma ? "," + high : "") + "}";
    return true;
  }

  std::string ReadAtom() {
    unsigned char c = Peek();
    switch (c) {
      case '(':
        return ReadGroup();
      case '[':
        return ReadClass();
      case '\\':
        return ReadEscape();
      case '.':
        ++at_;
        return Any();
      case '^':
      case '$':
        ++at_;
        return "(?:)";
      case '*':
      case '+':
      case '?':
      case '\n':
        return Fail();
      default:
        break;
    }
    std::size_t length = CharLengthAt(at_);
    const unsigned char* start = text_ + at_;
    at_ += length;
    return Character(start, length);
  }

  // One character of the expression.
  std::string Character(const unsigned char* bytes, std::size_t length) {
    if (length == 1 && bytes[0] == '\n') return Fail();
    if (!ignoreCase_) return HexBytes(bytes, length);
    if (length == 1 && IsAsciiLetter(bytes[0])) {
      AsciiSet set;
      set.Add(bytes[0]);
      return SetOf(set);
    }
    OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
    if (FoldsOf(encoding_, bytes, length, items) == 0) return HexBytes(bytes, length);
    return AnyFolded();
  }

  // The set written out: its ASCII members (both cases of letters under
  // ignore-case, with the characters Oniguruma folds them with).
  std::string SetOf(AsciiSet set) {
    std::vector<std::string> extra;
    if (ignoreCase_) {
      for (unsigned c = 'a'; c <= 'z'; ++c) {
        if (!set.members[c] && !set.members[c - 0x20]) continue;
        set.members[c] = set.members[c - 0x20] = true;
        unsigned char letter = static_cast<unsigned char>(c);
        OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
        int count = FoldsOf(encoding_, &letter, 1, items);
        for (int i = 0; i < count; ++i) {
          if (items[i].code_len != 1) {
            extra.push_back(AnyFolded());
            continue;
          }
          unsigned char bytes[ONIGENC_CODE_TO_MBC_MAXLEN];
          int length = ONIGENC_CODE_TO_MBC(encoding_, items[i].code[0], bytes);
          if (length <= 0) {
            extra.push_back(AnyFolded());
          } else if (length > 1 || bytes[0] >= 0x80) {
            extra.push_back(HexBytes(bytes, static_cast<std::size_t>(length)));
          }
        }
      }
    }
    set.members['\n'] = false;
    std::string members;
    for (unsigned c = 0; c < 128; ++c) {
      if (set.members[c]) members += Hex(static_cast<unsigned char>(c));
    }
    std::string out = members.empty() ? "" : "[" + members + "]";
    if (set.nonAscii) extra.push_back(NonAsciiCharacter(bytes_));
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    for (const std::string& one : extra) out += (out.empty() ? "" : "|") + one;
    // An empty set matches nothing; [^\x00-\xFF] is how the automaton says so.
    return out.empty() ? "[^\\x00-\\xFF]" : "(?:" + out + ")";
  }

  std::string ReadEscape() {
    if (at_ + 1 >= size_) return Fail();
    unsigned char c = Peek(1);
    if (c >= 0x80) {  // an escaped multibyte character is that character
      ++at_;
      std::size_t length = CharLengthAt(at_);
      const unsigned char* start = text_ + at_;
      at_ += length;
      return Character(start, length);
    }
    if (!IsAsciiLetter(c) && !IsDigit(c)) {
      if (c == '<' || c == '>' || c == '`' || c == '\'' || c == '\n') return Fail();
      at_ += 2;
      return Character(text_ + at_ - 1, 1);
    }
    if (c >= '1' && c <= '9') {
      // A back-reference (or an octal character) matches text of the line.
      at_ += 2;
      for (int more = 0; more < 2 && IsDigit(Peek()); ++more) ++at_;
      return kAnyRun;
    }
    static const struct {
      char letter;
      unsigned char byte;
    } kControls[] = {{'t', '\t'}, {'v', '\v'}, {'r', '\r'}, {'f', '\f'}, {'a', '\a'}, {'e', 27}};
    for (const auto& control : kControls) {
      if (c == control.letter) {
        at_ += 2;
        return Character(&control.byte, 1);
      }
    }
    AsciiSet set;
    switch (c) {
      case 'b':
      case 'B':
      case 'A':
      case 'z':
      case 'Z':
      case 'G':
      case 'K':
        at_ += 2;
        return "(?:)";
      case 'w':
        set.AddRange('0', '9');
        set.AddRange('A', 'Z');
        set.AddRange('a', 'z');
        set.Add('_');
        break;
      case 'd':
        set.AddRange('0', '9');
        break;
      case 's':
        set.AddRange('\t', '\r');
        set.Add(' ');
        break;
      case 'h':  // a hex digit; tab and space too, as other syntaxes read it
        set.AddRange('0', '9');
        set.AddRange('A', 'F');
        set.AddRange('a', 'f');
        set.Add('\t');
        set.Add(' ');
        break;
      case 'W':
      case 'D':
      case 'S':
      case 'H':
      case 'N':
      case 'O':
        at_ += 2;
        return Any();
      case 'X':
      case 'R':
        at_ += 2;
        return kAnyRun;
      case 'p':
      case 'P':
        return ReadProperty() ? Any() : Fail();
      case 'k':
      case 'g':
        return ReadReference() ? kAnyRun : Fail();
      case 'x':
        return ReadHexEscape();
      default:
        return Fail();
    }
    at_ += 2;
    set.nonAscii = true;
    return SetOf(set);
  }

  // \p{...} or \P{...}; false when it is not one.
  bool ReadProperty() {
    if (Peek(2) != '{') return false;
    std::size_t end = at_ + 3;
    while (end < size_ && text_[end] != '}') {
      if (text_[end] == '\\' || text_[end] == '[' || text_[end] == ']') return false;
      ++end;
    }
    if (end >= size_) return false;
    at_ = end + 1;
    return true;
  }

  // \k<name>, \k'name', \g<name> or \g'name' (a number, a relative number
  // or a level allowed); false when it is not one.
  bool ReadReference() {
    unsigned char open = Peek(2);
    if (open != '<' && open != '\'') return false;
    const unsigned char close = open == '<' ? '>' : '\'';
    std::size_t end = at_ + 3;
    while (end < size_ && text_[end] != close) {
      if (!IsWordByte(text_[end]) && text_[end] != '-' && text_[end] != '+') return false;
      ++end;
    }
    if (end >= size_ || end == at_ + 3) return false;
    at_ = end + 1;
    return true;
  }

  // \xHH: one byte; above 7F part of a multibyte character, not read here.
  std::string ReadHexEscape() {
    std::size_t i = at_ + 2;
    unsigned value = 0;
    while (i < size_ && i < at_ + 4 && IsHexDigit(text_[i])) {
      unsigned char d = text_[i++];
      value = value * 16 + (IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
    }
    if (i == at_ + 2 || value >= 0x80) return Fail();
    at_ = i;
    auto byte = static_cast<unsigned char>(value);
    return Character(&byte, 1);
  }

  std::string ReadGroup() {
    if (Peek(1) != '?') {
      ++at_;
      return CloseGroup(ReadAlternatives());
    }
    switch (Peek(2)) {
      case ':':
      case '>':
        at_ += 3;
        return CloseGroup(ReadAlternatives());
      case '=':
      case '!':
        at_ += 3;
        CloseGroup(ReadAlternatives());
        return "(?:)";
      case '<':
        if (Peek(3) == '=' || Peek(3) == '!') {
          at_ += 4;
          CloseGroup(ReadAlternatives());
          return "(?:)";
        }
        return ReadNamedGroup('>');
      case '\'':
        return ReadNamedGroup('\'');
      case '#':
        return ReadComment();
      default:
        break;
    }
    std::size_t end = 0;
    if (!ReadOptionLetters(at_ + 2, end) || text_[end] != ':') return Fail();
    at_ = end + 1;
    return CloseGroup(ReadAlternatives());
  }

  std::string CloseGroup(const std::string& inner) {
    if (failed_ || AtEnd() || Peek() != ')') return Fail();
    ++at_;
    return "(?:" + inner + ")";
  }

  std::string ReadNamedGroup(unsigned char close) {
    std::size_t end = at_ + 3;
    while (end < size_ && IsWordByte(text_[end])) ++end;
    if (end == at_ + 3 || end >= size_ || text_[end] != close) return Fail();
    at_ = end + 1;
    return CloseGroup(ReadAlternatives());
  }

  std::string ReadComment() {
    std::size_t end = at_ + 3;
    while (end < size_ && text_[end] != ')') {
      if (text_[end] == '\\') return Fail();
      ++end;
    }
    if (end >= size_) return Fail();
    at_ = end + 1;
    return "(?:)";
  }

  // A bracket class: a set of ASCII characters when it is a plain one (not
  // negated, no member outside ASCII, no nested class, intersection or
  // property), else any character.
  std::string ReadClass() {
    bool plain = true;
    AsciiSet set;
    if (!SkipClass(set, plain, 0)) return Fail();
    if (!plain) return AnyFolded();
    return SetOf(set);
  }

  // Reads the class that starts at at_ up to and past its ], adding its
  // members to `set` while it stays plain.
  bool SkipClass(AsciiSet& set, bool& plain, std::size_t depth) {
    if (depth > kMaxClassDepth) return false;
    ++at_;  // [
    if (Peek() == '^') {
      plain = false;
      ++at_;
    }
    if (Peek() == ']') return false;  // a leading ] is read differently by syntaxes
    int previous = -1;                // the last single ASCII member, for a range
    while (!AtEnd() && Peek() != ']') {
      unsigned char c = Peek();
      int member = -1;
      if (c == '[') {
        plain = false;
        previous = -1;
        if (Peek(1) == ':') {
          std::string_view rest(reinterpret_cast<const char*>(text_ + at_), size_ - at_);
          std::size_t close = rest.find(":]", 2);
          if (close == std::string_view::npos) return false;
          at_ += close + 2;
          continue;
        }
        if (!SkipClass(set, plain, depth + 1)) return false;
        continue;
      }
      if (c == '&' && Peek(1) == '&') {
        plain = false;
        previous = -1;
        at_ += 2;
        continue;
      }
      if (c == '-' && previous >= 0 && Peek(1) != ']' && !AtEnd()) {
        // A range from the last member to the next one.
        ++at_;
        int to = ReadClassMember(set, plain, false);
        if (to < 0) {
          if (failed_) return false;
          plain = false;  // a range to a class escape: read by Oniguruma its own way
        } else if (to < previous) {
          return false;
        } else {
          set.AddRange(static_cast<unsigned char>(previous), static_cast<unsigned char>(to));
        }
        previous = -1;
        continue;
      }
      member = ReadClassMember(set, plain, true);
      if (failed_) return false;
      previous = member;
    }
    if (AtEnd()) return false;
    ++at_;  // ]
    return true;
  }

  // One member: its ASCII code when it is one ASCII character (added to the
  // set when `add`), else -1 with the set or `plain` changed as it asks.
  int ReadClassMember(AsciiSet& set, bool& plain, bool add) {
    unsigned char c = Peek();
    if (c != '\\') {
      std::size_t length = CharLengthAt(at_);
      at_ += length;
      if (length > 1 || c >= 0x80) {
        plain = false;
        return -1;
      }
      if (add) set.Add(c);
      return c;
    }
    if (at_ + 1 >= size_) {
      failed_ = true;
      return -1;
    }
    unsigned char e = Peek(1);
    if (e >= 0x80) {
      ++at_;
      at_ += CharLengthAt(at_);
      plain = false;
      return -1;
    }
    at_ += 2;
    static const struct {
      char letter;
      unsigned char byte;
    } kControls[] = {{'t', '\t'}, {'v', '\v'}, {'r', '\r'}, {'f', '\f'},
                     {'a', '\a'}, {'e', 27},   {'n', '\n'}, {'b', '\b'}};
    for (const auto& control : kControls) {
      if (e == control.letter) {
        if (add) set.Add(control.byte);
        return control.byte;
      }
    }
    switch (e) {
      case 'w':
        set.AddRange('0', '9');
        set.AddRange('A', 'Z');
        set.AddRange('a', 'z');
        set.Add('_');
        set.nonAscii = true;
        return -1;
      case 'd':
        set.AddRange('0', '9');
        set.nonAscii = true;
        return -1;
      case 's':
        set.AddRange('\t', '\r');
        set.Add(' ');
        set.nonAscii = true;
        return -1;
      case 'h':
        set.AddRange('0', '9');
        set.AddRange('A', 'F');
        set.AddRange('a', 'f');
        set.Add('\t');
        set.Add(' ');
        set.nonAscii = true;
        return -1;
      case 'W':
      case 'D':
      case 'S':
      case 'H':
        plain = false;
        return -1;
      case 'p':
      case 'P':
        at_ -= 2;
        if (!ReadProperty()) failed_ = true;
        plain = false;
        return -1;
      case 'x': {
        std::size_t i = at_;
        unsigned value = 0;
        while (i < size_ && i < at_ + 2 && IsHexDigit(text_[i])) {
          unsigned char d = text_[i++];
          value = value * 16 + (IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        if (i == at_ || value >= 0x80) {
          failed_ = true;
          return -1;
        }
        at_ = i;
        if (add) set.Add(static_cast<unsigned char>(value));
        return static_cast<int>(value);
      }
      default:
        break;
    }
    if (IsAsciiLetter(e) || IsDigit(e)) {
      failed_ = true;  // octal, \u, controls and the rest
      return -1;
    }
    if (add) set.Add(e);
    return e;
  }

  const unsigned char* text_;
  std::size_t size_;
  OnigEncoding encoding_;
  Bytes bytes_;
  bool ignoreCase_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::string ScreenPattern(std::string_view pattern, OnigEncoding encoding, bool ignoreCase) {
  return ScreenWriter(pattern, encoding, ignoreCase).Write();
}

AutomatonScreen::AutomatonScreen() = default;
AutomatonScreen::~AutomatonScreen() = default;

void AutomatonScreen::Clear() { re_.reset(); }

bool AutomatonScreen::Prepare(std::string_view pattern, OnigEncoding encoding, bool ignoreCase) {
  Clear();
  std::string looser = ScreenPattern(pattern, encoding, ignoreCase);
  if (looser.empty()) return false;
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(true);
  options.set_never_capture(true);
  options.set_log_errors(false);
  options.set_max_mem(kMaxAutomatonMemory);
  auto re = std::make_unique<RE2>(looser, options);
  if (!re->ok()) return false;
  re_ = std::move(re);
  return true;
}

std::size_t AutomatonScreen::Find(const char* text, std::size_t size, std::size_t from) const {
  if (!re_ || from >= size) return size;
  re2::StringPiece match;
  if (!re_->Match(re2::StringPiece(text, size), from, size, RE2::UNANCHORED, &match, 1)) {
    return size;
  }
  return static_cast<std::size_t>(match.data() - text);
}

bool AutomatonScreen::MayMatch(const char* text, std::size_t size) const {
  return !re_ || re_->Match(re2::StringPiece(text, size), 0, size, RE2::UNANCHORED, nullptr, 0);
}

}  // namespace talve::jre32
