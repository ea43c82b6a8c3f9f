// Both targets keep the version as two 32-bit words (major << 16 | minor,
// patch << 16 | build). Windows: the fixed part of the VERSIONINFO resource,
// found with FindResource, since GetFileVersionInfo lives in VERSION.dll.
// Linux: the note the library's PT_NOTE segment holds, found through the
// program headers of the loaded objects.

#include "library_version.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#endif

#include <cstdint>
#include <cstring>

#include "host/load_failure.h"

namespace zecalc {

namespace {

std::string VersionText(uint32_t high, uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
         std::to_string(low & 0xFFFF);
}

#ifdef _WIN32
// VS_VERSIONINFO: wLength, wValueLength, wType, the key L"VS_VERSION_INFO"
// with its terminator, padding to 32 bits, then VS_FIXEDFILEINFO.
constexpr size_t kFixedInfoOffset = 40;

bool ReadVersion(const std::string& path, uint32_t& high, uint32_t& low, std::string& error) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) {
    error = zemath::host::LoadFailure(path);
    return false;
  }
  HRSRC info = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */);
  HGLOBAL loaded = info ? LoadResource(m, info) : nullptr;
  const auto* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  VS_FIXEDFILEINFO fixed;
  if (!data || SizeofResource(m, info) < kFixedInfoOffset + sizeof fixed) {
    error = path + " has no version resource";
    return false;
  }
  std::memcpy(&fixed, data + kFixedInfoOffset, sizeof fixed);
  if (fixed.dwSignature != 0xFEEF04BD) {
    error = path + " has a malformed version resource";
    return false;
  }
  high = fixed.dwFileVersionMS;
  low = fixed.dwFileVersionLS;
  return true;
}
#else
struct NoteSearch {
  const void* inside;  // an address within the library
  bool found = false;
  uint32_t words[2] = {};
};

// Note entries: name size, descriptor size, type, then the name and the
// descriptor, each padded to 4 bytes.
bool FindNote(const unsigned char* p, size_t size, uint32_t words[2]) {
  constexpr char kName[] = "zemath";
  auto pad = [](size_t n) { return (n + 3) & ~size_t{3}; };
  while (size >= sizeof(Elf32_Nhdr)) {
    Elf32_Nhdr h;
    std::memcpy(&h, p, sizeof h);
    size_t entry = sizeof h + pad(h.n_namesz) + pad(h.n_descsz);
    if (entry > size) return false;
    const unsigned char* name = p + sizeof h;
    if (h.n_type == 1 && h.n_namesz == sizeof kName && h.n_descsz == 8 && std::memcmp(name, kName, sizeof kName) == 0) {
      std::memcpy(words, name + pad(h.n_namesz), 8);
      return true;
    }
    p += entry;
    size -= entry;
  }
  return false;
}

int VisitObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  auto address = reinterpret_cast<uintptr_t>(search->inside);
  bool ours = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) ours = true;
  }
  if (!ours) return 0;
  for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_NOTE)
      search->found =
          FindNote(reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz, search->words);
  }
  return 1;
}

bool ReadVersion(const std::string& path, uint32_t& high, uint32_t& low, std::string& error) {
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) {
    error = zemath::host::LoadFailure(path);
    return false;
  }
  NoteSearch search;
  search.inside = dlsym(m, "DllInit");
  if (search.inside) dl_iterate_phdr(VisitObject, &search);
  if (!search.found) {
    error = path + " has no version note";
    return false;
  }
  high = search.words[0];
  low = search.words[1];
  return true;
}
#endif

}  // namespace

bool LibraryFileVersion(const std::string& path, std::string& version, std::string& error) {
  uint32_t high, low;
  if (!ReadVersion(path, high, low, error)) return false;
  version = VersionText(high, low);
  return true;
}

}  // namespace zecalc
