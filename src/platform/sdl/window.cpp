// The screen in an SDL window. SDL's video must live on the main thread, so the main thread serves
// the window's events and presents the screen, and the game runs on a thread of its own: a search
// that takes minutes never keeps the window from repainting, resizing or closing.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/backend.h"
#include "platform/core/screen.h"
#include "platform/platform.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/x11.h"

namespace {

// The graphics result when no display can be opened: no graphics hardware found.
constexpr std::int16_t NoDisplay = -2;
// The shortest time from the start of one present to the start of the next while the game keeps
// drawing: about 60 presents per second, whatever a present itself costs.
constexpr Uint32 PresentIntervalMs = 16;

// A key as the game reads it: one code, or an extended key's scan code, which comes after a 0.
struct GameKey {
  unsigned char code;
  bool extended;
};

// A key or a press, as it waits to be read.
struct QueuedInput {
  PlayerInput input;  // a press, or a key's code
  bool extended;      // the key's code is a scan code, read after ExtendedKey
};

// The PC's keyboard buffer holds 15 keys, an extended key's two codes counting as one; keys typed
// while it is full are dropped. Presses wait in the same buffer.
constexpr std::size_t KeyBufferSize = 15;

// The keys typed and the presses made but not yet read by the game.
struct KeyQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<QueuedInput> keys;
  // The scan code that the next read returns, once the game has read the 0 of an extended key.
  std::optional<unsigned char> scanCode;
};
// Never destroyed, so that the game thread, which may still be waiting on it, never finds it
// gone, however the process ends.
KeyQueue& keyQueue = *new KeyQueue;

// Set on the main thread before the game starts, read by the game's InitGraph.
std::atomic<bool> displayOpen{false};
// The game has drawn since the last present.
std::atomic<bool> screenDirty{false};
// A wake-up event is on its way to the main thread; cleared when the screen is next presented,
// so that a game drawing thousands of times a second sends at most one event per present.
std::atomic<bool> wakePending{false};
Uint32 wakeEventType = 0;

void Queue(QueuedInput input) {
  {
    std::lock_guard lock(keyQueue.mutex);
    if (keyQueue.keys.size() >= KeyBufferSize) return;
    keyQueue.keys.push_back(input);
  }
  keyQueue.ready.notify_one();
}

void QueueKey(GameKey key) {
  Queue({KeyInput(key.code), key.extended});
}

struct NamedKey {
  SDL_Keycode sym;
  GameKey key;
};
constexpr NamedKey NamedKeys[] = {
    {SDLK_RETURN, {EnterKey, false}},      {SDLK_KP_ENTER, {EnterKey, false}},
    {SDLK_ESCAPE, {EscapeKey, false}},     {SDLK_BACKSPACE, {BackspaceKey, false}},
    {SDLK_TAB, {TabKey, false}},           {SDLK_UP, {UpScan, true}},
    {SDLK_LEFT, {LeftScan, true}},         {SDLK_RIGHT, {RightScan, true}},
    {SDLK_DOWN, {DownScan, true}},         {SDLK_HOME, {HomeScan, true}},
    {SDLK_END, {EndScan, true}},           {SDLK_PAGEUP, {PageUpScan, true}},
    {SDLK_PAGEDOWN, {PageDownScan, true}}, {SDLK_INSERT, {InsertScan, true}},
    {SDLK_DELETE, {DeleteScan, true}},     {SDLK_F1, {F1Scan, true}},
    {SDLK_F2, {F1Scan + 1, true}},         {SDLK_F3, {F1Scan + 2, true}},
    {SDLK_F4, {F1Scan + 3, true}},         {SDLK_F5, {F1Scan + 4, true}},
    {SDLK_F6, {F1Scan + 5, true}},         {SDLK_F7, {F1Scan + 6, true}},
    {SDLK_F8, {F1Scan + 7, true}},         {SDLK_F9, {F1Scan + 8, true}},
    {SDLK_F10, {F1Scan + 9, true}},
};

// The keypad's cursor keys while NumLock is off; with NumLock on they type digits as text.
struct KeypadKey {
  SDL_Scancode scancode;
  unsigned char scanCode;
};
constexpr KeypadKey KeypadKeys[] = {
    {SDL_SCANCODE_KP_8, UpScan},     {SDL_SCANCODE_KP_4, LeftScan},
    {SDL_SCANCODE_KP_6, RightScan},  {SDL_SCANCODE_KP_2, DownScan},
    {SDL_SCANCODE_KP_7, HomeScan},   {SDL_SCANCODE_KP_1, EndScan},
    {SDL_SCANCODE_KP_9, PageUpScan}, {SDL_SCANCODE_KP_3, PageDownScan},
    {SDL_SCANCODE_KP_0, InsertScan}, {SDL_SCANCODE_KP_PERIOD, DeleteScan},
};

