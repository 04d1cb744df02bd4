// Typed files on the host's files. The game names them as DOS paths relative to the current
// folder; every failure ends the program with its I/O error number and the file's name. The open
// files live in a table of the platform's own, and the game holds only a handle into it.
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/core/temporary.h"
#include "platform/platform.h"

namespace {

struct OpenFile {
  std::FILE* stream = nullptr;
  std::string path;         // the host path of the file read or written (a link's target)
  std::string reportName;   // the name that the report of a failure gives
  std::string replacement;  // while a replacement is written: the new file beside path, which
                            // the open stream keeps locked
  bool inPlace = false;     // the file is rewritten in place: what is written waits in kept
  std::string kept = {};    // and goes over the old bytes in one write when the file is closed
};

// The most that a save rewritten in place may hold: one write of it within the file's first
// sector changes the old bytes whole or not at all, whenever the program is killed.
constexpr std::size_t InPlaceLimit = 512;

// Every file operation holds the mutex, so that the end of the program (on any thread) finds the
// table as one operation or the next left it. Handles count up and are never used twice, so that
// a stale handle finds no file.
std::mutex tableMutex;
std::unordered_map<int, OpenFile> openFiles;
int lastHandle = 0;

// What went wrong, for the report once the table has been left as it should be.
struct Failure {
  int errorNumber = 0;
  std::string fileName = {};  // the file that failed, when it is not the game's file itself
};

std::string HostPath(const std::string& dosName) {
  std::string path = dosName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The I/O error number for an errno left by opening, creating or renaming the file at path.
int OpenError(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return IsFolder(FolderOf(path)) ? FileNotFound : PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return WriteFailure;
    default:
      return AccessDenied;
  }
}

OpenFile* Find(const TypedFile& file) {
  const auto found = openFiles.find(static_cast<int>(file.handle));
  return found == openFiles.end() ? nullptr : &found->second;
}

// Removes a half-written replacement, while it is still locked, so that the old file stays as it
// was, and closes the file.
void Drop(OpenFile& open) {
  if (!open.replacement.empty()) ::unlink(open.replacement.c_str());
  if (open.stream != nullptr) std::fclose(open.stream);
}

// Closes the file without a word, and drops a half-written replacement.
void Abandon(TypedFile& file) {
  if (OpenFile* open = Find(file)) {
    Drop(*open);
    openFiles.erase(static_cast<int>(file.handle));
  }
  file.handle = FileHandle::Closed;
}

// While a file that the game can do without is saved (SaveWholeFile), the first failure of its
// operations is kept here, and ends nothing.
thread_local int* quietFailure = nullptr;

// Runs one operation on the file under the table's lock; a failure closes the file first and
// then, with the lock let go, ends the program.
template <typename Operation>
void Run(TypedFile& file, Operation operation) {
  Failure failure;
  {
    std::lock_guard lock(tableMutex);
    failure = operation();
    if (failure.errorNumber == 0) return;
    Abandon(file);
  }
  if (quietFailure != nullptr) {
    if (*quietFailure == 0) *quietFailure = failure.errorNumber;
    return;
  }
  RunError(failure.errorNumber, failure.fileName.empty() ? file.name : failure.fileName);
}

// Like Run, for an operation on a file that must be open; its failures are reported under the
// open file's report name.
template <typename Operation>
void RunOpen(TypedFile& file, Operation operation) {
  Run(file, [&] {
    OpenFile* open = Find(file);
    if (open == nullptr) return Failure{FileNotOpen};
    Failure failure = operation(*open);
    if (failure.errorNumber != 0 && failure.fileName.empty()) failure.fileName = open->reportName;
    return failure;
  });
}

// Opens the host file with the flags (creating it with the usual mode), never waiting: a FIFO
// would block the open until another program opened its other end, and a device would block a
// read or a write. A folder, a FIFO or a socket cannot be used as a typed file.
Failure OpenHost(const std::string& path, int flags, int& fd) {
  fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {OpenError(errno, path)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) ||
      S_ISSOCK(info.st_mode)) {
    ::close(fd);
    fd = -1;
    return {AccessDenied};
  }
  return {};
}

