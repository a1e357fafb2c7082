// The tutorial help texts, the tips and the camera tour. All three speak to
// the player of this machine only: they send no commands, and what they
// draw comes from the local generator.
#include "he_help.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "gm.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "menu_options.h"
#include "os.h"
#include "tb.h"
#include "txt.h"

// Runs three series for the local player as timed actions: help texts read from a file, shuffled
// tips, and a random tour of buildings during automatic tests. Each Alloc function sets the first
// due time and the state, and the matching Run function does one step and then sets the next time,
// changes the state or frees the action. The help texts and the tip order sit in global tables.
// The actions keep only a position in them at Data 0, so the tables must be filled before the
// first run.
he_HelpEvent he_HelpEvents[HE_HELP_ENTRIES];
char he_GamePath[260];
int (*he_AutoTest)() = nullptr;
int32_t he_TipOrder[HE_TIPS + 1];

namespace {

enum { kIcon = 14, kMaxRound = 100000, kTourBuildings = 64, kKindTour = 5, kKindLocal = 6 };

// A decimal field of a help line within [lo, hi]; false when it is not one.
bool field(const char* s, int lo, int hi, int32_t* out) {
  while (*s == ' ' || *s == '\t') ++s;
  // strtol alone would accept a sign and would return 0 for an empty field, so the first character
  // has to be a digit.
  if (*s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  // errno catches a number too large for long, and *end catches trailing characters as in "12x".
  // The last field of a line still carries its newline, which is why white space is skipped first.
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Splits "label:round:hour:minute" and fills the entry; false for a line
// that is not one (it is skipped).
bool parse_line(char* line, he_HelpEvent* e) {
  char* parts[4];
  char* p = line;
  for (int i = 0; i < 4; ++i) {
    parts[i] = p;
    char* colon = i < 3 ? strchr(p, ':') : nullptr;
    // The first three parts must each end in a colon. The fourth takes all the rest, so a line
    // with a fourth colon fails later in field().
    if (i < 3 && !colon) return false;
    if (colon) {
      *colon = 0;
      p = colon + 1;
    }
  }
  char* label = parts[0];
  while (*label == ' ' || *label == '\t') ++label;
  size_t n = strlen(label);
  while (n && (label[n - 1] == ' ' || label[n - 1] == '\t')) label[--n] = 0;
  if (!n) return false;
  // The entry is built in a local, so a refused line leaves the zeroed table slot as it was and
  // its text 0 still ends the table.
  he_HelpEvent v;
  if (!field(parts[1], 0, kMaxRound, &v.round) || !field(parts[2], 0, 23, &v.hour) ||
      !field(parts[3], 0, 59, &v.minute))
    return false;
  v.text = txt_GetLabelIndex(label);
  // Text 0 would end the table early; a label that names it is as unknown.
  if (v.text <= 0) {
    // An unknown label still counts as an entry: it keeps its time with text -1, and
    // he_RunHelpEvents passes over it without a box.
    char note[HE_HELP_LINE + 48];
    snprintf(note, sizeof note, "he_OpenHelpEvents(): invalid textlabel:%s", label);
    err_Log(__FILE__, __LINE__, note, ERR_CAT_DBG);
    v.text = -1;
  }
  *e = v;
  return true;
}

void at_entry(Handlung* h, const he_HelpEvent& e) {
  h->Next = {e.round, static_cast<uint16_t>(e.hour), e.minute, 0};
}

void today_at(Handlung* h, int hour) {
  h->Next = gm_Now;
  h->Next.hour = static_cast<uint16_t>(hour);
  h->Next.minute = 0;
  h->Next.second = 0;
}

int32_t current_person_id() {
  const PlayerRecord* p = he_CurrentPlayer();
  return p ? p->PlayerID : -1;
}

// The help file of a profession group; null for groups without one.
const char* help_file(int group) {
  // The caller gives a group without a file an empty table, and its action then starts in state 1.
  switch (group) {
    case 1: case 2: case 3: return "help_events_hw";
    case 4: return "help_events_wirt";
    case 5: case 6: return "help_events_alpa";
    case 7: return "help_events_kirche";
    case 11: return "help_events_dieb";
    default: return nullptr;
  }
}

}  // namespace

int he_OpenHelpEvents(const char* name) {
  // Cleared before the file is opened, so after a failure entry 0 has text 0 and
  // he_AllocHelpEvents finds nothing to show.
  memset(he_HelpEvents, 0, sizeof he_HelpEvents);
  char path[sizeof he_GamePath + 96];
  snprintf(path, sizeof path, "%s\\tutorial\\%s.ini", he_GamePath, name ? name : "");
  FILE* f = os_fopen(path, "r");
  if (!f) {
    os_MessageBox("he_OpenHelpEvents(): Could not open help-definition!", "Error", OS_MB_ICONWARNING);
    return -1;
  }
  int count = 0;
  // Room for 256 characters, the newline and the terminating zero.
  char line[HE_HELP_LINE + 2];
  while (count < HE_HELP_ENTRIES && fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    // Without a newline the line was cut by the buffer, unless it is the last line of the file,
    // which may lack one.
    if (len && line[len - 1] != '\n' && !feof(f)) {
      // Longer than a help line may be: the rest of it goes, and the line
      // with it.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    // The two slashes drop the line wherever they stand in it, not only at its start.
    if (strstr(line, "//")) continue;
    if (parse_line(line, &he_HelpEvents[count])) ++count;
  }
  fclose(f);
  return count;
}

void he_ShuffleTips() {
  for (int i = 0; i < HE_TIPS; ++i) he_TipOrder[i] = i;
  he_TipOrder[HE_TIPS] = 0;
  // With 26 tips this makes 13 + 6 = 19 swaps. Swapping keeps each index in the table exactly
  // once, so no tip can repeat within a series.
  int swaps = HE_TIPS / 2 + HE_TIPS / 4;
  while (swaps > 0) {
    int a = LocalRandomInt(HE_TIPS), b = LocalRandomInt(HE_TIPS);
    // Drawing the same place twice changes nothing and does not count as a swap.
    if (a == b) continue;
    int32_t t = he_TipOrder[a];
    he_TipOrder[a] = he_TipOrder[b];
    he_TipOrder[b] = t;
    --swaps;
  }
}

// ------------------------------------------------------------ help events

void he_AllocHelpEvents(Handlung* h) {
  he_SetI32(h->Data, 0, 0);
  const PlayerRecord* p = he_CurrentPlayer();
  const char* file = p ? help_file(gm_GetProfessionGroup(p->Beruf)) : nullptr;
  if (file) {
    he_OpenHelpEvents(file);
  } else {
    memset(he_HelpEvents, 0, sizeof he_HelpEvents);
  }
  h->State = he_HelpEvents[0].text ? 0 : 1;
  if (h->State == 0) at_entry(h, he_HelpEvents[0]);
  else h->Next = gm_Now;
}

void he_RunHelpEvents(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  // State 1 marks a finished series. The action then stays allocated and idle until a negative
  // state frees it.
  if (h->State != 0) return;
  int32_t i = he_GetI32(h->Data, 0);
  if (i < 0 || i >= HE_HELP_ENTRIES) {
    // A table read after a load may be shorter than the saved index.
    h->State = 1;
    return;
  }
  const he_HelpEvent& e = he_HelpEvents[i];
  if (e.text != 0 && e.text != -1 && menu_GameOptions.help_events)
    he_MessageBox(current_person_id(), -1, txt_Get(e.text), HE_MB_HELP, he_MessageIcon + kIcon, nullptr);
  // The index moves on even when help is switched off, so entries that fell due meanwhile are not
  // shown later.
  ++i;
  he_SetI32(h->Data, 0, i);
  if (i < HE_HELP_ENTRIES && he_HelpEvents[i].text != 0) at_entry(h, he_HelpEvents[i]);
  else h->State = 1;
}

// ------------------------------------------------------------------- tips

void he_AllocTipps(Handlung* h) {
  he_SetI32(h->Data, 0, 0);
  today_at(h, 8);
  he_ActionView v;
  // With a help action present the tips begin four rounds later: in round 1 they are set for 8:00
  // of round 5.
  if (he_FirstOfType(HE_HELP_EVENTS, &v)) h->Next.round += 4;
  he_ShuffleTips();
  h->State = 0;
}

void he_RunTipps(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  // With hints off it looks again an hour later and uses up no tip.
  if (!menu_GameOptions.hints) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 1, 0, 0);
    return;
  }
  int32_t shown = he_GetI32(h->Data, 0);
  if (shown >= 0 && shown < HE_TIPS)
    he_MessageBox(current_person_id(), -1, txt_Get(HE_TIP_FIRST_TEXT + he_TipOrder[shown]), 0,
                  he_MessageIcon + kIcon, nullptr);
  ++shown;
  he_SetI32(h->Data, 0, shown);
  // Every tip once: after the 26th the series is over.
  if (shown >= HE_TIPS || shown < 0) h->State = 1;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 8 + LocalRandomInt(4), 0, 0);
}

