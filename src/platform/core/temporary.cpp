#include "platform/core/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace temporary {

namespace {

constexpr std::string_view SuffixLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;
// Tries of fresh names before the folder counts as one where nothing can be made.
constexpr int NameTries = 100;

std::string Suffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, SuffixLetters.size() - 1);
  std::string suffix(SuffixLength, ' ');
  for (char& c : suffix) c = SuffixLetters[pick(generator)];
  return suffix;
}

// Which of the names the file name stands for: "." + name + "." + a suffix of six letters or
// digits.
bool IsTemporaryFor(std::string_view fileName, std::span<const std::string_view> names) {
  if (fileName.size() < 2 + SuffixLength + 1 || fileName.front() != '.') return false;
  const std::string_view suffix = fileName.substr(fileName.size() - SuffixLength);
  if (fileName[fileName.size() - SuffixLength - 1] != '.') return false;
  if (suffix.find_first_not_of(SuffixLetters) != std::string_view::npos) return false;
  const std::string_view name = fileName.substr(1, fileName.size() - SuffixLength - 2);
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool StillNamed(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int Create(const std::string& folder, std::string_view name, std::string& path) {
  for (int attempt = 0; attempt < NameTries; ++attempt) {
    path = folder + "/." + std::string(name) + "." + Suffix();
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A start that cleans the folder may have found the file between its making and its lock,
    // and then removes it: the file is made anew under another name. A file system without locks
    // leaves the file unlocked, and a start never removes what it cannot lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      continue;
    }
    if (!StillNamed(fd, path)) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveUnlessHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  // Removed while locked, and only while the path still names it: a save that has just renamed
  // its file over the settings gives up the lock only after the rename.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      StillNamed(fd, path)) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

void RemoveLeftovers(const std::string& folder, std::span<const std::string_view> names) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTemporaryFor(entry->d_name, names)) RemoveUnlessHeld(folder + "/" + entry->d_name);
  }
  ::closedir(entries);
}

}  // namespace temporary
