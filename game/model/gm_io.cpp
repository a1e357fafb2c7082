// Connects the text formatter to the model: the names, buildings, dates and
// money that its placeholders show.
#include <cstdio>
#include <cstring>

#include "gm.h"
#include "io.h"
#include "lc.h"

namespace {

bool Person(int slot, io_PersonView* out) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return false;
  out->sex = p->Sex;
  out->standing = p->Stand;
  out->office = p->Amt;
  out->beruf = p->Beruf;
  out->klasse = p->ArbeiterKlasse;
  out->town_owner = gm_StadtHerr >= 0 && p->PlayerID == gm_StadtHerr;
  // The record's name fields need not be terminated.
  snprintf(out->first, sizeof out->first, "%.*s", (int)sizeof p->FirstName, p->FirstName);
  snprintf(out->family, sizeof out->family, "%.*s", (int)sizeof p->FamilyName, p->FamilyName);
  return true;
}

bool Building(const void* inst, int* prot, char* name, int name_size) {
  // Only a record of the building table is read.
  uintptr_t a = (uintptr_t)inst, base = (uintptr_t)lpGebaeudeINST;
  if (!lpGebaeudeINST || a < base || a >= base + sizeof(GebaeudeInst) * GM_GEB_INST ||
      (a - base) % sizeof(GebaeudeInst))
    return false;
  const GebaeudeInst* g = static_cast<const GebaeudeInst*>(inst);
  if (!g->Prot) return false;
  *prot = g->Prot;
  snprintf(name, (size_t)name_size, "%.*s", (int)sizeof g->Name, g->Name);
  return true;
}

bool Date(const void* t, int* season, int* year) {
  GameDate d;
  gm_GetDate(static_cast<const GameTime*>(t), &d);
  *season = gm_GetDateSeason(&d);
  *year = d.year;
  return true;
}

void Money(int32_t amount, char* out, int size) { gm_FormatMoney(amount, gm_CurrentTown, out, size); }

int TownCoin(int town) { return town >= 0 && town < GM_TOWNS ? gm_GetTownCoin(town) : -1; }

const char* TownName() { return lc_GetTownName(gm_CurrentTown); }

// A text of the loaded resource as the formatter shows it (the first form of
// a noun, without its markup); a few buffers in turn, so that a caller may
// hold two at once.
const char* GameText(int id) {
  static char buf[4][256];
  static int next;
  char* out = buf[next++ & 3];
  io_TextToBufferN(out, sizeof buf[0], io_Literal("%s"), id);
  return out;
}

}  // namespace

void gm_ConnectFormatter() {
  io_Game.person = Person;
  io_Game.building = Building;
  io_Game.date = Date;
  io_Game.money = Money;
  io_Game.town_coin = TownCoin;
  io_Game.town_name = TownName;
  gm_TextSource = GameText;
}
