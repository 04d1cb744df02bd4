// The real chess window on a virtual X display: it opens at a whole-number scale, takes keys (Alt
// combinations as the PC's extended keys, at most 15 waiting), shows the board, repaints when
// resized, goes fullscreen with Alt+Enter and ends with code 0 when the window manager closes it,
// also in the middle of a save. Without a real display, when the display is lost or when another
// program destroys the window, the program ends with code 1 and one line.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

#ifdef CHESS_WINDOW_BIN
constexpr const char* WindowBin = CHESS_WINDOW_BIN;
#else
constexpr const char* WindowBin = nullptr;
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every wait here ends on what it waits for; this is only its last bound, far beyond what any of
// them takes on a busy machine.
constexpr std::chrono::milliseconds Patience = 120s;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command.
std::string Capture(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

// Repeats the probe, at the interval, until it holds or the time is up.
bool Eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit = Patience,
                std::chrono::milliseconds interval = 100ms) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(interval);
  }
  return probe();
}

// A program started in the background, ended when the object goes unless it has ended: asked to
// terminate and waited for, as the end of a session ends it, so that it leaves nothing behind
// (Xvfb removes its socket); killed only if it has not ended within the bound.
class Child {
 public:
  // Starts argv[0] (looked up on PATH) in the folder, with the environment changes (an empty
  // value removes the variable). Its output is dropped; its standard error goes to the errors
  // file when one is named (/dev/null for a quiet program).
  Child(const std::vector<std::string>& argv, const std::filesystem::path& folder = {},
        const std::map<std::string, std::string>& environment = {},
        const std::filesystem::path& errors = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
      for (const auto& [name, value] : environment) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
      if (!errors.empty()) {
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errorFile, STDERR_FILENO);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    if (!WaitExit(Patience)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once the program has ended within the limit (-1 when a signal ended it).
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (Clock::now() >= end) {
        break;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }
  bool Running() { return !WaitExit(0ms); }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A window's contents as 0xRRGGBB, read back from the X server with xwd.
class Screenshot {
 public:
  explicit Screenshot(const std::string& windowId) {
    const std::string file = Capture("xwd -silent -id " + windowId + " 2>/dev/null");
    auto u32 = [&](std::size_t at) {
      if (at + 4 > file.size()) return std::uint32_t{0};
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(file[at + i]);
      return v;
    };
    // The header is 25 big-endian words; the colour map (12 bytes an entry) and the pixels follow.
    const std::uint32_t headerSize = u32(0), width = u32(16), height = u32(20);
    const std::uint32_t byteOrder = u32(28), bitsPerPixel = u32(44), bytesPerLine = u32(48);
    const std::uint32_t masks[3] = {u32(56), u32(60), u32(64)};
    const std::size_t start = std::size_t{headerSize} + 12 * std::size_t{u32(76)};
    if (bitsPerPixel != 32 || file.size() < start + std::size_t{bytesPerLine} * height) return;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    pixels_.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = start + std::size_t{y} * bytesPerLine + 4 * x;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
          const auto byte = static_cast<std::uint8_t>(file[at + (byteOrder == 0 ? 3 - i : i)]);
          value = value << 8 | byte;
        }
        std::uint32_t rgb = 0;
        for (std::uint32_t mask : masks) {
          std::uint32_t channel = value & mask;
          while (mask != 0 && (mask & 1) == 0) mask >>= 1, channel >>= 1;
          rgb = rgb << 8 | (channel & 0xFF);
        }
        pixels_[std::size_t{y} * width + x] = rgb;
      }
    }
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFFu;
    return pixels_[std::size_t(y) * width_ + x];
  }
  bool operator==(const Screenshot&) const = default;

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// Whether the window comes to show the harness's screenshot, with the screen's pixel (x, y) at the
// window's (offsetX + scale x, offsetY + scale y); else where they differ first.
bool ShowsScreen(const std::string& windowId, const std::filesystem::path& png, int scale,
                 int offsetX, int offsetY, std::string& difference) {
  const std::vector<std::uint32_t> pixels = harness::ReadScreenshot(png);
  if (pixels.size() != 640u * 480u) {
    difference = "no screenshot of the harness";
    return false;
  }
  return Eventually([&] {
    const Screenshot window(windowId);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (window.At(offsetX + scale * x, offsetY + scale * y) != pixels[y * 640 + x]) {
          difference = "first difference at " + std::to_string(x) + "," + std::to_string(y);
          return false;
        }
      }
    }
    return true;
  });
}

struct Geometry {
  int width = 0, height = 0;
};

