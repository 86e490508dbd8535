// The reader below knows a part of Oniguruma's Ruby syntax well enough to say,
// for each node, which strings it matches exactly or must contain; anything
// outside that part ends the reading with no plan.
//
// The block form. A line searched alone ends before its LF (and a CR before
// it); in a block the LF and CR are there. So the block form writes $, \z and
// \Z as (?=\r?$), \A as ^, and every class that can take an LF (bracket
// classes, \s, \W, \D, \H, \p{...}) as that class without LF, so that no
// match runs from one line into the next. What it cannot carry over gives no
// block form, and those lines are searched one at a time:
//   - an LF in the expression (\n, \x0A, a raw LF), and (?m), where . takes
//     LF: a match could then cross lines, which one line alone never shows;
//   - a negative look-ahead (?!...): at a line's end the line search sees
//     nothing after it, the block sees CR or LF, which the look-ahead may
//     refuse;
//   - \G: the line search starts anew at every line, a block search once.
// Look-behind is kept: before a line's start the block holds an LF, which a
// look-behind body without LF cannot take, just as the line search sees
// nothing there. \b and \B are kept: LF and CR are not word characters, as
// the ends of a line are not.
#include "pattern_plan.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pattern_syntax.h"

namespace talve::jre32 {
namespace {

using LiteralSet = std::vector<Literal>;

constexpr std::size_t kMaxExact = 16;    // strings an exact set may hold
constexpr std::size_t kMaxRequired = 8;  // literals a search looks for at once
constexpr std::size_t kMaxLiteralBytes = 64;
// Above this many expected starts per byte a literal search stops too often
// to beat the engine's own search.
constexpr double kMaxDensity = 1e-2;
// Further sets a candidate line is checked for.
constexpr std::size_t kMaxAlsoRequired = 3;
// Under ignore-case an ASCII letter also matches these characters, whose
// case folds hold ASCII letters (U+00DF is ss, U+FB01 fi, the Kelvin sign
// k, ...): all of them in Unicode; in Latin-1 U+00DF alone, and none in
// Oniguruma's Japanese encodings. A line that holds one is always matched by
// the engine, so that letters can be literals.
constexpr OnigCodePoint kFoldsToAsciiLetters[] = {
    0x00DF, 0x0130, 0x0149, 0x017F, 0x01F0, 0x1E96, 0x1E97, 0x1E98, 0x1E99, 0x1E9A,
    0x1E9E, 0x212A, 0xFB00, 0xFB01, 0xFB02, 0xFB03, 0xFB04, 0xFB05, 0xFB06};
// From here on no code point takes part in a case fold of many characters.
constexpr OnigCodePoint kFirstCaselessBlock = 0x2E80;
constexpr unsigned char kLineFeed = '\n';

// What the matches of a node are known to be: every match is one of `exact`,
// every match holds one of `required`, and one of each set of `all`.
struct Info {
  std::optional<LiteralSet> exact;
  std::optional<LiteralSet> required;
  std::vector<LiteralSet> all;
};

Info Unknown() { return {}; }
Info EmptyString() { return {LiteralSet{Literal{}}, std::nullopt, {}}; }
Info ExactlyOne(const Literal& literal) { return {LiteralSet{literal}, std::nullopt, {}}; }

bool Holds(const LiteralSet& set, const Literal& literal) {
  return std::find(set.begin(), set.end(), literal) != set.end();
}

void AddUnique(LiteralSet& set, const Literal& literal) {
  if (!Holds(set, literal)) set.push_back(literal);
}

double Density(const LiteralSet& set) {
  double density = 0;
  for (const Literal& literal : set) density += LiteralDensity(literal);
  return density;
}

// A set that can serve as a requirement: small, and no member empty.
bool Usable(const std::optional<LiteralSet>& set) {
  if (!set || set->empty() || set->size() > kMaxRequired) return false;
  return std::none_of(set->begin(), set->end(), [](const Literal& l) { return l.Size() == 0; });
}

std::optional<LiteralSet> Better(const std::optional<LiteralSet>& a,
                                 const std::optional<LiteralSet>& b) {
  if (!Usable(b)) return Usable(a) ? a : std::nullopt;
  if (!Usable(a)) return b;
  return Density(*b) < Density(*a) ? b : a;
}

std::optional<LiteralSet> Requirement(const Info& info) {
  return Better(info.exact, info.required);
}

std::size_t Longest(const LiteralSet& set) {
  std::size_t longest = 0;
  for (const Literal& literal : set) longest = std::max(longest, literal.Size());
  return longest;
}

bool CrossFits(const LiteralSet& a, const LiteralSet& b) {
  return a.size() * b.size() <= kMaxExact && Longest(a) + Longest(b) <= kMaxLiteralBytes;
}

LiteralSet Cross(const LiteralSet& a, const LiteralSet& b) {
  LiteralSet out;
  for (const Literal& first : a) {
    for (const Literal& second : b) {
      Literal joined = first;
      AppendLiteral(joined, second);
      AddUnique(out, joined);
    }
  }
  return out;
}

// A concatenation, node by node: exact strings are joined while they stay
// few; what can no longer be joined is kept as a candidate requirement.
class SequenceInfo {
 public:
  void Add(const Info& info) {
    all_.insert(all_.end(), info.all.begin(), info.all.end());
    if (info.exact && CrossFits(run_, *info.exact)) {
      run_ = Cross(run_, *info.exact);
      return;
    }
    exact_ = false;
    Keep(run_);
    if (info.required) Keep(*info.required);
    run_ = info.exact ? *info.exact : LiteralSet{Literal{}};
  }

