// The shared platform layer on the in-memory backend: drawing and clipping, images, the font, typed
// files and their errors, the settings save against files that are not plain, the heap, random
// numbers, the exit chain and the key script.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/font.h"
#include "platform/core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace {

using harness::Slurp;

std::vector<PlayerInput> Keys(const std::vector<unsigned char>& codes) {
  std::vector<PlayerInput> inputs;
  for (const unsigned char code : codes) inputs.push_back(KeyInput(code));
  return inputs;
}

// The backend set up for in-process runs, with the graphics started on a black screen.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  static void Start(const std::vector<unsigned char>& keys) {
    headless::Options options;
    options.inputs = Keys(keys);
    options.seed = 1;
    options.printEvents = false;
    options.stopMode = headless::StopMode::Throw;
    headless::Configure(options);
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    InitGraph(driver, mode, "bgi\\");
    ASSERT_EQ(GraphResult(), 0);
  }

  // The pixels of the rectangle, corners included, that are not colour 0.
  static int LitPixels(int x1, int y1, int x2, int y2) {
    const screen::Pixels& pixels = screen::Read();
    int lit = 0;
    for (int y = std::max(y1, 0); y <= std::min(y2, ScreenHeight - 1); ++y) {
      for (int x = std::max(x1, 0); x <= std::min(x2, ScreenWidth - 1); ++x) {
        lit += pixels[y * ScreenWidth + x] != 0;
      }
    }
    return lit;
  }

  static int LitPixelsOnScreen() { return LitPixels(0, 0, ScreenWidth - 1, ScreenHeight - 1); }
};

// Runs the call, which must end the program, and hands back how it ended and what it reported on
// standard error.
template <typename Call>
std::pair<headless::Stopped, std::string> Ending(Call call) {
  ::testing::internal::CaptureStderr();
  try {
    call();
  } catch (const headless::Stopped& stopped) {
    return {stopped, ::testing::internal::GetCapturedStderr()};
  }
  ADD_FAILURE() << "the call did not end the program";
  return {{false, -1}, ::testing::internal::GetCapturedStderr()};
}

TEST_F(PlatformTest, InitGraphGivesABlackScreenAndWhiteText) {
  PutPixel(10, 10, 4);
  SetColor(2);
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  InitGraph(driver, mode, "bgi\\");
  EXPECT_EQ(LitPixelsOnScreen(), 0);
  OutTextXY(0, 0, "H");
  EXPECT_EQ(screen::PixelAt(1, 0), 15);
}

TEST_F(PlatformTest, DrawingOffTheScreenIsClipped) {
  const std::array<std::array<int, 2>, 8> outside = {{{-1, 0},
                                                      {0, -1},
                                                      {640, 0},
                                                      {0, 480},
                                                      {-32768, -32768},
                                                      {32767, 32767},
                                                      {639, 480},
                                                      {640, 479}}};
  for (const auto& [x, y] : outside) PutPixel(x, y, 15);
  EXPECT_EQ(LitPixelsOnScreen(), 0);

  PutPixel(639, 479, 14);
  PutPixel(0, 0, 7);
  EXPECT_EQ(screen::PixelAt(639, 479), 14);
  EXPECT_EQ(screen::PixelAt(0, 0), 7);
  EXPECT_EQ(screen::PixelAt(640, 0), 0);
  EXPECT_EQ(screen::PixelAt(-1, -1), 0);

  // Text running off every edge draws only its visible part.
  ClearDevice();
  OutTextXY(-4, -4, "HH");
  OutTextXY(636, 476, "HH");
  OutTextXY(-32768, 100, std::string(30, 'H'));
  OutTextXY(32000, 32000, "H");
  EXPECT_GT(LitPixels(0, 0, 11, 3), 0);
  EXPECT_GT(LitPixels(636, 476, 639, 479), 0);
  EXPECT_EQ(LitPixels(0, 8, 639, 475), 0);
}

