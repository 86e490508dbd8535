#include "fuzzy_folder.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fold_tables.h"
#include "utf8.h"

namespace talve::jre32 {
namespace {

// Converts code points from UTF-8 into the target encoding; an empty result
// means the target has no such character.
class Encoder {
 public:
  explicit Encoder(const char* iconvName) {
    utf8_ = strcasecmp(iconvName, "UTF-8") == 0;
    if (!utf8_) cd_ = iconv_open(iconvName, "UTF-8");
  }
  ~Encoder() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  std::string operator()(char32_t c) {
    std::string utf8 = Utf8Of(c);
    if (utf8_) return utf8;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return {};
    char out[8];
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, outPtr);
  }

 private:
  bool utf8_ = false;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// A character of up to three bytes as a map key; 0 for anything longer.
std::uint32_t Key(const unsigned char* bytes, std::size_t length) {
  if (length == 0 || length > 3) return 0;
  std::uint32_t key = static_cast<std::uint32_t>(length) << 24;
  for (std::size_t i = 0; i < length; ++i) key |= std::uint32_t{bytes[i]} << (16 - 8 * i);
  return key;
}

std::uint32_t Key(const std::string& bytes) {
  return Key(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool IsAscii(unsigned char byte) { return byte < 0x80; }

// The parts of a table entry.
constexpr std::uint16_t kStartsPair = 0x8000;
constexpr std::uint16_t kFoldIndexMask = 0x7FFF;

// Whether one of the 8 bytes at `text` is outside ASCII.
bool HasHighBit(const unsigned char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return (word & 0x8080808080808080ull) != 0;
}

}  // namespace

// In UTF-8 a byte that starts no valid character is one of its own, as the
// search has it, so the characters after it fold as they would anywhere.
inline std::size_t FuzzyFolder::CharLength(const unsigned char* text, std::size_t available) const {
  std::size_t length = charLengths_[text[0]];
  if (utf8_ && length > 1) {
    std::size_t valid = ValidUtf8Length(text, available);
    return valid == 0 ? 1 : valid;
  }
  if (length > available) length = available;
  // An incomplete character before a line end stops there, as it does at
  // the end of a line folded alone.
  for (std::size_t k = 1; k < length; ++k) {
    if (text[k] == '\n') return k;
  }
  return length;
}

void FuzzyFolder::Build(OnigEncoding encoding, const char* iconvName) {
  encoding_ = encoding;
  utf8_ = encoding == ONIG_ENCODING_UTF8;
  for (int b = 0; b < 256; ++b) {
    // These encodings size a character by its first byte alone.
    const unsigned char probe[4] = {static_cast<unsigned char>(b), 0xA1, 0xA1, 0xA1};
    charLengths_[b] = static_cast<std::uint8_t>(std::max(1, ONIGENC_MBC_ENC_LEN(encoding, probe)));
  }
  oneByte_.fill(0);
  twoBytes_.assign(65536, 0);
  threeByteBlocks_.assign(65536, 0);
  threeBytes_.clear();
  singleFolds_.clear();
  pairs_.clear();
  pairSeconds_.clear();
  sources_.clear();
  if (!iconvName) return;
  Encoder encode(iconvName);
  for (const SingleFold& fold : SingleFolds()) AddSingle(encode(fold.from), encode(fold.to));
  for (const PairFold& fold : PairFolds()) {
    AddPair(encode(fold.first), encode(fold.second), encode(fold.to));
  }
}

std::uint16_t FuzzyFolder::EntryOf(const unsigned char* text, std::size_t length) const {
  switch (length) {
    case 1:
      return oneByte_[text[0]];
    case 2:
      return twoBytes_[(std::size_t{text[0]} << 8) | text[1]];
    case 3:
      if (std::uint16_t block = threeByteBlocks_[(std::size_t{text[0]} << 8) | text[1]]) {
        return threeBytes_[block - 1][text[2]];
      }
      return 0;
    default:
      return 0;
  }
}

std::uint16_t* FuzzyFolder::EntrySlot(const unsigned char* text, std::size_t length) {
  switch (length) {
    case 1:
      return &oneByte_[text[0]];
    case 2:
      return &twoBytes_[(std::size_t{text[0]} << 8) | text[1]];
    case 3: {
      std::uint16_t& block = threeByteBlocks_[(std::size_t{text[0]} << 8) | text[1]];
      if (block == 0) {
        threeBytes_.emplace_back();
        threeBytes_.back().fill(0);
        block = static_cast<std::uint16_t>(threeBytes_.size());
      }
      return &threeBytes_[block - 1][text[2]];
    }
    default:
      return nullptr;
  }
}

void FuzzyFolder::AddSingle(const std::string& from, const std::string& to) {
  if (to.empty() || to.size() > 4) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(from.data());
  // A source must be exactly one character of the encoding, or lookups miss it.
  if (from.empty() || IsAscii(bytes[0]) || CharLength(bytes, from.size()) != from.size()) return;
  std::uint16_t* slot = EntrySlot(bytes, from.size());
  if (!slot || (*slot & kFoldIndexMask) != 0) return;  // the first fold of a character wins
  Folded folded{};
  std::memcpy(folded.bytes, to.data(), to.size());
  folded.length = static_cast<std::uint8_t>(to.size());
  singleFolds_.push_back(folded);
  *slot = static_cast<std::uint16_t>((*slot & kStartsPair) | singleFolds_.size());
  sources_.emplace_back(from, to);
}

void FuzzyFolder::AddPair(const std::string& first, const std::string& second,
                          const std::string& to) {
  if (to.empty() || to.size() > 4) return;
  std::uint32_t firstKey = Key(first);
  std::uint32_t secondKey = Key(second);
  if (firstKey == 0 || secondKey == 0) return;
  std::uint16_t* slot =
      EntrySlot(reinterpret_cast<const unsigned char*>(first.data()), first.size());
  if (!slot) return;
  Folded folded{};
  std::memcpy(folded.bytes, to.data(), to.size());
  folded.length = static_cast<std::uint8_t>(to.size());
  pairs_.emplace((std::uint64_t{firstKey} << 32) | secondKey, folded);
  *slot |= kStartsPair;
  if (std::find(pairSeconds_.begin(), pairSeconds_.end(), secondKey) == pairSeconds_.end()) {
    pairSeconds_.push_back(secondKey);
  }
  sources_.emplace_back(first, to);
}

bool FuzzyFolder::FoldsOnlyFromItself(const unsigned char* text, std::size_t length) const {
  if (length == 0 || CharLength(text, length) != length || EntryOf(text, length) != 0) return false;
  const std::string character(reinterpret_cast<const char*>(text), length);
  return std::none_of(sources_.begin(), sources_.end(),
                      [&](const auto& fold) { return fold.second == character; });
}

std::optional<std::vector<Literal>> FuzzyFolder::FoldSourcePrefixes(
    const std::vector<Literal>& literals) const {
  // More than this many prefixes would cost more to look for than folding.
  constexpr std::size_t kMaxPrefixes = 8;
  std::vector<std::string> results;  // the characters of the literals, both cases of a letter
  for (const Literal& literal : literals) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(literal.bytes.data());
    for (std::size_t i = 0; i < literal.Size();) {
      std::size_t length = CharLength(bytes + i, literal.Size() - i);
      results.push_back(literal.bytes.substr(i, length));
      if (literal.foldBits[i] != 0) results.push_back(std::string(1, literal.bytes[i] ^ 0x20));
      i += length;
    }
  }
  std::vector<Literal> prefixes;
  for (const auto& [source, result] : sources_) {
    if (std::find(results.begin(), results.end(), result) == results.end()) continue;
    std::string prefix = source.substr(0, 2);
    Literal literal{prefix, std::string(prefix.size(), '\0')};
    if (std::find(prefixes.begin(), prefixes.end(), literal) == prefixes.end()) {
      prefixes.push_back(literal);
    }
  }
  if (prefixes.size() > kMaxPrefixes) return std::nullopt;
  return prefixes;
}

const FuzzyFolder::Folded* FuzzyFolder::Find(const unsigned char* text, std::size_t available,
                                             std::size_t& consumed) const {
  std::size_t length = CharLength(text, available);
  consumed = length;
  std::uint16_t entry = EntryOf(text, length);
  if (entry == 0) return nullptr;
  if ((entry & kStartsPair) && length < available) {
    std::size_t nextLength = CharLength(text + length, available - length);
    std::uint32_t nextKey = Key(text + length, nextLength);
    if (std::find(pairSeconds_.begin(), pairSeconds_.end(), nextKey) != pairSeconds_.end()) {
      auto pair = pairs_.find((std::uint64_t{Key(text, length)} << 32) | nextKey);
      if (pair != pairs_.end()) {
        consumed = length + nextLength;
        return &pair->second;
      }
    }
  }
  std::uint16_t index = entry & kFoldIndexMask;
  return index == 0 ? nullptr : &singleFolds_[index - 1];
}

std::string FuzzyFolder::FoldPattern(const char* pattern, std::size_t length) const {
  const auto* text = reinterpret_cast<const unsigned char*>(pattern);
  std::string out;
  out.reserve(length * 2);
  bool escaped = false;  // the last character was a backslash that escapes the next
  std::size_t i = 0;
  while (i < length) {
    if (IsAscii(text[i])) {
      escaped = text[i] == '\\' && !escaped;
      out += static_cast<char>(text[i++]);
      continue;
    }
    std::size_t consumed = 0;
    const Folded* folded = Find(text + i, length - i, consumed);
    if (!folded) {
      out.append(pattern + i, consumed);
    } else if (folded->length == 1 && IsAscii(folded->bytes[0])) {
      if (escaped) out.pop_back();
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", folded->bytes[0]);
      out += hex;
    } else {
      out.append(reinterpret_cast<const char*>(folded->bytes), folded->length);
    }
    escaped = false;
    i += consumed;
  }
  return out;
}

bool FuzzyFolder::Fold(const char* line, std::size_t length, FoldedText& out) const {
  if (singleFolds_.empty()) return false;  // a single-byte code page: nothing folds
  const auto* text = reinterpret_cast<const unsigned char*>(line);
  std::size_t written = 0;  // text[written, i) is unchanged and not yet copied to `out`
  std::size_t n = 0;
  bool folded = false;
  auto copy = [&](std::size_t to) {
    std::memcpy(out.bytes.data() + n, text + written, to - written);
    std::uint32_t* offsets = out.offsets.data() + n;
    for (std::size_t k = written; k < to; ++k) *offsets++ = static_cast<std::uint32_t>(k);
    n += to - written;
  };
  std::size_t i = 0;
  while (i < length) {
    while (i + 8 <= length && !HasHighBit(text + i)) i += 8;
    if (i < length && IsAscii(text[i])) {
      ++i;
      continue;
    }
    if (i >= length) break;
    std::size_t consumed = 0;
    const Folded* fold = Find(text + i, length - i, consumed);
    if (fold) {
      if (!folded) {
        // A fold writes at most twice the bytes it reads (a single-byte
        // half-width kana becomes a double-byte one); sized once, reused.
        const std::size_t room = 2 * length + 8;
        if (out.bytes.size() < room) out.bytes.resize(room);
        if (out.offsets.size() < room + 1) out.offsets.resize(room + 1);
        folded = true;
      }
      copy(i);
      std::memcpy(out.bytes.data() + n, fold->bytes, fold->length);
      for (std::size_t k = 0; k < fold->length; ++k) {
        out.offsets[n + k] = static_cast<std::uint32_t>(i);
      }
      n += fold->length;
      written = i + consumed;
    }
    i += consumed;
  }
  // Nothing folded: the text is its own fold, and the caller reads it as it is.
  if (!folded) return false;
  copy(length);
  out.offsets[n] = static_cast<std::uint32_t>(length);
  out.size = n;
  return true;
}

}  // namespace talve::jre32
