// The screen in a browser page. The game runs in a Web Worker of the page, so that a search of
// minutes never keeps the page from repainting, scrolling or closing: the worker hands finished
// frames to the page and asks the page for keys, and the page draws the frames on its canvas and
// keeps the typed keys. The JavaScript half of each operation is in worker.js (the Module.chess
// object), and the page's half in page.html.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/core/screen.h"
#include "platform/platform.h"
#include "platform/web/described.h"

namespace {

// The shortest time between two frames while the game keeps drawing (about 60 per second).
constexpr double FrameIntervalMs = 16;

bool screenDirty = true;
// The screen as the page shows it; the page's canvas starts black.
screen::Pixels shown{};
double lastFrameMs = -FrameIntervalMs;
bool frameDue = false;

// The worker's keys and presses: the page sends a whole keystroke (one code, or 0 and a scan code)
// or a press when the game asks for one and the page has one. A press comes as one number, with
// PressFlag set, the x in the ten bits above PressShift and the y in the ten below.
EM_ASYNC_JS(int, WaitForInput, (), { return await Module.chess.nextInput(); });
EM_JS(int, TakeWaitingKeyCode, (), { return Module.chess.takeKeyCode(); });
constexpr int PressFlag = 1 << 20;
constexpr int PressShift = 10;
constexpr int PressMask = (1 << PressShift) - 1;

PlayerInput InputOf(int code) {
  if ((code & PressFlag) == 0) return KeyInput(static_cast<unsigned char>(code));
  return PressInput(static_cast<std::int16_t>((code >> PressShift) & PressMask),
                    static_cast<std::int16_t>(code & PressMask));
}

// The keys that the game's question takes, one a line: the label, a tab, the codes that the key
// gives, separated by blanks, a tab and the key's name for a screen reader. The page shows them
// as keys to tap.
EM_JS(void, SendOfferedKeys, (const char* lines), { Module.chess.offer(UTF8ToString(lines)); });

// The texts on the screen and the board's squares, as described.h gives them.
EM_JS(void, SendTexts, (const char* lines), { Module.chess.texts(UTF8ToString(lines)); });
EM_JS(void, SendBoard,
      (const char* squares, const char* move, bool byComputer, int side, int columnX,
       int columnHeight),
      {
        Module.chess.board({
          squares : UTF8ToString(squares),
          move : UTF8ToString(move),
          byComputer,
          side,
          columnX,
          columnHeight
        });
      });

// Whole rows of the screen from firstRow on, pixelCount pixels as the canvas takes them: red,
// green, blue and alpha bytes. They are made here, where the work is quick: the page's own thread
// is the one that a slow phone has least of, and a search changes a few rows at a time.
EM_JS(void, SendRows, (const std::uint32_t* pixels, int firstRow, int pixelCount),
      { Module.chess.frame(firstRow, HEAPU32.slice(pixels >> 2, (pixels >> 2) + pixelCount)); });

// The canvas's pixel of each palette colour 0xRRGGBB: its bytes in memory red, green, blue, alpha.
constexpr auto CanvasPixels = [] {
  std::array<std::uint32_t, 16> pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t colour = Palette[i];
    pixels[i] = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  }
  return pixels;
}();

// Copies the player's file from the game's folder into the browser's storage and waits until it
// is stored there.
EM_ASYNC_JS(void, StoreFile, (const char* path),
            { await Module.chess.storeFile(UTF8ToString(path)); });

// Puts the copy of the player's file that the browser's storage holds, if any, into the game's
// folder, and waits until it is there: another page of the game may have saved it.
EM_ASYNC_JS(void, RefreshFile, (const char* path),
            { await Module.chess.refreshFile(UTF8ToString(path)); });

// Removes the player's file from the browser's storage, and waits until it is gone there.
EM_ASYNC_JS(void, ForgetFile, (const char* path),
            { await Module.chess.forgetFile(UTF8ToString(path)); });

// Takes the browser's lock of the name for this tab, for as long as it runs, unless another tab
// holds it; gives it up again.
EM_ASYNC_JS(int, ClaimName, (const char* name),
            { return await Module.chess.claim(UTF8ToString(name)) ? 1 : 0; });
EM_JS(void, ReleaseName, (const char* name), { Module.chess.release(UTF8ToString(name)); });

// Shows the page a notice of something that went wrong while the game goes on.
EM_JS(void, ShowNotice, (const char* text), { Module.chess.notice(UTF8ToString(text)); });

// The seed fixed by the page's address, or a negative number when there is none.
EM_JS(double, PageSeed, (), { return Module.chess.seed; });

