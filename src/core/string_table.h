// The program's string table (ids 59143 to 59168) and its fixed texts.
#pragma once

#include <string>

namespace talve {

// The text of string `id` in the code page; empty for an unknown id.
std::string LoadString(int id);

// A UTF-8 literal of the program converted into the code page.
std::string CodePageText(const char* utf8Literal);

inline constexpr const char* kAppTitle = "TALVE PRO-Win32";

}  // namespace talve
