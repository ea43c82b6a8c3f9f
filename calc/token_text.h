// The text of the current token. Most tokens are a stretch of the text being
// scanned, which stays where it is while the evaluation reads the token, so
// the token only refers to it: setting it copies nothing. A token whose text
// is not written so in the expression (a name with capitals, lower-cased; a
// number with blanks in its exponent, without them) is copied into the
// token's own buffer, with fixed-size moves that call nothing. Comparing it
// with a constant text is a length test and a few bytes (one comparison for a
// one-byte text). A copy longer than the buffer moves to a heap block, which
// is then kept for later tokens. During an evaluation that allocation never throws: when the room
// cannot be had, the setter ends the evaluation with exhausted memory
// through the exit it was given (outside one it throws std::bad_alloc).
// The block comes from malloc, not from a nothrow new: the C++ runtime's
// nothrow new throws and catches inside, which needs the per-thread
// exception data that a runtime loaded at run time allocates on first use,
// and aborts the process when that allocation fails too.
// speed (step 1): the whole class, in place of a std::string.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/failure.h"

namespace zemath {

class TTokenText {
 public:
  TTokenText() = default;
  TTokenText(const TTokenText& other) { *this = other; }
  TTokenText& operator=(const TTokenText& other) {
    if (this != &other) {
      Assign(other.data(), other.size());
      start_ = other.Start();
    }
    return *this;
  }
  ~TTokenText() { std::free(heap_); }

  const char* data() const { return data_; }
  const char* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data_[i]; }
  operator std::string_view() const { return {data_, size_}; }
  operator std::string() const { return std::string(data_, size_); }

  // Where a token that is not empty begins in the scanned text: data() for
  // one that refers to it, else the place its copy was made from. Read only
  // when a failure is recorded.
  const char* Start() const { return data_ == buffer_ ? start_ : data_; }

  void clear() { size_ = 0; }
  // Where exhausted memory ends the evaluation under way: set while one
  // runs, null otherwise.
  FailureExit* NoMemoryExit = nullptr;

  // The text := the n bytes of a number at s, referred to where they are:
  // they must stay there, unchanged, for as long as the token is read.
  // speed (step 9; 24 instructions a term of «1+1+…+1» and 20 a term of
  // the 30 KiB sum on i386, 22 and 19 on x86-64): a token refers to the
  // text instead of copying it.
  void ReferNumber(const char* s, size_t n) {
    data_ = s;
    size_ = static_cast<uint32_t>(n);
  }
  // The text := the one byte at s, referred to.
  void ReferOne(const char* s) { ReferNumber(s, 1); }

  // The text := a copy of the n bytes at s, in the token's own buffer; s is
  // where the token begins. Both are noted before the buffer grows, so that
  // a token whose room cannot be had still has its start.
  void Assign(const char* s, size_t n) {
    start_ = s;
    data_ = buffer_;
    if (n > capacity_) Grow(n, 0);
    CopyBytes(buffer_, s, n);
    size_ = static_cast<uint32_t>(n);
  }
  // Appends to a copied text (Assign first).
  void Append(const char* s, size_t n) {
    if (n > capacity_ - size_) Grow(size_ + n, size_);
    CopyBytes(buffer_ + size_, s, n);
    size_ += static_cast<uint32_t>(n);
  }
  void push_back(char c) {
    if (size_ == capacity_) Grow(size_ + 1, size_);
    buffer_[size_++] = c;
  }
  // Changes each byte c of a copied text to table[c].
  void Translate(const uint8_t (&table)[256]) {
    for (uint32_t i = 0; i < size_; ++i) buffer_[i] = static_cast<char>(table[static_cast<unsigned char>(buffer_[i])]);
  }

  // A copied text of at most 8 bytes as one number, its first byte lowest
  // and zero bytes after its end. The buffer always has 8 bytes to read.
  uint64_t Packed() const {
    uint64_t key;
    std::memcpy(&key, buffer_, sizeof key);
    return size_ >= 8 ? key : key & ((uint64_t{1} << (8 * size_)) - 1);
  }

  friend bool operator==(const TTokenText& t, std::string_view s) {
    return t.size_ == s.size() && std::memcmp(t.data_, s.data(), s.size()) == 0;
  }

 private:
  static constexpr uint32_t kInline = 32;

  // Copies n bytes with moves of fixed size (two that may overlap), reading
  // nothing outside [s, s + n); a library call only past 16 bytes.
  static void CopyBytes(char* d, const char* s, size_t n) {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(d, s, n);
        return;
      }
      uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(d, &a, 8);
      std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {
      d[0] = s[0];
      d[n / 2] = s[n / 2];
      d[n - 1] = s[n - 1];
    }
  }

  // Room for at least n bytes in the own buffer, keeping its first keep.
  // speed (step 7): out of line, its failure ending the evaluation from
  // here, so that the setters' callers, the tokenizer's hottest code, hold
  // nothing for the case.
  [[gnu::noinline, gnu::cold]] void Grow(size_t n, size_t keep) {
    size_t capacity = capacity_ * 2 > n ? capacity_ * 2 : n;
    char* block = static_cast<char*>(std::malloc(capacity));
    if (!block) {
      if (NoMemoryExit) TakeFailureExit(*NoMemoryExit, errOutOfMemory, "out of memory");
      throw std::bad_alloc();
    }
    std::memcpy(block, buffer_, keep);
    std::free(heap_);
    heap_ = block;
    buffer_ = block;
    data_ = block;
    capacity_ = static_cast<uint32_t>(capacity);
  }

  const char* data_ = inline_;   // the text: in the scanned text, or buffer_
  const char* start_ = nullptr;  // where a copied text begins in the scanned text
  char* buffer_ = inline_;       // the own buffer: inline_, or heap_
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  char* heap_ = nullptr;  // owned; buffer_ once a copy outgrew inline_
  char inline_[kInline] = {};
};

}  // namespace zemath