Geometry WindowGeometry(const std::string& windowId) {
  std::istringstream lines(Capture("xdotool getwindowgeometry --shell " + windowId));
  Geometry geometry;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) geometry.width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) geometry.height = std::stoi(line.substr(7));
  }
  return geometry;
}

// The empty squares (4, 4), (4, 5) and (5, 4) of the large board at the start: light, dark, dark.
// The 640 x 480 screen is shown at the scale, its top-left corner at the offset in the window.
bool BoardShown(const Screenshot& shot, int scale, int offsetX, int offsetY) {
  auto at = [&](int x, int y) { return shot.At(offsetX + x * scale, offsetY + y * scale); };
  const bool letterboxed = offsetX == 0 || shot.At(offsetX / 2, shot.Height() / 2) == 0x000000;
  return at(175, 175) == 0xFFFFFF && at(175, 225) == 0xAA5500 && at(225, 175) == 0xAA5500 &&
         letterboxed;
}
bool BoardShown(const std::string& windowId, int scale, int offsetX, int offsetY) {
  return BoardShown(Screenshot(windowId), scale, offsetX, offsetY);
}

// The lowest processor that this process may run on.
std::string FirstProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) return std::to_string(cpu);
    }
  }
  return "0";
}

// Some pixel of a text line of the given length, written at (x, y) of the screen, is lit; the
// screen is shown at the scale, its top-left corner at the offset in the window.
bool TextIn(const Screenshot& shot, int scale, int x, int y, int length, int offsetX = 0,
            int offsetY = 0) {
  for (int row = y; row < y + 8; ++row) {
    for (int column = x; column < x + 8 * length; ++column) {
      if (shot.At(offsetX + column * scale, offsetY + row * scale) != 0x000000) return true;
    }
  }
  return false;
}
bool TextShown(const std::string& windowId, int scale, int x, int y, int length) {
  return TextIn(Screenshot(windowId), scale, x, y, length);
}

// The computer has begun to think: the label of its move count is written.
bool ThinkShown(const std::string& windowId) {
  return TextShown(windowId, 2, 450, 150, 16);
}

// The settings dialog of a new game waits for its answer on a cleared screen: its question is
// written where the board was.
bool SettingsShown(const std::string& windowId, int scale = 2, int offsetX = 0, int offsetY = 0) {
  const Screenshot shot(windowId);
  return TextIn(shot, scale, 5, 60, 29, offsetX, offsetY) &&
         shot.At(offsetX + 175 * scale, offsetY + 175 * scale) == 0x000000;
}

// Some thread of the process is in the system call: held there by strace on its way in.
bool InSystemCall(int pid, long call) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream file(task.path() / "syscall");
    long number = -1;
    if (file >> number && number == call) return true;
  }
  return false;
}

// Settings of one digit each as config.txt holds them.
std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& settings) {
  std::vector<std::uint8_t> bytes;
  for (const std::int16_t value : settings) bytes.insert(bytes.end(), {std::uint8_t(value), 0});
  return bytes;
}

// A virtual X display (Xvfb) with a window manager (openbox) on it.
struct VirtualDisplay {
  std::string name;  // ":N", empty when Xvfb or openbox did not start
  std::unique_ptr<Child> server;
  std::unique_ptr<Child> manager;
};

// The screen (width x height) of a virtual display that the tests start.
constexpr const char* DisplaySize = "1280x1024";

