#include "literal_finder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace talve::jre32 {
namespace {

constexpr unsigned char kFoldBit = 0x20;
constexpr std::size_t kWideLanes = 32;
constexpr std::size_t kNarrowLanes = 16;
constexpr std::size_t kMaxLeads = 8;

// A rough share (per mille) of a byte in source code and prose, both cases
// of a letter together.
int ByteWeight(unsigned char b) {
  static const int kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                   67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
  unsigned char lower = b | kFoldBit;
  if (lower >= 'a' && lower <= 'z') return kLetters[lower - 'a'];
  if (b == ' ') return 150;
  if (b >= '0' && b <= '9') return 10;
  if (b != 0 && std::strchr("();,.=_\t\n", b) != nullptr) return 20;
  if (b < 0x80) return 5;
  return 30;  // lead and trail bytes of multibyte text
}

inline bool ProbeHolds(unsigned char value, unsigned char foldBit, unsigned char b) {
  return (b | foldBit) == value;
}

#if defined(__x86_64__)
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void AppendLiteral(Literal& literal, const Literal& other) {
  literal.bytes += other.bytes;
  literal.foldBits += other.foldBits;
}

double LiteralDensity(const Literal& literal) {
  double density = 1.0;
  for (char c : literal.bytes) density *= ByteWeight(static_cast<unsigned char>(c)) / 1000.0;
  return density;
}

LiteralFinder::LiteralFinder(std::vector<Literal> literals) : literals_(std::move(literals)) {
  std::vector<Entry> high;
  for (std::size_t index = 0; index < literals_.size(); ++index) {
    const Literal& literal = literals_[index];
    Entry entry{literal, {}, {}, index};
    // The two rarest bytes, so that few false starts reach the full compare.
    std::size_t best = 0;
    std::size_t next = literal.Size() > 1 ? 1 : 0;
    auto weight = [&](std::size_t i) {
      return ByteWeight(static_cast<unsigned char>(literal.bytes[i]));
    };
    if (weight(next) < weight(best)) std::swap(best, next);
    for (std::size_t i = 2; i < literal.Size(); ++i) {
      if (weight(i) < weight(best)) {
        next = best;
        best = i;
      } else if (weight(i) < weight(next)) {
        next = i;
      }
    }
    for (auto [probe, at] : {std::pair{&entry.first, best}, std::pair{&entry.second, next}}) {
      probe->offset = at;
      probe->value = static_cast<unsigned char>(literal.bytes[at]);
      probe->foldBit = static_cast<unsigned char>(literal.foldBits[at]);
    }
    longest_ = std::max(longest_, literal.Size());
    shortest_ = shortest_ == 0 ? literal.Size() : std::min(shortest_, literal.Size());
    bool outsideAscii =
        entry.first.value >= 0x80 && entry.second.value >= 0x80 && entry.first.offset <= kWideLanes;
    (outsideAscii ? high : entries_).push_back(entry);
  }
  highFrom_ = entries_.size();
  entries_.insert(entries_.end(), high.begin(), high.end());
  for (const Entry& entry : high) {
    auto lead = static_cast<unsigned char>(entry.literal.bytes[0]);
    if (std::find(highLeads_.begin(), highLeads_.end(), lead) == highLeads_.end()) {
      highLeads_.push_back(lead);
    }
  }
  if (highLeads_.size() > kMaxLeads) highLeads_.clear();
}

bool LiteralFinder::MatchesAt(const Entry& entry, const char* text, std::size_t size,
                              std::size_t at) const {
  const Literal& literal = entry.literal;
  if (literal.Size() > size - at) return false;
  for (std::size_t i = 0; i < literal.Size(); ++i) {
    auto b = static_cast<unsigned char>(text[at + i]);
    if ((b | static_cast<unsigned char>(literal.foldBits[i])) !=
        static_cast<unsigned char>(literal.bytes[i])) {
      return false;
    }
  }
  return true;
}

bool LiteralFinder::MatchingEntry(const char* text, std::size_t size, std::size_t at,
                                  std::size_t* which) const {
  for (const Entry& entry : entries_) {
    if (MatchesAt(entry, text, size, at)) {
      if (which) *which = entry.index;
      return true;
    }
  }
  return false;
}

#if defined(__x86_64__)
namespace {

constexpr std::size_t kMaxVectorEntries = 16;

// The vector loops: every load ends at p + lanes - 1 + (longest - 1) <= size - 1.
// Returns the first start where `verify` agrees, kNotFound with `at` left
// where the byte loop goes on.
// Entries from `highFrom` on are skipped over 64 bytes of ASCII, which
// cannot hold their first probe.
template <typename Entries, typename Verify>
__attribute__((target("avx2"))) std::size_t FindAvx2(const Entries& entries, std::size_t highFrom,
                                                     const std::vector<unsigned char>& leads,
                                                     std::size_t longest, const char* text,
                                                     std::size_t size, std::size_t& at,
                                                     Verify& verify) {
  __m256i leadValue[kMaxLeads];
  for (std::size_t k = 0; k < leads.size(); ++k) {
    leadValue[k] = _mm256_set1_epi8(static_cast<char>(leads[k]));
  }
  // With few first bytes, they stand for the entries outside ASCII.
  const std::size_t probed = leads.empty() ? entries.size() : highFrom;
  __m256i firstValue[kMaxVectorEntries], firstFold[kMaxVectorEntries];
  __m256i secondValue[kMaxVectorEntries], secondFold[kMaxVectorEntries];
  std::size_t firstOffset[kMaxVectorEntries], secondOffset[kMaxVectorEntries];
  const std::size_t count = entries.size();
  for (std::size_t e = 0; e < count; ++e) {
    firstValue[e] = _mm256_set1_epi8(static_cast<char>(entries[e].first.value));
    firstFold[e] = _mm256_set1_epi8(static_cast<char>(entries[e].first.foldBit));
    secondValue[e] = _mm256_set1_epi8(static_cast<char>(entries[e].second.value));
    secondFold[e] = _mm256_set1_epi8(static_cast<char>(entries[e].second.foldBit));
    firstOffset[e] = entries[e].first.offset;
    secondOffset[e] = entries[e].second.offset;
  }
  std::size_t p = at;
  for (; p + kWideLanes - 1 + longest <= size; p += kWideLanes) {
    bool ascii = false;
    if (highFrom < count && p + 2 * kWideLanes <= size) {
      __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p));
      __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p + kWideLanes));
      ascii = _mm256_movemask_epi8(_mm256_or_si256(low, next)) == 0;
    }
    const std::size_t until = ascii ? highFrom : probed;
    __m256i any = _mm256_setzero_si256();
    if (!ascii && !leads.empty()) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p));
      for (std::size_t k = 0; k < leads.size(); ++k) {
        any = _mm256_or_si256(any, _mm256_cmpeq_epi8(bytes, leadValue[k]));
      }
    }
    for (std::size_t e = 0; e < until; ++e) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p + firstOffset[e]));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p + secondOffset[e]));
      __m256i hit =
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold[e]), firstValue[e]),
                           _mm256_cmpeq_epi8(_mm256_or_si256(b, secondFold[e]), secondValue[e]));
      any = _mm256_or_si256(any, hit);
    }
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(any)); mask != 0;
         mask &= mask - 1) {
      std::size_t candidate = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (verify(candidate)) return candidate;
    }
  }
  at = p;
  return kNotFound;
}

