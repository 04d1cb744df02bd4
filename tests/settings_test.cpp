// The settings dialog and its file, through the real chess-headless program.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using harness::GameFolder;
using harness::RunGame;

// Expected file content for a list of settings: each value takes two bytes, low byte first, so 5
// gives 05 00 and -2 gives FE FF. GameFolder::WriteConfig encodes the same way, and the two must
// stay in step.
std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return bytes;
}

// Compares whole lines, so a question that is asked again counts again, while a line that merely
// starts the same does not.
long Count(const harness::Run& run, const std::string& line) {
  return std::count(run.lines.begin(), run.lines.end(), line);
}

// The nine lines shown before the first answer, in their order, for these shown values.
std::vector<std::string> ShownLines(const std::string& size, const std::string& depth,
                                    const std::string& display, const std::string& random) {
  // Labels and values alternate: the four values sit at indexes 1, 3, 5 and 7, and the closing
  // question is last.
  return {
      "text 5 1 aktualni nastaveni je : velikost figurek = ",
      "text 350 1 " + size,
      "text 5 15 hloubka prohledavani stromu(pocita se tah kazdeho z hracu) = ",
      "text 490 15 " + depth,
      "text 5 30 zobrazeni prohledavani stromu = ",
      "text 310 30 " + display,
      "text 5 45 hloubka nahodnyho prohledavani (0=vypnuto,jedine 2 ma smysl) =",
      "text 510 45 " + random,
      "text 5 60 chces to zmenit ?  (a)no/(n)e",
  };
}

// The four stored words are size, depth, display and random depth, in file order; lines is what
// the dialog must show for them.
struct ShownCase {
  std::vector<std::int16_t> config;
  std::vector<std::string> lines;
};

// Only size 1 shows as "mala"; 0, 2 and negative sizes all show as "velka". Display 1 and 2 have
// their own texts and the other values here read "vypnuto". The extreme values check that depths
// are printed as signed 16-bit numbers.
TEST(SettingsDialog, ShowsTheStoredValuesAtTheirPlaces) {
  const std::vector<ShownCase> cases = {
      {{1, 3, 3, 0}, ShownLines("mala", "3", "vypnuto", "0")},
      {{2, 4, 1, 2}, ShownLines("velka", "4", "zapnuto - nezastavuje se", "2")},
      {{0, 9, 2, 1}, ShownLines("velka", "9", "zapnuto - krokovani po jednom tahu", "1")},
      {{-1, -5, 7, -2}, ShownLines("velka", "-5", "vypnuto", "-2")},
      {{-32768, 32767, -32768, 32767}, ShownLines("velka", "32767", "vypnuto", "32767")},
      {{32767, -32768, 0, -32768}, ShownLines("velka", "-32768", "vypnuto", "-32768")},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteConfig(c.config);
    // The n declines the change, 2 and b answer the players and colour questions, and then the
    // script is empty, which is why the last line is keys-exhausted.
    const auto run = RunGame(folder, "n 2 b");
    const auto texts = run.With("text ");
    // Nine shown lines and two questions make eleven; the assertion must stop the test here,
    // because the code below indexes up to texts[10].
    ASSERT_GE(texts.size(), 11u) << c.lines[1];
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 9), c.lines);
    // The questions of the changes are not asked, the players and colour questions are.
    EXPECT_EQ(texts[9], "text 5 135 budou hrat (1) hrac/(2) hraci ?");
    EXPECT_EQ(texts[10], "text 5 150 jakou chces barvu ?  (c)erna/(b)ila");
    // Row 75 holds the first of the four change questions, so its absence shows that the changes
    // were not entered.
    EXPECT_TRUE(run.With("text 5 75").empty());
    EXPECT_EQ(run.lines.back(), "keys-exhausted");
  }
}

TEST(SettingsDialog, AnswersOtherThanALeaveTheFileUntouched) {
  // The settings 2, 4, 3, 0 fill eight bytes, and two more follow them. A rewrite with the very
  // same values would still drop the last two, so the comparison notices any save at all.
  const std::vector<std::uint8_t> tenBytes = {2, 0, 4, 0, 3, 0, 0, 0, 0xAB, 0xCD};
  // The capital A is among the refusals: just the lower-case a opens the changes.
  for (const char* answer : {"n", "A", "x", "enter"}) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteFile("config.txt", tenBytes);
    const auto run = RunGame(folder, std::string(answer) + " 1 b k x");
    EXPECT_EQ(run.exitStatus, 0) << answer;
    EXPECT_EQ(folder.ReadFile("config.txt"), tenBytes) << answer;
  }
}

