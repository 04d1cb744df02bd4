#include <new>
#include <stdexcept>

#include "platform/platform.h"

void GetMem(Image& buffer, std::int32_t size) {
  if (size < 0) RunError(HeapOverflow);
  try {
    // assign keeps the storage that is already large enough.
    buffer.bytes.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    RunError(HeapOverflow);
  } catch (const std::length_error&) {
    RunError(HeapOverflow);
  }
}

void FreeMem(Image& buffer) {
  std::vector<std::uint8_t>().swap(buffer.bytes);
}