  Info Finish() {
    if (exact_) return {run_, std::nullopt, all_};
    Keep(run_);
    std::optional<LiteralSet> best;
    for (const LiteralSet& set : all_) best = Better(best, set);
    return {std::nullopt, best, all_};
  }

 private:
  // Every part of a sequence is required at once.
  void Keep(const LiteralSet& set) {
    if (Usable(set)) all_.push_back(set);
  }

  LiteralSet run_{Literal{}};
  std::vector<LiteralSet> all_;
  bool exact_ = true;
};

Info Alternatives(const std::vector<Info>& branches) {
  Info out;
  LiteralSet exact;
  LiteralSet required;
  bool allExact = true;
  bool allRequire = true;
  for (const Info& branch : branches) {
    if (branch.exact) {
      for (const Literal& literal : *branch.exact) AddUnique(exact, literal);
    } else {
      allExact = false;
    }
    std::optional<LiteralSet> need = Requirement(branch);
    if (need) {
      for (const Literal& literal : *need) AddUnique(required, literal);
    } else {
      allRequire = false;
    }
  }
  if (allExact && exact.size() <= kMaxExact) out.exact = exact;
  if (allRequire && required.size() <= kMaxRequired) out.required = required;
  return out;  // what each branch requires on its own holds for none of them all
}

// `max` < 0 for no upper bound.
Info Repeated(const Info& info, long min, long max) {
  if (max == 0) return EmptyString();
  if (min == 0) {
    if (max == 1 && info.exact && info.exact->size() < kMaxExact) {
      LiteralSet exact = *info.exact;
      AddUnique(exact, Literal{});
      return {exact, std::nullopt, {}};
    }
    return Unknown();
  }
  if (min == 1 && max == 1) return info;
  return {std::nullopt, Requirement(info), info.all};
}

class PatternReader {
 public:
  PatternReader(std::string_view pattern, OnigEncoding encoding, bool ignoreCase)
      : text_(reinterpret_cast<const unsigned char*>(pattern.data())),
        size_(pattern.size()),
        encoding_(encoding),
        ignoreCase_(ignoreCase || MayIgnoreCase(pattern)),
        utf8_(encoding == ONIG_ENCODING_UTF8) {}

