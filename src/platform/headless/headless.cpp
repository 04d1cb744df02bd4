// The in-memory backend: keys from a script, every drawing operation and key as one event line.
#include "platform/headless/headless.h"

#include <png.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/core/screen.h"

namespace headless {

namespace {

Options options;
std::size_t nextKey = 0;
std::vector<std::string> events;
void (*finalReport)() = nullptr;

// Printed lines wait here and go to standard output in large blocks: a shown search makes
// millions of events.
std::string pending;
constexpr std::size_t PendingLimit = 1 << 20;

// Some output could not be written; the run ends with OutputLost.
bool outputLost = false;

// The event lines cannot reach standard output (a full device, a closed pipe): the run is lost
// and ends here.
[[noreturn]] void LoseStandardOutput(int error) {
  ReportLostOutput(std::string("cannot write the events to standard output: ") +
                   std::strerror(error));
  std::_Exit(OutputLost);
}

void FlushPending() {
  if (!pending.empty() &&
      std::fwrite(pending.data(), 1, pending.size(), stdout) != pending.size()) {
    LoseStandardOutput(errno);
  }
  pending.clear();
}

// A line built from a word and numbers without allocating: "put 0 0 50 50".
class LineBuilder {
 public:
  explicit LineBuilder(std::string_view word) { Append(word); }
  LineBuilder& Number(int value) {
    char* const end = text_ + sizeof text_;
    char* at = text_ + length_;
    if (at == end) return *this;
    *at++ = ' ';
    length_ = std::to_chars(at, end, value).ptr - text_;
    return *this;
  }
  std::string_view View() const { return {text_, length_}; }