bool IsPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Gives the open descriptor a stream and the file a handle to it. A replacement that cannot be
// used is removed again.
Failure Adopt(TypedFile& file, int fd, const char* mode, OpenFile entry) {
  entry.stream = ::fdopen(fd, mode);
  if (entry.stream == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!entry.replacement.empty()) ::unlink(entry.replacement.c_str());
    return {OpenError(error, entry.path), entry.reportName};
  }
  file.handle = static_cast<FileHandle>(++lastHandle);
  openFiles[lastHandle] = std::move(entry);
  return {};
}

Failure OpenForReading(TypedFile& file) {
  const std::string path = HostPath(file.name);
  int fd = -1;
  if (Failure failure = OpenHost(path, O_RDONLY, fd); failure.errorNumber != 0) return failure;
  return Adopt(file, fd, "rb", {nullptr, path, file.name, {}});
}

Failure CreateOrTruncate(TypedFile& file, const std::string& path) {
  int fd = -1;
  Failure failure = OpenHost(path, O_WRONLY | O_CREAT | O_TRUNC, fd);
  if (failure.errorNumber != 0) return failure;
  return Adopt(file, fd, "wb", {nullptr, path, file.name, {}});
}

// Gives the new file the old one's owner and mode, as far as the process may. The owner comes
// first, as a change of owner clears the set-user-ID and set-group-ID bits of the mode.
void TakeOwnerAndMode(int fresh, int old) {
  struct stat info {};
  if (::fstat(old, &info) != 0) return;
  if (::fchown(fresh, info.st_uid, info.st_gid) != 0 &&
      ::fchown(fresh, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // The new file stays the process's own, as a file that it creates would.
  }
  if (::fchmod(fresh, info.st_mode & 07777) != 0) {
    // Left with the mode of a new file.
  }
}

// Opens a replacement for the file: a new file beside the old one that Close renames over it.
Failure OpenReplacement(TypedFile& file) {
  const std::string path = HostPath(file.name);
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // A symbolic link stays a link: the new file is written beside its target and renamed there.
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A link to nothing yet: there is no old file to keep, and writing through the link makes it.
    if (resolved == nullptr) return CreateOrTruncate(file, path);
    target = resolved;
    std::free(resolved);
  }

  // The old file must be one that the user may write: a read-only file is not replaced.
  int old = -1;
  if (Failure failure = OpenHost(target, O_WRONLY, old);
      failure.errorNumber != 0 && failure.errorNumber != FileNotFound) {
    return failure;
  }
  // A device is written in place, as it cannot be replaced.
  if (old >= 0 && !IsPlainFile(old)) {
    return Adopt(file, old, "wb", {nullptr, target, file.name, {}});
  }

  // A name of its own, so that saves of other games in the same folder never meet it.
  std::string replacement;
  const int fresh = temporary::Create(FolderOf(target), NameOf(target), replacement);
  if (fresh < 0) {
    const int error = errno;
    if (old >= 0 && (error == EACCES || error == EPERM)) {
      // A folder where nothing can be made beside the file: the file is rewritten in place when
      // it is closed, and until then keeps its old bytes.
      return Adopt(file, old, "wb", {nullptr, target, file.name, {}, true, {}});
    }
    if (old >= 0) ::close(old);
    return {OpenError(error, target)};
  }
  if (old >= 0) {
    TakeOwnerAndMode(fresh, old);
    ::close(old);
  }
  return Adopt(file, fresh, "wb", {nullptr, target, file.name, replacement});
}

void ReadBytes(TypedFile& file, std::uint8_t* bytes, std::size_t count) {
  RunOpen(file, [&](OpenFile& open) {
    return std::fread(bytes, 1, count, open.stream) == count ? Failure{} : Failure{ReadPastEnd};
  });
}

}  // namespace

namespace files {

std::unique_lock<std::mutex> EndSaves() {
  std::unique_lock lock(tableMutex);
  for (auto open = openFiles.begin(); open != openFiles.end();) {
    if (open->second.replacement.empty()) {
      ++open;
      continue;
    }
    Drop(open->second);
    open = openFiles.erase(open);
  }
  return lock;
}

}  // namespace files

void Assign(TypedFile& file, std::string_view dosName) {
  std::lock_guard lock(tableMutex);
  Abandon(file);
  file.name = std::string(dosName);
}

