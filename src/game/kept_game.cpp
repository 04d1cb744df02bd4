#include "game/kept_game.h"

#include <array>
#include <cstring>
#include <ctime>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "gfx/drawboard.h"
#include "gfx/images.h"
#include "platform/platform.h"

namespace kept {

namespace {

// The first bytes of a kept game's file, and the version of its form that follows them.
constexpr std::string_view Magic = "chess kept game\n";
constexpr std::uint16_t Version = 1;

// What a kept game holds besides the globals of the game: its name, and its record.
struct Keeping {
  bool on = false;
  bool setAside = false;
  std::string name;  // the kept game's file, claimed by this program; empty between games
  record::Game game;
  record::Moves moves;
  bool saveFailed = false;  // a failed save has been told, and is told once
  bool recordFailed = false;
};
Keeping keeping;

// The parts of the screen that the board does not cover: to its right and below it. They hold
// every text of the game, in the colour it was drawn in.
struct Strip {
  std::int16_t x1, y1, x2, y2;
};
std::array<Strip, 2> StripsBesideBoard() {
  const auto edge = static_cast<std::int16_t>(8 * squareSize);
  const auto last = static_cast<std::int16_t>(edge - 1);
  return {{{edge, 0, ScreenWidth - 1, ScreenHeight - 1}, {0, edge, last, ScreenHeight - 1}}};
}

// The piece images, the square images and blankImage, in the order they are kept in.
std::vector<Image*> KeptImages() {
  std::vector<Image*> images;
  for (std::size_t i = 1; i < pieceImages.size(); ++i) images.push_back(&pieceImages[i]);
  images.push_back(&lightSquareImage);
  images.push_back(&darkSquareImage);
  images.push_back(&blankImage);
  return images;
}

// ----------------------------------------------------------------------------------------------
// The kept game's form: little-endian numbers, images as runs of equal bytes, and a check sum of
// everything before it at the end.

std::uint32_t CheckSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 2166136261u;
  for (const std::uint8_t b : bytes) sum = (sum ^ b) * 16777619u;
  return sum;
}

class Writer {
 public:
  void Bytes(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void Number(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void Int16(std::int16_t value) { Number(static_cast<std::uint16_t>(value), 2); }
  void Text(std::string_view text) {
    Number(static_cast<std::uint32_t>(text.size()), 4);
    Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // The bytes as runs: a count of 1 to 255 and the byte repeated so often.
  void Runs(std::span<const std::uint8_t> bytes) {
    Number(static_cast<std::uint32_t>(bytes.size()), 4);
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t run = 1;
      while (run < 255 && i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
      out_.push_back(static_cast<std::uint8_t>(run));
      out_.push_back(bytes[i]);
      i += run;
    }
  }
  std::vector<std::uint8_t> Finish() {
    Number(CheckSum(out_), 4);
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads what Writer wrote; any read past the end, or a form that does not fit, makes it bad.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool Bad() const { return bad_; }
  std::uint32_t Number(int size) {
    if (!Take(size)) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t{in_[at_ - size + i]} << (8 * i);
    return value;
  }
  std::int16_t Int16() { return static_cast<std::int16_t>(static_cast<std::uint16_t>(Number(2))); }
  std::string Text() {
    const std::uint32_t size = Number(4);
    if (!Take(size)) return {};
    return {reinterpret_cast<const char*>(in_.data() + at_ - size), size};
  }
  std::vector<std::uint8_t> Runs() {
    const std::uint32_t size = Number(4);
    std::vector<std::uint8_t> bytes;
    if (size > MaxRunBytes) bad_ = true;
    while (!bad_ && bytes.size() < size) {
      const std::uint32_t run = Number(1);
      const auto value = static_cast<std::uint8_t>(Number(1));
      if (run == 0 || bytes.size() + run > size) bad_ = true;
      if (!bad_) bytes.insert(bytes.end(), run, value);
    }
    return bytes;
  }
  bool Take(std::size_t size) {
    if (bad_ || in_.size() - at_ < size) {
      bad_ = true;
      return false;
    }
    at_ += size;
    return true;
  }

 private:
  // No image of the game is larger than the screen.
  static constexpr std::uint32_t MaxRunBytes = 4 + ScreenWidth * ScreenHeight;
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

// Everything of a kept game but its check sum.
std::vector<std::uint8_t> Encode(Side next) {
  Writer out;
  out.Bytes({reinterpret_cast<const std::uint8_t*>(Magic.data()), Magic.size()});
  out.Number(Version, 2);
  for (const std::int16_t value : {pieceSize, searchDepth, treeDisplay, randomDepth, playerCount,
                                   humanSide, next, rootScore, GetColor()}) {
    out.Int16(value);
  }
  out.Number(randSeed, 4);
  for (const auto& column : board) {
    for (const std::int16_t cell : column) out.Int16(cell);
  }
  out.Number(static_cast<std::uint32_t>(static_cast<std::uint64_t>(keeping.game.started)), 4);
  out.Number(static_cast<std::uint32_t>(static_cast<std::uint64_t>(keeping.game.started) >> 32), 4);
  out.Text(keeping.moves.text);
  out.Int16(keeping.moves.plies);
  out.Number(keeping.moves.ended ? 1 : 0, 1);
  for (const Image* image : KeptImages()) out.Runs(image->bytes);
  for (const Strip& strip : StripsBesideBoard()) {
    Image shot;
    GetImage(strip.x1, strip.y1, strip.x2, strip.y2, shot);
    out.Runs(shot.bytes);
  }
  return out.Finish();
}

// Whether the image's bytes hold a rectangle of that width and height.
bool Fits(const std::vector<std::uint8_t>& bytes, int width, int height) {
  if (bytes.size() < 4) return false;
  const int w = bytes[0] | bytes[1] << 8;
  const int h = bytes[2] | bytes[3] << 8;
  return w == width && h == height && bytes.size() >= 4 + std::size_t(w) * std::size_t(h);
}

// Whether the board can be a position of the game: the ring empty, every piece at most once, and
// both kings on it.
bool IsPosition(const Board& b) {
  std::array<int, 33> seen{};
  for (int x = 0; x <= 9; ++x) {
    for (int y = 0; y <= 9; ++y) {
      const int cell = b[x][y];
      const bool ring = x == 0 || y == 0 || x == 9 || y == 9;
      if (cell < 0 || cell > 32 || (ring && cell != 0)) return false;
      if (cell != 0 && ++seen[cell] > 1) return false;
    }
  }
  return seen[16] == 1 && seen[32] == 1;
}

// What a kept game holds, read back; false, with a word on what is wrong, when it cannot be one.
struct Game {
  std::int16_t settings[9] = {};
  std::uint32_t seed = 0;
  Board position{};
  record::Game tags;
  record::Moves moves;
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::vector<std::uint8_t>> strips;
};

bool Decode(std::span<const std::uint8_t> bytes, Game& game, std::string& problem) {
  if (bytes.size() < Magic.size() + 2 ||
      std::memcmp(bytes.data(), Magic.data(), Magic.size()) != 0) {
    problem = "it is no kept game of this program";
    return false;
  }
  Reader in(bytes);
  in.Take(Magic.size());
  if (in.Number(2) != Version) {
    problem = "it was kept by another version of the game";
    return false;
  }
  problem = "it is damaged";
  if (bytes.size() < Magic.size() + 6) return false;
  const auto body = bytes.first(bytes.size() - 4);
  Reader sum(bytes.subspan(body.size()));
  if (sum.Number(4) != CheckSum(body)) return false;

  for (std::int16_t& value : game.settings) value = in.Int16();
  game.seed = in.Number(4);
  for (auto& column : game.position) {
    for (std::int16_t& cell : column) cell = in.Int16();
  }
  const std::uint64_t low = in.Number(4);
  const std::uint64_t high = in.Number(4);
  game.tags.started = static_cast<std::time_t>(low | high << 32);
  game.moves.text = in.Text();
  game.moves.plies = in.Int16();
  game.moves.ended = in.Number(1) != 0;
  const std::size_t imageCount = pieceImages.size() + 2;
  for (std::size_t i = 0; i < imageCount; ++i) game.images.push_back(in.Runs());
  game.strips = {in.Runs(), in.Runs()};
  if (in.Bad() || !in.Take(4) || in.Take(1)) return false;

  const auto [size, depth, display, random, players, side, next, score, colour] = game.settings;
  if ((players != 1 && players != 2) || (side != 0 && side != 1) || (next != 0 && next != 1) ||
      colour < 0 || colour > 15 || !IsPosition(game.position)) {
    return false;
  }
  const int square = size == 1 ? 25 : 50;
  for (std::size_t i = 0; i + 1 < imageCount; ++i) {
    if (!Fits(game.images[i], square, square)) return false;
  }
  if (!Fits(game.images.back(), 181, 11)) return false;
  const int edge = 8 * square;
  if (!Fits(game.strips[0], ScreenWidth - edge, ScreenHeight) ||
      !Fits(game.strips[1], edge, ScreenHeight - edge)) {
    return false;
  }
  game.tags = {game.tags.started, side, players, depth, random};
  return true;
}

// Puts the game back as it was kept.
void Restore(Game& game, Side& next) {
  const auto [size, depth, display, random, players, side, nextSide, score, colour] = game.settings;
  pieceSize = size;
  searchDepth = depth;
  treeDisplay = display;
  randomDepth = random;
  playerCount = players;
  humanSide = side;
  next = nextSide;
  rootScore = score;
  randSeed = game.seed;
  board = game.position;
  squareSize = pieceSize == 1 ? 25 : 50;
  turnResult = 0;
  const std::vector<Image*> images = KeptImages();
  for (std::size_t i = 0; i < images.size(); ++i) images[i]->bytes = std::move(game.images[i]);
  keeping.game = game.tags;
  keeping.moves = std::move(game.moves);

  ClearDevice();
  const auto strips = StripsBesideBoard();
  for (std::size_t i = 0; i < strips.size(); ++i) {
    PutImage(strips[i].x1, strips[i].y1, Image{std::move(game.strips[i])}, 0);
  }
  if (GetColor() != colour) SetColor(colour);
  DrawBoard(board);
  RebuildPieceTable(board);
}

// ----------------------------------------------------------------------------------------------

std::string FreshName() {
  constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, Letters.size() - 1);
  std::string name(KeptPrefix);
  for (int i = 0; i < 6; ++i) name += Letters[pick(generator)];
  return name + std::string(KeptSuffix);
}

std::string ErrorText(int errorNumber) {
  std::string text = "I/O error " + std::to_string(errorNumber);
  if (const std::string_view meaning = MeaningOfRunError(errorNumber); !meaning.empty()) {
    text.append(", ").append(meaning);
  }
  return text;
}

void AddRecord(record::Outcome outcome) {
  const std::string text = record::Record(keeping.game, keeping.moves, outcome);
  const int failure =
      AppendToFile(RecordName, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (failure != 0 && !keeping.recordFailed) {
    keeping.recordFailed = true;
    Notice("cannot add the game to the record " + std::string(RecordName) + ": " +
           ErrorText(failure) + "; the game goes on");
  }
}

// The game's own file goes, and its claim with it.
void Drop() {
  if (keeping.name.empty()) return;
  RemoveFile(keeping.name);
  ReleaseClaim(keeping.name);
  keeping.name.clear();
}

// Keeps an unreadable kept game under a name of its own, which no later start takes up.
void SetUnreadableAside(const std::string& name, const std::string& problem) {
  const std::string stem = name.substr(0, name.size() - KeptSuffix.size());
  std::string aside;
  int failure = 0;
  for (int n = 1; n < 1000; ++n) {
    aside = stem;
    if (n > 1) aside.append("-").append(std::to_string(n));
    aside.append(UnreadableSuffix);
    failure = RenameFile(name, aside);
    if (failure == 0) break;
  }
  Notice("the kept game " + name + " cannot be read, as " + problem + "; " +
         (failure == 0 ? "it is kept as " + aside : "it stays as it is") +
         ", and a new game starts");
  ReleaseClaim(name);
}

}  // namespace

void KeepGames(bool setAside) {
  keeping.on = true;
  keeping.setAside = setAside;
}

bool GoOn(Side& next) {
  if (!keeping.on) return false;
  const bool setAside = keeping.setAside;
  keeping.setAside = false;
  for (const std::string& name : FilesEndingIn(KeptSuffix)) {
    if (!name.starts_with(KeptPrefix) || !ClaimFile(name)) continue;
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(name, bytes) != 0) {
      // Ended by its own program meanwhile.
      ReleaseClaim(name);
      continue;
    }
    Game game;
    std::string problem;
    if (!Decode(bytes, game, problem)) {
      SetUnreadableAside(name, problem);
      return false;
    }
    keeping.name = name;
    if (setAside) {
      keeping.game = game.tags;
      keeping.moves = std::move(game.moves);
      AddRecord(record::Outcome::Unfinished);
      Drop();
      return false;
    }
    Restore(game, next);
    return true;
  }
  return false;
}

void NewGame() {
  if (!keeping.on) return;
  keeping.name.clear();
  keeping.game = {std::time(nullptr), humanSide, playerCount, searchDepth, randomDepth};
  keeping.moves = {};
}

void Moved(Side side, const Board& before, bool check, bool over) {
  if (!keeping.on) return;
  record::AddMove(keeping.moves, side, before, board, check, check && over);
}

void Keep(Side next) {
  if (!keeping.on) return;
  // The first save of a new game finds it a name that no other game has, kept or running: one
  // that no program holds, and no file has that can be read.
  while (keeping.name.empty()) {
    keeping.name = FreshName();
    std::vector<std::uint8_t> bytes;
    if (ClaimFile(keeping.name) && ReadWholeFile(keeping.name, bytes) != 0) break;
    ReleaseClaim(keeping.name);
    keeping.name.clear();
  }
  const std::vector<std::uint8_t> bytes = Encode(next);
  const int failure = SaveWholeFile(keeping.name, bytes);
  if (failure != 0 && !keeping.saveFailed) {
    keeping.saveFailed = true;
    Notice("cannot keep the game in progress in " + keeping.name + ": " + ErrorText(failure) +
           "; the game goes on");
  }
}

void Ended(record::Outcome outcome) {
  if (!keeping.on) return;
  AddRecord(outcome);
  Drop();
}

}  // namespace kept
