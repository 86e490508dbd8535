// Byte strings that every match of an expression holds, and the search for
// them: a line that holds none of them cannot match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talve::jre32 {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// A byte string; where foldBits[i] is 0x20, bytes[i] is a lowercase ASCII
// letter that also stands for its capital.
struct Literal {
  std::string bytes;
  std::string foldBits;  // one byte per byte of `bytes`: 0x20 or 0

  std::size_t Size() const { return bytes.size(); }
  bool operator==(const Literal&) const = default;
};

// Appends `other` to `literal`.
void AppendLiteral(Literal& literal, const Literal& other);

// The expected share of positions in source code and prose where `literal`
// starts; the smaller, the fewer false candidates a search for it stops at.
double LiteralDensity(const Literal& literal);

class LiteralFinder {
 public:
  LiteralFinder() = default;
  // `literals` are non-empty; at most a handful, since each costs a compare per byte.
  explicit LiteralFinder(std::vector<Literal> literals);

  bool Empty() const { return literals_.empty(); }
  const std::vector<Literal>& Literals() const { return literals_; }

  // The first offset at or after `from` where one of the literals lies wholly
  // inside text[0, size); kNotFound when there is none. `which`, when given,
  // receives the index of that literal.
  std::size_t Find(const char* text, std::size_t size, std::size_t from,
                   std::size_t* which = nullptr) const;

 private:
  // A byte each occurrence shows at `offset` from its start.
  struct Probe {
    std::size_t offset = 0;
    unsigned char value = 0;
    unsigned char foldBit = 0;
  };
  struct Entry {
    Literal literal;
    Probe first;
    Probe second;
    std::size_t index = 0;  // of the literal as given
  };

  bool MatchesAt(const Entry& entry, const char* text, std::size_t size, std::size_t at) const;
  bool MatchingEntry(const char* text, std::size_t size, std::size_t at, std::size_t* which) const;
  std::size_t FindWide(const char* text, std::size_t size, std::size_t& at,
                       std::size_t* which) const;

  std::vector<Literal> literals_;
  // Entries whose probes are both outside ASCII come last, from highFrom_ on:
  // a stretch of ASCII text cannot hold them.
  std::vector<Entry> entries_;
  std::size_t highFrom_ = 0;
  // The first bytes of those entries, when few: a start is a candidate for
  // them where its byte is one of these.
  std::vector<unsigned char> highLeads_;
  std::size_t longest_ = 0;
  std::size_t shortest_ = 0;
};

}  // namespace talve::jre32
