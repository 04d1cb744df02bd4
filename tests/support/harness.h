// Runs the real chess-headless program in a folder of its own, with a key script, and hands back
// its events, exit code and files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// The whole file as bytes of text; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

// The harness's 640 x 480 screenshot as 0xRRGGBB pixels, row by row; empty when the file cannot
// be read as a PNG of that size.
std::vector<std::uint32_t> ReadScreenshot(const std::filesystem::path& path);

// Whether /dev/full is the device that refuses every write with "no space left". Where it is
// missing, writing to that path would make an ordinary file there: the cases that need the device
// are skipped instead.
inline bool FullDeviceIsThere() {
  std::error_code error;
  return std::filesystem::is_character_file("/dev/full", error);
}

// A fresh folder under the system's temporary folder, removed when the object goes.
class GameFolder {
 public:
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Copies the shipped piece folders m_fig and v_fig into it.
  void AddPieces() const;
  // Writes config.txt with these int16 values, little-endian.
  void WriteConfig(const std::vector<std::int16_t>& values) const;
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> ReadFile(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct Run {
  int exitStatus = -1;
  std::vector<std::string> lines;  // standard output, one event per line
  std::string errors;              // standard error
  // The lines that start with prefix (e.g. "text ").
  std::vector<std::string> With(const std::string& prefix) const;
  bool Has(const std::string& line) const;
};

// Runs chess-headless in the folder with the key script (tokens separated by blanks) and the
// extra arguments, e.g. {"--seed", "7", "--board"}.
Run RunGame(const GameFolder& folder, const std::string& keys,
            const std::vector<std::string>& arguments = {});
// Like RunGame, started through the prefix, a command that runs another (e.g. "timeout 60 ").
Run RunGameThrough(const std::string& prefix, const GameFolder& folder, const std::string& keys,
                   const std::vector<std::string>& arguments = {});

// An ordinary user, for the cases that depend on permissions (root passes every permission
// check): the user nobody when the tests run as root, else the user that runs them. None when the
// tests run as root and there is no user nobody.
struct User {
  uid_t uid;
  gid_t gid;
};
std::optional<User> OrdinaryUser();

// Like RunGame, as OrdinaryUser(), which must be there.
Run RunGameAsUser(const GameFolder& folder, const std::string& keys,
                  const std::vector<std::string>& arguments = {});

}  // namespace harness
