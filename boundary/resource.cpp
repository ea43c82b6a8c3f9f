// Resource look-up. Windows: FindResourceA, LoadResource, LockResource and
// FreeResource for texts, LoadIconA for the icon, always in the library's own
// module. Linux: a small table of the same texts and the icon file, embedded
// at build time, with the names matched case-insensitively.
#include "boundary/resource.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstddef>

#include "resources/point_texts.h"
#endif

namespace zemath {

#ifdef _WIN32

namespace {

HMODULE resourceModule = nullptr;

HMODULE LibraryModule() {
  if (!resourceModule) {
    // No library entry ran: this code is linked into an executable.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&LibraryModule), &resourceModule);
  }
  return resourceModule;
}

}  // namespace

void SetResourceModule(void* module) { resourceModule = static_cast<HMODULE>(module); }

const char* ResourceText(const char* name) {
  HMODULE module = LibraryModule();
  HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(100));
  if (!info) return nullptr;
  HGLOBAL loaded = LoadResource(module, info);
  if (!loaded) return nullptr;
  // Resource data stays mapped with the module; releasing the handle is a
  // formality that keeps the address valid.
  const void* data = LockResource(loaded);
  FreeResource(loaded);
  return static_cast<const char*>(data);
}

void* ResourceIcon(const char* name) { return LoadIconA(LibraryModule(), name); }

#else

// The icon file, included as it stands. ZEMATH_ICON_FILE is its path, set by
// the build, which also rebuilds this file when the icon changes.
// clang-format off
asm(".pushsection .rodata\n"
    ".balign 4\n"
    ".hidden zemath_icon_data\n"
    ".type zemath_icon_data, @object\n"
    "zemath_icon_data:\n"
    ".incbin \"" ZEMATH_ICON_FILE "\"\n"
    ".size zemath_icon_data, . - zemath_icon_data\n"
    ".popsection\n");
// clang-format on
extern "C" __attribute__((visibility("hidden"))) const unsigned char zemath_icon_data[];

namespace {

struct Entry {
  const char* name;
  const void* data;
};

// Type-100 texts, zero-terminated by the compiler.
const char kStr1[] = ZEMATH_STR1_TEXT;
const char kStr2[] = ZEMATH_STR2_TEXT;
const Entry kTexts[] = {{"Str1", kStr1}, {"Str2", kStr2}};
const Entry kIcons[] = {{"ZELM", zemath_icon_data}};

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (FoldCase(*a) != FoldCase(*b)) return false;
  return *a == *b;
}

template <size_t N>
const void* Find(const Entry (&table)[N], const char* name) {
  if (!name) return nullptr;
  for (const Entry& e : table)
    if (SameName(e.name, name)) return e.data;
  return nullptr;
}

}  // namespace

void SetResourceModule(void*) {}

const char* ResourceText(const char* name) { return static_cast<const char*>(Find(kTexts, name)); }

void* ResourceIcon(const char* name) { return const_cast<void*>(Find(kIcons, name)); }

#endif

}  // namespace zemath
