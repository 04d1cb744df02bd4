// Typed files on the host's files. The game names them as DOS paths relative to the current
// folder; every failure ends the program with its I/O error number and the file's name. The open
// files live in a table of the platform's own, and the game holds only a handle into it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "platform/platform.h"

namespace {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int FileNotOpen = 103;
constexpr int ReadPastEnd = 100;
constexpr int WriteFailure = 101;

struct OpenFile {
  std::FILE* stream = nullptr;
  std::string path;         // the host path
  std::string replacement;  // while a replacement is written: the new file beside the old one
};

// Handles count up and are never used twice, so that a stale handle finds no file.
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

// Closes the file without a word, and removes a half-written replacement so that the old file
// stays as it was.
void Abandon(TypedFile& file) {
  if (OpenFile* open = Find(file)) {
    if (open->stream != nullptr) std::fclose(open->stream);
    // Only ever a file: opening the replacement for writing has failed on anything else.
    if (!open->replacement.empty()) ::unlink(open->replacement.c_str());
    openFiles.erase(static_cast<int>(file.handle));
  }
  file.handle = FileHandle::Closed;
}

// Runs one operation on the file; a failure closes the file first and then ends the program.
template <typename Operation>
void Run(TypedFile& file, Operation operation) {
  const Failure failure = operation();
  if (failure.errorNumber == 0) return;
  Abandon(file);
  RunError(failure.errorNumber, failure.fileName.empty() ? file.name : failure.fileName);
}

// Like Run, for an operation on a file that must be open.
template <typename Operation>
void RunOpen(TypedFile& file, Operation operation) {
  Run(file, [&] {
    OpenFile* open = Find(file);
    return open == nullptr ? Failure{FileNotOpen} : operation(*open);
  });
}

// Opens hostPath for the file; a folder counts as access denied, as it cannot be read or written
// as a file.
Failure Open(TypedFile& file, const std::string& hostPath, const char* mode,
             const std::string& replacement = {}) {
  std::FILE* stream = std::fopen(hostPath.c_str(), mode);
  if (stream == nullptr) return {OpenError(errno, hostPath)};
  file.handle = static_cast<FileHandle>(++lastHandle);
  openFiles[lastHandle] = {stream, HostPath(file.name), replacement};
  struct stat info {};
  if (::fstat(::fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) return {AccessDenied};
  return {};
}

void ReadBytes(TypedFile& file, std::uint8_t* bytes, std::size_t count) {
  RunOpen(file, [&](OpenFile& open) {
    return std::fread(bytes, 1, count, open.stream) == count ? Failure{} : Failure{ReadPastEnd};
  });
}

}  // namespace

void Assign(TypedFile& file, std::string_view dosName) {
  Abandon(file);
  file.name = std::string(dosName);
}

// Opening a file that is open already starts it afresh, as the old handle is dropped.
void Reset(TypedFile& file) {
  Abandon(file);
  Run(file, [&] { return Open(file, HostPath(file.name), "rb"); });
}

void Rewrite(TypedFile& file) {
  Abandon(file);
  Run(file, [&] { return Open(file, HostPath(file.name), "wb"); });
}

void RewriteReplacing(TypedFile& file) {
  Abandon(file);
  const std::string replacement = HostPath(file.name) + ".new";
  Run(file, [&] {
    Failure failure = Open(file, replacement, "wb", replacement);
    if (failure.errorNumber != 0) failure.fileName = file.name + ".new";
    return failure;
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

void WriteRecord(TypedFile& file, std::int16_t value) {
  RunOpen(file, [&](OpenFile& open) {
    const auto bits = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bits & 0xFF),
                                   static_cast<std::uint8_t>(bits >> 8)};
    return std::fwrite(bytes, 1, 2, open.stream) == 2 ? Failure{} : Failure{WriteFailure};
  });
}

// Everything written must reach the disk before the file counts as closed; a replacement is made
// durable first and then renamed over the old file in one step.
void Close(TypedFile& file) {
  RunOpen(file, [&](OpenFile& open) {
    const bool replacing = !open.replacement.empty();
    bool written = std::fflush(open.stream) == 0;
    if (written && replacing) written = ::fsync(::fileno(open.stream)) == 0;
    written = std::fclose(open.stream) == 0 && written;
    open.stream = nullptr;
    if (!written) return Failure{WriteFailure};
    if (replacing) {
      if (std::rename(open.replacement.c_str(), open.path.c_str()) != 0) {
        return Failure{OpenError(errno, open.path)};
      }
      open.replacement.clear();
      // The rename itself lasts once the folder is on the disk too; a folder that cannot be
      // synced leaves the file whole all the same.
      const int folder = ::open(FolderOf(open.path).c_str(), O_RDONLY | O_DIRECTORY);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
    }
    openFiles.erase(static_cast<int>(file.handle));
    file.handle = FileHandle::Closed;
    return Failure{};
  });
}
