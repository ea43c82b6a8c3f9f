// Splitting a text into lines, as the point lists need it: CR or CR LF ends a
// line, a lone LF is an ordinary character, and a break at the very end of
// the text opens no empty last line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zemath {

// The lines of text, without their breaks; none for the empty text.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace zemath