// Opening a file that is open already starts it afresh, as the old handle is dropped. The backend
// is told first, outside the table's lock, as it may take its time to fetch the file.
void Reset(TypedFile& file) {
  backend::FileToBeRead(HostPath(file.name));
  Run(file, [&] {
    Abandon(file);
    return OpenForReading(file);
  });
}

void Rewrite(TypedFile& file) {
  Run(file, [&] {
    Abandon(file);
    return CreateOrTruncate(file, HostPath(file.name));
  });
}

void RewriteReplacing(TypedFile& file) {
  Run(file, [&] {
    Abandon(file);
    return OpenReplacement(file);
  });
}

void ReadRecord(TypedFile& file, std::int16_t& value) {
  std::uint8_t bytes[2];
  ReadBytes(file, bytes, 2);
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

void ReadByte(TypedFile& file, std::uint8_t& value) {
  ReadBytes(file, &value, 1);
}

// Writes bytes to an open file: a file rewritten in place keeps them until it is closed.
Failure WriteBytes(OpenFile& open, std::span<const std::uint8_t> bytes) {
  if (open.inPlace) {
    // More than one write can change whole is refused, and the old file stays as it was.
    if (open.kept.size() + bytes.size() > InPlaceLimit) return Failure{WriteFailure};
    open.kept.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Failure{};
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), open.stream) == bytes.size()
             ? Failure{}
             : Failure{WriteFailure};
}

void WriteRecord(TypedFile& file, std::int16_t value) {
  RunOpen(file, [&](OpenFile& open) {
    const auto bits = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bits & 0xFF),
                                   static_cast<std::uint8_t>(bits >> 8)};
    return WriteBytes(open, bytes);
  });
}

// Writes a file rewritten in place: the new bytes go over the old ones in one write, and only then
// is the file cut to their length, so that at every moment it starts with either the old bytes or
// the new ones; a file that was never cut to nothing is never read empty.
bool WriteInPlace(const OpenFile& open) {
  const int fd = ::fileno(open.stream);
  const auto size = static_cast<ssize_t>(open.kept.size());
  return ::pwrite(fd, open.kept.data(), open.kept.size(), 0) == size &&
         ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
}

// Everything written must reach the disk before the file counts as closed; a replacement is made
// durable first and then renamed over the old file in one step, and closed only then: until it is
// closed, its lock tells a starting game that the file is no leftover.
void Close(TypedFile& file) {
  std::string replaced;  // the file's path, once a replacement has taken its place
  RunOpen(file, [&](OpenFile& open) {
    const bool replacing = !open.replacement.empty();
    bool written = std::fflush(open.stream) == 0;
    if (written && open.inPlace) written = WriteInPlace(open);
    if (written && replacing) written = ::fsync(::fileno(open.stream)) == 0;
    if (!replacing) {
      written = std::fclose(open.stream) == 0 && written;
      open.stream = nullptr;
    }
    if (!written) return Failure{WriteFailure};
    if (open.inPlace) replaced = open.path;
    if (replacing) {
      if (std::rename(open.replacement.c_str(), open.path.c_str()) != 0) {
        return Failure{OpenError(errno, open.path), file.name};
      }
      open.replacement.clear();
      // Everything is on the disk already: closing can fail no more.
      std::fclose(open.stream);
      open.stream = nullptr;
      // The rename itself lasts once the folder is on the disk too; a folder that cannot be
      // synced leaves the file whole all the same.
      const int folder = ::open(FolderOf(open.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
      replaced = open.path;
    }
    openFiles.erase(static_cast<int>(file.handle));
    file.handle = FileHandle::Closed;
    return Failure{};
  });
  // Told outside the table's lock, as a backend may take its time to store the file.
  if (!replaced.empty()) backend::FileReplaced(replaced);
}

int SaveWholeFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  int failed = 0;
  quietFailure = &failed;
  TypedFile file;
  Assign(file, name);
  RewriteReplacing(file);
  if (failed == 0) {
    RunOpen(file, [&](OpenFile& open) { return WriteBytes(open, bytes); });
  }
  if (failed == 0) Close(file);
  quietFailure = nullptr;
  return failed;
}

namespace files {

int IoError(int error, const std::string& path) {
  return OpenError(error, path);
}

}  // namespace files