  PatternPlan Plan() {
    Info info = ReadAlternatives();
    PatternPlan plan;
    if (failed_ || at_ != size_) return plan;
    // The rarest set is looked for; the others must be in the same line.
    std::vector<LiteralSet> sets = info.all;
    if (std::optional<LiteralSet> one = Requirement(info)) sets.push_back(*one);
    std::sort(sets.begin(), sets.end(),
              [](const LiteralSet& a, const LiteralSet& b) { return Density(a) < Density(b); });
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    if (!sets.empty() && Density(sets.front()) <= kMaxDensity) {
      plan.literals = sets.front();
      for (std::size_t i = 1; i < sets.size() && i <= kMaxAlsoRequired; ++i) {
        plan.alsoRequired.push_back(sets[i]);
      }
    }
    if (blockable_) plan.blockPattern = out_;
    if (ignoreCase_ && HasLetters(plan)) plan.caseGuards = CaseGuards();
    return plan;
  }

 private:
  static bool HasLetters(const PatternPlan& plan) {
    auto any = [](const std::vector<Literal>& set) {
      return std::any_of(set.begin(), set.end(), [](const Literal& literal) {
        return literal.foldBits.find('\x20') != std::string::npos;
      });
    };
    return any(plan.literals) ||
           std::any_of(plan.alsoRequired.begin(), plan.alsoRequired.end(), any);
  }

  std::vector<std::string> CaseGuards() const {
    std::vector<std::string> guards;
    if (encoding_ == ONIG_ENCODING_ISO_8859_1) guards.push_back("\xDF");
    if (!utf8_) return guards;
    for (OnigCodePoint code : kFoldsToAsciiLetters) {
      OnigUChar bytes[ONIGENC_CODE_TO_MBC_MAXLEN];
      int length = ONIGENC_CODE_TO_MBC(encoding_, code, bytes);
      if (length > 0) guards.emplace_back(reinterpret_cast<const char*>(bytes), length);
    }
    return guards;
  }

  bool AtEnd() const { return at_ >= size_; }
  unsigned char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < size_ ? text_[at_ + ahead] : 0;
  }
  Info Fail() {
    failed_ = true;
    return Unknown();
  }
  // Copies `count` bytes of the expression into the block form.
  void Copy(std::size_t count) {
    out_.append(reinterpret_cast<const char*>(text_ + at_), count);
    at_ += count;
  }

  std::size_t CharLength() const {
    auto length = static_cast<std::size_t>(ONIGENC_MBC_ENC_LEN(encoding_, text_ + at_));
    return length < 1 ? 1 : length;
  }

  Info ReadAlternatives() {
    std::vector<Info> branches{ReadSequence()};
    while (!failed_ && Peek() == '|' && !AtEnd()) {
      Copy(1);
      branches.push_back(ReadSequence());
    }
    return branches.size() == 1 ? branches.front() : Alternatives(branches);
  }

  Info ReadSequence() {
    SequenceInfo sequence;
    while (!failed_ && !AtEnd() && Peek() != '|' && Peek() != ')') {
      if (ReadIsolatedOptions()) {
        // The options hold to the end of the group, alternatives included:
        // a(?i)b|c reads as a(?i:b|c).
        sequence.Add(ReadAlternatives());
        break;
      }
      sequence.Add(ReadQuantified());
    }
    return sequence.Finish();
  }

  // Option letters after "(?" up to `end`; false for a letter not read here.
  bool ReadOptionLetters(std::size_t from, std::size_t& end) {
    end = from;
    while (end < size_ &&
           (text_[end] == 'i' || text_[end] == 'm' || text_[end] == 'x' || text_[end] == '-')) {
      if (text_[end] == 'x') return false;  // extended form: spaces and comments change meaning
      if (text_[end] == 'm') blockable_ = false;
      ++end;
    }
    return true;
  }

