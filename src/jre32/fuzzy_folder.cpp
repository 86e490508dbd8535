#include "fuzzy_folder.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "fold_tables.h"
#include "platform/utf8.h"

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

}  // namespace

void FuzzyFolder::Build(OnigEncoding encoding, const char* iconvName) {
  encoding_ = encoding;
  singles_.clear();
  pairs_.clear();
  if (!iconvName) return;
  Encoder encode(iconvName);
  for (const SingleFold& fold : SingleFolds()) AddSingle(encode(fold.from), encode(fold.to));
  for (const PairFold& fold : PairFolds()) {
    AddPair(encode(fold.first), encode(fold.second), encode(fold.to));
  }
}

void FuzzyFolder::AddSingle(const std::string& from, const std::string& to) {
  if (to.empty() || to.size() > 4) return;
  std::uint32_t key = Key(from);
  const auto* bytes = reinterpret_cast<const unsigned char*>(from.data());
  // A source must be exactly one character of the encoding, or lookups miss it.
  if (key == 0 || IsAscii(bytes[0]) || CharLength(bytes, from.size()) != from.size()) return;
  Folded folded{};
  std::memcpy(folded.bytes, to.data(), to.size());
  folded.length = static_cast<std::uint8_t>(to.size());
  singles_.emplace(key, folded);
}

void FuzzyFolder::AddPair(const std::string& first, const std::string& second,
                          const std::string& to) {
  if (to.empty() || to.size() > 4) return;
  std::uint32_t firstKey = Key(first);
  std::uint32_t secondKey = Key(second);
  if (firstKey == 0 || secondKey == 0) return;
  Folded folded{};
  std::memcpy(folded.bytes, to.data(), to.size());
  folded.length = static_cast<std::uint8_t>(to.size());
  pairs_.emplace((std::uint64_t{firstKey} << 32) | secondKey, folded);
}

std::size_t FuzzyFolder::CharLength(const unsigned char* text, std::size_t available) const {
  int length = ONIGENC_MBC_ENC_LEN(encoding_, text);
  if (length < 1) return 1;
  return static_cast<std::size_t>(length) < available ? static_cast<std::size_t>(length)
                                                      : available;
}

const FuzzyFolder::Folded* FuzzyFolder::Find(const unsigned char* text, std::size_t available,
                                             std::size_t& consumed) const {
  std::size_t length = CharLength(text, available);
  consumed = length;
  std::uint32_t key = Key(text, length);
  if (key == 0) return nullptr;
  if (!pairs_.empty() && length < available) {
    std::size_t nextLength = CharLength(text + length, available - length);
    std::uint32_t nextKey = Key(text + length, nextLength);
    if (nextKey != 0) {
      auto pair = pairs_.find((std::uint64_t{key} << 32) | nextKey);
      if (pair != pairs_.end()) {
        consumed = length + nextLength;
        return &pair->second;
      }
    }
  }
  auto single = singles_.find(key);
  return single == singles_.end() ? nullptr : &single->second;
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

bool FuzzyFolder::FoldLine(const char* line, std::size_t length, std::string& folded,
                           std::vector<std::uint32_t>& offsets) const {
  if (singles_.empty()) return false;  // a single-byte code page: nothing folds
  const auto* text = reinterpret_cast<const unsigned char*>(line);
  std::size_t first = 0;
  while (first < length && IsAscii(text[first])) ++first;
  if (first == length) return false;

  folded.assign(line, first);
  offsets.resize(first);
  for (std::size_t k = 0; k < first; ++k) offsets[k] = static_cast<std::uint32_t>(k);
  std::size_t i = first;
  while (i < length) {
    if (IsAscii(text[i])) {
      folded += static_cast<char>(text[i]);
      offsets.push_back(static_cast<std::uint32_t>(i++));
      continue;
    }
    std::size_t consumed = 0;
    const Folded* fold = Find(text + i, length - i, consumed);
    if (fold) {
      folded.append(reinterpret_cast<const char*>(fold->bytes), fold->length);
      offsets.insert(offsets.end(), fold->length, static_cast<std::uint32_t>(i));
    } else {
      folded.append(line + i, consumed);
      for (std::size_t k = 0; k < consumed; ++k) {
        offsets.push_back(static_cast<std::uint32_t>(i + k));
      }
    }
    i += consumed;
  }
  offsets.push_back(static_cast<std::uint32_t>(length));
  return true;
}

}  // namespace talve::jre32