VirtualDisplay StartDisplay(const std::string& size = DisplaySize) {
  VirtualDisplay display;
  int ready[2];
  if (::pipe(ready) != 0) return display;
  display.server = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                               size + "x24", "-nolisten", "tcp", "-noreset"},
      std::filesystem::path{}, std::map<std::string, std::string>{}, "/dev/null");
  ::close(ready[1]);
  // Xvfb takes the first display number whose socket it can bind, which no other server holds,
  // and writes it to the pipe once it accepts clients.
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  const int limitMs = static_cast<int>(Patience.count());
  while (::poll(&wait, 1, limitMs) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  if (number.empty()) return display;
  display.manager = std::make_unique<Child>(
      std::vector<std::string>{"openbox", "--sm-disable"}, std::filesystem::path{},
      std::map<std::string, std::string>{{"DISPLAY", ":" + number}}, "/dev/null");
  if (Eventually([&] {
        return Capture("DISPLAY=:" + number + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                   .find("window id") != std::string::npos;
      })) {
    display.name = ":" + number;
  }
  return display;
}

// The display that the programs started from here, the tools too, use while the object lives.
class OnDisplay {
 public:
  explicit OnDisplay(const std::string& name) {
    if (const char* now = std::getenv("DISPLAY")) before_ = now;
    ::setenv("DISPLAY", name.c_str(), 1);
  }
  ~OnDisplay() { ::setenv("DISPLAY", before_.c_str(), 1); }
  OnDisplay(const OnDisplay&) = delete;
  OnDisplay& operator=(const OnDisplay&) = delete;

 private:
  std::string before_;
};

// Xvfb with openbox, shared by the tests that need a display.
class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartSharedDisplay(DisplaySize); }
  static void StartSharedDisplay(const std::string& size) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwd", "xprop"}) {
      if (!OnPath(tool)) {
        missing_ = tool;
        return;
      }
    }
    display_ = new VirtualDisplay(StartDisplay(size));
    if (!display_->name.empty()) ::setenv("DISPLAY", display_->name.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (WindowBin == nullptr) GTEST_SKIP() << "the window program is not built";
    if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed";
    ASSERT_FALSE(display_->name.empty()) << "Xvfb or openbox did not start";
  }

  // Starts the window program in a fresh game folder with these settings, through the command
  // when one is given (e.g. taskset), and returns the id of its window, empty when none appeared.
  std::string OpenWindow(const std::vector<std::int16_t>& settings,
                         std::vector<std::string> command = {}) {
    if (!std::filesystem::exists(folder_.Path() / "m_fig")) folder_.AddPieces();
    folder_.WriteConfig(settings);
    // The window of a program that has just ended lingers until the server has seen it go; a
    // search made meanwhile would find that window instead of the new one.
    if (!Eventually([] { return VisibleWindows().empty(); })) {
      std::fprintf(stderr, "the window of an earlier program is still shown\n");
      return "";
    }
    command.insert(command.end(), {WindowBin, "--game-dir", folder_.Path().string()});
    chess_ = std::make_unique<Child>(command, folder_.Path(), std::map<std::string, std::string>{},
                                     errors_.Path() / "stderr");
    const std::string id = FindWindow();
    // What the program said, and whether it still runs, tell a lost start from a slow one.
    if (id.empty()) {
      std::fprintf(stderr, "no window; the program %s; its errors: %s\n",
                   chess_->Running() ? "still runs" : "has ended", Errors().c_str());
    }
    return id;
  }
  // The id of the window titled Chess on the display, empty when none appeared in time. A search
  // can fail while windows come and go, so it is tried again.
  static std::string FindWindow() {
    std::string id;
    Eventually([&] {
      const std::string ids = VisibleWindows();
      id = ids.substr(0, ids.find('\n'));
      return !id.empty();
    });
    return id;
  }
  // The ids of the windows titled Chess now shown on the display, one per line.
  static std::string VisibleWindows() {
    return Capture("xdotool search --onlyvisible --name '^Chess$' 2>/dev/null");
  }
  // Presses the keys (xdotool names, separated by blanks) in the focused window.
  static void Type(const std::string& windowId, const std::string& keys) {
    Capture("xdotool windowactivate --sync " + windowId + " 2>/dev/null; xdotool key --delay 50 " +
            keys);
  }

  // What the window program wrote on standard error.
  std::string Errors() const { return harness::Slurp(errors_.Path() / "stderr"); }

  harness::GameFolder folder_;
  harness::GameFolder errors_;  // outside the game's folder
  std::unique_ptr<Child> chess_;

  static inline std::string missing_;
  static inline VirtualDisplay* display_ = nullptr;
};

