// TClassDLL_8B21D88, the project: creates the boundary element and the
// expression element, applies the expression element's settings and wires
// the two together. Every initialisation export makes one; none is released.
#pragma once

#include <memory>

#include "boundary/zedll.h"
#include "calc/element.h"

namespace zemath {

// Where a project finds its point-list texts and its icon: the library's own
// resources, or a stand-in in tests.
struct TProjectResources {
  const char* (*Text)(const char* name);  // a zero-terminated text, or null
  void* (*Icon)(const char* name);        // an icon, or null
};
extern const TProjectResources kLibraryResources;

// The names of the four point-list texts, in the order of the boundary
// element's setters, and of the icon.
inline constexpr const char* kPointListNames[4] = {"Str1", "Str2", "", ""};
inline constexpr const char* kIconName = "ZELM";

class TClassDLL_8B21D88 {
 public:
  explicit TClassDLL_8B21D88(const TProjectResources& resources = kLibraryResources);

  // Declared in this order, so the expression element goes first.
  std::unique_ptr<TZEDLL> Boundary;
  std::unique_ptr<TZEMathParse> MathParse;
};

// The plain interface's one project, or null before the first DllInit
// (defined with the plain exports).
TClassDLL_8B21D88* PlainProject();

}  // namespace zemath
