// The machine as the game sees it: a 640 x 480 screen of 16 palette colours, a keyboard read one
// character at a time, typed files, a heap for screen images, a random generator and the end of the
// program through a chain of exit routines.
//
// Every backend (the SDL window, the in-memory screen of the harness) supplies the same operations;
// the backend is chosen when a program is linked, and the game's code never knows which one runs.
// All drawing goes to the screen at once; when the change becomes visible is the backend's affair.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Graphics

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// Starts the graphics. graphDriver 0 asks for autodetection; driverPath names the folder of the
// driver files, which this platform does not need. Afterwards the screen is black, the drawing
// colour is 15, and GraphResult tells whether a display could be opened.
void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, std::string_view driverPath);
// 0 when the last InitGraph succeeded, a negative value when no display could be opened.
std::int16_t GraphResult();
// Every pixel becomes colour 0.
void ClearDevice();
// Leaves the graphics mode.
void CloseGraph();
// Sets one pixel; points off the screen are ignored.
void PutPixel(std::int16_t x, std::int16_t y, std::int16_t colour);
// The colour of the text drawn from now on.
void SetColor(std::int16_t colour);
// The colour that text is drawn in now.
std::int16_t GetColor();
// Draws text in the 8 x 8 font, its first character's top-left corner at (x, y), in the current
// colour. Only the set pixels of the glyphs are drawn; the background stays.
void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text);

