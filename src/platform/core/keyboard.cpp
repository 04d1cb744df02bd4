#include "platform/backend.h"
#include "platform/platform.h"

unsigned char ReadKey() {
  return backend::NextKey();
}
