// The chronicle's state: its mode, the label range of the current town's
// text with the cursor, the four groups of named persons, and the seed wait
// of the round start.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "gm.h"
#include "he_session.h"
#include "hst.h"
#include "lc_stadt.h"
#include "txt.h"

uint8_t hst_Mode;
int32_t hst_FirstLabel = -1, hst_LastLabel = -1, hst_CurLabel = -1;
HistorieGruppe hst_Gruppen[HST_GROUPS];
char hst_CurDate[16];
int32_t hst_CommentFirst = -1, hst_CommentLast = -1, hst_CommentCur = -1;
int32_t hst_WaitForSeed;
char hst_LastTrace[256];

static void clear_slots(HistorieGruppe& g) {
  for (HistorieSlot& s : g.Slots) {
    s.Id = -1;
    s.Keyword = HST_NO_KEYWORD;
    memset(s.pad, 0, sizeof s.pad);
  }
}

static void reset_groups(int active) {
  for (HistorieGruppe& g : hst_Gruppen) {
    g.Active = active;
    clear_slots(g);
  }
}

// Every label value, the comment block's included, back to "no text".
static void clear_labels() {
  hst_FirstLabel = hst_LastLabel = hst_CurLabel = -1;
  hst_CommentFirst = hst_CommentLast = hst_CommentCur = -1;
}

void hst_TownTextName(char* out, size_t size) {
  const char* town = "";
  if (gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS) town = init_StadtRecords[gm_CurrentTown].Name;
  snprintf(out, size, "historie\\text_H_%.*s", (int)sizeof(init_StadtRecords[0].Name), town);
}

int hst_TownTextRange(int32_t* first, int32_t* last) { return hst_TextRangeOf(nullptr, first, last); }

int hst_TextRangeOf(const char* town, int32_t* first, int32_t* last) {
  char name[TXT_NAME_SIZE];
  if (town && town[0]) snprintf(name, sizeof name, "historie\\text_H_%.*s", (int)sizeof(init_StadtRecords[0].Name), town);
  else hst_TownTextName(name, sizeof name);
  const int s = txt_FindTextFile(name);
  if (s < 0) return 0;
  if (!txt_Files[s].block && !txt_ReloadTextFile(name)) return 0;
  const txt_TextFile& f = txt_Files[s];
  if (!f.block || f.first < 0 || f.last < f.first || f.last >= TXT_MAX_TEXTS) return 0;
  *first = f.first;
  *last = f.last;
  return 1;
}

int hst_LoadTown() {
  reset_groups(0);
  hst_FirstLabel = hst_LastLabel = hst_CurLabel = -1;
  int32_t first = -1, last = -1;
  // A town without a chronicle plays without one; that is no failure of
  // the session.
  if (!hst_TownTextRange(&first, &last)) {
    hst_Mode = HST_OFF;
    return 1;
  }
  hst_FirstLabel = first;
  hst_LastLabel = last;
  hst_CurLabel = hst_FirstLabel;
  memset(hst_CurDate, 0, sizeof hst_CurDate);
  hst_CommentFirst = hst_CommentLast = hst_CommentCur = -1;
  return 1;
}

int hst_Reset() {
  reset_groups(1);
  char name[TXT_NAME_SIZE];
  hst_TownTextName(name, sizeof name);
  txt_FreeTextFile(name);
  clear_labels();
  return 1;
}

void hst_FreeAll() {
  reset_groups(1);
  static const char kPrefix[] = "historie\\";
  for (txt_TextFile& f : txt_Files) {
    if (!f.name[0] || !f.block) continue;
    bool match = true;
    for (size_t i = 0; i + 1 < sizeof kPrefix && match; ++i)
      match = tolower((unsigned char)f.name[i]) == tolower((unsigned char)kPrefix[i]);
    if (match) txt_FreeTextFile(f.name);
  }
  // The freed blocks held the label texts: no cursor may point into them.
  clear_labels();
}

void hst_SetMode(int mode) { hst_Mode = (uint8_t)mode; }

int hst_ResetGroup(int group) {
  if (group < 0 || group >= HST_GROUPS) return 0;
  hst_Gruppen[group].Active = 1;
  clear_slots(hst_Gruppen[group]);
  return 1;
}

void hst_SetSeedWait() { hst_WaitForSeed = 1; }
void hst_ClearSeedWait() { hst_WaitForSeed = 0; }
