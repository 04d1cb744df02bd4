/*
 * Follows the screen's drawing operations and keeps, in words, what they have left visible.
 * Clearing, text and image calls update a list of texts and a flag for the board, while the pieces
 * are read from the game's own board rather than from the images. The two Take functions compare
 * that state with what was last handed out and return false when nothing is new, so each change is
 * delivered once.
 */
#include "platform/web/described.h"

#include <algorithm>
#include <array>
#include <vector>

#include "game/board.h"
#include "game/message_column.h"
#include "game/pieces.h"
#include "game/record.h"
#include "platform/core/font.h"

namespace described {

namespace {

struct Text {
  std::int16_t x;
  std::int16_t y;
  std::string text;
};

std::vector<Text> texts;
// The page starts with no texts.
bool textsChanged = false;

// The board counts as shown once an image has been put on its first square (DrawBoard starts
// there, and so does every redraw of a square under the cursor), until the screen is cleared.
bool boardShown = false;
// The state at the last successful TakeBoard, against which the next call compares.
bool boardTakenShown = false;
Board boardTaken{};

// The names of the kinds, in the order of PieceKind, and of the sides.
constexpr std::array<std::string_view, 6> KindNames = {"pawn",   "rook",  "knight",
                                                       "bishop", "queen", "king"};
constexpr std::array<std::string_view, 2> SideNames = {"white", "black"};

std::string PieceName(std::int16_t cell) {
  if (cell < 1 || cell > 32) return "empty";
  return std::string(SideNames[SideOf(cell)]) + ' ' +
         std::string(KindNames[static_cast<int>(KindOf(cell))]);
}

// The one move that turns before into after, described; empty when the boards differ otherwise.
std::string MoveBetween(const Board& before, const Board& after, bool& byComputer) {
  int fromX = 0;
  int fromY = 0;
  int toX = 0;
  int toY = 0;
  int changed = 0;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      if (before[x][y] == after[x][y]) continue;
      ++changed;
      if (after[x][y] == 0) {
        fromX = x;
        fromY = y;
      } else {
        toX = x;
        toY = y;
      }
    }
  }
  // A plain move or a capture changes two squares, one left empty and one filled. En passant
  // changes three and castling four, so they give an empty string.
  if (changed != 2 || fromX == 0 || toX == 0) return {};
  const std::int16_t moved = before[fromX][fromY];
  const std::int16_t arrived = after[toX][toY];
  if (moved < 1 || moved > 32 || SideOf(moved) != SideOf(arrived)) return {};
  // Set only once a move is recognised; with two players it is false for either side.
  byComputer = playerCount == 1 && SideOf(moved) != humanSide;
  std::string move = PieceName(moved) + ' ' + record::SquareName(fromX, fromY) + '-' +
                     record::SquareName(toX, toY);
  if (before[toX][toY] != 0) move += ", takes the " + PieceName(before[toX][toY]);
  // A pawn that promotes arrives as another kind, so comparing the kinds at both ends reveals it.
  if (KindOf(arrived) != KindOf(moved)) {
    move += ", becomes a " + std::string(KindNames[static_cast<int>(KindOf(arrived))]);
  }
  return move;
}

}  // namespace

void Cleared() {
  if (!texts.empty()) textsChanged = true;
  texts.clear();
  boardShown = false;
}

void TextDrawn(std::int16_t x, std::int16_t y, std::string_view text) {
  if (text.empty()) return;
  const auto same = [&](const Text& t) { return t.x == x && t.y == y && t.text == text; };
  if (std::any_of(texts.begin(), texts.end(), same)) return;
  texts.push_back({x, y, std::string(text)});
  textsChanged = true;
}

// Drops a text only when its whole box, one glyph width per byte, lies inside the image. A text of
// 3 bytes at x 10 needs the image to reach at least 10 + 3 * GlyphSize on the right.
void ImagePut(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height) {
  const auto covered = [&](const Text& t) {
    const int right = t.x + font::GlyphSize * static_cast<int>(t.text.size());
    return t.x >= x && right <= x + width && t.y >= y && t.y + font::GlyphSize <= y + height;
  };
  if (std::erase_if(texts, covered) > 0) textsChanged = true;
  if (x == 0 && y == 0 && width > 0 && height > 0) boardShown = true;
}

bool TakeTexts(std::string& lines) {
  if (!textsChanged) return false;
  textsChanged = false;
  lines.clear();
  for (const Text& t : texts) {
    lines += std::to_string(t.x) + ' ' + std::to_string(t.y) + ' ' + t.text + '\n';
  }
  return true;
}

bool TakeBoard(BoardView& view) {
  // While the board is hidden, changes to its pieces are not reported. When it is shown again it
  // counts as new even with the same pieces, and comes without a move.
  if (boardShown == boardTakenShown && (!boardShown || board == boardTaken)) return false;
  view = {};
  if (boardShown && boardTakenShown) view.move = MoveBetween(boardTaken, board, view.byComputer);
  if (boardShown) {
    view.side = 8 * squareSize;
    view.columnX = MessageX;
    view.columnHeight = QuitHintY + font::GlyphSize + 2;
    for (int y = 1; y <= 8; ++y) {
      for (int x = 1; x <= 8; ++x) {
        view.squares += record::SquareName(x, y) + '\t' + PieceName(board[x][y]) + '\n';
      }
    }
  }
  boardTakenShown = boardShown;
  boardTaken = board;
  return true;
}

}  // namespace described
