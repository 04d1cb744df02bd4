/*
 * Runs the headless chess program as a separate process in a temporary folder and gathers what it
 * prints. A test first fills a GameFolder with pieces and files, then starts a run with a script
 * of keys. Both ways of starting end in RunGameThrough, which builds a shell command, waits for it
 * and turns the captured output into a Run, whose lines the test then searches. The folder must
 * outlive the run and any reading of the files left in it.
 */
#include "support/harness.h"

#include <png.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace harness {

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode keeps
// the bytes as they are.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the pixels row by row as 0xRRGGBB, or an empty vector if the picture cannot be read or is
// not 640 by 480.
std::vector<std::uint32_t> ReadScreenshot(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  if (image.width != 640 || image.height != 480) {
    // Leaving between the begin and finish calls means freeing libpng's state by hand; the finish
    // call frees it itself.
    png_image_free(&image);
    return {};
  }
  // The format must be set before PNG_IMAGE_SIZE is used, which depends on it: three bytes a pixel
  // make 921600 here.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  std::vector<std::uint32_t> pixels(640 * 480);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint8_t* p = &rgb[3 * i];
    // The bytes FF 80 00 become 0xFF8000.
    pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return pixels;
}

namespace {

// Makes the text one literal word for the shell. A single quote cannot stand inside single quotes,
// so the quoting is closed, an escaped quote added and the quoting opened again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

GameFolder::GameFolder() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, and the counter the folders within one
  // of them. An earlier process may have had the same id, so leftovers are removed first.
  path_ = std::filesystem::temp_directory_path() /
          ("chess-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

GameFolder::~GameFolder() {
  std::error_code ignored;
  // With an error code the removal does not throw, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

// Call it once per folder: without an overwrite option, copying onto existing files throws.
void GameFolder::AddPieces() const {
  for (const char* set : {"m_fig", "v_fig"}) {
    std::filesystem::copy(std::filesystem::path(CHESS_SOURCE_DIR) / "assets" / set, path_ / set,
                          std::filesystem::copy_options::recursive);
  }
}

void GameFolder::WriteConfig(const std::vector<std::int16_t>& values) const {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  WriteFile("config.txt", bytes);
}

// Creates missing subfolders and replaces any earlier content.
void GameFolder::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::filesystem::create_directories((path_ / name).parent_path());
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> GameFolder::ReadFile(const std::string& name) const {
  const std::string text = Slurp(path_ / name);
  return {text.begin(), text.end()};
}

std::vector<std::string> Run::With(const std::string& prefix) const {
  std::vector<std::string> found;
  // Looks for the prefix at position 0 only, so lines that contain it further on are left out; the
  // order of output is kept.
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return found;
}

bool Run::Has(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The prefix goes into the command unquoted, so it must be valid shell text and end with a blank
// if it is not empty.
Run RunGameThrough(const std::string& prefix, const GameFolder& folder, const std::string& keys,
                   const std::vector<std::string>& arguments) {
  const auto keyFile = folder.Path() / ".keys";
  const auto outFile = folder.Path() / ".stdout";
  const auto errFile = folder.Path() / ".stderr";
  {
    // The inner block closes the stream, so that the keys are on disk before the program starts.
    std::ofstream out(keyFile);
    out << keys << '\n';
  }
  // The cd lets the program find config.txt and the pieces by relative paths; if it fails, the
  // program is not started.
  std::string command = "cd " + Quote(folder.Path().string()) + " && " + prefix +
                        Quote(CHESS_HEADLESS_BIN) + " --keys " + Quote(keyFile.string());
  for (const auto& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  command += " >" + Quote(outFile.string()) + " 2>" + Quote(errFile.string());
  const int status = std::system(command.c_str());
  Run run;
  // An exit status is meaningful only after a normal exit. Otherwise -1 is used, which no real
  // status from 0 to 255 can equal.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(Slurp(outFile));
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  run.errors = Slurp(errFile);
  std::filesystem::remove(keyFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return run;
}

Run RunGame(const GameFolder& folder, const std::string& keys,
            const std::vector<std::string>& arguments) {
  return RunGameThrough("", folder, keys, arguments);
}

// Gives the present user unless that is the superuser, who is replaced by nobody; empty if the
// system has no such account.
std::optional<User> OrdinaryUser() {
  if (::geteuid() != 0) return User{::geteuid(), ::getegid()};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return User{nobody->pw_uid, nobody->pw_gid};
}

Run RunGameAsUser(const GameFolder& folder, const std::string& keys,
                  const std::vector<std::string>& arguments) {
  const std::optional<User> user = OrdinaryUser();
  // Only the superuser can switch to another user, so in the other cases this is a plain run.
  if (!user || ::geteuid() != 0) return RunGame(folder, keys, arguments);
  return RunGameThrough("setpriv --reuid=" + std::to_string(user->uid) +
                            " --regid=" + std::to_string(user->gid) + " --clear-groups ",
                        folder, keys, arguments);
}

}  // namespace harness
