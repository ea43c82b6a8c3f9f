// The line list of the boundary element: an ordered list of lines made from
// one text, which keeps its own copy of them. Lines as the point lists need
// them: CR or CR LF ends a line, a lone LF is an ordinary character, and a
// break at the very end of the text opens no empty last line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zemath {

// The lines of text, without their breaks; none for the empty text.
std::vector<std::string> SplitLines(std::string_view text);

class TLineList {
 public:
  // Empties the list, then takes the lines of text (SplitLines).
  void SetText(std::string_view text) {
    lines_ = SplitLines(text);
    count_ = lines_.size();
  }
  // speed (step 19): kept, not divided out of the vector's size, since every
  // request's index is checked against it.
  size_t Count() const { return count_; }
  const std::string& operator[](size_t i) const { return lines_[i]; }

 private:
  std::vector<std::string> lines_;
  size_t count_ = 0;
};

}  // namespace zemath
