/*
 * Passes the backend's blocking input on to the game; ReadKey discards the presses that arrive
 * before a key.
 */
#include "platform/backend.h"
#include "platform/platform.h"

unsigned char ReadKey() {
  for (;;) {
    const PlayerInput input = backend::NextInput();
    if (input.action == PlayerInput::Action::Key) return input.key;
  }
}

PlayerInput ReadKeyOrPress() {
  return backend::NextInput();
}

void OfferKeys(std::span<const OfferedKey> keys) {
  backend::KeysOffered(keys);
}
