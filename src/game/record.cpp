/*
 * Builds a game's text in Portable Game Notation, one ply at a time. AddMove works out a ply by
 * comparing the boards before and after it and appends the result to Moves; Record later puts the
 * tags in front, wraps the moves and closes them with the result. Square names depend on the
 * global humanSide, so it must not change while a game is being recorded. Telling rival pieces
 * apart sets the global piece table to the earlier position, so AddMove rebuilds it for the later
 * one.
 */
#include "game/record.h"

#include <ctime>

#include "game/pieces.h"
#include "rules/validate.h"

namespace record {

// The board is stored as the human sees it, so its axes turn with humanSide. With a white human, x
// 5, y 7 gives file 5 and rank 9 - 7 = 2, which is e2; with a black human, e2 is stored at x 4, y
// 2.
std::string SquareName(int x, int y) {
  const int file = humanSide == 0 ? x : 9 - x;
  const int rank = humanSide == 0 ? 9 - y : y;
  return {char('a' + file - 1), char('0' + rank)};
}

namespace {

constexpr std::size_t LineLength = 79;

// The file depends on x alone, so the 1 passed for y is arbitrary; RankOf does the same with x.
char FileOf(int x) {
  return SquareName(x, 1)[0];
}
char RankOf(int y) {
  return SquareName(1, y)[1];
}

constexpr char Letter(PieceKind kind) {
  switch (kind) {
    case PieceKind::Rook:
      return 'R';
    case PieceKind::Knight:
      return 'N';
    case PieceKind::Bishop:
      return 'B';
    case PieceKind::Queen:
      return 'Q';
    case PieceKind::King:
      return 'K';
    case PieceKind::Pawn:
      break;
  }
  return ' ';
}

const char* SideName(Side side) {
  return side == 0 ? "White" : "Black";
}

// What is needed to tell the moved piece from the others of its kind that could go to the same
// square: its file, its rank, or both.
std::string Disambiguation(Side side, Square from, Square to, const Board& before) {
  // Rivals are tried on a copy of the position before the move, and the piece table has to match
  // it meanwhile.
  Board work = before;
  RebuildPieceTable(work);
  const PieceKind kind = KindOf(before[from.x][from.y]);
  bool rivals = false;
  bool sameFile = false;
  bool sameRank = false;
  for (int x = 1; x <= 8; ++x) {
    for (int y = 1; y <= 8; ++y) {
      const PieceId piece = before[x][y];
      if ((x == from.x && y == from.y) || !IsOwnPiece(piece, side) || KindOf(piece) != kind) {
        continue;
      }
      std::int16_t result = 0;
      ValidateMove(std::int16_t(x), std::int16_t(y), to.x, to.y, side, result, work);
      if (result != LegalMove) continue;
      rivals = true;
      sameFile = sameFile || x == from.x;
      sameRank = sameRank || y == from.y;
    }
  }
  std::string text;
  if (!rivals) return text;
  // The file is preferred even when a rival shares neither file nor rank. Rooks on a1 and h1 that
  // both reach d1 give Rad1; on a1 and a5, both reaching a3, they give R1a3. The whole square is
  // needed when rivals share the file and the rank.
  if (!sameFile) return {FileOf(from.x)};
  if (!sameRank) return {RankOf(from.y)};
  return SquareName(from.x, from.y);
}

// The move's text in the notation, or a comment and no move when the notation has none for it.
bool MoveText(Side side, const Board& before, const Board& after, std::string& text) {
  Square from{0, 0};
  Square to{0, 0};
  for (std::int16_t x = 1; x <= 8; ++x) {
    for (std::int16_t y = 1; y <= 8; ++y) {
      if (before[x][y] == after[x][y]) continue;
      // A changed square that is now empty is the origin, and one that is now occupied is the
      // destination. If nothing changed, both keep x 0, which is off the playing squares.
      if (after[x][y] == 0) {
        from = {x, y};
      } else {
        to = {x, y};
      }
    }
  }
  if (from.x == 0 || to.x == 0) {
    text = std::string("{ ") + SideName(side) +
           " did not move, which the notation cannot express: the record ends here. }";
    return false;
  }
  const PieceId moved = before[from.x][from.y];
  const bool capture = before[to.x][to.y] != 0;
  if (KindOf(moved) == PieceKind::Pawn) {
    if (after[to.x][to.y] == moved && to.y == LastPawnRow(side)) {
      text = "{ " + std::string(SideName(side)) + "'s pawn went from " +
             SquareName(from.x, from.y) + " to " + SquareName(to.x, to.y) +
             " and stays a pawn there, as its side has lost no piece to become, which the "
             "notation cannot express: the record ends here. }";
      return false;
    }
    // A pawn's capture names its file, as in exd5, so Disambiguation is not needed. A quiet move
    // only appends, so text must come in empty.
    if (capture) text = {FileOf(from.x), 'x'};
    text += SquareName(to.x, to.y);
    if (after[to.x][to.y] != moved) {
      text += '=';
      text += Letter(KindOf(after[to.x][to.y]));
    }
    return true;
  }
  text = Letter(KindOf(moved));
  text += Disambiguation(side, from, to, before);
  if (capture) text += 'x';
  text += SquareName(to.x, to.y);
  return true;
}

std::string_view ResultText(Outcome outcome) {
  switch (outcome) {
    case Outcome::WhiteWins:
      return "1-0";
    case Outcome::BlackWins:
      return "0-1";
    case Outcome::Drawn:
      return "1/2-1/2";
    case Outcome::Unfinished:
      break;
  }
  return "*";
}

std::string Player(const Game& game, Side side) {
  if (game.playerCount == 2 || side == game.humanSide) return "Human";
  std::string name = "Computer, depth " + std::to_string(game.searchDepth);
  if (game.randomDepth != 0) name += ", random depth " + std::to_string(game.randomDepth);
  return name;
}

// The number with zeros before it up to the width.
std::string ZeroPadded(int number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string Tag(std::string_view name, std::string_view value) {
  std::string tag = "[";
  tag.append(name).append(" \"").append(value).append("\"]\n");
  return tag;
}

// The words of the text in lines of at most LineLength characters, but a comment is kept whole
// when it is longer.
std::string Wrapped(std::string_view text) {
  std::string lines;
  std::size_t lineStart = 0;
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    // A comment contains spaces, so it is taken up to and including its closing brace.
    if (text.front() == '{') end = text.find('}') + 1;
    const std::string_view word = text.substr(0, end);
    if (lines.size() > lineStart) {
      // The 1 is the joining space: after 75 characters a word of 3 still fits, making 79, but one
      // of 4 starts a new line.
      if (lines.size() - lineStart + 1 + word.size() > LineLength) {
        lines += '\n';
        lineStart = lines.size();
      } else {
        lines += ' ';
      }
    }
    lines += word;
    text.remove_prefix(std::min(text.size(), word.size()));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

void AddMove(Moves& moves, Side side, const Board& before, const Board& after, bool check,
             bool mate) {
  if (moves.ended) return;
  std::string text;
  const bool expressed = MoveText(side, before, after, text);
  RebuildPieceTable(after);
  if (!moves.text.empty()) moves.text += ' ';
  if (expressed) {
    // White's plies are the even ones: 0 gives "1. " and 2 gives "2. ", while black's reply gets
    // no number.
    if (side == 0) moves.text += std::to_string(moves.plies / 2 + 1) + ". ";
    text += mate ? "#" : check ? "+" : "";
  } else {
    moves.ended = true;
  }
  moves.text += text;
  ++moves.plies;
}

std::string Record(const Game& game, const Moves& moves, Outcome outcome) {
  std::string date = "????.??.??";
  std::tm local{};
  if (localtime_r(&game.started, &local) != nullptr) {
    date = ZeroPadded(local.tm_year + 1900, 4) + '.' + ZeroPadded(local.tm_mon + 1, 2) + '.' +
           ZeroPadded(local.tm_mday, 2);
  }
  const std::string_view result = ResultText(outcome);
  std::string text = Tag("Event", "Casual game") + Tag("Site", "?") + Tag("Date", date) +
                     Tag("Round", "-") + Tag("White", Player(game, 0)) +
                     Tag("Black", Player(game, 1)) + Tag("Result", result) + "\n";
  std::string movetext = moves.text;
  if (!movetext.empty()) movetext += ' ';
  movetext += result;
  // The blank line separates this game from the next one appended to the same file.
  return text + Wrapped(movetext) + "\n\n";
}

}  // namespace record