TEST_F(PlatformTest, ColoursAreKeptToThePalette) {
  PutPixel(5, 5, 17);
  EXPECT_EQ(screen::PixelAt(5, 5), 1);
  SetColor(2);
  OutTextXY(100, 100, "l");
  EXPECT_EQ(screen::PixelAt(103, 101), 2);
}

TEST_F(PlatformTest, OperationsAreRecordedAsEvents) {
  headless::ClearEvents();
  ClearDevice();
  SetColor(2);
  OutTextXY(450, 250, "k pro konec");
  OutTextXY(5, 1, "ends in a blank ");
  Image image;
  GetMem(image, ImageSize(0, 0, 49, 24));
  GetImage(0, 0, 49, 24, image);
  PutImage(-3, 7, image, 0);
  PutPixel(1, 1, 1);
  EXPECT_EQ(headless::Events(),
            (std::vector<std::string>{"clear", "color 2", "text 450 250 k pro konec",
                                      "text 5 1 ends in a blank ", "put -3 7 50 25"}));
}

TEST_F(PlatformTest, ImageSizeCountsBothCornersInEitherOrder) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    std::int32_t size;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 5},
      {0, 0, 24, 24, 4 + 625},
      {0, 0, 49, 49, 4 + 2500},
      {450, 0, 630, 10, 1995},
      {630, 10, 450, 0, 1995},
      {-5, -5, 4, 4, 104},
      {0, 0, 639, 479, 4 + 640 * 480},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageSize(c.x1, c.y1, c.x2, c.y2), c.size) << c.x1 << "," << c.y1 << " " << c.x2;
  }
  // The largest corners stay within the size's range.
  EXPECT_GT(ImageSize(-32768, -32768, 32767, 32767), 0);
}

TEST_F(PlatformTest, GetImageThenPutImageRestoresTheRectangle) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
  };
  // Inside the screen, over its corners and edges, and given by the other two corners.
  const Case cases[] = {{10, 20, 59, 69}, {-7, -3, 12, 9},  {630, 470, 660, 500},
                        {59, 69, 10, 20}, {0, 0, 639, 479}, {320, 240, 320, 240}};
  for (const Case& c : cases) {
    for (int y = 0; y < ScreenHeight; y += 3) {
      for (int x = 0; x < ScreenWidth; x += 1) PutPixel(x, y, (x * 7 + y) % 16);
    }
    const screen::Pixels before = screen::Read();
    Image image;
    GetMem(image, ImageSize(c.x1, c.y1, c.x2, c.y2));
    GetImage(c.x1, c.y1, c.x2, c.y2, image);
    ClearDevice();
    PutImage(std::min(c.x1, c.x2), std::min(c.y1, c.y2), image, 0);
    const int left = std::max<int>(std::min(c.x1, c.x2), 0);
    const int right = std::min<int>(std::max(c.x1, c.x2), ScreenWidth - 1);
    const int top = std::max<int>(std::min(c.y1, c.y2), 0);
    const int bottom = std::min<int>(std::max(c.y1, c.y2), ScreenHeight - 1);
    int wrong = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        const bool inside = x >= left && x <= right && y >= top && y <= bottom;
        const std::uint8_t expected = inside ? before[y * ScreenWidth + x] : 0;
        wrong += screen::PixelAt(x, y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << "rectangle " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(PlatformTest, PixelsOffTheScreenReadAsBlackAndAreDroppedWhenPut) {
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) PutPixel(x, y, 9);
  }
  Image image;
  GetMem(image, ImageSize(-5, -5, 4, 4));
  GetImage(-5, -5, 4, 4, image);
  ASSERT_EQ(image.bytes.size(), 104u);
  EXPECT_EQ(image.bytes[0], 10);  // width and height, little-endian
  EXPECT_EQ(image.bytes[1], 0);
  EXPECT_EQ(image.bytes[2], 10);
  EXPECT_EQ(image.bytes[4 + 0], 0);           // (-5, -5)
  EXPECT_EQ(image.bytes[4 + 5 * 10 + 5], 9);  // (0, 0)
  EXPECT_EQ(image.bytes[4 + 9 * 10 + 4], 0);  // (-1, 4)

  ClearDevice();
  PutImage(635, 475, image, 0);
  EXPECT_EQ(LitPixelsOnScreen(), 0);  // the lit corner lies off the screen
  PutImage(632, 472, image, 0);
  EXPECT_EQ(LitPixelsOnScreen(), 9);  // (637..639, 477..479)
}

