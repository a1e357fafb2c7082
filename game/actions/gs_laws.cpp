// The 26 laws of the town. Only their values change during a game, and only
// in the executor of command 70, so every machine holds the same values.
#include <cstring>

#include "ai_gesetz.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "msg.h"

// Holds the table of laws, decides whether an act breaks one and puts laws into words.
// gs_ResetGesetze fills the table from the fixed rows. A change starts in gs_RequestSetGesetz,
// which clips the value and posts it, and takes effect in gs_SetGesetz, which checks it again,
// stores it and announces it. Breach tests and texts read the stored value, so they follow a
// change at once.
Gesetz gs_Gesetze[GS_GESETZE];

namespace {

enum { DISPLAY_NAMES_1 = 4122, DISPLAY_NAMES_2 = 4131, DISPLAY_NAMES_3 = 4137 };

// A row has no number of its own: its position is the law number, so rows must keep their order,
// which ai_GesetzHandlers shares.
struct LawRow {
  uint8_t kind;
  int32_t min, max, severity, limitation, test, value;
  uint8_t office, law_number;
};
// Row 13, for example, is a number from 10 to 25 with severity 3, a limitation of 10 rounds, test
// 5 and start value 16, so an act of 17 breaks it.
constexpr LawRow k_laws[GS_GESETZE] = {
    {1, 0, 4, 0, 0, 1, 2, 24, 1},   {2, 0, 1, 0, 0, 0, 0, 24, 2},   {3, 0, 2, 2, 6, 7, 0, 26, 1},
    {2, 0, 1, 2, 6, 1, 0, 18, 1},   {2, 0, 1, 4, 10, 1, 0, 22, 1},  {1, 0, 4, 0, 0, 0, 2, 14, 1},
    {1, 0, 4, 0, 0, 0, 2, 10, 1},   {1, 0, 4, 0, 0, 0, 2, 11, 1},   {0, 8, 18, 0, 0, 0, 10, 15, 1},
    {0, 6, 18, 0, 0, 0, 10, 15, 2}, {0, 6, 10, 0, 0, 0, 8, 21, 1},  {0, 5, 11, 0, 0, 0, 8, 12, 1},
    {0, 10, 25, 0, 0, 0, 16, 14, 2}, {0, 10, 25, 3, 10, 5, 16, 16, 1}, {1, 0, 4, 0, 0, 0, 2, 25, 1},
    {2, 0, 1, 3, 12, 1, 0, 13, 1},  {2, 0, 1, 3, 12, 1, 0, 25, 2},  {2, 0, 1, 3, 12, 1, 0, 18, 1},
    {2, 0, 1, 3, 12, 1, 0, 19, 1},  {2, 0, 1, 2, 12, 1, 0, 19, 2},  {2, 0, 1, 5, 12, 1, 1, 17, 1},
    {2, 0, 1, 4, 12, 1, 1, 20, 1},  {2, 0, 1, 5, 12, 1, 1, 23, 1},  {2, 0, 1, 5, 12, 1, 1, 22, 2},
    {2, 0, 1, 5, 12, 1, 1, 23, 2},  {2, 0, 1, 5, 12, 1, 1, 20, 2},
};

// The record of command 70.
#pragma pack(push, 1)
struct SetGesetzRec {
  int32_t law;
  int32_t setter;
  uint8_t value;
};
#pragma pack(pop)
// Without the packing the record would be padded to 12 bytes and no longer fit the command.
static_assert(sizeof(SetGesetzRec) == 9);

bool valid(int law) { return law >= 0 && law < GS_GESETZE; }

}  // namespace

void gs_ResetGesetze() {
  for (int i = 0; i < GS_GESETZE; ++i) {
    const LawRow& r = k_laws[i];
    // Each law carries the computer office holders' decision on it.
    gs_Gesetze[i] = Gesetz{static_cast<uint8_t>(i), r.kind, r.min, r.max, r.severity, r.limitation,
                           r.test, r.value, r.office, r.law_number, ai_GesetzHandlers[i]};
  }
}

int gs_GetGesetz(int index, Gesetz* out) {
  if (!valid(index) || !out) return 0;
  *out = gs_Gesetze[index];
  return 1;
}

