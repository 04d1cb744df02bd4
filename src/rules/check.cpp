/*
 * Forwards to the attack test and stores its yes or no in the caller's integer flag.
 */
#include "rules/check.h"

#include "rules/attack.h"

void CheckAfterMove(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId, std::int16_t toX,
                    std::int16_t toY) {
  inCheck = attack::AttackedAfterMove(side, b, pieceId, toX, toY) ? 1 : 0;
}
