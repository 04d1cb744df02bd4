// The in-memory backend: keys from a script, every drawing operation and key as one event line.
#include "platform/headless/headless.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/backend.h"
#include "platform/core/screen.h"
#include "platform/core/temporary.h"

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

// The blanks between a script's tokens: white space, as the C locale counts it.
bool IsBlank(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the next token from next (a byte each time, EOF at the end) into token; false when there
// is none. A token longer than TokenLimit is cut just past it, and the rest of it left unread.
template <typename Next>
bool ReadToken(Next next, std::string& token) {
  int c = next();
  while (c != EOF && IsBlank(c)) c = next();
  if (c == EOF) return false;
  token.assign(1, static_cast<char>(c));
  while (token.size() <= TokenLimit && (c = next()) != EOF && !IsBlank(c)) {
    token += static_cast<char>(c);
  }
  return true;
}

// The token as an error names it: its bytes outside printable ASCII as \xHH, and cut after
// TokenLimit of them.
std::string Shown(std::string_view token) {
  std::string shown;
  for (const char c : token.substr(0, TokenLimit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7F) {
      shown += c;
    } else {
      constexpr std::string_view Digits = "0123456789abcdef";
      shown += "\\x";
      shown += Digits[byte >> 4];
      shown += Digits[byte & 0x0F];
    }
  }
  if (token.size() > TokenLimit) shown += "...";
  return shown;
}

// Adds the token's key codes or press to inputs; false, with error set, for a token it does not
// know.
bool ParseToken(std::string_view token, std::vector<PlayerInput>& inputs, std::string& error) {
  if (token.size() > TokenLimit) {
    error = "unknown key token '" + Shown(token) + "'";
    return false;
  }
  if (token.size() == 1) {
    inputs.push_back(KeyInput(static_cast<unsigned char>(token[0])));
    return true;
  }
  if (token[0] == '#') {
    int code = -1;
    if (!ParseNumber(token.substr(1), 255, code)) {
      error = "bad raw key code '" + Shown(token) + "' (expected #0 to #255)";
      return false;
    }
    inputs.push_back(KeyInput(static_cast<unsigned char>(code)));
    return true;
  }
  if (token.starts_with("press:")) {
    PlayerInput press;
    if (!ParsePress(token, press)) {
      error =
          "bad press '" + Shown(token) + "' (expected press:X,Y, X from 0 to 639, Y from 0 to 479)";
      return false;
    }
    inputs.push_back(press);
    return true;
  }
  for (const NamedKey& key : NamedKeys) {
    if (token == key.name) {
      if (key.extended) inputs.push_back(KeyInput(ExtendedKey));
      inputs.push_back(KeyInput(key.code));
      return true;
    }
  }
  error = "unknown key token '" + Shown(token) + "'";
  return false;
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

// The screen as the bytes of a 640 x 480 RGB PNG file; none when they cannot be made.
std::vector<std::uint8_t> ScreenAsPng() {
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
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const bool made = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(),
                                              ScreenWidth * 3, nullptr) != 0;
  png_image_free(&image);
  png.resize(made ? size : 0);
  return png;
}

// Writes all the bytes to the descriptor; false when a write fails.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes the bytes into what the path names, as it is: a device, a FIFO (which waits for its
// reader) or a link to nothing yet. Nothing is removed, whatever fails.
bool WriteThrough(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  return ::close(fd) == 0 && written;
}

// Writes the bytes into a new file beside the regular file at path (old, or none yet) and renames
// it over that, once it is whole: path holds the old file or the new one, and a failure removes
// only the new file.
bool Replace(const std::string& path, std::span<const std::uint8_t> bytes, const struct stat* old) {
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    // A link stays a link, and its file is replaced.
    target = resolved;
    std::free(resolved);
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string fresh;
  const int fd = temporary::Create(folder, name, fresh);
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes);
  if (written && old != nullptr) written = ::fchmod(fd, old->st_mode & 07777) == 0;
  written = written && ::fsync(fd) == 0 && std::rename(fresh.c_str(), target.c_str()) == 0;
  if (!written) ::unlink(fresh.c_str());
  ::close(fd);
  return written;
}

}  // namespace

bool ParseKeyScript(const std::string& script, std::vector<PlayerInput>& inputs,
                    std::string& error) {
  std::size_t at = 0;
  const auto next = [&] {
    return at < script.size() ? static_cast<unsigned char>(script[at++]) : EOF;
  };
  for (std::string token; ReadToken(next, token);) {
    if (!ParseToken(token, inputs, error)) return false;
  }
  return true;
}

bool KeyStream::Read(std::vector<PlayerInput>& inputs, std::size_t tokens, std::string& error) {
  const auto next = [this] { return getc_unlocked(file_); };
  std::string token;
  for (; tokens > 0 && !ended_; --tokens) {
    if (!ReadToken(next, token)) {
      ended_ = true;
      if (std::ferror(file_) != 0) {
        error = "cannot read " + source_ + ": " + std::strerror(errno);
        return false;
      }
    } else if (!ParseToken(token, inputs, error)) {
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
  const std::vector<std::uint8_t> png = ScreenAsPng();
  if (png.empty()) return false;
  struct stat target {};
  if (::stat(pngPath.c_str(), &target) == 0) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat output {};
      if (::fstat(stream, &output) == 0 && target.st_dev == output.st_dev &&
          target.st_ino == output.st_ino) {
        // Standard output or error itself: the screenshot follows what was written to it so far.
        FlushPending();
        return std::fflush(nullptr) == 0 && WriteAll(stream, png);
      }
    }
    if (!S_ISREG(target.st_mode)) return WriteThrough(pngPath, png);
    return Replace(pngPath, png, &target);
  }
  struct stat link {};
  // A link to nothing yet: writing through it makes its file.
  if (::lstat(pngPath.c_str(), &link) == 0) return WriteThrough(pngPath, png);
  return Replace(pngPath, png, nullptr);
}

}  // namespace headless

namespace backend {

std::int16_t OpenDisplay() {
  return 0;
}

void CloseDisplay() {}

PlayerInput NextInput() {
  headless::Options& options = headless::options;
  if (headless::nextKey >= options.inputs.size() && options.keyStream != nullptr) {
    options.inputs.clear();
    headless::nextKey = 0;
    std::string error;
    if (!options.keyStream->Read(options.inputs, 1, error)) {
      headless::FlushPending();
      if (std::fflush(stdout) != 0) headless::LoseStandardOutput(errno);
      options.keysFailed(error);
    }
  }
  if (headless::nextKey >= options.inputs.size()) {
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