std::optional<GameKey> KeyOf(const SDL_Keysym& keysym) {
  if (!(keysym.mod & KMOD_NUM)) {
    for (const KeypadKey& k : KeypadKeys) {
      if (k.scancode == keysym.scancode) return GameKey{k.scanCode, true};
    }
  }
  for (const NamedKey& k : NamedKeys) {
    if (k.sym == keysym.sym) return k.key;
  }
  return std::nullopt;
}

// Alt with a letter or a digit is an extended key: the PC's scan code of the letter's or the
// digit's key.
constexpr unsigned char AltLetterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr unsigned char AltOneCode = 120;  // Alt+1 to Alt+9 are 120 to 128, Alt+0 is 129
constexpr unsigned char AltZeroCode = 129;

std::optional<unsigned char> AltCodeOf(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return AltLetterCodes[sym - SDLK_a];
  if (sym >= SDLK_1 && sym <= SDLK_9) return static_cast<unsigned char>(AltOneCode + sym - SDLK_1);
  if (sym == SDLK_0) return AltZeroCode;
  return std::nullopt;
}

class Window {
 public:
  // Opens the window; false when there is no real display to open it on.
  bool Open();
  // Serves events and presents the screen until the program ends.
  [[noreturn]] void Serve();

 private:
  void Handle(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void Present();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  screen::Pixels shown_{};
  // An Alt combination has just been sent as an extended key: the text that the same key press
  // types is not the game's.
  bool altTextDue_ = false;
  // Where the screen lay in the window when the event being handled came: a press is placed by
  // the window's size in the order of the events, never by a size that came after it.
  Letterbox pressedOn_{};
  bool needsPresent_ = true;
  Uint32 lastPresentMs_ = 0;  // when the last present started
};

bool Window::Open() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // Without a display SDL may fall back to drivers that show nothing; the game would run unseen.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) == "offscreen" ||
      std::string_view(driver) == "dummy") {
    return false;
  }
  const bool x11 = std::string_view(driver) == "x11";
  if (x11) EndProgramWhenTheXDisplayFails();

  // The largest whole-number scale that fits the desktop.
  SDL_Rect usable{0, 0, ScreenWidth, ScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
  }
  const int scale = std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));

  // Made hidden, and shown once it has its renderer: a renderer may make the window anew, and
  // the first window would show for a moment and vanish.
  window_ =
      SDL_CreateWindow("Chess", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth * scale,
                       ScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, ScreenWidth, ScreenHeight);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return false;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               ScreenWidth, ScreenHeight);
  if (texture_ == nullptr) return false;
  if (x11) WatchForDestruction(window_);
  SDL_ShowWindow(window_);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  pressedOn_ = LetterboxIn(width, height);

  // The frame that the window manager adds, known once the window is shown, may leave too little
  // room for this scale.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (scale > 1 && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    const int fitting = std::max(1, std::min((usable.w - left - right) / ScreenWidth,
                                             (usable.h - top - bottom) / ScreenHeight));
    if (fitting < scale) {
      SDL_SetWindowSize(window_, ScreenWidth * fitting, ScreenHeight * fitting);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }

  wakeEventType = SDL_RegisterEvents(1);
  if (wakeEventType == static_cast<Uint32>(-1)) return false;
  SDL_StartTextInput();
  screenDirty = true;
  Present();
  return true;
}

void Window::Serve() {
  for (;;) {
    SDL_Event event;
    const bool pending = needsPresent_ || screenDirty;
    const Uint32 sinceMs = SDL_GetTicks() - lastPresentMs_;
    bool got = false;
    if (!pending) {
      got = SDL_WaitEvent(&event) != 0;
    } else if (sinceMs < PresentIntervalMs) {
      got = SDL_WaitEventTimeout(&event, static_cast<int>(PresentIntervalMs - sinceMs)) != 0;
    } else {
      got = SDL_PollEvent(&event) != 0;
    }
    while (got) {
      Handle(event);
      got = SDL_PollEvent(&event) != 0;
    }
    if ((needsPresent_ || screenDirty) && SDL_GetTicks() - lastPresentMs_ >= PresentIntervalMs) {
      Present();
    }
  }
}