  // "(?i)" and the like: consumed when found.
  bool ReadIsolatedOptions() {
    if (Peek() != '(' || Peek(1) != '?') return false;
    std::size_t end = 0;
    bool known = ReadOptionLetters(at_ + 2, end);
    if (end == at_ + 2 || end >= size_ || text_[end] != ')') return false;
    if (!known) {
      Fail();
      return false;
    }
    Copy(end + 1 - at_);
    return true;
  }

  Info ReadQuantified() {
    Info info = ReadAtom();
    while (!failed_ && !AtEnd()) {
      unsigned char c = Peek();
      if (c == '*' || c == '+' || c == '?') {
        Copy(1);
        info = Repeated(info, c == '+' ? 1 : 0, c == '?' ? 1 : -1);
        // A lazy or possessive mark keeps the counts.
        if (Peek() == '?' || Peek() == '+') Copy(1);
        continue;
      }
      long min = 0, max = 0;
      if (c == '{' && ReadInterval(min, max)) {
        // A ? or + after an interval is read as a quantifier of its own: at
        // worst that allows fewer repeats than the engine does.
        info = Repeated(info, min, max);
        continue;
      }
      break;
    }
    return info;
  }

  // {n}, {n,}, {,m} or {n,m}; anything else is no interval, and its brace an
  // ordinary character of the expression.
  bool ReadInterval(long& min, long& max) {
    std::size_t i = at_ + 1;
    auto number = [&](long& value) {
      std::size_t first = i;
      value = 0;
      while (i < size_ && IsDigit(text_[i]) && i - first < 6)
        value = value * 10 + (text_[i++] - '0');
      return i > first;
    };
    bool low = number(min);
    bool comma = i < size_ && text_[i] == ',';
    bool high = false;
    if (comma) {
      ++i;
      high = number(max);
    }
    if (i >= size_ || text_[i] != '}' || (!low && !high)) return false;
    if (!low) min = 0;
    if (!comma) max = min;
    if (comma && !high) max = -1;
    Copy(i + 1 - at_);
    return true;
  }

  Info ReadAtom() {
    unsigned char c = Peek();
    switch (c) {
      case '(':
        return ReadGroup();
      case '[':
        return ReadClass();
      case '\\':
        return ReadEscape();
      case '.':
        Copy(1);
        return Unknown();
      case '^':
        Copy(1);
        return EmptyString();
      case '$':
        ++at_;
        out_ += "(?=\\r?$)";
        return EmptyString();
      case '*':
      case '+':
      case '?':
        return Fail();  // nothing to repeat: the engine refuses it too
      case '{':
        Copy(1);
        return Unknown();
      default:
        break;
    }
    std::size_t length = CharLength();
    if (at_ + length > size_) return Fail();
    const unsigned char* start = text_ + at_;
    Copy(length);
    return CharacterInfo(start, length);
  }

  // The strings one character of the expression matches.
  Info CharacterInfo(const unsigned char* bytes, std::size_t length) {
    if (length == 1 && bytes[0] == kLineFeed) {
      blockable_ = false;
      return Unknown();
    }
    Literal literal{std::string(reinterpret_cast<const char*>(bytes), length),
                    std::string(length, '\0')};
    if (!ignoreCase_) return ExactlyOne(literal);
    OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
    int folds = ONIGENC_GET_CASE_FOLD_CODES_BY_STR(encoding_, onig_get_default_case_fold_flag(),
                                                   bytes, bytes + length, items);
    if (length == 1 && IsAsciiLetter(bytes[0])) {
      auto lower = static_cast<unsigned char>(bytes[0] | 0x20);
      return ExactlyOne(Literal{std::string(1, static_cast<char>(lower)), "\x20"});
    }
    if (folds != 0) return Unknown();
    if (utf8_ && length > 1 &&
        ONIGENC_MBC_TO_CODE(encoding_, bytes, bytes + length) < kFirstCaselessBlock) {
      return Unknown();
    }
    return ExactlyOne(literal);
  }

