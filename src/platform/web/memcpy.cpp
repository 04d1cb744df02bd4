// The browser build's memcpy. The search hands every node its own copy of the Board (200 bytes),
// and WebAssembly has no instruction that the compiler may use for a copy of that size: each one
// becomes a call of memcpy. The C library's version moves 4 bytes at a time after checks of
// alignment; this one moves a short block in 8-byte words, which WebAssembly may load and store at
// any address, and leaves longer copies (frames of the screen, files) to the library, which hands
// them to the browser. The silent search runs faster with it.
#include <cstddef>

// The C library's own memcpy, under the name that it keeps beside the one replaced here.
extern "C" void* emscripten_builtin_memcpy(void* dest, const void* src, std::size_t n);

extern "C" void* memcpy(void* __restrict dest, const void* __restrict src, std::size_t n) {
  constexpr std::size_t LongestShortCopy = 256;
  if (n > LongestShortCopy) return emscripten_builtin_memcpy(dest, src, n);
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  // Each fixed-size copy here is expanded in place, never a call.
  for (; n >= 32; n -= 32, d += 32, s += 32) __builtin_memcpy_inline(d, s, 32);
  for (; n >= 8; n -= 8, d += 8, s += 8) __builtin_memcpy_inline(d, s, 8);
  for (; n > 0; --n) *d++ = *s++;
  return dest;
}