TEST_F(WindowTest, PlaysResizesGoesFullscreenAndCloses) {
  const std::string id = OpenWindow({2, 2, 3, 0});  // large pieces, depth 2, no search display
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";

  // The largest whole-number scale of 640 x 480 that fits 1280 x 1024 with a title bar: 2.
  Geometry start;
  ASSERT_TRUE(Eventually([&] {
    start = WindowGeometry(id);
    return start.width > 0;
  }));
  EXPECT_EQ(start.width, 1280);
  EXPECT_EQ(start.height, 960);
  ASSERT_EQ(start.width % 640, 0);
  ASSERT_EQ(start.width / 640 * 480, start.height);
  const int scale = start.width / 640;

  // Keep the settings, two players, white at the bottom: the board of a new game is drawn and the
  // game waits for white's first move.
  Type(id, "n 2 b");
  EXPECT_TRUE(Eventually([&] { return BoardShown(id, scale, 0, 0); }))
      << "the board did not appear";

  // While the game waits for a key, a smaller window shows the screen at scale 1 between bars.
  Capture("xdotool windowsize " + id + " 700 600");
  EXPECT_TRUE(Eventually([&] { return BoardShown(id, 1, 30, 60); }))
      << "the resized window was not repainted at scale 1, centred";

  Type(id, "alt+Return");
  Geometry full;
  EXPECT_TRUE(Eventually([&] {
    full = WindowGeometry(id);
    return full.width == 1280 && full.height == 1024;
  })) << "fullscreen gave "
      << full.width << "x" << full.height;
  EXPECT_TRUE(Eventually([&] { return BoardShown(id, 2, 0, 32); }))
      << "the fullscreen window does not show the board at scale 2, centred";
  EXPECT_TRUE(chess_->Running());

  // Openbox closes the focused window on Alt+F4, as its close button does.
  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// The computer opens with a depth-9 search, which takes far longer than this test: the window
// still repaints when resized, and closing it ends the program in the middle of the search.
TEST_F(WindowTest, RepaintsAndClosesDuringASearch) {
  const std::string id = OpenWindow({2, 9, 3, 0});
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  Type(id, "n 1 c");
  ASSERT_TRUE(Eventually([&] { return ThinkShown(id); })) << "the computer did not begin to think";

  Capture("xdotool windowsize " + id + " 700 600");
  EXPECT_TRUE(Eventually([&] { return BoardShown(id, 1, 30, 60); }))
      << "the window was not repainted during the search";
  // The thinking time is written once the computer has moved.
  EXPECT_FALSE(TextIn(Screenshot(id), 1, 450, 120, 10, 30, 60)) << "the search has ended";
  EXPECT_TRUE(chess_->Running());

  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// Clicks on squares play as the harness's presses do, mixed with keys within one move, at any
// scale; a click while the game asks something else, or on the bars around the screen, does
// nothing. The window shows the screen that the harness draws for the same keys and presses,
// pixel for pixel.
TEST_F(WindowTest, ClicksOnSquaresPlayAsTheHarnessPresses) {
  const std::vector<std::int16_t> settings = {2, 2, 3, 0};
  const std::string id = OpenWindow(settings);
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  ASSERT_EQ(WindowGeometry(id).width, 1280);
  // The screen's pixel (x, y) is the window's (offset + scale x, offset + scale y).
  int scale = 2;
  int offsetX = 0;
  int offsetY = 0;
  const auto click = [&](int x, int y) {
    Capture("xdotool mousemove --sync --window " + id + " " + std::to_string(offsetX + scale * x) +
            " " + std::to_string(offsetY + scale * y) + " click 1");
  };
  click(100, 100);
  Type(id, "n 2 b");
  ASSERT_TRUE(Eventually([&] { return BoardShown(id, 2, 0, 0); })) << "the board did not appear";
  // White: the pawn on (4, 7) by a click, two squares up by the arrows.
  click(175, 325);
  Type(id, "Up Up Return");
  // Black, in a window that shows the screen at scale 1 between bars: the pawn on (5, 2) to
  // (5, 4) by two clicks, with a click off the board and one on the bar left of the screen.
  Capture("xdotool windowsize " + id + " 700 600");
  ASSERT_TRUE(Eventually([&] { return WindowGeometry(id).width == 700; }));
  scale = 1;
  offsetX = 30;
  offsetY = 60;
  click(225, 75);
  click(400, 300);
  click(-20, 200);
  click(225, 175);

  harness::GameFolder expected;
  expected.AddPieces();
  expected.WriteConfig(settings);
  const auto shot = expected.Path() / "shot.png";
  harness::RunGame(expected,
                   "press:100,100 n 2 b press:175,325 up up enter press:225,75 press:400,300 "
                   "press:225,175",
                   {"--screenshot", shot.string()});
  std::string difference;
  EXPECT_TRUE(ShowsScreen(id, shot, scale, offsetX, offsetY, difference)) << difference;
  Type(id, "k n");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// Xvfb with openbox on a screen that holds the window at scale 3.
class LargeScreenWindowTest : public WindowTest {
 protected:
  static void SetUpTestSuite() { StartSharedDisplay("2048x1536"); }
};

// A click on the bars around the screen picks nothing, however close to the screen it is: at
// scales 2 and 3, with bars of 6 pixels, clicks on every pixel column of the bars left and right
// of the screen, beside the board's bottom row, and on every pixel row of the bars above and below
// it, over the board's left column, while the game waits for white's move. Then an arrow moves
// the cursor from where it is, and the window shows what the harness shows for the arrow alone: a
// click that picked a square would have taken the cursor there.
TEST_F(LargeScreenWindowTest, ClicksOnTheBarsPickNothing) {
  const std::vector<std::int16_t> settings = {2, 2, 3, 0};
  const std::string id = OpenWindow(settings);
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  Type(id, "n 2 b");
  ASSERT_TRUE(Eventually([&] { return BoardShown(id, 3, 0, 0); }))
      << "the board did not appear at scale 3";
  constexpr int Bar = 6;
  for (const int scale : {3, 2}) {
    const int width = 640 * scale + 2 * Bar;
    const int height = 480 * scale + 2 * Bar;
    Capture("xdotool windowsize " + id + " " + std::to_string(width) + " " +
            std::to_string(height));
    ASSERT_TRUE(Eventually([&] { return BoardShown(id, scale, Bar, Bar); }))
        << "the window was not repainted at scale " << scale << " between bars";
    std::string clicks = "xdotool";
    const auto click = [&](int x, int y) {
      clicks += " mousemove --sync --window " + id + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1";
    };
    for (int column = 0; column < Bar; ++column) {
      click(column, Bar + 375 * scale);
      click(width - 1 - column, Bar + 375 * scale);
    }
    for (int row = 0; row < Bar; ++row) {
      click(Bar + 25 * scale, row);
      click(Bar + 25 * scale, height - 1 - row);
    }
    Capture(clicks);
  }
  Type(id, "Up");

  harness::GameFolder expected;
  expected.AddPieces();
  expected.WriteConfig(settings);
  const auto shot = expected.Path() / "shot.png";
  harness::RunGame(expected, "n 2 b up", {"--screenshot", shot.string()});
  const std::vector<std::uint32_t> pixels = harness::ReadScreenshot(shot);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  std::string difference;
  const bool same = Eventually([&] {
    const Screenshot window(id);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (window.At(Bar + 2 * x, Bar + 2 * y) != pixels[y * 640 + x]) {
          difference = "first difference at " + std::to_string(x) + "," + std::to_string(y);
          return false;
        }
      }
    }
    return true;
  });
  EXPECT_TRUE(same) << difference;
  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// A game cut off by closing the window, or by killing the program, goes on at the next start
// without the dialog, on the screen that the harness shows after the same keys; once it has ended
// nothing of it is kept, and its record is there.
TEST_F(WindowTest, AGameCutOffGoesOnAtTheNextStart) {
  const std::vector<std::int16_t> settings = {2, 2, 3, 0};
  harness::GameFolder expected;
  expected.AddPieces();
  expected.WriteConfig(settings);
  const auto shot = expected.Path() / "shot.png";
  harness::RunGame(expected, "n 2 b up enter up up enter", {"--screenshot", shot.string()});
  const auto keptGames = [&] {
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder_.Path())) {
      count += file.path().extension() == ".kept" ? 1 : 0;
    }
    return count;
  };
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killed" : "closed");
    std::string id = OpenWindow(settings);
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    Type(id, "n 2 b Up Return Up Up Return");
    ASSERT_TRUE(Eventually([&] { return keptGames() == 1; })) << "no game was kept";
    if (kill) {
      chess_.reset();
    } else {
      Type(id, "alt+F4");
      EXPECT_EQ(chess_->WaitExit(5s), std::optional<int>(0));
    }
    id = OpenWindow(settings);
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    std::string difference;
    EXPECT_TRUE(ShowsScreen(id, shot, 2, 0, 0, difference)) << difference;
    Type(id, "k n");
    EXPECT_EQ(chess_->WaitExit(5s), std::optional<int>(0));
    EXPECT_EQ(keptGames(), 0);
  }
  const std::string record = harness::Slurp(folder_.Path() / "games.pgn");
  const auto first = record.find("\n1. d4 *\n");
  EXPECT_NE(first, std::string::npos) << record;
  EXPECT_NE(record.rfind("\n1. d4 *\n"), first) << "two games, two records: " << record;
}