TEST_F(PlatformTest, MalformedImagesDrawNothingOutsideTheirRows) {
  Image empty;
  PutImage(0, 0, empty, 0);
  Image negative{{0xFF, 0xFF, 2, 0, 15, 15}};
  PutImage(0, 0, negative, 0);
  Image shortRows{{2, 0, 3, 0, 15, 15, 15, 15, 15}};  // says 2 x 3, holds two rows and a bit
  PutImage(10, 10, shortRows, 0);
  EXPECT_EQ(LitPixelsOnScreen(), 4);
  EXPECT_EQ(LitPixels(10, 10, 11, 11), 4);
}

TEST_F(PlatformTest, EveryGlyphStaysInItsCellAndTheLettersDiffer) {
  std::vector<font::Glyph> seen;
  for (int c = 33; c <= 126; ++c) {
    ClearDevice();
    OutTextXY(16, 16, std::string(1, static_cast<char>(c)));
    const int lit = LitPixelsOnScreen();
    EXPECT_GT(lit, 0) << "glyph " << char(c) << " is empty";
    EXPECT_EQ(LitPixels(16, 16, 22, 23), lit) << "glyph " << char(c) << " leaves its cell";
    const font::Glyph& glyph = font::GlyphOf(static_cast<unsigned char>(c));
    for (const font::Glyph& other : seen) EXPECT_NE(glyph, other) << "glyph " << char(c);
    seen.push_back(glyph);
  }
  ClearDevice();
  OutTextXY(16, 16, std::string(" \x7f\x01\xff"));
  EXPECT_EQ(LitPixelsOnScreen(), 0);
}

TEST_F(PlatformTest, TheBlankStripErasesAFullTextLine) {
  Image blank;
  GetMem(blank, ImageSize(0, 400, 180, 410));
  GetImage(0, 400, 180, 410, blank);  // 181 x 11 of background
  std::string allGlyphs;
  for (int c = 32; c <= 126; ++c) allGlyphs += static_cast<char>(c);
  for (std::size_t from = 0; from < allGlyphs.size(); from += 22) {
    const std::string line = allGlyphs.substr(from, 22);
    for (int y : {5, 50, 250}) {
      OutTextXY(450, y, line);
      ASSERT_GT(LitPixelsOnScreen(), 0);
      PutImage(450, y, blank, 0);
      EXPECT_EQ(LitPixelsOnScreen(), 0) << "line '" << line << "' at y " << y;
    }
  }
}

class FileTest : public PlatformTest {
 protected:
  // A DOS name for a file in the test's folder.
  std::string Name(const std::string& relative) const {
    std::string name = folder.Path().string() + "\\" + relative;
    return name;
  }
  harness::GameFolder folder;
};

TEST_F(FileTest, RecordsAndBytesRoundTripLittleEndian) {
  TypedFile file;
  Assign(file, Name("config.txt"));
  Rewrite(file);
  for (std::int16_t value : {2, -2, 300, -32768}) WriteRecord(file, value);
  Close(file);
  EXPECT_EQ(Slurp(folder.Path() / "config.txt"),
            std::string("\x02\x00\xfe\xff\x2c\x01\x00\x80", 8));

  Reset(file);
  std::int16_t value = 0;
  for (std::int16_t expected : {2, -2, 300, -32768}) {
    ReadRecord(file, value);
    EXPECT_EQ(value, expected);
  }
  Close(file);
  Reset(file);
  std::uint8_t byte = 0;
  ReadByte(file, byte);
  EXPECT_EQ(byte, 2);
  ReadByte(file, byte);
  EXPECT_EQ(byte, 0);
  Close(file);
}

