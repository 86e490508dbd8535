// Test helper: a fixture text made of one text many times over.
#pragma once

#include <cstddef>
#include <string>

namespace talve {

inline std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace talve