// ------------------------------------------------------------ camera tour

void he_AllocKameraTour(Handlung* h) {
  today_at(h, 7);
  h->State = 0;
}

void he_RunKameraTour(Handlung* h) {
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  // The tour ends when the test switch is off, the owner is gone or the state is outside 0 to 2.
  // The owner's Kind is put back only if the tour had changed it.
  if (!he_AutoTest || !he_AutoTest() || !owner || h->State < 0 || h->State > 2) {
    if (owner && owner->Kind == kKindTour) owner->Kind = kKindLocal;
    he_Free(h);
    return;
  }
  switch (h->State) {
    case 0:
      // Stays in state 0 until the town phase is reported; without that hook it goes on at once.
      if (he_Svc.town_phase && !he_Svc.town_phase()) return;
      owner->Kind = kKindTour;
      h->State = 1;
      return;
    case 1: {
      // From 22:00 on no building is visited; the following run restores Kind and frees the
      // action.
      if (gm_Now.hour > 21) {
        h->State = 2;
        return;
      }
      // One place more than the limit for own buildings, so the market always fits.
      int32_t ids[kTourBuildings + 1];
      int n = 0;
      const GebaeudeInst* market = nullptr;
      for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.Prot) continue;
        if (n < kTourBuildings && g.Occupant == owner->Slot) ids[n++] = g.GebID;
        if (!market && gm_IsMarktplatz(gm_GebTyp(&g))) market = &g;
      }
      if (market) ids[n++] = market->GebID;
      // The extra value n means no visit this time, which is also the only outcome when the list
      // is empty.
      const int pick = LocalRandomInt(n + 1);
      if (pick < n && he_BoxSvc.enter_building) {
        // The market is only ever visited with room -1; other buildings are entered at their main
        // room unless the draw is 0.
        const bool inside = LocalRandomInt(4) != 0 && (!market || ids[pick] != market->GebID);
        const GebaeudeInst* g = gm_GetGebaeudeById(ids[pick]);
        int32_t room = -1;
        if (inside && g) {
          const ObjektInst* main_room = gm_GetGebaeudeHauptraum(const_cast<GebaeudeInst*>(g));
          room = main_room ? main_room->ObjID : -1;
        }
        he_BoxSvc.enter_building(ids[pick], room, nullptr);
      }
      h->Next = gm_Now;
      // The hour is at most 21 here, so adding one cannot pass midnight.
      h->Next.hour = static_cast<uint16_t>(h->Next.hour + LocalRandomInt(2));
      h->Next.minute = LocalRandomInt(60);
      return;
    }
    case 2:
      owner->Kind = kKindLocal;
      he_Free(h);
      return;
  }
}
