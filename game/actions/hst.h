// The town chronicle and the bard's texts.
//
// A town's chronicle is the text resource "historie\text_H_<town>": labels
// read in triples (date, text, command line) from its first label on. The
// historic mode shows each entry's real history; the game mode shows the
// game variant of the text, with tokens that name persons of the running
// game, and runs the entry's command line of events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io.h"

enum {
  HST_GROUPS = 4,
  HST_SLOTS = 8,
  HST_NO_SLOT = 8,          // an event word without a slot
  HST_NO_KEYWORD = 255,
  HST_MAX_LABEL = 6080,     // longest label text the chronicle reads
  HST_TEXT_SIZE = 8120,     // an entry's text after the replacements
  HST_DATE_SIZE = 256,      // a formatted date
  HST_SAVE_BYTES = 201,     // the savegame section
  HST_REPLACEMENTS = 15,
  HST_EVENTS = 27,
};
// Modes.
enum { HST_OFF = 0, HST_HISTORIC = 1, HST_GAME = 2 };
// hst_ParseDate flags.
enum { HST_DATE_STORE = 1, HST_DATE_FORMAT = 2, HST_DATE_COPY = 4 };
// Results of the next-entry search and the dialog.
enum { HST_SHOW = 1, HST_WAIT = 2, HST_FINISHED = 3, HST_BAD_DATE = 4 };
// Token kinds a replacement is called with.
enum { HST_KIND_NEW = 0, HST_KIND_USE = 1, HST_KIND_REL = 2, HST_KIND_BARE = 4 };

#pragma pack(push, 1)
struct HistorieSlot {
  int32_t Id;       // PlayerID, or a building id; -1 none
  uint8_t Keyword;  // replacement that picked it, 255 none
  uint8_t pad[3];
};
static_assert(sizeof(HistorieSlot) == 8);
struct HistorieGruppe {
  int32_t Active;
  HistorieSlot Slots[HST_SLOTS];
};
static_assert(sizeof(HistorieGruppe) == 68);
static_assert(offsetof(HistorieGruppe, Slots) == 4);
#pragma pack(pop)

extern uint8_t hst_Mode;
extern int32_t hst_FirstLabel, hst_LastLabel, hst_CurLabel;
extern HistorieGruppe hst_Gruppen[HST_GROUPS];
extern char hst_CurDate[16];
// The comment block of the comments keyword; no loader sets it (-1).
extern int32_t hst_CommentFirst, hst_CommentLast, hst_CommentCur;
extern int32_t hst_WaitForSeed;
// The failure text of the last parse that failed; traced only, never shown.
extern char hst_LastTrace[256];

void hst_FreeAll();
// 0 off, 1 historic texts, 2 game texts with command lines.
void hst_SetMode(int mode);
// The chronicle waits for the seed of system message 5 at a round start;
// the round information screen sets the wait, the message clears it.
void hst_SetSeedWait();
void hst_ClearSeedWait();
// The text after the group of six of the current town talk, -1 none.
int hst_TownTalkText();

// 1, or 0 for a group above 3.
int hst_ResetGroup(int group);
// The resource name of the current town's chronicle ("historie\text_H_...").
void hst_TownTextName(char* out, size_t size);
// The label range of that text, reloading its block when it was freed;
// 0 when the town has none.
int hst_TownTextRange(int32_t* first, int32_t* last);
// The same for the town of that name (the current town when null or empty).
int hst_TextRangeOf(const char* town, int32_t* first, int32_t* last);

// A label of the chronicle text, or a literal text (a value of 18432 or more);
// null for a label outside the loaded text or one longer than 6080 characters.
const char* hst_LabelText(TextId label);

int hst_ParseDate(TextId label, int flags, int32_t* round, char* out, size_t out_size);
void hst_ParseText_Real(char* out, size_t out_size, TextId label);
int hst_ParseText_Fake_1st_Pass(char* out, size_t out_size, TextId label);
int hst_ParseText_Fake_2nd_Pass(char* text, size_t size, int32_t command_label);
int hst_ParseContext(const char* token, char* out, size_t out_size, HistorieGruppe* group);
HistorieGruppe* hst_ParseCommandline_1st_Pass(int32_t command_label);
int hst_ParseCommandline_2nd_Pass(int32_t command_label);
int hst_ParseEntry(char* out, size_t out_size, int32_t date_label, int run_commands);
int hst_NextRealEntry(char* date, size_t date_size, char* text, size_t text_size);
int hst_NextFakeEntry(char* date, size_t date_size, char* text, size_t text_size, int run_commands);
int hst_ShowRealEntries();
int hst_ShowFakeEntries(int run_commands);

// The second pass expands each token through this (hst_ParseContext); a
// test puts its own expansion here.
typedef int (*hst_ExpandFn)(const char* token, char* out, size_t out_size, HistorieGruppe* group);
extern hst_ExpandFn hst_Expand;

// The argument of a replacement, "-" format "-" option: the format without
// its "-" characters and with a space put before each "%" that follows
// another character, and the option text behind the second "-".
void hst_SplitArgs(const char* arg, char* format, size_t format_size, char* option, size_t option_size);

// The replacement keywords, matched as prefixes in table order; the index
// of the first that the text begins with, -1 none.
extern const char hst_ReplacementKeywords[HST_REPLACEMENTS][64];
int hst_FindReplacement(const char* text);
// One replacement: picks for the token's kind, group and slot, and formats
// the argument into out. Non-zero on success.
// The wealth the pickers compare is counted once per entry; the parse of an
// entry's text forgets what it counted before.
void hst_ForgetWealth();
int hst_RunReplacement(int keyword, int kind, HistorieGruppe* group, int slot, const char* arg, char* out,
                       size_t out_size);
// The event keyword that a command word begins with at the keyword
// position, -1 none, with the keyword's length; and its run: (group or null, slot 0..7 or 8, the rest
// of the word behind the keyword) -> 1 done, 0 nothing done.
// The event keywords, matched at the keyword position as the longest name
// the word begins with.
extern const char hst_EventKeywords[HST_EVENTS][64];
int hst_FindEvent(const char* text, int* length);
int hst_RunEvent(int keyword, HistorieGruppe* group, int slot, const char* rest);
