// Resources of the library's own module: the point-list texts (numeric type
// 100) and the icon. On Windows these are the module's real resources; on
// Linux the same data is embedded at build time behind the same look-up.
#pragma once

namespace zemath {

// Windows: the module whose resources are read, from the library entry. Until
// it is set, the module that holds this code is used (a test executable).
void SetResourceModule(void* module);

// The zero-terminated text of the type-100 resource of that name, valid while
// the library is loaded; null when there is none. Names match regardless of
// ASCII case, as Windows matches them.
const char* ResourceText(const char* name);

// The icon of that name: a loaded icon handle on Windows, the address of the
// embedded icon file data on Linux; null when there is none.
void* ResourceIcon(const char* name);

}  // namespace zemath