 private:
  void Append(std::string_view part) {
    part.copy(text_ + length_, part.size());
    length_ += part.size();
  }
  char text_[64];
  std::size_t length_ = 0;
};

// The named keys of a script; an arrow is the extended key and then its scan code.
struct NamedKey {
  std::string_view name;
  unsigned char code;
  bool extended;
};

constexpr NamedKey NamedKeys[] = {
    {"enter", EnterKey, false}, {"esc", EscapeKey, false}, {"space", SpaceKey, false},
    {"up", UpScan, true},       {"down", DownScan, true},  {"left", LeftScan, true},
    {"right", RightScan, true},
};

// The number in text, whole and from 0 to max; false otherwise.
bool ParseNumber(std::string_view text, int max, int& value) {
  const char* end = text.data() + text.size();
  const auto [last, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc{} && last == end && value >= 0 && value <= max;
}

// A press token's pixel, "press:X,Y"; false when the rest of the token is not a pixel of the
// screen.
bool ParsePress(std::string_view token, PlayerInput& press) {
  const std::string_view pixel = token.substr(token.find(':') + 1);
  const std::size_t comma = pixel.find(',');
  int x = 0;
  int y = 0;
  if (comma == std::string_view::npos || !ParseNumber(pixel.substr(0, comma), ScreenWidth - 1, x) ||
      !ParseNumber(pixel.substr(comma + 1), ScreenHeight - 1, y)) {
    return false;
  }
  press = PressInput(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  return true;
}

// The run is over: the final report, the final line, and the process ends or the test gets its
// Stopped.
[[noreturn]] void Stop(std::string_view finalLine, Stopped stopped) {
  if (const auto report = finalReport) {
    finalReport = nullptr;
    report();
  }
  if (options.stopMode == StopMode::Throw) throw stopped;
  Print(finalLine);
  FlushPending();
  if (std::fflush(stdout) != 0) LoseStandardOutput(errno);
  std::fflush(nullptr);
  std::_Exit(outputLost ? OutputLost : stopped.exitCode);
}

}  // namespace

bool ParseKeyScript(const std::string& script, std::vector<PlayerInput>& inputs,
                    std::string& error) {
  std::istringstream tokens(script);
  for (std::string token; tokens >> token;) {
    if (token.size() == 1) {
      inputs.push_back(KeyInput(static_cast<unsigned char>(token[0])));
      continue;
    }
    if (token[0] == '#') {
      int code = -1;
      if (!ParseNumber(std::string_view(token).substr(1), 255, code)) {
        error = "bad raw key code '" + token + "' (expected #0 to #255)";
        return false;
      }
      inputs.push_back(KeyInput(static_cast<unsigned char>(code)));
      continue;
    }
    if (token.starts_with("press:")) {
      PlayerInput press;
      if (!ParsePress(token, press)) {
        error = "bad press '" + token + "' (expected press:X,Y, X from 0 to 639, Y from 0 to 479)";
        return false;
      }
      inputs.push_back(press);
      continue;
    }
    bool named = false;
    for (const NamedKey& key : NamedKeys) {
      if (token == key.name) {
        if (key.extended) inputs.push_back(KeyInput(ExtendedKey));
        inputs.push_back(KeyInput(key.code));
        named = true;
      }
    }
    if (!named) {
      error = "unknown key token '" + token + "'";
      return false;
    }
  }
  return true;
}

void Configure(const Options& newOptions) {
  FlushPending();
  options = newOptions;
  outputLost = false;
  nextKey = 0;
  events.clear();
  finalReport = nullptr;
}

const std::vector<std::string>& Events() {
  return events;
}

void ClearEvents() {
  events.clear();
}

void Print(std::string_view line) {
  if (!options.printEvents) {
    events.emplace_back(line);
    return;
  }
  pending.append(line);
  pending.push_back('\n');
  if (pending.size() >= PendingLimit) FlushPending();
}

std::size_t KeysLeft() {
  return options.inputs.size() - nextKey;
}

void SetFinalReport(void (*report)()) {
  finalReport = report;
}

void ReportLostOutput(std::string_view problem) {
  std::fprintf(stderr, "chess-headless: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fflush(stderr);
  outputLost = true;
}

bool WriteScreenshot(const std::string& pngPath) {
  std::vector<std::uint8_t> rgb(ScreenWidth * ScreenHeight * 3);
  {
    std::lock_guard lock(screen::Mutex());
    auto out = rgb.begin();
    for (const std::uint8_t index : screen::Read()) {
      const std::uint32_t colour = Palette[index & 0x0F];
      *out++ = static_cast<std::uint8_t>(colour >> 16);
      *out++ = static_cast<std::uint8_t>(colour >> 8);
      *out++ = static_cast<std::uint8_t>(colour);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = ScreenWidth;
  image.height = ScreenHeight;
  image.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(),
                                               ScreenWidth * 3, nullptr) != 0;
  png_image_free(&image);
  return written;
}

}  // namespace headless

namespace backend {

std::int16_t OpenDisplay() {
  return 0;
}

void CloseDisplay() {}

PlayerInput NextInput() {
  if (headless::nextKey >= headless::options.inputs.size()) {
    // The harness stops the game here from outside; the game itself has not ended, so its exit
    // chain does not run.
    headless::Stop("keys-exhausted", {true, 0});
  }
  const PlayerInput input = headless::options.inputs[headless::nextKey++];
  if (input.action == PlayerInput::Action::Press) {
    headless::Print(headless::LineBuilder("press").Number(input.x).Number(input.y).View());
  } else {
    headless::Print(headless::LineBuilder("key").Number(input.key).View());
  }
  return input;
}

void KeysOffered(std::span<const OfferedKey> keys) {
  if (!headless::options.printOffers) return;
  headless::Print(headless::LineBuilder("offers").Number(static_cast<int>(keys.size())).View());
  for (const OfferedKey& key : keys) {
    headless::LineBuilder codes("offer");
    if (key.extended) codes.Number(ExtendedKey);
    codes.Number(key.code);
    headless::Print(std::string(codes.View()) + ' ' + std::string(key.label));
  }
}

void ScreenChanged() {}

void OnClear() {
  headless::Print("clear");
}

void OnColor(std::int16_t colour) {
  headless::Print(headless::LineBuilder("color").Number(colour).View());
}

void OnText(std::int16_t x, std::int16_t y, std::string_view text) {
  std::string line(headless::LineBuilder("text").Number(x).Number(y).View());
  line += ' ';
  line += text;
  headless::Print(line);
}

void OnPut(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height) {
  headless::Print(
      headless::LineBuilder("put").Number(x).Number(y).Number(width).Number(height).View());
}

void FileReplaced(std::string_view) {}
void FileToBeRead(std::string_view) {}
void FileRemoved(std::string_view) {}
void Noticed(std::string_view) {}
bool NameClaimed(std::string_view) {
  return true;
}
void ClaimReleased(std::string_view) {}

std::optional<std::uint32_t> FixedSeed() {
  return headless::options.seed;
}

void Terminate(int exitCode) {
  headless::Stop(headless::LineBuilder("exit").Number(exitCode).View(), {false, exitCode});
}

}  // namespace backend