// A rectangle of the screen captured by GetImage: four bytes of width and height (little-endian
// int16 each), then one palette index per pixel, row by row from the top.
struct Image {
  std::vector<std::uint8_t> bytes;
};
// Bytes that GetImage needs for the rectangle with these corners, both included.
std::int32_t ImageSize(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Copies the rectangle, corners included, into the buffer, which GetMem has made large enough.
// Pixels off the screen read as colour 0.
void GetImage(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, Image& buffer);
// Draws a captured rectangle with its top-left corner at (x, y). Mode 0 (copy) replaces every
// pixel of the rectangle; pixels off the screen are dropped.
void PutImage(std::int16_t x, std::int16_t y, const Image& buffer, std::int16_t mode);

// The 16-colour palette as 0xRRGGBB.
constexpr std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The palette's colours that the game draws with.
constexpr std::int16_t BlackColour = 0;
constexpr std::int16_t GreenColour = 2;
constexpr std::int16_t BrownColour = 6;
constexpr std::int16_t WhiteColour = 15;

// ---------------------------------------------------------------------------------------------
// Keyboard

// The codes of the keys that the game reads. An extended key comes as ExtendedKey and then its
// scan code.
constexpr unsigned char ExtendedKey = 0;
constexpr unsigned char EnterKey = 13;
constexpr unsigned char EscapeKey = 27;
constexpr unsigned char BackspaceKey = 8;
constexpr unsigned char TabKey = 9;
constexpr unsigned char SpaceKey = 32;
// The PC's scan codes of the extended keys.
enum ScanCode : unsigned char {
  F1Scan = 59,  // F1 to F10 are 59 to 68
  HomeScan = 71,
  UpScan = 72,
  PageUpScan = 73,
  LeftScan = 75,
  RightScan = 77,
  EndScan = 79,
  DownScan = 80,
  PageDownScan = 81,
  InsertScan = 82,
  DeleteScan = 83,
};

// Waits for a key and returns its character without echo. An extended key (an arrow, Home, End,
// PgUp, PgDn, Ins, Del, F1 to F10) returns ExtendedKey, and the next call returns its scan code
// at once. Presses of the pointer that come before the key are dropped.
unsigned char ReadKey();

// What the player did next: typed a key, or pressed the pointer (a mouse button, a finger, a pen)
// on the screen's pixel (x, y). Keys and presses wait in one buffer, in the order they came.
struct PlayerInput {
  enum class Action : std::uint8_t { Key, Press };
  Action action = Action::Key;
  unsigned char key = 0;  // a key's code, as ReadKey gives it
  std::int16_t x = 0;     // a press's pixel
  std::int16_t y = 0;
  friend bool operator==(const PlayerInput&, const PlayerInput&) = default;
};
constexpr PlayerInput KeyInput(unsigned char key) {
  return {PlayerInput::Action::Key, key, 0, 0};
}
constexpr PlayerInput PressInput(std::int16_t x, std::int16_t y) {
  return {PlayerInput::Action::Press, 0, x, y};
}

// Waits for the next key code or press. After an extended key's ExtendedKey the next call gives
// its scan code, as with ReadKey.
PlayerInput ReadKeyOrPress();

// A key that the game's current question takes, for a platform that shows keys to tap: the label
// it goes by on the screen, the codes that the keyboard's key gives, and where the label alone
// does not say what the key answers, the name that a screen reader gives it.
struct OfferedKey {
  std::string_view label;
  unsigned char code;
  bool extended = false;  // the code is a scan code, after ExtendedKey
  std::string_view name = {};
};

// Tells the platform which keys the game's reads take from now on, until the next call. Only what
// the platform shows depends on it: every key still reaches the game.
void OfferKeys(std::span<const OfferedKey> keys);

// ---------------------------------------------------------------------------------------------
// Files

// A typed file: int16 records (two bytes, little-endian) or single bytes. The name is a DOS-style
// path relative to the current folder ("m_fig\vez.bmp"); "\" separates folders. Every operation
// that fails ends the program at once with the I/O error number as exit code and a report that
// names the file: 2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 100 read past the end, 101 write failure, 103 file not open. A folder, a FIFO or a socket cannot
// be used as a file (5); a device is read and written without ever waiting for it, so that an
// empty one (/dev/null) reads as an empty file.
//
// The open file itself belongs to the platform; the game holds only its handle.

// The I/O error numbers of the file operations, and the run-time error of an exhausted heap.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int ReadPastEnd = 100;
constexpr int WriteFailure = 101;
constexpr int FileNotOpen = 103;
constexpr int HeapOverflow = 203;
// What the report of each run-time error says it means.
struct RunErrorMeaning {
  int number;
  std::string_view meaning;
};
constexpr RunErrorMeaning RunErrorMeanings[] = {
    {FileNotFound, "file not found"},
    {PathNotFound, "path not found"},
    {TooManyOpenFiles, "too many open files"},
    {AccessDenied, "access denied"},
    {ReadPastEnd, "read past the end"},
    {WriteFailure, "write failure"},
    {FileNotOpen, "file not open"},
    {HeapOverflow, "heap overflow"},
};
// The meaning of a run-time error, empty for a number that has none.
constexpr std::string_view MeaningOfRunError(int errorNumber) {
  for (const RunErrorMeaning& e : RunErrorMeanings) {
    if (e.number == errorNumber) return e.meaning;
  }
  return {};
}
enum class FileHandle : int { Closed = 0 };
struct TypedFile {
  std::string name;  // as the game named it
  FileHandle handle = FileHandle::Closed;
};
void Assign(TypedFile& file, std::string_view dosName);
// Opens an existing file for reading.
void Reset(TypedFile& file);
// Creates the file or truncates it, for writing.
void Rewrite(TypedFile& file);
// Like Rewrite, but writes a new file of a name of its own beside the old one, which Close then
// renames over it: the old file stays whole until the new one is complete, and a program that
// ends in between keeps the old file and leaves no new one (one that is killed leaves it for the
// next start to remove). Any number of games may save and read the same file at once: it always
// holds one whole save. The new file takes the old one's mode
// and, where the process may give it, its owner. A read-only file is not replaced (5); a symbolic
// link stays a link, and its target is replaced. A file in a folder where nothing can be made
// beside it is rewritten in place: Close writes the new bytes over the old ones in one write and
// only then cuts the file to their length, so that it never holds less than one whole save; more
// than fits one such write (512 bytes) is refused with a write failure, the old file kept.
void RewriteReplacing(TypedFile& file);
void ReadRecord(TypedFile& file, std::int16_t& value);
void ReadByte(TypedFile& file, std::uint8_t& value);
void WriteRecord(TypedFile& file, std::int16_t value);
void Close(TypedFile& file);

// Whole files that the game can do without (the game in progress, the record of the games), in
// the current folder. Their failures end nothing: each returns the I/O error number, 0 when all
// went well.
//
// Reads the whole file.
int ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& bytes);
// Writes the bytes as the new contents of the file, as RewriteReplacing and Close do: the file
// holds the old contents or the new ones, whole, whatever happens meanwhile.
int SaveWholeFile(std::string_view name, std::span<const std::uint8_t> bytes);
// Adds the bytes at the end of the file, made when missing, in one write: several games may add
// to it at once. A write that fails halfway is taken back.
int AppendToFile(std::string_view name, std::span<const std::uint8_t> bytes);
// Removes the file.
int RemoveFile(std::string_view name);
// Gives the file a new name, which no file may have yet.
int RenameFile(std::string_view name, std::string_view newName);
// The files of the current folder whose names end in suffix, the most recently written first.
std::vector<std::string> FilesEndingIn(std::string_view suffix);
// Claims the name for this program, so that no other running program works on its file at the
// same time: false when another one holds it. The claim lasts until ReleaseClaim or the end of
// the program, however it ends. It is a lock on a file beside it, name and ".lock"; in a folder
// where that file cannot be made, every claim is granted.
bool ClaimFile(std::string_view name);
void ReleaseClaim(std::string_view name);