  Info ReadEscape() {
    if (at_ + 1 >= size_) return Fail();
    unsigned char c = Peek(1);
    if (c >= 0x80) {  // an escaped multibyte character is that character
      out_ += '\\';
      ++at_;
      std::size_t length = CharLength();
      if (at_ + length > size_) return Fail();
      const unsigned char* start = text_ + at_;
      Copy(length);
      return CharacterInfo(start, length);
    }
    if (!IsAsciiLetter(c) && !IsDigit(c)) {
      // Escaped punctuation is the character itself; these few mean more in
      // some syntaxes and are left unread.
      if (c == '<' || c == '>' || c == '`' || c == '\'') return Fail();
      Copy(2);
      return CharacterInfo(text_ + at_ - 1, 1);
    }
    return ReadLetterEscape(c);
  }

  Info ReadLetterEscape(unsigned char c) {
    static const struct {
      char letter;
      char byte;
    } kControls[] = {{'t', '\t'}, {'v', '\v'}, {'r', '\r'}, {'f', '\f'}, {'a', '\a'}, {'e', 27}};
    for (const auto& control : kControls) {
      if (c == control.letter) {
        Copy(2);
        auto byte = static_cast<unsigned char>(control.byte);
        return CharacterInfo(&byte, 1);
      }
    }
    switch (c) {
      case 'n':
        blockable_ = false;
        Copy(2);
        return Unknown();
      case 'b':
      case 'B':
        Copy(2);
        return EmptyString();
      case 'A':
        at_ += 2;
        out_ += '^';
        return EmptyString();
      case 'z':
      case 'Z':
        at_ += 2;
        out_ += "(?=\\r?$)";
        return EmptyString();
      case 'G':
        blockable_ = false;
        Copy(2);
        return EmptyString();
      case 'w':
      case 'd':
      case 'h':
      case 'S':
      case 'N':
        Copy(2);
        return Unknown();
      case 'W':
      case 'D':
      case 'H':
      case 's':
        out_ += '[';
        Copy(2);
        out_ += "&&[^\\n]]";
        return Unknown();
      case 'p':
      case 'P':
        return ReadProperty();
      case 'x':
        return ReadHexEscape();
      default:
        return Fail();  // back-references, calls, \K, \R, \X, \u and the rest
    }
  }

  Info ReadProperty() {
    if (Peek(2) != '{') return Fail();
    std::size_t end = at_ + 3;
    while (end < size_ && text_[end] != '}') {
      if (text_[end] == '\\' || text_[end] == '[' || text_[end] == ']') return Fail();
      ++end;
    }
    if (end >= size_) return Fail();
    out_ += '[';
    Copy(end + 1 - at_);
    out_ += "&&[^\\n]]";
    return Unknown();
  }

