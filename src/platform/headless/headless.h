// The in-memory backend: the screen lives in memory, keys come from a script, and every drawing
// operation and key is recorded as one event line. chess-headless runs the game on it, and tests
// drive the game's routines through it in-process.
#pragma once

#include <cstdint>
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
};

// Turns a script (tokens separated by white space) into key codes and presses: a one-character
// token is that key; enter, esc, space, up, down, left, right name keys (an arrow gives 0 and then
// its scan code); #N gives the raw code N; press:X,Y is a press on the screen's pixel (X, Y).
// Returns false and sets error for a token it does not know.
bool ParseKeyScript(const std::string& script, std::vector<PlayerInput>& inputs,
                    std::string& error);

// Sets up the backend for a run; may be called again to start afresh (tests). Drops the final
// report and the recorded events.
void Configure(const Options& options);

// The event lines recorded since Configure ("key 13", "text 450 250 k pro konec", ...) when the
// events are not printed.
const std::vector<std::string>& Events();
void ClearEvents();

// Adds a line of output after the events so far, where the events go: for the final report.
void Print(std::string_view line);

// Keys and presses still unread in the script.
std::size_t KeysLeft();

// Called once when the run ends, after the last event and before the final line ("exit N" or
// "keys-exhausted"), in either StopMode; chess-headless prints the board and writes the
// screenshot from here.
void SetFinalReport(void (*report)());

// Writes the screen as a 640 x 480 RGB PNG; returns false when the file cannot be written.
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