// On the PC an Alt combination is an extended key, 0 and then the scan code of its key: Alt+a at
// the settings question keeps the settings, and Alt+k during a move does not end the game.
TEST_F(WindowTest, AltWithALetterArrivesAsAnExtendedKey) {
  const std::vector<std::int16_t> settings = {2, 2, 3, 0};
  const std::string id = OpenWindow(settings);
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  // As a plain a, the questions would take 1 5 3 0 (small pieces) and 2 players would follow.
  // As 0 and 30, the settings stay, 30 and then 1 answer the players question and b the colour.
  Type(id, "alt+a 1 5 3 0 2 b");
  ASSERT_TRUE(Eventually([&] { return BoardShown(id, 2, 0, 0); }))
      << "the large board did not appear: Alt+a opened the settings questions";
  EXPECT_EQ(folder_.ReadFile("config.txt"), (std::vector<std::uint8_t>{2, 0, 2, 0, 3, 0, 0, 0}));

  // As a plain k, the game would end and n would decline another one. A plain k ends it, and an a
  // at the replay prompt starts another game.
  Type(id, "alt+k n k a");
  EXPECT_TRUE(Eventually([&] { return SettingsShown(id) || !chess_->Running(); }));
  EXPECT_TRUE(chess_->Running()) << "Alt+k ended the game";
  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// The window tests that take minutes under the sanitizers, where the search is many times slower.
class WindowTestLong : public WindowTest {};

// Keys typed while the computer thinks wait in a buffer of 15, an arrow's two codes counting as
// one key; the rest are dropped. Of 7 arrows, 7 x, a k and 85 n the game gets the arrows, the x
// and the k, which ends the game, and no n to answer the replay prompt.
TEST_F(WindowTestLong, KeysTypedDuringAThinkKeepTheFirstFifteen) {
  // On one processor a depth-7 search lasts many seconds, far longer than the typing.
  const std::string id = OpenWindow({2, 7, 3, 0}, {"taskset", "-c", FirstProcessor()});
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  Type(id, "n 1 c");
  ASSERT_TRUE(Eventually([&] { return BoardShown(id, 2, 0, 0); })) << "the board did not appear";
  std::string keys;
  for (int i = 0; i < 7; ++i) keys += " Right x";
  keys += " k";
  for (int i = 0; i < 85; ++i) keys += " n";
  Capture("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool key --delay 0" + keys);
  // The window takes its events in order: once it shows itself resized, it has taken the keys too.
  // The thinking time is written once the computer has moved: if that picture does not show it,
  // every key came during the think.
  Capture("xdotool windowsize " + id + " 700 600");
  std::optional<bool> thinking;
  ASSERT_TRUE(Eventually([&] {
    const Screenshot shot(id);
    thinking = !TextIn(shot, 1, 450, 120, 10, 30, 60);
    return BoardShown(shot, 1, 30, 60);
  })) << "the window did not show itself resized";
  ASSERT_TRUE(*thinking) << "the think ended before the window had taken the keys";

  // The think may take long on a busy processor: it is waited for as long as its move count goes
  // on changing on the screen, and given up only when the screen stands still for the bound.
  bool ended = false;
  std::optional<Screenshot> last;
  while (!ended) {
    const bool changing = Eventually([&] {
      Screenshot shot(id);
      ended = TextIn(shot, 1, 450, 5, 22, 30, 60);
      const bool changed = !last || !(shot == *last);
      last = std::move(shot);
      return ended || changed;
    });
    if (!changing) break;
  }
  EXPECT_TRUE(ended) << "the game did not end: fewer than 15 keys were kept";
  // Had an n been kept, it would have declined another game, and the program would have ended.
  Type(id, "a");
  EXPECT_TRUE(Eventually([&] { return SettingsShown(id, 1, 30, 60) || !chess_->Running(); }));
  EXPECT_TRUE(chess_->Running()) << "an n typed after the fifteenth key answered the prompt";
  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0));
}