// Compared eight pixels at a time: a frame is looked at 60 times a second while the computer
// thinks, and the search should not wait for it.
bool RowShown(const screen::Pixels& pixels, int y) {
  const std::uint8_t* now = pixels.data() + y * ScreenWidth;
  const std::uint8_t* before = shown.data() + y * ScreenWidth;
  for (int x = 0; x < ScreenWidth; x += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, now + x, 8);
    std::memcpy(&b, before + x, 8);
    if (a != b) return false;
  }
  return true;
}

// Sends the page the rows that changed since the last frame: while the computer thinks, only the
// move count's.
void Present() {
  frameDue = false;
  if (!screenDirty) return;
  screenDirty = false;
  lastFrameMs = emscripten_get_now();
  if (std::string lines; described::TakeTexts(lines)) SendTexts(lines.c_str());
  const screen::Pixels& pixels = screen::Read();
  int first = 0;
  while (first < ScreenHeight && RowShown(pixels, first)) ++first;
  if (first == ScreenHeight) return;
  int last = ScreenHeight - 1;
  while (RowShown(pixels, last)) --last;
  const auto begin = pixels.begin() + first * ScreenWidth;
  const auto end = pixels.begin() + (last + 1) * ScreenWidth;
  std::copy(begin, end, shown.begin() + first * ScreenWidth);
  static std::vector<std::uint32_t> rows;
  rows.resize(static_cast<std::size_t>(end - begin));
  std::transform(begin, end, rows.begin(),
                 [](std::uint8_t index) { return CanvasPixels[index & 15]; });
  SendRows(rows.data(), first, static_cast<int>(rows.size()));
}

}  // namespace

namespace backend {

std::int16_t OpenDisplay() {
  return 0;
}

void CloseDisplay() {
  Present();
}

// A key code that is waiting (the scan code of an extended key) comes at once; for anything else
// the page gets the last frame first, as the player answers what is on the screen.
PlayerInput NextInput() {
  const int waiting = TakeWaitingKeyCode();
  if (waiting >= 0) return KeyInput(static_cast<unsigned char>(waiting));
  Present();
  return InputOf(WaitForInput());
}

void KeysOffered(std::span<const OfferedKey> keys) {
  std::string lines;
  for (const OfferedKey& key : keys) {
    lines += key.label;
    lines += '\t';
    if (key.extended) lines += std::to_string(ExtendedKey) + ' ';
    lines += std::to_string(key.code);
    lines += '\t';
    lines += key.name.empty() ? key.label : key.name;
    lines += '\n';
  }
  SendOfferedKeys(lines.c_str());
}

// A frame that has become due goes to the page with the change after the one that found it due:
// a line of text changes in two steps, blanked and then written, and while the computer thinks,
// the first step after a pause is the blanking.
void ScreenChanged() {
  screenDirty = true;
  // A move reaches the page at once, so that the page tells each move apart from the next.
  if (described::BoardView view; described::TakeBoard(view)) {
    SendBoard(view.squares.c_str(), view.move.c_str(), view.byComputer, view.side, view.columnX,
              view.columnHeight);
  }
  if (frameDue) {
    Present();
  } else if (emscripten_get_now() - lastFrameMs >= FrameIntervalMs) {
    frameDue = true;
  }
}

void OnClear() {
  described::Cleared();
}
void OnColor(std::int16_t) {}
void OnText(std::int16_t x, std::int16_t y, std::string_view text) {
  described::TextDrawn(x, y, text);
}
void OnPut(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height) {
  described::ImagePut(x, y, width, height);
}

void FileReplaced(std::string_view path) {
  StoreFile(std::string(path).c_str());
}

// The player saves only files of the game's folder itself; the bitmaps in its folders are never
// looked for in the store.
void FileToBeRead(std::string_view path) {
  if (path.find('/') == std::string_view::npos) RefreshFile(std::string(path).c_str());
}

void FileRemoved(std::string_view path) {
  if (path.find('/') == std::string_view::npos) ForgetFile(std::string(path).c_str());
}

bool NameClaimed(std::string_view name) {
  return ClaimName(std::string(name).c_str()) != 0;
}

void ClaimReleased(std::string_view name) {
  ReleaseName(std::string(name).c_str());
}

void Noticed(std::string_view text) {
  ShowNotice(std::string(text).c_str());
}

std::optional<std::uint32_t> FixedSeed() {
  const double seed = PageSeed();
  if (seed < 0) return std::nullopt;
  return static_cast<std::uint32_t>(seed);
}

// The page learns the exit code from the runtime's exit, after the last frame.
void Terminate(int exitCode) {
  Present();
  emscripten_force_exit(exitCode);
}

}  // namespace backend