// keys holds the four answers in the order of the questions, and stored the words they must leave
// in the file.
struct ChangeCase {
  std::string keys;
  std::vector<std::int16_t> stored;
};

TEST(SettingsDialog, AnswerARewritesTheFileWithTheKeyValues) {
  // A digit gives its value; every other key, a sign or a blank included, gives 0.
  const std::vector<ChangeCase> cases = {
      {"2 7 1 0", {2, 7, 1, 0}},
      {"1 9 2 2", {1, 9, 2, 2}},
      {"x 0 5 9", {0, 0, 5, 9}},
      {"- space A #48", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    folder.AddPieces();
    folder.WriteFile("config.txt", {1, 0, 3, 0, 3, 0, 0, 0, 0xAB, 0xCD});
    // For the first case the script is "a 2 7 1 0 2 b k x": the a opens the changes, the next four
    // keys become 02 00 07 00 01 00 00 00 in the file, and the rest picks players and colour and
    // ends the program.
    const auto run = RunGame(folder, "a " + c.keys + " 2 b k x");
    EXPECT_EQ(run.exitStatus, 0) << c.keys;
    // The ten bytes become exactly the eight of the new settings.
    EXPECT_EQ(folder.ReadFile("config.txt"), Bytes(c.stored)) << c.keys;
    // The blank after the 5 keeps to column 5, so the values at columns 350, 490, 310 and 510 drop
    // out. The dialog's five labels come first, which puts the six questions at indexes 5 to 10.
    const auto texts = run.With("text 5 ");
    const std::vector<std::string> questions = {
        "text 5 75 velikost figurek ,  1=male , 2=velke",
        "text 5 90 hloubka prohledavani ?",
        "text 5 105 zobrazeni prohledavani stromu 1=bez krokovani 2=krokovani 3=vypnuto",
        "text 5 120 hloubka nahodneho prohledavani ?",
        "text 5 135 budou hrat (1) hrac/(2) hraci ?",
        "text 5 150 jakou chces barvu ?  (c)erna/(b)ila",
    };
    ASSERT_GE(texts.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 5, texts.begin() + 11), questions);
  }
}

TEST(SettingsDialog, SavedValuesAreShownByTheNextGame) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({2, 3, 3, 0});
  // One script covers two games. In the first, x 5 2 1 stores 0, 5, 2, 1; after its k the key a
  // leads to another game, whose dialog is answered with n, and after the second k the key x ends
  // the program.
  const auto run = RunGame(folder, "a x 5 2 1 2 b k a n 2 b k x");
  EXPECT_EQ(run.exitStatus, 0);
  // Size 0 shows as "velka" and the new values are read back from the file.
  EXPECT_EQ(Count(run, "text 350 1 velka"), 2);
  // The first game shows depth 3, display off and random depth 0, so these three lines can come
  // only from the second one.
  EXPECT_TRUE(run.Has("text 490 15 5"));
  EXPECT_TRUE(run.Has("text 310 30 zapnuto - krokovani po jednom tahu"));
  EXPECT_TRUE(run.Has("text 510 45 1"));
  EXPECT_EQ(folder.ReadFile("config.txt"), Bytes({0, 5, 2, 1}));
}

TEST(SettingsDialog, PlayersAndColourQuestionsRepeatOnOtherKeys) {
  GameFolder folder;
  folder.AddPieces();
  folder.WriteConfig({2, 1, 3, 0});
  // 3, x and enter are no answer to the players question; C, B and 1 none to the colour question.
  const auto run = RunGame(folder, "n 3 x enter 2 C B 1 c", {"--board"});
  // Three refused keys and the accepted one make four askings, here and for the colour question
  // below.
  EXPECT_EQ(Count(run, "text 5 135 budou hrat (1) hrac/(2) hraci ?"), 4);
  EXPECT_EQ(Count(run, "text 5 150 jakou chces barvu ?  (c)erna/(b)ila"), 4);
  // Two players with black at the bottom: no computer move, black's king on column 4 of row 8.
  EXPECT_TRUE(run.With("text 450 150").empty());
  EXPECT_TRUE(run.Has("board 8 25 27 30 32 31 29 28 26"));
  EXPECT_EQ(run.lines.back(), "keys-exhausted");
}

