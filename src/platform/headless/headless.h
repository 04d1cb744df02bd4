// The in-memory backend: the screen lives in memory, keys come from a script, and every drawing
// operation and key is recorded as one event line. chess-headless runs the game on it, and tests
// drive the game's routines through it in-process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace headless {

// How the run ends when the game asks for a key after the script's last one, or halts.
enum class StopMode {
  Exit,   // print "keys-exhausted" or "exit N", then end the process (chess-headless)
  Throw,  // throw Stopped (tests calling the game's routines in-process)
};

// Thrown in StopMode::Throw.
struct Stopped {
  bool keysExhausted;  // true: the script ran out; false: Halt(exitCode) was called
  int exitCode;
};

// A key script read from a stream token by token, as the game asks for its keys: a script of any
// length, or one that never ends, takes little memory.
class KeyStream {
 public:
  // source names the stream for a report: "the key file F", "the keys from standard input".
  KeyStream(std::FILE* file, std::string source) : file_(file), source_(std::move(source)) {}
  // Reads up to tokens tokens more into inputs, fewer at the end of the stream. Returns false and
  // sets error for a token it does not know (see ParseKeyScript) or a read that fails.
  bool Read(std::vector<PlayerInput>& inputs, std::size_t tokens, std::string& error);

 private:
  std::FILE* file_;
  std::string source_;
  bool ended_ = false;
};

struct Options {
  std::vector<PlayerInput> inputs;    // the key codes and presses, in order
  std::optional<std::uint32_t> seed;  // fixes Randomize's seed
  // true: the event lines go to standard output as they happen (chess-headless); false: they are
  // kept for Events() (tests).
  bool printEvents = true;
  StopMode stopMode = StopMode::Exit;
  // true: each time the game tells which keys its question takes, an event line "offers N" and
  // then a line "offer CODES LABEL" for each of the N keys (CODES "0 72" for an extended key).
  bool printOffers = false;
  // The keys after inputs, read as the game asks for them (chess-headless); none when null.
  KeyStream* keyStream = nullptr;
  // Called with the problem when keyStream holds a bad token or cannot be read further, once the
  // event lines so far are written out; it ends the program.
  void (*keysFailed)(std::string_view problem) = nullptr;
};

// Turns a script (tokens separated by white space) into key codes and presses: a one-character
// token is that key; enter, esc, space, up, down, left, right name keys (an arrow gives 0 and then
// its scan code); #N gives the raw code N; press:X,Y is a press on the screen's pixel (X, Y).
// Returns false and sets error for a token it does not know, which the error names in one line:
// cut after TokenLimit characters, its bytes outside printable ASCII written as \xHH.
bool ParseKeyScript(const std::string& script, std::vector<PlayerInput>& inputs,
                    std::string& error);
// Every known token is far shorter; a longer one is unknown, and is read no further.
constexpr std::size_t TokenLimit = 32;

// Sets up the backend for a run; may be called again to start afresh (tests). Drops the final
// report and the recorded events.
void Configure(const Options& options);

// The event lines recorded since Configure ("key 13", "text 450 250 k pro konec", ...) when the
// events are not printed.
const std::vector<std::string>& Events();
void ClearEvents();

// Adds a line of output after the events so far, where the events go: for the final report.
void Print(std::string_view line);

// Keys and presses still unread of those read from the script so far.
std::size_t KeysLeft();

// Called once when the run ends, after the last event and before the final line ("exit N" or
// "keys-exhausted"), in either StopMode; chess-headless prints the board and writes the
// screenshot from here.
void SetFinalReport(void (*report)());

// Writes the screen as a 640 x 480 RGB PNG; returns false when the file cannot be written. A
// regular file (or none yet) is replaced: the PNG is written beside it and renamed over it once
// whole. Anything else, a device, a FIFO or standard output, is written through as it is. A failure
// leaves what was there.
bool WriteScreenshot(const std::string& pngPath);

// The exit status of a run whose output is lost: the event lines could not be written to standard
// output, or the final report could not be made (a screenshot that cannot be written). It takes
// the place of the game's exit code, so that a lost run is never taken for a good one.
constexpr int OutputLost = 74;

// Tells on standard error what part of the output is lost ("chess-headless: " and the problem);
// the run then ends with OutputLost. A failed write of the event lines does this by itself, and
// ends the run at once.
void ReportLostOutput(std::string_view problem);

}  // namespace headless
