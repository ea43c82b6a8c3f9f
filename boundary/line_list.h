// The line list of the boundary element: an ordered list of lines made from
// one text, which keeps its own copy of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_split.h"

namespace zemath {

class TLineList {
 public:
  // Empties the list, then takes the lines of text (SplitLines).
  void SetText(std::string_view text) { lines_ = SplitLines(text); }
  size_t Count() const { return lines_.size(); }
  const std::string& operator[](size_t i) const { return lines_[i]; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace zemath
