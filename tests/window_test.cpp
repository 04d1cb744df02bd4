// The real chess window on a virtual X display: it opens at a whole-number scale, takes keys,
// shows the board, repaints when resized, goes fullscreen with Alt+Enter and ends with code 0 when
// the window manager closes it. Without a real display the program ends with code 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Repeats the probe until it holds or the time is up.
bool Eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit = 15s) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return probe();
}

// A program started in the background, killed when the object goes unless it has ended.
class Child {
 public:
  // Starts argv[0] (looked up on PATH) in the folder, with the environment changes (an empty
  // value removes the variable). A quiet program's output is dropped.
  Child(const std::vector<std::string>& argv, const std::filesystem::path& folder = {},
        const std::map<std::string, std::string>& environment = {}, bool quiet = false) {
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
      if (quiet) ::dup2(devNull, STDERR_FILENO);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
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

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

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
bool BoardShown(const std::string& windowId, int scale, int offsetX, int offsetY) {
  const Screenshot shot(windowId);
  auto at = [&](int x, int y) { return shot.At(offsetX + x * scale, offsetY + y * scale); };
  const bool letterboxed = offsetX == 0 || shot.At(offsetX / 2, shot.Height() / 2) == 0x000000;
  return at(175, 175) == 0xFFFFFF && at(175, 225) == 0xAA5500 && at(225, 175) == 0xAA5500 &&
         letterboxed;
}

// Xvfb with openbox, shared by the tests that need a display.
class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwd", "xprop"}) {
      if (!OnPath(tool)) {
        missing_ = tool;
        return;
      }
    }
    int ready[2];
    if (::pipe(ready) != 0) return;
    server_ = new Child({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                         "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                        {}, {}, true);
    ::close(ready[1]);
    // Xvfb picks a free display number and writes it to the pipe once it accepts clients.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    manager_ = new Child({"openbox", "--sm-disable"}, {}, {}, true);
    Eventually([] {
      return Capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
             std::string::npos;
    });
  }
  static void TearDownTestSuite() {
    delete manager_;
    delete server_;
    manager_ = server_ = nullptr;
  }
  void SetUp() override {
    if (WindowBin == nullptr) GTEST_SKIP() << "the window program is not built";
    if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  // Starts the window program in a fresh game folder with these settings and returns the id of
  // its window, empty when none appeared.
  std::string OpenWindow(const std::vector<std::int16_t>& settings) {
    folder_.AddPieces();
    folder_.WriteConfig(settings);
    chess_ = std::make_unique<Child>(
        std::vector<std::string>{WindowBin, "--game-dir", folder_.Path().string()});
    const std::string ids =
        Capture("timeout 20 xdotool search --sync --onlyvisible --name '^Chess$'");
    return ids.substr(0, ids.find('\n'));
  }
  // Presses the keys (xdotool names, separated by blanks) in the focused window.
  static void Type(const std::string& windowId, const std::string& keys) {
    Capture("xdotool windowactivate --sync " + windowId + " 2>/dev/null; xdotool key --delay 50 " +
            keys);
  }

  harness::GameFolder folder_;
  std::unique_ptr<Child> chess_;

  static inline std::string missing_;
  static inline std::string display_;
  static inline Child* server_ = nullptr;
  static inline Child* manager_ = nullptr;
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
  EXPECT_EQ(chess_->WaitExit(5s), std::optional<int>(0));
}

// The computer opens with a depth-9 search, which takes far longer than this test: the window
// still repaints when resized, and closing it ends the program in the middle of the search.
TEST_F(WindowTest, RepaintsAndClosesDuringASearch) {
  const std::string id = OpenWindow({2, 9, 3, 0});
  ASSERT_FALSE(id.empty()) << "no window titled Chess appeared";
  Type(id, "n 1 c");
  ASSERT_TRUE(Eventually([&] { return BoardShown(id, 2, 0, 0); })) << "the board did not appear";
  std::this_thread::sleep_for(500ms);

  Capture("xdotool windowsize " + id + " 700 600");
  EXPECT_TRUE(Eventually([&] { return BoardShown(id, 1, 30, 60); }))
      << "the window was not repainted during the search";
  EXPECT_TRUE(chess_->Running());

  Type(id, "alt+F4");
  EXPECT_EQ(chess_->WaitExit(5s), std::optional<int>(0));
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
    EXPECT_EQ(chess.WaitExit(20s), std::optional<int>(1)) << environment.begin()->first;
  }
}

}  // namespace
