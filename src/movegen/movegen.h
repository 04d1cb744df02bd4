// The calling contract of the six move iterators: each call yields the next move of one piece
// after which the mover's king is not attacked, carried on from moveState, which the caller owns.
// The search and the move-tree counter run them inlined, from movegen/iterators.h.
#pragma once

#include <cstdint>

// The caller calls while moveState is below LastMoveState; a returned moveState of NoMoveState or
// more means that the call yielded no move.
constexpr std::int16_t LastMoveState = 70;
constexpr std::int16_t NoMoveState = 500;
