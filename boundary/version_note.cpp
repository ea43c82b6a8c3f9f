// The file version of libzemath.so, where ELF has no version resource: a note
// named "zemath" of type 1 whose two 32-bit words are laid out as the file
// version of a Windows VERSIONINFO (major << 16 | minor, patch << 16 | 0).
// It lies in a PT_NOTE segment, so a host reads it from the loaded library's
// program headers, with no export for it.
#include "zemath_version.h"

#define ZEMATH_NOTE_STR_(x) #x
#define ZEMATH_NOTE_STR(x) ZEMATH_NOTE_STR_(x)

asm(".pushsection .note.zemath, \"a\", @note\n"
    "  .balign 4\n"
    "  .long 7\n"  // name size: "zemath" and its terminator
    "  .long 8\n"  // descriptor size
    "  .long 1\n"  // type: the file version
    "  .asciz \"zemath\"\n"
    "  .balign 4\n"
    "  .long (" ZEMATH_NOTE_STR(ZEMATH_VERSION_MAJOR) " << 16) | "
    ZEMATH_NOTE_STR(ZEMATH_VERSION_MINOR) "\n"
    "  .long " ZEMATH_NOTE_STR(ZEMATH_VERSION_PATCH) " << 16\n"
    ".popsection\n");