// The window closed right after the fourth settings answer, while the settings are being saved:
// config.txt holds the old or the new settings, whole, and nothing else of the save is left.
TEST_F(WindowTest, ClosingDuringASaveLeavesNoNewFile) {
  const std::vector<std::uint8_t> before = {2, 0, 2, 0, 3, 0, 0, 0};
  const std::vector<std::uint8_t> after = {1, 0, 2, 0, 3, 0, 0, 0};
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string id = OpenWindow({2, 2, 3, 0});
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    Type(id, "a 1 2 3");
    // Alt+F4 goes to the focused window: the game's, even when another took the focus meanwhile.
    Capture("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool key --delay 0 0 alt+F4");
    // A save that is syncing its file to a busy disk finishes first.
    ASSERT_EQ(chess_->WaitExit(Patience), std::optional<int>(0)) << Errors();
    const std::vector<std::uint8_t> settings = folder_.ReadFile("config.txt");
    EXPECT_TRUE(settings == before || settings == after) << "attempt " << attempt;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              3)
        << "the save left a new file beside config.txt, m_fig and v_fig; attempt " << attempt;
  }
}

// A hang-up or a request to terminate ends the program as closing the window does, with code 0:
// at the settings dialog, and in the middle of a save held by strace (when it is installed) as it
// makes its new file (then the save is undone, or finished) or as it syncs it (then it finishes).
// The signal is sent once the program is seen held there.
TEST_F(WindowTest, HangUpAndTerminateEndTheProgramAsClosingTheWindowDoes) {
  struct Case {
    int signal;
    const char* held;  // the system call that strace delays by 3 s, none when empty
    long call;         // its number
    bool saved;        // the save must have finished; else it may also have been undone
  };
  const Case cases[] = {
      {SIGHUP, "", 0, false},
      {SIGTERM, "", 0, false},
      {SIGHUP, "fsync", SYS_fsync, true},
      {SIGTERM, "fsync", SYS_fsync, true},
      {SIGHUP, "flock", SYS_flock, false},
      {SIGTERM, "flock", SYS_flock, false},
  };
  const std::vector<std::int16_t> old = {2, 2, 3, 0};
  const std::vector<std::uint8_t> saved = {1, 0, 2, 0, 3, 0, 0, 0};
  for (const Case& c : cases) {
    const std::string held = c.held;
    const std::string what =
        std::string(strsignal(c.signal)) + (held.empty() ? "" : " during ") + held;
    std::vector<std::string> through;
    if (!held.empty()) {
      if (!OnPath("strace")) continue;
      through = {"strace",
                 "-f",
                 "-qq",
                 "-o",
                 "/dev/null",
                 "-e",
                 "trace=" + held,
                 "-e",
                 "inject=" + held + ":delay_enter=3000000"};
    }
    const std::string id = OpenWindow(old, through);
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    const std::string pid = Capture("xdotool getwindowpid " + id);
    ASSERT_GT(std::atoi(pid.c_str()), 0) << what;
    if (!held.empty()) {
      Type(id, "a 1 2 3 0");
      ASSERT_TRUE(
          Eventually([&] { return InSystemCall(std::atoi(pid.c_str()), c.call); }, Patience, 10ms))
          << what;
    }
    ASSERT_EQ(::kill(std::atoi(pid.c_str()), c.signal), 0) << what;
    EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(0)) << what;
    EXPECT_EQ(Errors(), "") << what;
    const std::vector<std::uint8_t> settings = folder_.ReadFile("config.txt");
    EXPECT_TRUE(settings == saved || (!c.saved && settings == Bytes(old))) << what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              3)
        << what;
  }
}