TEST_F(FileTest, FailuresEndTheProgramWithTheirNumberAndTheFile) {
  folder.WriteFile("three.bin", {1, 2, 3});
  std::filesystem::create_directories(folder.Path() / "m_fig");
  struct Case {
    std::string dosName;
    void (*operation)(TypedFile&);
    int errorNumber;
    std::string meaning;
  };
  const auto readRecords = [](TypedFile& f) {
    Reset(f);
    std::int16_t value = 0;
    ReadRecord(f, value);
    ReadRecord(f, value);
  };
  const auto readBytes = [](TypedFile& f) {
    Reset(f);
    std::uint8_t value = 0;
    for (int i = 0; i < 4; ++i) ReadByte(f, value);
  };
  const auto writeFull = [](TypedFile& f) {
    Rewrite(f);
    for (int i = 0; i < 10000; ++i) WriteRecord(f, 1);
    Close(f);
  };
  const Case cases[] = {
      {Name("m_fig\\vez.bmp"), Reset, 2, "file not found"},
      {Name("config.txt"), Reset, 2, "file not found"},
      {Name("v_fig\\vez.bmp"), Reset, 3, "path not found"},
      {Name("v_fig\\vez.bmp"), Rewrite, 3, "path not found"},
      {Name("v_fig\\config.txt"), RewriteReplacing, 3, "path not found"},
      {Name("m_fig"), Reset, 5, "access denied"},
      {Name("m_fig"), Rewrite, 5, "access denied"},
      {Name("three.bin"), readRecords, 100, "read past the end"},
      {Name("three.bin"), readBytes, 100, "read past the end"},
      {"/dev/full", writeFull, 101, "write failure"},
  };
  for (const Case& c : cases) {
    if (c.dosName == "/dev/full" && !harness::FullDeviceIsThere()) continue;
    TypedFile file;
    Assign(file, c.dosName);
    const auto [stopped, errors] = Ending([&] { c.operation(file); });
    EXPECT_FALSE(stopped.keysExhausted);
    EXPECT_EQ(stopped.exitCode, c.errorNumber) << c.dosName;
    EXPECT_EQ(errors, "Runtime error " + std::to_string(c.errorNumber) + ": " + c.meaning + ": " +
                          c.dosName + "\n");
    EXPECT_EQ(file.handle, FileHandle::Closed) << "a failed file stays open: " << c.dosName;
  }
}

TEST_F(FileTest, ReplacingKeepsTheOldFileWholeUntilClose) {
  folder.WriteFile("config.txt", {1, 0, 3, 0, 3, 0, 0, 0, 9, 9});
  TypedFile file;
  Assign(file, Name("config.txt"));
  RewriteReplacing(file);
  for (std::int16_t value : {2, 4, 1, 0}) WriteRecord(file, value);
  EXPECT_EQ(Slurp(folder.Path() / "config.txt"), std::string("\1\0\3\0\3\0\0\0\x09\x09", 10));
  Close(file);
  EXPECT_EQ(Slurp(folder.Path() / "config.txt"), std::string("\2\0\4\0\1\0\0\0", 8));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1)
      << "the new file is left beside the old one";
}

TEST_F(PlatformTest, GetMemReusesStorageAndReportsAnExhaustedHeap) {
  Image image;
  GetMem(image, 2504);
  const std::uint8_t* storage = image.bytes.data();
  GetMem(image, 629);
  EXPECT_EQ(image.bytes.size(), 629u);
  EXPECT_EQ(image.bytes.data(), storage);
  FreeMem(image);
  EXPECT_EQ(image.bytes.capacity(), 0u);

  const auto [stopped, errors] = Ending([&] { GetMem(image, -1); });
  EXPECT_EQ(stopped.exitCode, 203);
  EXPECT_EQ(errors, "Runtime error 203: heap overflow\n");
}

