// Typed files on the host's files. The game names them as DOS paths relative to the current
// folder; every failure ends the program with its I/O error number and the file's name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int FileNotOpen = 103;
constexpr int ReadPastEnd = 100;
constexpr int WriteFailure = 101;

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

// Closes the file without a word, and removes a half-written replacement so that the old file
// stays as it was.
void Abandon(TypedFile& file) {
  if (file.handle != nullptr) std::fclose(file.handle);
  file.handle = nullptr;
  if (!file.replacement.empty()) std::remove(file.replacement.c_str());
  file.replacement.clear();
}

// Ends the program with the error, the file closed first.
[[noreturn]] void Fail(TypedFile& file, int errorNumber) {
  Abandon(file);
  RunError(errorNumber, file.name);
}

// Opens hostPath for the file; a folder counts as access denied, as it cannot be read or written
// as a file.
void Open(TypedFile& file, const std::string& hostPath, const char* mode) {
  std::FILE* handle = std::fopen(hostPath.c_str(), mode);
  if (handle == nullptr) Fail(file, OpenError(errno, hostPath));
  file.handle = handle;
  struct stat info {};
  if (::fstat(::fileno(handle), &info) == 0 && S_ISDIR(info.st_mode)) Fail(file, AccessDenied);
}

void RequireOpen(TypedFile& file) {
  if (file.handle == nullptr) Fail(file, FileNotOpen);
}

void ReadBytes(TypedFile& file, std::uint8_t* bytes, std::size_t count) {
  RequireOpen(file);
  if (std::fread(bytes, 1, count, file.handle) != count) Fail(file, ReadPastEnd);
}

}  // namespace

void Assign(TypedFile& file, std::string_view dosName) {
  file.name = std::string(dosName);
  file.path = file.name;
  std::replace(file.path.begin(), file.path.end(), '\\', '/');
  file.replacement.clear();
  file.handle = nullptr;
}

// Opening a file that is open already starts it afresh, as the old handle is dropped.
void Reset(TypedFile& file) {
  Abandon(file);
  Open(file, file.path, "rb");
}

void Rewrite(TypedFile& file) {
  Abandon(file);
  Open(file, file.path, "wb");
}

void RewriteReplacing(TypedFile& file) {
  Abandon(file);
  file.replacement = file.path + ".new";
  Open(file, file.replacement, "wb");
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
  RequireOpen(file);
  const auto bits = static_cast<std::uint16_t>(value);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(bits & 0xFF),
                                 static_cast<std::uint8_t>(bits >> 8)};
  if (std::fwrite(bytes, 1, 2, file.handle) != 2) Fail(file, WriteFailure);
}

// Everything written must reach the disk before the file counts as closed; a replacement is made
// durable first and then renamed over the old file in one step.
void Close(TypedFile& file) {
  RequireOpen(file);
  const bool replacing = !file.replacement.empty();
  bool written = std::fflush(file.handle) == 0;
  if (written && replacing) written = ::fsync(::fileno(file.handle)) == 0;
  std::FILE* handle = file.handle;
  file.handle = nullptr;
  written = std::fclose(handle) == 0 && written;
  if (!written) Fail(file, WriteFailure);
  if (!replacing) return;
  if (std::rename(file.replacement.c_str(), file.path.c_str()) != 0) {
    Fail(file, OpenError(errno, file.path));
  }
  file.replacement.clear();
  // The rename itself lasts once the folder is on the disk too; a folder that cannot be synced
  // leaves the file whole all the same.
  const int folder = ::open(FolderOf(file.path).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  backend::FileReplaced(file.path);
}