// The one line that a lost display leaves on standard error.
constexpr const char* LostDisplayReport = "chess: the connection to the display was lost\n";

// Another X client kills the window in the middle of a shown search: the program ends at once
// with code 1 and its report, and nothing else (the sanitizers would add their own reports).
TEST_F(WindowTest, AWindowKilledFromOutsideEndsWithCodeOne) {
  const std::string id = OpenWindow({2, 6, 1, 0});  // the search shown move by move
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  Type(id, "n 1 c");
  ASSERT_TRUE(Eventually([&] { return ThinkShown(id); })) << "the computer did not begin to think";
  Capture("xdotool windowkill " + id);
  EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(1));
  EXPECT_EQ(Errors(), LostDisplayReport);
}

// Another X client destroys the window (as xdotool windowclose does), in each state of the game:
// the program ends at once with code 1 and one line, whatever its threads were doing, and a save
// under way is finished or undone.
TEST_F(WindowTest, AWindowDestroyedFromOutsideEndsWithCodeOneInEveryState) {
  struct Case {
    const char* state;
    std::vector<std::int16_t> settings;
    std::string keys;                                        // typed before the window is destroyed
    std::function<bool(const std::string& windowId)> shown;  // waited for before it is, if any
  };
  const Case cases[] = {
      {"the settings dialog",
       {2, 2, 3, 0},
       "",
       [](const std::string& id) { return SettingsShown(id); }},
      {"loading the pieces", {2, 2, 3, 0}, "n 2 b", nullptr},
      {"the computer thinking", {2, 9, 3, 0}, "n 1 c", ThinkShown},
      {"a shown search", {2, 6, 1, 0}, "n 1 c", ThinkShown},
      {"saving the settings", {2, 2, 3, 0}, "a 1 2 3 0", nullptr},
  };
  // The save's settings; the others keep their own.
  const std::vector<std::uint8_t> saved = {1, 0, 2, 0, 3, 0, 0, 0};
  for (const Case& c : cases) {
    const std::string id = OpenWindow(c.settings);
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    std::string typing = "xdotool windowactivate --sync " + id + " 2>/dev/null; ";
    if (!c.keys.empty()) typing += "xdotool key --delay 20 " + c.keys + "; ";
    if (c.shown) {
      Capture(typing);
      ASSERT_TRUE(Eventually([&] { return c.shown(id); })) << c.state;
      typing.clear();
    }
    Capture(typing + "xdotool windowclose " + id);
    EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(1)) << c.state;
    EXPECT_EQ(Errors(), "chess: the window was destroyed by another program\n") << c.state;
    const std::vector<std::uint8_t> settings = folder_.ReadFile("config.txt");
    EXPECT_TRUE(settings == Bytes(c.settings) || settings == saved) << c.state;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              3)
        << c.state;
  }
}