TEST_F(PlatformTest, RandomStaysInRangeAndIsEven) {
  Randomize();
  EXPECT_EQ(randSeed, 1u);  // the fixed seed
  for (std::int16_t n : {1, 2, 3, 10, 1000, 32767}) {
    for (int i = 0; i < 2000; ++i) {
      const std::int16_t r = Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);

  std::array<int, 10> counts{};
  constexpr int Draws = 100000;
  for (int i = 0; i < Draws; ++i) ++counts[Random(10)];
  for (int count : counts) EXPECT_NEAR(count, Draws / 10, Draws / 100);

  // The same seed replays the same sequence.
  Randomize();
  std::vector<std::int16_t> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random(100));
  Randomize();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random(100), first[i]);
}

TEST(RandomTest, AJumpLandsWhereTheStepsOneByOneLand) {
  for (const std::uint32_t start : {0u, 1u, 0x9e3779b9u}) {
    std::uint32_t stepped = start;
    for (int steps = 0; steps <= MaxRandomSteps; ++steps) {
      ASSERT_EQ(RandomStateAfter(start, steps), stepped) << start << " + " << steps;
      stepped = NextRandomState(stepped);
    }
  }
}

TEST(KeyScriptTest, TokensBecomeKeyCodesAndPresses) {
  struct Case {
    std::string script;
    std::vector<PlayerInput> inputs;
  };
  const Case cases[] = {
      {"a", Keys({'a'})},
      {"n 2  b\n\tk", Keys({'n', '2', 'b', 'k'})},
      {"enter esc space", Keys({13, 27, 32})},
      {"up down left right", Keys({0, 72, 0, 80, 0, 75, 0, 77})},
      {"#0 #255 #13", Keys({0, 255, 13})},
      {"# A", Keys({'#', 'A'})},
      {"press:0,0 a press:639,479", {PressInput(0, 0), KeyInput('a'), PressInput(639, 479)}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<PlayerInput> inputs;
    std::string error;
    EXPECT_TRUE(headless::ParseKeyScript(c.script, inputs, error)) << c.script << ": " << error;
    EXPECT_EQ(inputs, c.inputs) << c.script;
  }
  for (const std::string bad :
       {"Enter", "hello", "#256", "#-1", "#1x", "#x", "##", "press:640,0", "press:0,480",
        "press:-1,2", "press:1", "press:,1", "press:1,2,3", "press:", "Press:1,2"}) {
    std::vector<PlayerInput> keys;
    std::string error;
    EXPECT_FALSE(headless::ParseKeyScript("a " + bad, keys, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST_F(PlatformTest, KeysComeInOrderUntilTheScriptRunsOut) {
  Start({'n', 0, 72});
  headless::ClearEvents();
  EXPECT_EQ(ReadKey(), 'n');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_EQ(headless::KeysLeft(), 0u);
  const auto [stopped, errors] = Ending([] { ReadKey(); });
  EXPECT_TRUE(stopped.keysExhausted);
  EXPECT_EQ(headless::Events(), (std::vector<std::string>{"key 110", "key 0", "key 72"}));
}

// The exit chain as the timer and other subsystems join it.
std::vector<int> exitOrder;
ExitRoutine savedFirst = nullptr;
ExitRoutine savedSecond = nullptr;
void FirstExit() {
  exitProc = savedFirst;
  exitOrder.push_back(1);
}
void SecondExit() {
  exitProc = savedSecond;
  exitOrder.push_back(2);
}

TEST_F(PlatformTest, HaltRunsTheExitChainLastJoinedFirst) {
  exitOrder.clear();
  savedFirst = exitProc;
  exitProc = FirstExit;
  savedSecond = exitProc;
  exitProc = SecondExit;
  const auto [stopped, errors] = Ending([] { RunError(2, "config.txt"); });
  EXPECT_EQ(stopped.exitCode, 2);
  EXPECT_EQ(errors, "Runtime error 2: file not found: config.txt\n");
  EXPECT_EQ(exitOrder, (std::vector<int>{2, 1}));
  EXPECT_EQ(exitProc, nullptr);
  // The chain is empty now; the next end runs nothing twice.
  EXPECT_EQ(Ending([] { Halt(0); }).first.exitCode, 0);
  EXPECT_EQ(exitOrder.size(), 2u);
}

// Two threads ending the program at once: the chain runs once, to its end, before the process
// ends with the code of the thread that ran it.
// The chain tells the main thread when it has started, and then takes its time, so that the main
// thread's end comes while it runs.
std::promise<void> chainStarted;

void SlowExit() {
  headless::Print("chain start");
  chainStarted.set_value();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  headless::Print("chain done");
}

TEST(HaltTest, OnlyTheFirstOfTwoThreadsEndsTheProgram) {
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[0]);
    headless::Options options;
    options.printEvents = true;
    options.stopMode = headless::StopMode::Exit;
    headless::Configure(options);
    exitProc = SlowExit;
    std::thread other([] { Halt(4); });
    chainStarted.get_future().wait();
    Halt(3);
  }
  ::close(output[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(output[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_EQ(text, "chain start\nchain done\nexit 4\n");
}

// The CPUs that the game may use are those of its affinity mask, as taskset narrows it, not all of
// the machine's. The mask is narrowed on a thread of its own, so the test process keeps its own.
TEST(ProcessorsTest, CountsTheCpusOfTheAffinityMask) {
  std::thread([] {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(ProcessorCount(), CPU_COUNT(&allowed));
    for (const int wanted : {1, 2}) {
      if (wanted > CPU_COUNT(&allowed)) continue;
      cpu_set_t narrowed;
      CPU_ZERO(&narrowed);
      for (int cpu = 0, taken = 0; taken < wanted; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &narrowed);
          ++taken;
        }
      }
      ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
      EXPECT_EQ(ProcessorCount(), wanted);
    }
  }).join();
}

// ---------------------------------------------------------------------------------------------
// The settings save against files that are not plain, through the real program, as an ordinary
// user: "a 1 2 3 0" changes the settings {2, 4, 3, 0} to {1, 2, 3, 0}, and the run then waits for
// the players question.

const std::vector<std::uint8_t> OldSettings = {2, 0, 4, 0, 3, 0, 0, 0};
const std::vector<std::uint8_t> NewSettings = {1, 0, 2, 0, 3, 0, 0, 0};
constexpr const char* SaveKeys = "a 1 2 3 0";

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<harness::User> found = harness::OrdinaryUser();
    if (!found) GTEST_SKIP() << "the tests run as root, and there is no user nobody to run as";
    user = *found;
    Own(folder.Path());
  }
  // Gives the file or folder to the ordinary user.
  void Own(const std::filesystem::path& path) const {
    ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
  }
  // Writes the old settings into a file of the user's with this mode.
  void WriteSettings(const std::string& name, mode_t mode) const {
    folder.WriteFile(name, OldSettings);
    Own(folder.Path() / name);
    ASSERT_EQ(::chmod((folder.Path() / name).c_str(), mode), 0);
  }
  struct stat Stat(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::lstat((folder.Path() / name).c_str(), &info), 0) << name;
    return info;
  }
  // The folder holds exactly these names, besides the harness's own files.
  std::set<std::string> Names(const std::filesystem::path& relative = {}) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / relative)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  harness::GameFolder folder;
  harness::User user{};
};

TEST_F(SaveTest, AReadOnlyFileIsNotReplaced) {
  WriteSettings("config.txt", 0444);
  const auto run = harness::RunGameAsUser(folder, SaveKeys);
  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_EQ(run.errors, "Runtime error 5: access denied: config.txt\n");
  EXPECT_EQ(folder.ReadFile("config.txt"), OldSettings);
  EXPECT_EQ(Stat("config.txt").st_mode & 07777, 0444u);
  EXPECT_EQ(Names(), (std::set<std::string>{"config.txt"}));
}

// The new file takes the old one's mode, and its owner: the user's own file as the user saves
// it, and, when the tests run as root, the user's file as root saves it.
TEST_F(SaveTest, TheFileKeepsItsModeAndOwner) {
  for (const bool asUser : {true, false}) {
    if (!asUser && ::geteuid() != 0) continue;
    WriteSettings("config.txt", 0600);
    const auto run =
        asUser ? harness::RunGameAsUser(folder, SaveKeys) : harness::RunGame(folder, SaveKeys);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(folder.ReadFile("config.txt"), NewSettings);
    const struct stat info = Stat("config.txt");
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "as user " << asUser;
    EXPECT_EQ(info.st_uid, user.uid) << "as user " << asUser;
    EXPECT_EQ(info.st_gid, user.gid) << "as user " << asUser;
  }
}

TEST_F(SaveTest, ALinkStaysALinkAndItsTargetGetsTheSettings) {
  std::filesystem::create_directory(folder.Path() / "store");
  Own(folder.Path() / "store");
  WriteSettings("store/settings", 0644);
  std::filesystem::create_symlink("store/settings", folder.Path() / "config.txt");
  Own(folder.Path() / "config.txt");
  const auto run = harness::RunGameAsUser(folder, SaveKeys);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_TRUE(std::filesystem::is_symlink(folder.Path() / "config.txt"));
  EXPECT_EQ(std::filesystem::read_symlink(folder.Path() / "config.txt"), "store/settings");
  EXPECT_EQ(folder.ReadFile("store/settings"), NewSettings);
  EXPECT_EQ(Names(), (std::set<std::string>{"config.txt", "store"}));
  EXPECT_EQ(Names("store"), (std::set<std::string>{"settings"}));
}

// Nothing can be made beside the file, so it is rewritten where it is.
TEST_F(SaveTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  // The harness writes its own files into the game folder, as the tests' user.
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only game folder needs the tests to run as root";
  WriteSettings("config.txt", 0644);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
  const auto run = harness::RunGameAsUser(folder, SaveKeys);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(folder.ReadFile("config.txt"), NewSettings);
  EXPECT_EQ(Names(), (std::set<std::string>{"config.txt"}));
}

// Files that are not files: the run ends at once with its report, where opening a FIFO would
// wait for a writer forever; an empty device reads as an empty file.
TEST(NotAFile, EndsTheRunAtOnceNamingTheFile) {
  struct Case {
    std::string file;  // replaced by a FIFO, or a link to /dev/null
    bool fifo;
    int exitCode;
    std::string report;
  };
  const Case cases[] = {
      {"config.txt", true, 5, "Runtime error 5: access denied: config.txt\n"},
      {"m_fig/vez.bmp", true, 5, "Runtime error 5: access denied: m_fig\\vez.bmp\n"},
      {"config.txt", false, 100, "Runtime error 100: read past the end: config.txt\n"},
  };
  for (const Case& c : cases) {
    harness::GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig({1, 2, 3, 0});
    const auto path = folder.Path() / c.file;
    std::filesystem::remove(path);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink("/dev/null", path);
    }
    // A time limit, so that a run that waits forever fails instead of hanging the test.
    const auto run = harness::RunGameThrough("timeout 60 ", folder, "n 2 b");
    EXPECT_EQ(run.exitStatus, c.exitCode) << c.file;
    EXPECT_EQ(run.errors, c.report);
  }
}

// Another thread ends the program while the game writes its settings: the save is undone at
// once, the old settings stay whole, no new file is left, and the game's next file operation never
// runs.
TEST(HaltTest, ASaveUnderWayWhenAnotherThreadEndsTheProgramIsUndone) {
  harness::GameFolder folder;
  folder.WriteConfig({2, 4, 3, 0});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    headless::Options options;
    options.printEvents = true;
    options.stopMode = headless::StopMode::Exit;
    headless::Configure(options);
    TypedFile file;
    Assign(file, (folder.Path() / "config.txt").string());
    RewriteReplacing(file);
    for (std::int16_t value : {1, 2, 3, 0}) WriteRecord(file, value);
    std::thread([] { Halt(0); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Close(file);
    ::_exit(9);  // the save went on after the end
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(folder.ReadFile("config.txt"), (std::vector<std::uint8_t>{2, 0, 4, 0, 3, 0, 0, 0}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1)
      << "the new file is left beside the old one";
}

}  // namespace