// The folder gets its pieces but no config.txt. The program must fail before the dialog shows
// anything, and report the same code in its message, its exit status and its last output line.
TEST(SettingsFile, MissingFileEndsWithError2) {
  GameFolder folder;
  folder.AddPieces();
  const auto run = RunGame(folder, "n 1 b");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.errors.find("Runtime error 2: file not found: config.txt"), std::string::npos)
      << run.errors;
  EXPECT_TRUE(run.With("text ").empty());
  EXPECT_EQ(run.lines.back(), "exit 2");
}

TEST(SettingsFile, ShortFileEndsWithError100) {
  // Four values need eight bytes. Length 7 lacks just the high byte of the last value, 6 lacks
  // that value entirely, 1 breaks off inside the first value, and 0 is a file that exists but is
  // empty, which must give 100 and not the 2 of a missing file.
  for (std::size_t length : {0u, 1u, 6u, 7u}) {
    GameFolder folder;
    folder.AddPieces();
    const std::vector<std::uint8_t> bytes = {2, 0, 4, 0, 3, 0, 0};
    folder.WriteFile("config.txt", {bytes.begin(), bytes.begin() + length});
    const auto run = RunGame(folder, "n 1 b");
    EXPECT_EQ(run.exitStatus, 100) << length;
    EXPECT_NE(run.errors.find("Runtime error 100"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("config.txt"), std::string::npos) << run.errors;
    EXPECT_TRUE(run.With("text ").empty());
  }
}

// Makes a file immutable for its lifetime, so that nothing can replace or change it, even for the
// superuser.
class ImmutableFile {
 public:
  // If the file cannot be opened or its flags read or set, the object stays inactive and the
  // caller must check Active(). The flags are set as one whole word, so the new bit is added to
  // those already there, and flags_ keeps the old word for the destructor.
  explicit ImmutableFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
    int locked = flags_ | FS_IMMUTABLE_FL;
    active_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &locked) == 0;
  }
  // The old flags must be back before the GameFolder is destroyed, since an immutable file cannot
  // be deleted, even by the superuser.
  ~ImmutableFile() {
    if (active_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would restore the flags and close the same descriptor a second time.
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool Active() const { return active_; }

 private:
  int fd_;
  int flags_ = 0;
  bool active_ = false;
};

TEST(SettingsFile, FailedSaveEndsWithItsErrorAndKeepsTheOldFile) {
  GameFolder folder;
  folder.AddPieces();
  const std::vector<std::uint8_t> old = {2, 0, 4, 0, 3, 0, 0, 0, 0xAB, 0xCD};
  folder.WriteFile("config.txt", old);
  // Declared outside the block so that the result outlives the lock.
  harness::Run run;
  {
    ImmutableFile lock(folder.Path() / "config.txt");
    // Setting the flag needs a privilege ordinary users lack as well as support from the file
    // system, so the test is skipped rather than failed. The skip returns from the test, and the
    // destructors still run.
    if (!lock.Active()) GTEST_SKIP() << "this file system cannot lock the settings file";
    run = RunGame(folder, "a 1 2 3 0 1 b k x");
  }
  // The code is taken from the message instead of being fixed here; what matters is that it is not
  // 0 and agrees with the exit status and the last line.
  std::smatch report;
  ASSERT_TRUE(
      std::regex_search(run.errors, report, std::regex("Runtime error (\\d+): .*config\\.txt")))
      << run.errors;
  EXPECT_EQ(run.exitStatus, std::stoi(report[1]));
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(run.lines.back(), "exit " + std::to_string(run.exitStatus));
  // The game does not go on to the players question, and the old settings are whole.
  EXPECT_TRUE(run.With("text 5 135").empty());
  EXPECT_EQ(folder.ReadFile("config.txt"), old);
}

}  // namespace