// The X server itself ends in the middle of a shown search, and while a save is held between its
// write and its rename (by strace, which delays the game's first fsync when it is installed): the
// lost display is told once, although both of the program's threads meet it, and the save is
// finished or undone. Each case has a display of its own.
TEST_F(WindowTest, TheDisplayEndingEndsWithCodeOne) {
  struct Case {
    const char* state;
    std::vector<std::string> through;  // the command that starts the program
    std::vector<std::int16_t> settings;
    std::string keys;
    long held;  // the system call that the program is seen held in before the display ends, if any
  };
  const Case cases[] = {
      {"a shown search", {}, {2, 6, 1, 0}, "n 1 c", 0},
      {"a held save",
       {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
        "inject=fsync:delay_enter=3000000:when=1"},
       {2, 2, 3, 0},
       "a 1 2 3 0",
       SYS_fsync},
  };
  const std::vector<std::uint8_t> saved = {1, 0, 2, 0, 3, 0, 0, 0};
  for (const Case& c : cases) {
    if (!c.through.empty() && !OnPath(c.through.front())) continue;
    VirtualDisplay display = StartDisplay();
    ASSERT_FALSE(display.name.empty()) << "Xvfb or openbox did not start";
    const OnDisplay on(display.name);
    if (!std::filesystem::exists(folder_.Path() / "m_fig")) folder_.AddPieces();
    folder_.WriteConfig(c.settings);
    std::vector<std::string> command = c.through;
    command.insert(command.end(), {WindowBin, "--game-dir", folder_.Path().string()});
    chess_ = std::make_unique<Child>(command, folder_.Path(), std::map<std::string, std::string>{},
                                     errors_.Path() / "stderr");
    const std::string id = FindWindow();
    ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
    const int pid = std::atoi(Capture("xdotool getwindowpid " + id).c_str());
    Type(id, c.keys);
    if (c.held != 0) {
      ASSERT_TRUE(Eventually([&] { return InSystemCall(pid, c.held); }, Patience, 10ms)) << c.state;
    } else {
      ASSERT_TRUE(Eventually([&] { return ThinkShown(id); })) << c.state;
    }
    ASSERT_TRUE(chess_->Running()) << c.state;
    display.manager.reset();
    display.server.reset();
    EXPECT_EQ(chess_->WaitExit(Patience), std::optional<int>(1)) << c.state;
    EXPECT_EQ(Errors(), LostDisplayReport) << c.state;
    const std::vector<std::uint8_t> settings = folder_.ReadFile("config.txt");
    EXPECT_TRUE(settings == Bytes(c.settings) || settings == saved) << c.state;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              3)
        << c.state;
  }
}

// SDL's stand-in drivers show nothing, and without an X display there is no window at all.
TEST(WindowWithoutDisplay, EndsWithCodeOne) {
  if (WindowBin == nullptr) GTEST_SKIP() << "the window program is not built";
  const std::map<std::string, std::string> environments[] = {
      {{"SDL_VIDEODRIVER", "dummy"}},
      {{"SDL_VIDEODRIVER", "offscreen"}},
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
  };
  for (const auto& environment : environments) {
    harness::GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig({2, 2, 3, 0});
    Child chess({WindowBin, "--game-dir", folder.Path().string()}, {}, environment);
    EXPECT_EQ(chess.WaitExit(Patience), std::optional<int>(1)) << environment.begin()->first;
  }
}

// The window program's own game folder counts only from absolute paths: a relative
// XDG_DATA_HOME gives way to HOME, and a relative HOME to nothing, and neither ever makes a
// folder where the program was started.
TEST(WindowGameFolder, IsFoundFromAbsolutePathsOnly) {
  if (WindowBin == nullptr) GTEST_SKIP() << "the window program is not built";
  harness::GameFolder started;  // where the program starts
  harness::GameFolder home;
  struct Case {
    std::string dataHome, home;  // empty: unset
    int exitCode;                // 1 when the game played (on SDL's stand-in driver)
  };
  const Case cases[] = {
      {"data", home.Path().string(), 1},
      {"", "home", 73},
      {"data", "home", 73},
      {"./data", "./home", 73},
  };
  for (const Case& c : cases) {
    const std::string what = "XDG_DATA_HOME=" + c.dataHome + " HOME=" + c.home;
    Child chess({WindowBin}, started.Path(),
                {{"XDG_DATA_HOME", c.dataHome}, {"HOME", c.home}, {"SDL_VIDEODRIVER", "dummy"}},
                "/dev/null");
    EXPECT_EQ(chess.WaitExit(Patience), std::optional<int>(c.exitCode)) << what;
    EXPECT_EQ(std::filesystem::exists(home.Path() / ".local/share/chess/config.txt"),
              c.exitCode == 1)
        << what;
    EXPECT_TRUE(std::filesystem::is_empty(started.Path())) << what;
    std::filesystem::remove_all(home.Path() / ".local");
  }
}

}  // namespace
