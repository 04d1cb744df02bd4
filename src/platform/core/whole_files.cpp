// The whole files that the game can do without, the claims on the names of the game's folder,
// and the notices of what went wrong meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/backend.h"
#include "platform/core/files.h"
#include "platform/core/temporary.h"
#include "platform/platform.h"

namespace {

int LastError(const std::string& path) {
  return files::IoError(errno, path);
}

// The claims that this program holds: the open lock file of each name.
std::mutex claimsMutex;
std::map<std::string, int, std::less<>> claims;

std::string LockName(std::string_view name) {
  return std::string(name) + ".lock";
}

}  // namespace

int ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& bytes) {
  const std::string path(name);
  backend::FileToBeRead(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LastError(path);
  bytes.clear();
  struct stat info {};
  int failure = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? 0 : AccessDenied;
  std::uint8_t buffer[65536];
  while (failure == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) failure = ReadPastEnd;
      continue;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return failure;
}

int AppendToFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string path(name);
  backend::FileToBeRead(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return LastError(path);
  struct stat before {};
  int failure = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) ? 0 : AccessDenied;
  if (failure == 0) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      failure = written < 0 ? LastError(path) : WriteFailure;
      // What did reach the file goes again, as far as no other game has added to it since.
      struct stat after {};
      if (written > 0 && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + written) {
        if (::ftruncate(fd, before.st_size) != 0) {
          // The part stays; the next record starts on a line of its own all the same.
        }
      }
    }
  }
  if (::close(fd) != 0 && failure == 0) failure = WriteFailure;
  if (failure == 0) backend::FileReplaced(path);
  return failure;
}

int RemoveFile(std::string_view name) {
  const std::string path(name);
  if (::unlink(path.c_str()) != 0) return LastError(path);
  backend::FileRemoved(path);
  return 0;
}

int RenameFile(std::string_view name, std::string_view newName) {
  const std::string path(name);
  const std::string newPath(newName);
  // Made as a second name first, so that a file of the new name is never replaced; where files
  // have no second names, the new name is taken when it is free.
  if (::link(path.c_str(), newPath.c_str()) != 0) {
    if (errno == EEXIST) return LastError(newPath);
    if (::access(newPath.c_str(), F_OK) == 0) return AccessDenied;
    if (::rename(path.c_str(), newPath.c_str()) != 0) return LastError(newPath);
    backend::FileReplaced(newPath);
    backend::FileRemoved(path);
    return 0;
  }
  backend::FileReplaced(newPath);
  return RemoveFile(path);
}

std::vector<std::string> FilesEndingIn(std::string_view suffix) {
  std::vector<std::pair<struct timespec, std::string>> found;
  if (DIR* entries = ::opendir(".")) {
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view fileName = entry->d_name;
      if (fileName.size() <= suffix.size() || fileName.front() == '.' ||
          !fileName.ends_with(suffix)) {
        continue;
      }
      struct stat info {};
      if (::stat(entry->d_name, &info) == 0 && S_ISREG(info.st_mode)) {
        found.emplace_back(info.st_mtim, std::string(fileName));
      }
    }
    ::closedir(entries);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
    return a.second < b.second;
  });
  std::vector<std::string> names;
  for (auto& [time, fileName] : found) names.push_back(std::move(fileName));
  return names;
}

// The lock file is removed by the program that gives up its claim, while it still holds the
// lock: a lock taken on a file that has lost its name meanwhile is taken again on the new file.
bool ClaimFile(std::string_view name) {
  std::lock_guard lock(claimsMutex);
  if (claims.contains(name)) return true;
  const std::string path = LockName(name);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A folder where no lock can be made cannot be saved in either: nothing there needs one.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      return false;
    }
    if (temporary::StillNamed(fd, path)) {
      if (!backend::NameClaimed(name)) {
        ::close(fd);
        return false;
      }
      claims.emplace(std::string(name), fd);
      return true;
    }
    ::close(fd);
  }
}

void ReleaseClaim(std::string_view name) {
  std::lock_guard lock(claimsMutex);
  const auto claim = claims.find(name);
  if (claim == claims.end()) return;
  ::unlink(LockName(name).c_str());
  ::close(claim->second);
  claims.erase(claim);
  backend::ClaimReleased(name);
}

void Notice(std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
  backend::Noticed(text);
}
