#include "game/settings.h"

#include <span>
#include <string>
#include <string_view>

#include "game/board.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view ConfigName = "config.txt";

constexpr std::int16_t DialogX = 5;

// The text for the display mode: every value other than 1 and 2 means the search is not shown.
std::string_view TreeDisplayText(std::int16_t mode) {
  switch (mode) {
    case ShownDisplay:
      return "zapnuto - nezastavuje se";
    case SteppingDisplay:
      return "zapnuto - krokovani po jednom tahu";
    default:
      return "vypnuto";
  }
}

// A key read as a one-character decimal number: a digit gives its value, anything else 0.
std::int16_t KeyValue(unsigned char key) {
  return key >= '0' && key <= '9' ? static_cast<std::int16_t>(key - '0') : 0;
}

// The keys of each question, labelled as its text labels them; the name of a key whose label is
// a bare digit says what it answers, in the question's words.
constexpr OfferedKey ChangeKeys[] = {{"ano", 'a'}, {"ne", 'n'}};
constexpr OfferedKey SizeKeys[] = {{"1=male", '1'}, {"2=velke", '2'}};
constexpr OfferedKey DepthKeys[] = {
    {"1", '1', false, "hloubka 1"}, {"2", '2', false, "hloubka 2"}, {"3", '3', false, "hloubka 3"},
    {"4", '4', false, "hloubka 4"}, {"5", '5', false, "hloubka 5"}, {"6", '6', false, "hloubka 6"},
    {"7", '7', false, "hloubka 7"}, {"8", '8', false, "hloubka 8"}, {"9", '9', false, "hloubka 9"}};
constexpr OfferedKey DisplayKeys[] = {
    {"1=bez krokovani", '1'}, {"2=krokovani", '2'}, {"3=vypnuto", '3'}};
constexpr OfferedKey RandomDepthKeys[] = {
    {"0=vypnuto", '0', false, "hloubka nahodneho prohledavani 0=vypnuto"},
    {"2", '2', false, "hloubka nahodneho prohledavani 2"}};
constexpr OfferedKey PlayerKeys[] = {{"1 hrac", '1'}, {"2 hraci", '2'}};
constexpr OfferedKey ColourKeys[] = {{"cerna", 'c'}, {"bila", 'b'}};

// Writes the question and returns its answer, a key's value.
std::int16_t AskDigit(std::int16_t y, std::string_view question, std::span<const OfferedKey> keys) {
  OutTextXY(DialogX, y, question);
  OfferKeys(keys);
  return KeyValue(ReadKey());
}

void LoadSettings(std::int16_t& depth, std::int16_t& size) {
  TypedFile file;
  Assign(file, ConfigName);
  Reset(file);
  ReadRecord(file, size);
  ReadRecord(file, depth);
  ReadRecord(file, treeDisplay);
  ReadRecord(file, randomDepth);
  Close(file);
}

// The new file is written beside the old one and takes its place only once it is complete, so a
// save that fails halfway leaves the earlier settings whole.
void SaveSettings(std::int16_t depth, std::int16_t size) {
  TypedFile file;
  Assign(file, ConfigName);
  RewriteReplacing(file);
  WriteRecord(file, size);
  WriteRecord(file, depth);
  WriteRecord(file, treeDisplay);
  WriteRecord(file, randomDepth);
  Close(file);
}

void ShowSettings(std::int16_t depth, std::int16_t size) {
  OutTextXY(DialogX, 1, "aktualni nastaveni je : velikost figurek = ");
  OutTextXY(350, 1, size == 1 ? "mala" : "velka");
  OutTextXY(DialogX, 15, "hloubka prohledavani stromu(pocita se tah kazdeho z hracu) = ");
  OutTextXY(490, 15, std::to_string(depth));
  OutTextXY(DialogX, 30, "zobrazeni prohledavani stromu = ");
  OutTextXY(310, 30, TreeDisplayText(treeDisplay));
  OutTextXY(DialogX, 45, "hloubka nahodnyho prohledavani (0=vypnuto,jedine 2 ma smysl) =");
  OutTextXY(510, 45, std::to_string(randomDepth));
  OutTextXY(DialogX, 60, "chces to zmenit ?  (a)no/(n)e");
}

}  // namespace

void EditSettings(std::int16_t& side, std::int16_t& players, std::int16_t& depth,
                  std::int16_t& size) {
  LoadSettings(depth, size);
  ShowSettings(depth, size);

  OfferKeys(ChangeKeys);
  if (ReadKey() == 'a') {
    size = AskDigit(75, "velikost figurek ,  1=male , 2=velke", SizeKeys);
    depth = AskDigit(90, "hloubka prohledavani ?", DepthKeys);
    treeDisplay = AskDigit(
        105, "zobrazeni prohledavani stromu 1=bez krokovani 2=krokovani 3=vypnuto", DisplayKeys);
    randomDepth = AskDigit(120, "hloubka nahodneho prohledavani ?", RandomDepthKeys);
    SaveSettings(depth, size);
  }

  for (;;) {
    OutTextXY(DialogX, 135, "budou hrat (1) hrac/(2) hraci ?");
    OfferKeys(PlayerKeys);
    const unsigned char key = ReadKey();
    if (key == '1' || key == '2') {
      players = key - '0';
      break;
    }
  }

  for (;;) {
    OutTextXY(DialogX, 150, "jakou chces barvu ?  (c)erna/(b)ila");
    OfferKeys(ColourKeys);
    const unsigned char key = ReadKey();
    if (key == 'c' || key == 'b') {
      side = key == 'c' ? 1 : 0;
      break;
    }
  }
}