template <typename Entries, typename Verify>
std::size_t FindSse2(const Entries& entries, std::size_t longest, const char* text,
                     std::size_t size, std::size_t& at, Verify& verify) {
  std::size_t p = at;
  for (; p + kNarrowLanes - 1 + longest <= size; p += kNarrowLanes) {
    __m128i any = _mm_setzero_si128();
    for (const auto& entry : entries) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + entry.first.offset));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + entry.second.offset));
      a = _mm_or_si128(a, _mm_set1_epi8(static_cast<char>(entry.first.foldBit)));
      b = _mm_or_si128(b, _mm_set1_epi8(static_cast<char>(entry.second.foldBit)));
      __m128i hit =
          _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(entry.first.value))),
                        _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(entry.second.value))));
      any = _mm_or_si128(any, hit);
    }
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(any)); mask != 0; mask &= mask - 1) {
      std::size_t candidate = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (verify(candidate)) return candidate;
    }
  }
  at = p;
  return kNotFound;
}

}  // namespace
#endif

std::size_t LiteralFinder::FindWide(const char* text, std::size_t size, std::size_t& at,
                                    std::size_t* which) const {
#if defined(__x86_64__)
  auto verify = [&](std::size_t candidate) { return MatchingEntry(text, size, candidate, which); };
  if (kHaveAvx2 && entries_.size() <= kMaxVectorEntries) {
    std::size_t found = FindAvx2(entries_, highFrom_, highLeads_, longest_, text, size, at, verify);
    if (found != kNotFound) return found;
  }
  return FindSse2(entries_, longest_, text, size, at, verify);
#else
  (void)text;
  (void)size;
  (void)at;
  (void)which;
  return kNotFound;
#endif
}

std::size_t LiteralFinder::Find(const char* text, std::size_t size, std::size_t from,
                                std::size_t* which) const {
  if (entries_.empty() || shortest_ > size) return kNotFound;
  std::size_t at = from;
  std::size_t found = FindWide(text, size, at, which);
  if (found != kNotFound) return found;
  for (; at + shortest_ <= size; ++at) {
    for (const Entry& entry : entries_) {
      if (entry.literal.Size() > size - at) continue;
      const auto first = static_cast<unsigned char>(text[at + entry.first.offset]);
      const auto second = static_cast<unsigned char>(text[at + entry.second.offset]);
      if (ProbeHolds(entry.first.value, entry.first.foldBit, first) &&
          ProbeHolds(entry.second.value, entry.second.foldBit, second) &&
          MatchesAt(entry, text, size, at)) {
        if (which) *which = entry.index;
        return at;
      }
    }
  }
  return kNotFound;
}

}  // namespace talve::jre32