// -1 cannot be mistaken for a value, as no law's minimum is below 0.
int he_GetGesetz(int law) { return valid(law) ? gs_Gesetze[law].value : -1; }

bool gs_IsBreach(int law, int32_t v) {
  if (!valid(law)) return false;
  int32_t L = gs_Gesetze[law].value;
  switch (gs_Gesetze[law].test) {
    // The law's value names what is forbidden: with value 1 an act of 1 is the breach.
    case 1: return v == L;
    case 2: return v != L;
    case 3: return v < L;
    case 4: return v <= L;
    case 5: return v > L;
    case 6: return v >= L;
    // A law at 2 forbids nothing; at 0 or 1 an act of any other value is a breach.
    case 7: return L != 2 && v != L;
    default: return false;
  }
}

int gs_RequestSetGesetz(const PlayerRecord* p, int law, int32_t value) {
  if (!valid(law)) {
    err_Messagef("gs_RequestSetGesetz(): no law %i", law);
    return -1;
  }
  // A null person is allowed and travels as setter -1.
  if (p && p->Slot == GM_NO_SLOT) return -1;
  const Gesetz& g = gs_Gesetze[law];
  // Clipping must come before the cast to a byte: 266 for law 13 becomes 25, whereas the cast
  // alone would make it 10.
  if (value < g.min) value = g.min;
  if (value > g.max) value = g.max;
  SetGesetzRec rec{law, p ? p->PlayerID : -1, static_cast<uint8_t>(value)};
  return cm_RequestSetGesetz(&rec);
}

int gs_SetGesetz(const void* rec9) {
  if (!rec9) return 0;
  SetGesetzRec rec;
  memcpy(&rec, rec9, sizeof rec);
  if (!valid(rec.law)) {
    err_Messagef("gs_SetGesetz(): law %i outside 0..%i", rec.law, GS_GESETZE - 1);
    return 0;
  }
  Gesetz& g = gs_Gesetze[rec.law];
  // A value out of range is refused here, not clipped, and the law stays as it was.
  if (rec.value < g.min || rec.value > g.max) {
    err_Messagef("gs_SetGesetz(): value %i outside %i..%i of law %i", rec.value, g.min, g.max, rec.law);
    return 0;
  }
  // Stored before the message is built, because gs_GetGesetzText reads the value from the table.
  g.value = rec.value;
  const PlayerRecord* setter = rec.setter == -1 ? nullptr : gm_GetPlayerById(rec.setter);
  const PlayerRecord* me = he_CurrentPlayer();
  // The local player hears nothing about his own change, nor about one without a setter.
  if (setter && setter != me) {
    char line[256];
    if (gs_GetGesetzText(line, sizeof line, rec.law)) msg_Text7336(setter->Slot, line);
  }
  return 1;
}

int gs_FindGesetzOfAmt(const PlayerRecord* p, int law_number, Gesetz* out) {
  if (!p || !out || p->Amt == 0) return 0;
  for (const Gesetz& g : gs_Gesetze) {
    // Office and number together identify a law: office 15 with number 2 is law 9.
    if (g.office == p->Amt && g.law_number == law_number) {
      *out = g;
      return 1;
    }
  }
  return 0;
}

int gs_GetGesetzText(char* buffer, size_t size, int law) {
  if (!buffer || size == 0 || !valid(law)) return 0;
  const Gesetz& g = gs_Gesetze[law];
  // Each law owns five text ids, the name first and the sentence second. Law 13 uses 4219 and
  // 4220. Kinds 1 to 3 show a value as a text, so value 2 of kind 1 is 4124.
  int name = GS_LAW_TEXT + 5 * law;
  int base = 0;
  switch (g.kind) {
    case 0: io_TextToBufferN(buffer, size, name + 1, name, g.value); return 1;
    case 1: base = DISPLAY_NAMES_1; break;
    case 2: base = DISPLAY_NAMES_2; break;
    case 3: base = DISPLAY_NAMES_3; break;
    default: return 0;
  }
  io_TextToBufferN(buffer, size, name + 1, name, base + g.value);
  return 1;
}

// The laws hold their initial values from the program's start on.
static const bool s_laws_ready = (gs_ResetGesetze(), true);