void Window::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window ends the program, also in the middle of a search.
      Halt(0);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Halt(0);
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          pressedOn_ = LetterboxIn(event.window.data1, event.window.data2);
          needsPresent_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          needsPresent_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_TEXTINPUT:
      if (altTextDue_) {
        altTextDue_ = false;
        break;
      }
      // Printable characters come as text, so every keyboard layout types what its keys show.
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        const auto code = static_cast<unsigned char>(*c);
        if (code >= 32 && code <= 126) QueueKey({code, false});
      }
      break;
    case SDL_KEYDOWN:
      // A key press comes as its key event and then its text, if it types any.
      altTextDue_ = false;
      HandleKeyDown(event.key);
      break;
    case SDL_KEYUP:
      altTextDue_ = false;
      break;
    case SDL_SYSWMEVENT:
      HandleXEvent(*event.syswm.msg);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (const std::optional<PlayerInput> press = PressOf(event, pressedOn_)) {
        Queue({*press, false});
      }
      break;
    default:
      break;
  }
}

void Window::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  if (key.keysym.mod & KMOD_ALT) {
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
      if (key.repeat == 0) {
        const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        needsPresent_ = true;
      }
      return;
    }
    if (const std::optional<unsigned char> code = AltCodeOf(sym)) {
      QueueKey({*code, true});
      altTextDue_ = true;
      return;
    }
  }
  if (const std::optional<GameKey> gameKey = KeyOf(key.keysym)) QueueKey(*gameKey);
}

void Window::Present() {
  lastPresentMs_ = SDL_GetTicks();
  if (screenDirty) {
    // Cleared before the pixels are read: a change drawn meanwhile sets it again.
    wakePending = false;
    screenDirty = false;
    {
      std::lock_guard lock(screen::Mutex());
      shown_ = screen::Read();
    }
    void* pixels = nullptr;
    int pitchBytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitchBytes) == 0) {
      for (int y = 0; y < ScreenHeight; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitchBytes);
        const std::uint8_t* indices = shown_.data() + y * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x) row[x] = 0xFF000000u | Palette[indices[x] & 15];
      }
      SDL_UnlockTexture(texture_);
    }
  }
  // The window is not high-DPI: its pixels, which place the presses, are the renderer's.
  int width = ScreenWidth, height = ScreenHeight;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Letterbox screen = LetterboxIn(width, height);
  const SDL_Rect place{screen.left, screen.top, ScreenWidth * screen.scale,
                       ScreenHeight * screen.scale};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &place);
  SDL_RenderPresent(renderer_);
  needsPresent_ = false;
}

}  // namespace

int RunWindow(void (*game)()) {
  static Window window;
  if (!window.Open()) {
    // InitGraph reports the failure, and the game ends itself.
    game();
    Halt(0);
  }
  displayOpen = true;
  std::thread([game] {
    game();
    Halt(0);
  }).detach();
  window.Serve();
}

namespace backend {

std::int16_t OpenDisplay() {
  return displayOpen ? 0 : NoDisplay;
}

void CloseDisplay() {}

// An extended key leaves the buffer when its 0 is read; its scan code waits for the next read.
PlayerInput NextInput() {
  std::unique_lock lock(keyQueue.mutex);
  if (const std::optional<unsigned char> scanCode = std::exchange(keyQueue.scanCode, {})) {
    return KeyInput(*scanCode);
  }
  keyQueue.ready.wait(lock, [] { return !keyQueue.keys.empty(); });
  const QueuedInput queued = keyQueue.keys.front();
  keyQueue.keys.pop_front();
  if (!queued.extended) return queued.input;
  keyQueue.scanCode = queued.input.key;
  return KeyInput(ExtendedKey);
}

// The window has the whole keyboard; it shows no keys to tap.
void KeysOffered(std::span<const OfferedKey>) {}

void ScreenChanged() {
  screenDirty = true;
  if (displayOpen && !wakePending.exchange(true)) {
    SDL_Event event{};
    event.type = wakeEventType;
    SDL_PushEvent(&event);
  }
}

void OnClear() {}
void OnColor(std::int16_t) {}
void OnText(std::int16_t, std::int16_t, std::string_view) {}
void OnPut(std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}

void FileReplaced(std::string_view) {}
void FileToBeRead(std::string_view) {}
void FileRemoved(std::string_view) {}
void Noticed(std::string_view) {}
bool NameClaimed(std::string_view) {
  return true;
}
void ClaimReleased(std::string_view) {}

std::optional<std::uint32_t> FixedSeed() {
  return std::nullopt;
}

void Terminate(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace backend
