#include "rules/check.h"

#include "rules/check_inline.h"

void CheckAfterMove(Side side, std::int16_t& inCheck, Board& b, PieceId pieceId, std::int16_t toX,
                    std::int16_t toY) {
  check::CheckAfterMoveInline(side, inCheck, b, pieceId, toX, toY);
}
