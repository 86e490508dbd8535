// The nine option check boxes: each one's bit in the stored option flags, its
// control id and its short name. The one table that maps between them.
#pragma once

#include <cstdint>
#include <iterator>

#include "control_ids.h"

namespace talve {

// One bit per option check box; a set bit means checked.
enum OptionFlags : std::uint32_t {
  kOptCaseSensitive = 0x001,
  kOptSubfolders = 0x002,
  kOptBackup = 0x004,
  kOptExclude = 0x008,
  kOptOneHit = 0x010,
  kOptMessageAtEnd = 0x020,
  kOptRegex = 0x040,
  kOptFuzzy = 0x080,
  kOptBinary = 0x100,
};

struct OptionBox {
  OptionFlags flag;
  int id;
  const char* name;  // as the batch tool spells its flags, without the "--"
};

// In the order of their bits.
inline constexpr OptionBox kOptionBoxes[] = {
    {kOptCaseSensitive, kIdCaseSensitive, "case"},
    {kOptSubfolders, kIdSubfolders, "subfolders"},
    {kOptBackup, kIdBackup, "backup"},
    {kOptExclude, kIdExclude, "exclude"},
    {kOptOneHit, kIdOneHit, "one-hit"},
    {kOptMessageAtEnd, kIdMessageAtEnd, "message-at-end"},
    {kOptRegex, kIdRegex, "regex"},
    {kOptFuzzy, kIdFuzzy, "fuzzy"},
    {kOptBinary, kIdBinary, "binary"},
};

static_assert(
    [] {
      for (std::uint32_t bit = 0; bit < std::size(kOptionBoxes); ++bit) {
        if (kOptionBoxes[bit].flag != 1u << bit) return false;
      }
      return true;
    }(),
    "kOptionBoxes holds one entry per bit, in bit order");

// The entry of check box `id`; null for a control that is no option box.
constexpr const OptionBox* OptionBoxOf(int id) {
  for (const OptionBox& box : kOptionBoxes) {
    if (box.id == id) return &box;
  }
  return nullptr;
}

// The yes or no of one option in stored flags, and the flags with it set.
constexpr bool HasOption(std::uint32_t flags, OptionFlags flag) { return (flags & flag) != 0; }
constexpr std::uint32_t WithOption(std::uint32_t flags, OptionFlags flag, bool on) {
  return on ? flags | flag : flags & ~static_cast<std::uint32_t>(flag);
}

}  // namespace talve