  // \xHH: one byte. Above 0x7F it is part of a multibyte character, not read
  // as a literal here.
  Info ReadHexEscape() {
    std::size_t i = at_ + 2;
    unsigned value = 0;
    while (i < size_ && i < at_ + 4 && IsHexDigit(text_[i])) {
      unsigned char d = text_[i++];
      value = value * 16 + (IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
    }
    if (i == at_ + 2) return Fail();
    Copy(i - at_);
    if (value >= 0x80) return Unknown();
    auto byte = static_cast<unsigned char>(value);
    return CharacterInfo(&byte, 1);
  }

  Info ReadGroup() {
    if (Peek(1) != '?') {
      Copy(1);
      return CloseGroup(ReadAlternatives());
    }
    unsigned char kind = Peek(2);
    switch (kind) {
      case ':':
      case '>':
        Copy(3);
        return CloseGroup(ReadAlternatives());
      case '=':
        Copy(3);
        CloseGroup(ReadAlternatives());
        return EmptyString();
      case '!':
        blockable_ = false;
        Copy(3);
        CloseGroup(ReadAlternatives());
        return EmptyString();
      case '<':
        if (Peek(3) == '=' || Peek(3) == '!') {
          Copy(4);
          CloseGroup(ReadAlternatives());
          return EmptyString();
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
    if (!ReadOptionLetters(at_ + 2, end) || end == at_ + 2 || end >= size_ || text_[end] != ':') {
      return Fail();
    }
    Copy(end + 1 - at_);
    return CloseGroup(ReadAlternatives());
  }

  Info CloseGroup(const Info& inner) {
    if (failed_ || Peek() != ')' || AtEnd()) return Fail();
    Copy(1);
    return inner;
  }

  Info ReadNamedGroup(unsigned char close) {
    std::size_t end = at_ + 3;
    while (end < size_ && IsWordByte(text_[end])) ++end;
    if (end == at_ + 3 || end >= size_ || text_[end] != close) return Fail();
    Copy(end + 1 - at_);
    return CloseGroup(ReadAlternatives());
  }

  Info ReadComment() {
    std::size_t end = at_ + 3;
    while (end < size_ && text_[end] != ')') {
      if (text_[end] == '\\') return Fail();
      ++end;
    }
    if (end >= size_) return Fail();
    Copy(end + 1 - at_);
    return EmptyString();
  }

  // A bracket class is copied whole, inside a class that leaves out LF. A
  // few plain ASCII characters ([Tt]) count as alternatives of one letter.
  Info ReadClass() {
    std::size_t start = at_;
    std::size_t i = at_ + 1;
    bool negated = i < size_ && text_[i] == '^';
    if (negated) ++i;
    if (i < size_ && text_[i] == ']') return Fail();  // a leading ] is read differently by syntaxes
    bool plain = !negated;
    std::vector<unsigned char> members;
    while (i < size_ && text_[i] != ']') {
      unsigned char c = text_[i];
      if (c == '\\') {
        plain = false;
        if (++i >= size_) return Fail();
        i += static_cast<std::size_t>(std::max(1, ONIGENC_MBC_ENC_LEN(encoding_, text_ + i)));
      } else if (c == '[') {
        if (i + 1 >= size_ || text_[i + 1] != ':') return Fail();  // nested classes: not read
        std::string_view rest(reinterpret_cast<const char*>(text_ + i), size_ - i);
        std::size_t close = rest.find(":]", 2);
        if (close == std::string_view::npos) return Fail();
        plain = false;
        i += close + 2;
      } else if (c == '&' && i + 1 < size_ && text_[i + 1] == '&') {
        return Fail();
      } else {
        auto length =
            static_cast<std::size_t>(std::max(1, ONIGENC_MBC_ENC_LEN(encoding_, text_ + i)));
        if (length == 1 && c > ' ' && c < 0x7F && c != '-') {
          members.push_back(c);
        } else {
          plain = false;
        }
        i += length;
      }
    }
    if (i >= size_) return Fail();
    out_ += '[';
    Copy(i + 1 - start);
    out_ += "&&[^\\n]]";
    if (!plain || members.empty() || members.size() > 4) return Unknown();
    std::vector<Info> choices;
    for (unsigned char member : members) choices.push_back(CharacterInfo(&member, 1));
    return Alternatives(choices);
  }

  const unsigned char* text_;
  std::size_t size_;
  OnigEncoding encoding_;
  bool ignoreCase_;
  bool utf8_;
  std::size_t at_ = 0;
  bool failed_ = false;
  bool blockable_ = true;
  std::string out_;
};

}  // namespace

PatternPlan PlanPattern(std::string_view pattern, OnigEncoding encoding, bool ignoreCase) {
  return PatternReader(pattern, encoding, ignoreCase).Plan();
}

}  // namespace talve::jre32