// Tells the player something that went wrong without ending the game, on one line.
void Notice(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Heap

// Gives the image buffer size bytes; an exhausted heap ends the program with run-time error 203.
// A buffer that already holds storage reuses it.
void GetMem(Image& buffer, std::int32_t size);
void FreeMem(Image& buffer);

// ---------------------------------------------------------------------------------------------
// Random numbers

// The generator's state: a 32-bit linear congruential sequence, one per thread.
extern constinit thread_local std::uint32_t randSeed;

// Seeds the generator from the clock (or from the seed that the harness fixed).
void Randomize();

// The state after state in the sequence.
constexpr std::uint32_t NextRandomState(std::uint32_t state) {
  return state * 134775813u + 1u;
}

// The integer from 0 to n - 1 that a state stands for (0 when n is below 1).
constexpr std::int16_t RandomOfState(std::uint32_t state, std::int16_t n) {
  if (n < 1) return 0;
  return static_cast<std::int16_t>((static_cast<std::uint64_t>(state) * std::uint32_t(n)) >> 32);
}

// An integer uniform on 0 to n - 1 (0 when n is below 1): the next state of the sequence, scaled
// to the range by a multiply and a shift.
inline std::int16_t Random(std::int16_t n) {
  randSeed = NextRandomState(randSeed);
  return RandomOfState(randSeed, n);
}

// The state steps places after state in the sequence, for steps from 0 to MaxRandomSteps: the
// sequence's step taken steps times over, read from a table. A search that only needs to know how
// many draws it took jumps over them this way.
constexpr int MaxRandomSteps = 511;
struct RandomJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};
constexpr auto RandomJumps = [] {
  std::array<RandomJump, MaxRandomSteps + 1> jumps{};
  jumps[0] = {1u, 0u};
  for (int k = 1; k <= MaxRandomSteps; ++k) {
    jumps[k] = {jumps[k - 1].multiplier * 134775813u, NextRandomState(jumps[k - 1].increment)};
  }
  return jumps;
}();
constexpr std::uint32_t RandomStateAfter(std::uint32_t state, int steps) {
  const RandomJump& jump = RandomJumps[steps];
  return state * jump.multiplier + jump.increment;
}

// Draws as Random does, from a copy of this thread's generator taken when it is made; HandBack
// puts the state back. For a loop that draws often and calls nothing else that draws: the copy
// stays in a register, where randSeed, a thread's variable in memory, cannot.
class RandomCopy {
 public:
  RandomCopy() : state_(randSeed) {}
  std::int16_t operator()(std::int16_t n) {
    state_ = NextRandomState(state_);
    return RandomOfState(state_, n);
  }
  void HandBack() const { randSeed = state_; }

 private:
  std::uint32_t state_;
};

// ---------------------------------------------------------------------------------------------
// Processors

// The number of CPUs that the calling thread may run on, at least 1: on Linux those of its
// affinity mask (as taskset or a container set it), elsewhere every CPU of the machine.
int ProcessorCount();

// ---------------------------------------------------------------------------------------------
// Program end

// The exit chain: Halt runs the routine in exitProc after clearing it, and goes on while a routine
// has put another one there. A subsystem joins the chain by saving exitProc and installing its own
// routine, which puts the saved one back before it does its work.
using ExitRoutine = void (*)();
extern ExitRoutine exitProc;

// Ends the program with the exit code, after the exit chain has run. Every way out goes through
// here: the normal end, a run-time error, a graphics failure, the window closed by the user.
[[noreturn]] void Halt(int exitCode);
// The exit code of a game without a display: its graphics could not start, or the display went.
constexpr int NoDisplayExitCode = 1;
// Reports "Runtime error N: meaning: file" on stderr (without ": file" when no file is named) and
// ends the program with N as the exit code.
[[noreturn]] void RunError(int errorNumber, std::string_view fileName = {});
