// The tutorial's content: the chain of steps of the intro, the chosen
// chapters and the outro, built from one table; the chapter choice before
// the game and the fixed character of the tutorial; start and stop.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "ft_steps.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "sb.h"
#include "snd.h"
#include "sv_master.h"
#include "tb.h"

// The tutorial is data: constant tables become a singly linked list of heap-allocated TutorialStep
// records, and the tables are joined to each other by their four-character tags. FTStartTutorial
// strings together the intro, each chapter whose FTChapterFlags entry is 1 and the outro, then
// resets the shared FTStateBlock and raises FTRunning and FTActive. FTStopTutorial takes all of
// that down again and also serves as the clean-up of a failed start. FTChooseMission fills the
// flags, so it has to run before the start for a choice to count, while FTSetStartDefaults only
// writes the player's start record.
int32_t FTChapterFlags[FT_CHAPTERS] = {1, 1, 1, 1, 1};

namespace {

// Packs four characters into one number, the first in the highest byte: "c1sA" becomes 0x63317341.
// The array parameter of five counts the closing NUL, which is not packed.
constexpr uint32_t Tag(const char (&t)[5]) {
  return (uint32_t)(uint8_t)t[0] << 24 | (uint32_t)(uint8_t)t[1] << 16 | (uint32_t)(uint8_t)t[2] << 8 |
         (uint32_t)(uint8_t)t[3];
}

// One row of the chain: the part it belongs to (0 the intro, 1..5 the
// chapters, 6 the outro) and the step's fields.
struct Row {
  // Also the index into kPartNames and, for 0 to 5, the voice bank slot.
  int part;
  const char* tag;
  int kind;
  // Text ids; 0 means the step has no such text. A zero in remind or done also keeps BuildPart
  // from deriving the matching sample name.
  int main, remind, aux, done;
  const char* sample;
  const char* aux_sample;
  // All three are in ticks: idleness before the reminder, the length of the success state, and the
  // step's begin_time.
  uint32_t remind_delay, success, begin;
  int goal_event, goal_state, partial;
  FTPhaseFn start_end;
  FTEventFn goal_test, check;
  uint32_t actions, contacts;
};
// The largest uint32_t, 4294967295, used as the reminder delay of steps that are never to remind.
constexpr uint32_t NEVER = (uint32_t)-1;

// Row order within a part is the playing order, whatever the tags suggest: chapter 4 runs c4s4,
// c4s2, c4s5. Masks are written out in full per row and are not added up by code; in chapter 1
// they grow from 0x1 (family tree) over 0x3 (and privileges) to 0x1837. The rows with goal event
// 1, an id without a name in ft.h, all carry a goal_test. The outro's 0xFFFFFFF7 permits every
// action bit except 8, advancing the game.
const Row kChain[] = {
    {0, "INTR", 4, 7365, 0, 0, 0, "TUTORIAL_MAIN_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, nullptr, nullptr, nullptr, 0, 0},
    {1, "ntr1", 0, 7371, 0, 0, 0, "CHAPTER_1_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0, 0},
    {1, "c1sA", 1, 7373, 7375, 0, 7376, "CHAPTER_1_A_MAIN", nullptr, 1065, 355, 0, 22, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0, 0},
    {1, "c1sC", 2, 7377, 7380, 7379, 7381, "CHAPTER_1_C_MAIN", "Chapter_1_C_Aux", 1065, 142, 8520, 6, 9, 7, nullptr, nullptr, FTCheckNoEntry, 0x1, 0},
    {1, "c1sD", 2, 7382, 7385, 7384, 7386, "CHAPTER_1_D_MAIN", "Chapter_1_D_Aux", 1065, 142, 8520, 8, 9, 9, nullptr, nullptr, FTCheckNoEntry, 0x3, 0},
    {1, "c1sE", 2, 7387, 7390, 7389, 7391, "CHAPTER_1_E_MAIN", "Chapter_1_E_Aux", 1065, 142, 8520, 1, 9, 0, nullptr, FTGoalCompare, FTCheckNoEntry, 0x7, 0},
    {1, "c1sF", 1, 7392, 0, 0, 0, "CHAPTER_1_F_MAIN", nullptr, 1065, 71, 71, 3, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0x7, 0},
    {1, "c1sG", 1, 7394, 7396, 0, 7397, "CHAPTER_1_G_MAIN", nullptr, 1065, 142, 8520, 12, 10, 0, nullptr, nullptr, FTCheckNoEntry, 0x17, 0},
    {1, "c1sH", 1, 7398, 7400, 0, 7401, "CHAPTER_1_H_MAIN", nullptr, 1065, 142, 8520, 19, 10, 0, nullptr, nullptr, FTCheckNoEntry, 0x817, 0},
    {1, "c1sI", 1, 7402, 7404, 0, 7405, "CHAPTER_1_I_MAIN", nullptr, 1065, 142, 8520, 20, 10, 0, nullptr, nullptr, FTCheckNoEntry, 0x1817, 0},
    {1, "c1sJ", 1, 7406, 7408, 0, 7409, "CHAPTER_1_J_MAIN", nullptr, 1065, 355, 8520, 13, 10, 0, nullptr, FTGoalMapMarket, FTCheckNoEntry, 0x1837, 0},
    {1, "utr1", 3, 7410, 0, 0, 0, "CHAPTER_1_OUTRO", nullptr, NEVER, 355, 0, 0, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0x1837, 0},
    {2, "ntr2", 0, 7412, 0, 0, 0, "CHAPTER_2_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0x1837, 0},
    {2, "c2sA", 1, 7414, 7416, 0, 7417, "CHAPTER_2_A_MAIN", nullptr, 1065, 142, 8520, 1, 10, 0, nullptr, FTGoalMapTable, FTCheckNoEntry, 0x1837, 0},
    {2, "c2sB", 1, 7418, 7420, 0, 7421, "CHAPTER_2_B_MAIN", nullptr, 1065, 213, 8520, 1, 11, 0, FTStartTownHall270, FTGoalEnter270, FTCheckTownHall270, 0x5837, 0},
    {2, "c2sC", 1, 7422, 7424, 0, 7425, "CHAPTER_2_C_MAIN", nullptr, 1065, 142, 8520, 1, 10, 0, nullptr, FTGoalEnter272, FTCheckEnter272, 0x5837, 0xE00},
    {2, "c2sD", 1, 7426, 7428, 0, 7429, "CHAPTER_2_C1_MAIN", nullptr, 1065, 142, 8520, 1, 10, 0, nullptr, FTGoalLeave272, FTCheckOnlyLeave, 0x5837, 0x1E00},
    {2, "c2sE", 1, 7430, 7432, 0, 7433, "CHAPTER_2_D_MAIN", nullptr, 1065, 142, 8520, 1, 10, 0, FTEndEnterMarket, FTGoalMine, FTCheckEnterTownHall, 0x5837, 0x1E00},
    {2, "c2sF", 1, 7434, 7436, 0, 7437, "CHAPTER_2_E_MAIN", nullptr, 1065, 142, 8520, 1, 10, 0, FTEndEnterMarket, FTGoalResidenceRoom, FTCheckEnterHallOrHome, 0x5837, 0x1E00},
    {2, "c2sG", 1, 7438, 7440, 0, 0, "CHAPTER_2_F_MAIN", nullptr, 1065, 142, 1065, 1, 10, 0, nullptr, FTGoalForgeRoom, FTCheckEnterHallHomeWork, 0x5837, 0x1E00},
    {2, "utr2", 3, 7441, 0, 0, 0, "CHAPTER_2_OUTRO", nullptr, NEVER, 355, 0, 0, 11, 0, nullptr, nullptr, nullptr, 0x5837, 0x1E00},
    {3, "ntr3", 0, 7443, 0, 0, 0, "CHAPTER_3_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, FTStartEnterForge, nullptr, nullptr, 0x5837, 0x1E00},
    {3, "c3s1", 2, 7445, 7451, 0, 7450, "CHAPTER_3_A_MAIN", nullptr, 1065, 213, 1420, 29, 11, 0, nullptr, nullptr, FTCheckStayInForge, 0x5837, 0x1E10},
    {3, "c3s2", 2, 7452, 7457, 7456, 7458, "CHAPTER_3_B_MAIN", "Chapter_3_B_Step_Aux", 1065, 213, 1420, 31, 9, 32, FTStartWalkToWork, nullptr, FTCheckProduce341, 0x5837, 0x1E30},
    {3, "c3s4", 2, 7459, 7465, 7464, 7466, "CHAPTER_3_D_MAIN", "Chapter_3_D_Aux", 1065, 142, 1420, 33, 10, 34, nullptr, nullptr, FTCheckStayInForge, 0x5837, 0x1E70},
    {3, "c3s6", 2, 7467, 7473, 7472, 7474, "CHAPTER_3_E_MAIN", "Chapter_3_E_Step_Aux", 1420, 213, 1420, 35, 9, 36, nullptr, nullptr, FTCheckCartToMarket, 0x5837, 0x1F70},
    {3, "c3s7", 1, 7475, 0, 0, 0, "CHAPTER_3_F_MAIN", nullptr, 1420, 71, 426, 3, 11, 0, nullptr, nullptr, FTCheckStayInForge, 0x5837, 0x1F70},
    {3, "c3s8", 2, 7477, 7480, 7479, 7481, "CHAPTER_3_G_MAIN", "Chapter_3_G_Step_Aux", 1065, 213, 1420, 23, 9, 36, nullptr, nullptr, FTCheckTradeRound, 0x5837, 0x1F70},
    {3, "c3s9", 1, 7482, 0, 0, 0, "CHAPTER_3_H_MAIN", nullptr, 1065, 71, 355, 3, 11, 0, nullptr, nullptr, FTCheckNoEntry, 0x5837, 0x1F70},
    {3, "c3sA", 2, 7484, 0, 7486, 7488, "CHAPTER_3_I_MAIN", "Chapter_3_I_Step_Aux", 1065, 213, 1420, 18, 9, 38, nullptr, nullptr, FTCheckBuy464, 0x5C37, 0x1E70},
    {3, "utr3", 3, 7489, 0, 0, 0, "CHAPTER_3_OUTRO", nullptr, NEVER, 355, 0, 0, 11, 0, nullptr, nullptr, nullptr, 0x5837, 0x1F70},
    {4, "ntr4", 0, 7491, 0, 0, 0, "CHAPTER_4_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, FTStartEnterForge, nullptr, nullptr, 0x5837, 0x1F70},
    {4, "c4s4", 2, 7493, 7496, 7495, 7497, "CHAPTER_4_D_MAIN", "Chapter_4_D_Aux", 1065, 142, 8520, 1, 10, 0, FTStartGiveMoney, FTGoalWorkshopUpgrade, FTCheckWorkshopUpgradeDialog, 0x5A37, 0x1F70},
    {4, "c4s2", 2, 7498, 7501, 7500, 7502, "CHAPTER_4_B_MAIN", "Chapter_4_B_Aux", 1065, 142, 8520, 1, 10, 0, FTStartGiveMoney, FTGoalWorkshopOptions, FTCheckWorkshopUpgrade, 0x5B77, 0x1F70},
    {4, "c4s5", 2, 7503, 7506, 7505, 7507, "CHAPTER_4_E_MAIN", "Chapter_4_E_Aux", 1065, 142, 8520, 1, 10, 0, FTStartGiveMoney, FTGoalHomeUpgrade, FTCheckHomeUpgrade, 0x5F77, 0x1F70},
    {4, "utr4", 3, 7508, 0, 0, 0, "CHAPTER_4_OUTRO", nullptr, NEVER, 355, 0, 0, 11, 0, nullptr, nullptr, nullptr, 0x1837, 0x1F70},
    {5, "ntr5", 0, 7510, 0, 0, 0, "CHAPTER_5_INTRO", nullptr, NEVER, 142, 0, 0, 11, 0, FTStartEnterHome, nullptr, nullptr, 0x5F77, 0x1F70},
    {5, "c5s1", 1, 7512, 7514, 0, 7515, "CHAPTER_5_B_MAIN", nullptr, 1065, 355, 426, 44, 11, 0, nullptr, nullptr, nullptr, 0x1877, 0x1F78},
    {5, "c5s3", 1, 7526, 7528, 0, 7529, "CHAPTER_5_D_MAIN", nullptr, 1065, 142, 8520, 15, 10, 0, nullptr, nullptr, nullptr, 0x18F7, 0x1F78},
    {5, "c5s2", 2, 7516, 7519, 7518, 7520, "CHAPTER_5_C_MAIN", "Chapter_5_C_Step_Aux", 1065, 213, 1420, 23, 9, 41, FTStartMarketGoods, nullptr, FTCheckSell341, 0x1877, 0},
    {5, "c5s2", 2, 7521, 7524, 7523, 7525, "CHAPTER_5_C1_MAIN", "Chapter_5_C1_Step_Aux", 1065, 213, 8520, 20, 9, 45, nullptr, nullptr, nullptr, 0x1877, 0},
    {5, "c5s4", 1, 7530, 7532, 0, 7533, "CHAPTER_5_E_MAIN", nullptr, 1065, 355, 8520, 46, 10, 0, FTStartGrantRight, nullptr, nullptr, 0x18F7, 0x3F78},
    {5, "c5s5", 1, 7534, 7536, 0, 7537, "CHAPTER_5_F_MAIN", nullptr, 1065, 213, 8520, 47, 10, 0, FTStepOffice, nullptr, nullptr, 0x18F7, 0xBF78},
    {5, "c5s6", 1, 7538, 0, 0, 0, "CHAPTER_5_G_MAIN", nullptr, 1065, 142, 0, 48, 11, 0, FTStartCouncil, nullptr, nullptr, 0x18F7, 0xBF78},
    {6, "OUTR", 5, 7368, 0, 0, 0, "TUTORIAL_MAIN_OUTRO", nullptr, NEVER, 0, 0, 0, 11, 0, nullptr, nullptr, nullptr, 0xFFFFFFF7, 0},
};

// The scripts of chapter 3, every part standing 710 ticks.
struct PartRow {
  // Has to equal the tag of a kChain row; a tag that matches none is silently ignored.
  const char* tag;
  int position, text;
  const char* sample;
};
// FillParts copies the rows of one tag in table order, so the order here is the order of the
// panels in the step's parts array.
const PartRow kParts[] = {
    {"c3s1", FT_POS_RIGHT, 7447, "CHAPTER_3_A_STEP_RIGHT"}, {"c3s1", FT_POS_LEFT, 7448, "CHAPTER_3_A_STEP_LEFT"},
    {"c3s1", FT_POS_TOP, 7449, "CHAPTER_3_A_STEP_TOP"},     {"c3s2", FT_POS_RIGHT, 7454, "CHAPTER_3_B_STEP_RIGHT"},
    {"c3s2", FT_POS_LEFT, 7455, "CHAPTER_3_B_STEP_LEFT"},   {"c3s4", FT_POS_RIGHT, 7461, "CHAPTER_3_D_STEP_RIGHT"},
    {"c3s4", FT_POS_LEFT, 7462, "CHAPTER_3_D_STEP_LEFT"},   {"c3s4", FT_POS_LEFT, 7463, "CHAPTER_3_D_STEP_NEXT_LEFT"},
    {"c3s6", FT_POS_RIGHT, 7469, "CHAPTER_3_E_STEP_RIGHT"}, {"c3s6", FT_POS_LEFT, 7470, "CHAPTER_3_E_STEP_LEFT"},
    {"c3s6", FT_POS_TOP, 7471, "CHAPTER_3_E_STEP_TOP"},
};
constexpr uint32_t PART_TICKS = 710;

// The pointer's curves: for the screen widths 800 and 1024 and one set for
// every other width; the three times.
struct AnimRow {
  // Matched against the step's tag like PartRow's, and several rows may share one tag.
  const char* tag;
  int first_of_tag;  // 1 on the first step of a tag that has two (c5s2)
  // Pixel positions, four per curve; FillAnims picks one of the three sets when the step is built,
  // so a later change of screen width does not reach a chain that already exists.
  FTPoint w800[4], w1024[4], other[4];
  uint32_t start, duration, end;
};
// The position of a row among those of its tag is the animation index in the step, so c3s8 has
// indices 0 to 4 and reordering its rows changes what an index means. Rows with four equal points
// hold the pointer still, since a cubic curve over equal points yields that point for every t.
const AnimRow kAnims[] = {
    {"c3s2", 0, {{400, 300}, {450, 380}, {520, 420}, {560, 470}}, {{512, 384}, {570, 470}, {650, 520}, {700, 600}},
     {{500, 360}, {560, 440}, {640, 500}, {690, 560}}, 35, 142, 71},
    {"c3s6", 0, {{400, 300}, {480, 250}, {560, 220}, {640, 200}}, {{512, 384}, {600, 320}, {700, 280}, {820, 250}},
     {{500, 360}, {590, 300}, {690, 260}, {800, 240}}, 35, 142, 71},
    {"c3s6", 0, {{400, 300}, {330, 380}, {260, 430}, {200, 480}}, {{512, 384}, {420, 470}, {330, 540}, {260, 600}},
     {{500, 360}, {410, 450}, {320, 520}, {250, 580}}, 35, 142, 71},
    {"c3s8", 0, {{150, 200}, {260, 300}, {420, 330}, {560, 330}}, {{200, 260}, {340, 380}, {540, 420}, {720, 420}},
     {{190, 240}, {330, 360}, {520, 400}, {690, 400}}, 35, 142, 71},
    {"c3s8", 0, {{600, 200}, {560, 300}, {480, 360}, {420, 400}}, {{760, 260}, {720, 380}, {620, 460}, {540, 510}},
     {{740, 240}, {700, 360}, {600, 440}, {520, 490}}, 35, 142, 71},
    {"c3s8", 0, {{400, 300}, {500, 340}, {600, 420}, {700, 520}}, {{512, 384}, {640, 440}, {770, 540}, {900, 660}},
     {{500, 360}, {620, 420}, {740, 520}, {860, 630}}, 35, 142, 71},
    {"c3s8", 0, {{560, 330}, {560, 330}, {560, 330}, {560, 330}}, {{720, 420}, {720, 420}, {720, 420}, {720, 420}},
     {{690, 400}, {690, 400}, {690, 400}, {690, 400}}, 0, 7, 21},
    {"c3s8", 0, {{420, 400}, {420, 400}, {420, 400}, {420, 400}}, {{540, 510}, {540, 510}, {540, 510}, {540, 510}},
     {{520, 490}, {520, 490}, {520, 490}, {520, 490}}, 0, 7, 21},
    {"c3sA", 0, {{400, 300}, {300, 360}, {220, 420}, {160, 500}}, {{512, 384}, {390, 460}, {280, 540}, {200, 640}},
     {{500, 360}, {380, 440}, {270, 520}, {190, 620}}, 35, 170, 106},
    {"c5s2", 1, {{140, 170}, {250, 290}, {450, 290}, {600, 305}}, {{250, 255}, {400, 400}, {600, 450}, {710, 390}},
     {{626, 350}, {636, 430}, {376, 440}, {336, 320}}, 35, 177, 106},
    {"c5s2", 1, {{700, 310}, {700, 310}, {700, 310}, {700, 310}}, {{924, 310}, {924, 310}, {924, 310}, {924, 310}},
     {{560, 420}, {710, 370}, {860, 320}, {1020, 310}}, 0, 7, 21},
};

struct ChooserRow {
  const char* tag;
  FTChooserFn chooser;
};
// Looked up only for steps that have curves. The tags c3s2 and c3sA have curves but no row here,
// so their chooser stays null.
const ChooserRow kChoosers[] = {
    {"c3s6", FTPointerBySubState}, {"c3s8", FTPointerTradeRound}, {"c5s2", FTPointerMarketRooms}};

// Indexed by Row::part and used only to form allocation tags.
const char* const kPartNames[7] = {"FTInitMainIntro", "FTInitChapter1", "FTInitChapter2", "FTInitChapter3",
                                   "FTInitChapter4", "FTInitChapter5", "FTInitMainOutro"};
// Indexed by part number; the outro, part 6, has no entry because it shares slot 0 with the intro.
const char* const kBankNames[6] = {"TUTORIAL_INTRO_OUTRO.sbf", "TUTORIAL_CHAPTER_1.sbf", "TUTORIAL_CHAPTER_2.sbf",
                                   "TUTORIAL_CHAPTER_3.sbf", "TUTORIAL_CHAPTER_4.sbf", "TUTORIAL_CHAPTER_5.sbf"};
// A null slot means not loaded. LoadBank fills the slots and FTStopTutorial unloads and clears
// them.
sb_Bank* g_banks[6];

volatile int g_sink;
// Does nothing useful itself: FTChooseMission passes it to MASTER and handles the dialog in the
// body of its own loop.
void ChooseLoop() { g_sink = 1; }

// The allocator keeps its tags: each distinct tag is written once into
// storage that lives as long as the program.
const char* PermanentTag(const char* text) {
  // Room for 96 tags of up to 47 characters. The tables give 54 distinct ones: 45 steps, 4 scripts
  // and 5 pointer sets. A longer tag would be stored cut off, never compare equal again and use up
  // a new slot on every call.
  static char tags[96][48];
  static int used;
  // Restarting the tutorial finds its tags here again, so repeated starts take no further slots.
  for (int i = 0; i < used; i++)
    if (strcmp(tags[i], text) == 0) return tags[i];
  // When the table is full the tag becomes this shared literal, which also lives as long as the
  // program; only the distinction between allocations is lost.
  if (used >= 96) return "FTTutorial:Step";
  snprintf(tags[used], sizeof tags[used], "%s", text);
  return tags[used++];
}


// A main sample's companions: "CHAPTER_1_A_MAIN" has "CHAPTER_1_A_REMIND"
// and "CHAPTER_1_A_DONE".
void Companion(const char* main, const char* suffix, char (&out)[FT_SAMPLE]) {
  out[0] = 0;
  const size_t n = strlen(main);
  // A name without the "_MAIN" ending leaves out empty, which means no sample. The length test
  // comes first because main + n - 5 would otherwise point before the string.
  if (n < 5 || strcmp(main + n - 5, "_MAIN") != 0) return;
  // For "CHAPTER_1_A_MAIN" n is 16, so the first 11 characters, "CHAPTER_1_A", are kept and the
  // suffix is appended.
  snprintf(out, sizeof out, "%.*s%s", (int)(n - 5), main, suffix);
}

// Gives the index of the curve set: 0 for w800, 1 for w1024, 2 for other.
int Screen(int width) { return width == 800 ? 0 : width == 1024 ? 1 : 2; }

// Gives the step its pointer curves and chooser. A tag without curves is a success that leaves
// anims and chooser null; false means only that the allocation failed.
bool FillAnims(TutorialStep* st, const char* tag, bool first_of_two, const char* alloc_tag) {
  // Counts first so that one array of the exact size can be allocated. The second c5s2 step counts
  // 0, because both c5s2 rows are marked first_of_tag, and so gets no chooser either.
  int n = 0;
  for (const AnimRow& a : kAnims)
    if (strcmp(a.tag, tag) == 0 && (!a.first_of_tag || first_of_two)) n++;
  if (n == 0) return true;
  st->anims = static_cast<FTPointerAnim*>(m_alloc_debug(sizeof(FTPointerAnim) * n, PermanentTag(alloc_tag)));
  if (!st->anims) return false;
  const int screen = Screen(d2_ScreenWidth);
  int i = 0;
  for (const AnimRow& a : kAnims) {
    // This has to be the exact negation of the counting condition above; if the two differ, the
    // copy writes past the array or leaves entries unset.
    if (strcmp(a.tag, tag) != 0 || (a.first_of_tag && !first_of_two)) continue;
    FTPointerAnim& out = st->anims[i++];
    const FTPoint* p = screen == 0 ? a.w800 : screen == 1 ? a.w1024 : a.other;
    for (int k = 0; k < 4; k++) out.p[k] = p[k];
    out.start_delay = a.start;
    out.duration = a.duration;
    out.end_delay = a.end;
  }
  // Set only once the array is filled, so a failed allocation leaves the count at 0 next to a null
  // pointer.
  st->anim_count = n;
  for (const ChooserRow& c : kChoosers)
    if (strcmp(c.tag, tag) == 0) st->chooser = c.chooser;
  return true;
}

// Works like FillAnims: count, allocate, copy. False again means a failed allocation, and a step
// without panels keeps a null parts pointer and a part_count of 0.
bool FillParts(TutorialStep* st, const char* tag, const char* alloc_tag) {
  int n = 0;
  for (const PartRow& p : kParts)
    if (strcmp(p.tag, tag) == 0) n++;
  if (n == 0) return true;
  st->parts = static_cast<FTScriptPart*>(m_alloc_debug(sizeof(FTScriptPart) * n, PermanentTag(alloc_tag)));
  if (!st->parts) return false;
  int i = 0;
  for (const PartRow& p : kParts) {
    if (strcmp(p.tag, tag) != 0) continue;
    FTScriptPart& out = st->parts[i++];
    out.duration = PART_TICKS;
    out.position = p.position;
    out.text = p.text;
    snprintf(out.sample, sizeof out.sample, "%s", p.sample);
  }
  st->part_count = (uint32_t)n;
  // The one script with an action of its own. It is reached only because c3s4 has rows in kParts;
  // without them the function returns earlier.
  if (strcmp(tag, "c3s4") == 0) st->script_action = FTScriptTurnPages;
  return true;
}

// Builds one part of the chain (0 intro, 1..5 a chapter, 6 outro).
TutorialStep* BuildPart(int part) {
  TutorialStep* first = nullptr;
  // Points at the place where the next step's address belongs: first for the first step,
  // afterwards the next field of the step before. The first step thus needs no special case.
  TutorialStep** link = &first;
  int index = 0;
  bool seen_c5s2 = false;
  for (const Row& r : kChain) {
    if (r.part != part) continue;
    char alloc_tag[64];
    // Counts the rows of this part from 1. A chapter's intro takes 1, so the step after it is
    // tagged with index - 1: c1sA gets "FTTutorial:FTInitChapter1Step1".
    index++;
    if (part == 0 || part == 6) snprintf(alloc_tag, sizeof alloc_tag, "FTTutorial:%s", kPartNames[part]);
    else if (r.kind == FT_KIND_CHAPTER_INTRO) snprintf(alloc_tag, sizeof alloc_tag, "FTTutorial:%sIntro", kPartNames[part]);
    else if (r.kind == FT_KIND_CHAPTER_OUTRO) snprintf(alloc_tag, sizeof alloc_tag, "FTTutorial:%sOutro", kPartNames[part]);
    else snprintf(alloc_tag, sizeof alloc_tag, "FTTutorial:%sStep%d", kPartNames[part], index - 1);
    // The memory is raw, so the whole record is value-initialised before any field is set. Fields
    // that no table fills, such as next, rely on that to be null.
    TutorialStep* st = static_cast<TutorialStep*>(m_alloc_debug(sizeof(TutorialStep), PermanentTag(alloc_tag)));
    if (!st) {
      FTFreeSteps(first);
      return nullptr;
    }
    *st = TutorialStep{};
    // The intro and outro both get chapter 0, so part 6 never appears as a chapter number.
    st->chapter = part >= 1 && part <= 5 ? part : 0;
    // The cast treats the pointer as an array of five characters, so each tag in kChain must have
    // four characters and its NUL.
    st->tag = Tag(*reinterpret_cast<const char(*)[5]>(r.tag));
    st->kind = r.kind;
    st->main_text = r.main;
    st->reminder_text = r.remind;
    st->aux_text = r.aux;
    st->done_text = r.done;
    snprintf(st->main_sample, sizeof st->main_sample, "%s", r.sample);
    // Sample names follow the texts: c3sA has a done text but no reminder text, so it gets
    // "CHAPTER_3_I_DONE" and an empty reminder sample.
    if (r.remind) Companion(r.sample, "_REMIND", st->reminder_sample);
    if (r.done) Companion(r.sample, "_DONE", st->done_sample);
    if (r.aux_sample) snprintf(st->aux_sample, sizeof st->aux_sample, "%s", r.aux_sample);
    st->reminder_delay = r.remind_delay;
    st->success_time = r.success;
    st->begin_time = r.begin;
    st->goal_event = r.goal_event;
    st->goal_state = r.goal_state;
    st->partial_event = r.partial;
    st->start_end = r.start_end;
    st->goal_test = r.goal_test;
    st->action_check = r.check;
    st->action_mask = r.actions;
    st->contact_mask = r.contacts;
    *link = st;
    // The step is already in the list before its panels and curves are allocated, so if either
    // fails FTFreeSteps(first) releases this step along with the earlier ones.
    link = &st->next;
    // Has to be worked out before seen_c5s2 is set on the next line, or neither of the two c5s2
    // steps would count as the first.
    const bool first_c5s2 = strcmp(r.tag, "c5s2") == 0 && !seen_c5s2;
    if (strcmp(r.tag, "c5s2") == 0) seen_c5s2 = true;
    char sub[64];
    snprintf(sub, sizeof sub, "FTTutorial:FTInitScript%s", r.tag);
    if (!FillParts(st, r.tag, sub)) {
      FTFreeSteps(first);
      return nullptr;
    }
    snprintf(sub, sizeof sub, "FTTutorial:FTInitAnim%s", r.tag);
    if (!FillAnims(st, r.tag, first_c5s2, sub)) {
      FTFreeSteps(first);
      return nullptr;
    }
  }
  return first;
}

void LoadBank(int slot) {
  // A loaded slot is left alone, so loading twice does not lose the first bank's pointer. A load
  // that returned null leaves the slot empty and is tried again on the next call.
  if (slot < 0 || slot > 5 || g_banks[slot]) return;
  g_banks[slot] = snd_LoadVoiceBank(kBankNames[slot], 0);
}

TutorialStep* Last(TutorialStep* s) {
  while (s && s->next) s = s->next;
  return s;
}

}  // namespace

TutorialStep* FTInitMainIntro() {
  LoadBank(0);
  return BuildPart(0);
}
TutorialStep* FTInitChapter(int chapter) {
  if (chapter < 1 || chapter > FT_CHAPTERS) return nullptr;
  LoadBank(chapter);
  return BuildPart(chapter);
}
// Loads no bank: slot 0 was filled when the intro was built, so the intro has to come first.
TutorialStep* FTInitMainOutro() { return BuildPart(6); }

void FTFreeSteps(TutorialStep* step) {
  while (step) {
    // The next pointer is read before the step is freed. A step owns its parts and anims arrays,
    // and a null step simply ends the loop.
    TutorialStep* next = step->next;
    m_free(step->parts);
    m_free(step->anims);
    m_free(step);
    step = next;
  }
}

int FTStartTutorial() {
  if (FTRunning) return -3;
  bool any = false;
  // Only the exact value 1 selects a chapter, here and in the building loop below; any other
  // non-zero value counts as not chosen.
  for (int c = 0; c < FT_CHAPTERS; c++) any |= FTChapterFlags[c] == 1;
  if (!any) return -2;
  TutorialStep* chain = FTInitMainIntro();
  bool failed = !chain;
  for (int c = 1; c <= FT_CHAPTERS && !failed; c++) {
    if (FTChapterFlags[c - 1] != 1) continue;
    // A part that fails has already freed its own steps, so chain still holds just the complete
    // earlier parts.
    TutorialStep* part = FTInitChapter(c);
    if (!part) failed = true;
    else Last(chain)->next = part;
  }
  if (!failed) {
    TutorialStep* outro = FTInitMainOutro();
    if (!outro) failed = true;
    else Last(chain)->next = outro;
  }
  FTState& s = FTStateBlock;
  // Stored before the failure test, because FTStopTutorial frees what s.chain points at. Without
  // this the parts already built would be lost when a later one fails.
  s.chain = chain;
  if (failed) {
    FTStopTutorial();
    err_Message("FTStartTutorial(): a step of the tutorial could not be built");
    return -1;
  }
  const uint32_t now = tb_Ticks;
  s.exec_state = s.goal_state = FTStart;
  s.idle_timer = s.state_timer = now;
  s.events = 0;
  s.voice = nullptr;
  s.step = chain;
  s.main_action = nullptr;
  s.ok_button = -1;
  // Both forms are loaded now and kept until the stop; reminder_shown and aux_shown record whether
  // they are on view.
  s.reminder_form = d2_LoadForm(0, 0, "tutorial\\inline_form");
  s.aux_form = d2_LoadForm(0, 0, "tutorial\\aux_form");
  // A form that could not be loaded is noted as -1 and skipped; the tutorial starts without it.
  for (int32_t* f : {&s.reminder_form, &s.aux_form}) {
    if (*f < 0) {
      *f = -1;
      continue;
    }
    d2_AlignFormScaled(*f, 3);
    d2_ShowForm(*f, 0);
  }
  s.reminder_shown = s.aux_shown = s.done = 0;
  s.phase = FT_PHASE_NONE;
  s.sub_state = 0;
  s.part_index = 0;
  s.part_form = s.continue_button = -1;
  s.part_position = FT_POS_NONE;
  s.event_object = nullptr;
  s.anim_state = FTNoBezierAnim;
  s.anim_index = 0;
  s.anim_start = 0;
  s.anim_object = s.anim_depth = -1;
  s.progress_form = s.progress_slider = -1;
  // Raised last, when the state block is complete. From here on a second start returns -3 until
  // FTStopTutorial clears the flag.
  FTRunning = 1;
  FTActive = 1;
  return 0;
}

int FTStopTutorial() {
  FTState& s = FTStateBlock;
  for (sb_Bank*& b : g_banks) {
    if (b) sb_UnloadSampleBank(b);
    b = nullptr;
  }
  // The handles are used before the state block is wiped below, since afterwards nothing would
  // know which objects and forms to close.
  if (s.anim_object >= 0) d2_KillObject(s.anim_object);
  if (s.part_form >= 0) d2_CloseForm(s.part_form);
  if (s.progress_form >= 0) d2_CloseForm(s.progress_form);
  if (s.reminder_form > 0) d2_CloseForm(s.reminder_form);
  if (s.aux_form > 0) d2_CloseForm(s.aux_form);
  if (s.voice && sb_SamplePlaying(s.voice)) sb_StopSample(s.voice, 0);
  FTFreeSteps(s.chain);
  // Wiping the block also drops the chain pointer just freed, so a second stop finds a null chain
  // and frees nothing twice.
  s = FTState{};
  s.exec_state = s.goal_state = FTDisabled;
  // The wipe leaves 0, which the tests above accept as a valid object or form number, so these are
  // set to -1 for none.
  s.ok_button = s.reminder_form = s.aux_form = s.part_form = s.continue_button = -1;
  s.anim_object = s.progress_form = s.progress_slider = -1;
  // Clears the pause whatever set it; a caller that wants the game paused after the stop has to
  // set it again.
  if (tb_Paused) tb_Paused = 0;
  FTRunning = 0;
  FTActive = 0;
  return 1;
}

int FTChooseMission() {
  constexpr int TXT_FIRST = 7356, TXT_OK = 7361, TXT_CANCEL = 7362, KEY_ESCAPE = 1;
  const int form = d2_LoadForm(0, 0, "special\\CHOOSE_MISSION");
  if (form < 0) {
    err_Message("FTChooseMission(): the form special\\CHOOSE_MISSION could not be loaded");
    return 0;
  }
  d2_CenterForm(form);
  if (d2_GetFormWindow(form, 1) >= 0 && d2_SetForm(form, 1)) io_Text("$Z%s", TXT_FIRST);
  int items[FT_CHAPTERS], ok = -1, cancel = -1;
  // -1 marks a checkbox that does not exist. If window 2 is missing, all items and both buttons
  // stay -1, and the dialog can then only be left without a choice.
  for (int& i : items) i = -1;
  if (d2_GetFormWindow(form, 2) >= 0 && d2_SetForm(form, 2)) {
    // Chapter c shows text 7356 + c, so the last, c = 4, uses 7360, right below the OK text 7361.
    // A sixth chapter would run into that id.
    for (int c = 0; c < FT_CHAPTERS; c++) {
      const int first = io_Text("%ia[%s]$N", TXT_FIRST + c);
      items[c] = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
      // The checkboxes start from the current flags, so reopening the dialog shows the previous
      // choice.
      if (items[c] >= 0) d2_Objects[items[c]].value = FTChapterFlags[c] == 1 ? 1 : 0;
    }
    int first = io_Text("%ia[%s]$N", TXT_OK);
    ok = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
    first = io_Text("%ia[%s]$N", TXT_CANCEL);
    cancel = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
  }
  int result = 0;
  while (MASTER(ChooseLoop, 0x86)) {
    // Counted anew on each pass and after the clicks are applied, so the OK button reflects a
    // toggle in the same pass.
    int checked = 0;
    for (int c = 0; c < FT_CHAPTERS; c++) {
      if (items[c] < 0) continue;
      d2_Object& item = d2_Objects[items[c]];
      if (d2_Clicked != -1 && d2_HoverObject == items[c]) item.value = item.value ? 0 : 1;
      // An unchecked chapter stands darkened.
      item.dark = item.value ? 0 : 1;
      checked += item.value != 0;
    }
    if (ok >= 0) d2_EnableObject(ok, checked > 0);
    // Four ways to leave without choosing: right click, escape, the general cancel id or a click
    // on the cancel button. They take precedence over OK in the same pass.
    const bool leave = di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE || d2_Clicked == D2_ID_CANCEL ||
                       (cancel >= 0 && d2_Clicked != -1 && d2_HoverObject == cancel);
    if (!leave && ok >= 0 && checked > 0 && d2_Clicked != -1 && d2_HoverObject == ok) {
      // The flags are written only on OK, so leaving any other way keeps the earlier choice. A
      // chapter whose checkbox is missing becomes 0.
      for (int c = 0; c < FT_CHAPTERS; c++) FTChapterFlags[c] = items[c] >= 0 && d2_Objects[items[c]].value ? 1 : 0;
      result = 1;
    }
    // Asks the MASTER loop to end; the form is closed after the loop on either outcome.
    if (leave || result) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  return result;
}

void FTSetStartDefaults() {
  PlayerStartRecord& r = main_StartRecord;
  // Clears the whole record first, so nothing from an earlier character choice survives in fields
  // not set below.
  r = PlayerStartRecord{};
  r.father_beruf = 75;
  r.mother_beruf = 24;
  r.age = 16;
  r.beruf = 51;
  r.wappen = 1342;
  r.sex = 0;
  r.faith = 0;
  // The %s of this function is given a text id, not a string pointer as in printf.
  io_TextToBuffer(r.first_name, "%s", 7363);
  io_TextToBuffer(r.family_name, "%s", 7364);
  r.mission = 255;
  // Reads r.beruf, so it has to follow that assignment. When no table is returned the talents keep
  // their reset values.
  if (const uint8_t* t = gm_GetBerufTalente(r.beruf))
    for (int i = 0; i < 5; i++) r.talents[i] = t[i];
  const int icons = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
  // The portrait is the shape 87 places after the first of the character icons, or -1 when that
  // shape set has no valid index.
  r.portrait = icons >= 0 ? icons + 87 : -1;
}
