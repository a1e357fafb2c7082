// The developer overlay's pages of the computer persons' desires, the town,
// the tutorial and a building's economy.
#include <cstdio>

#include "ai.h"
#include "ft.h"
#include "gm.h"
#include "gm_market.h"
#include "io.h"
#include "main_devkeys.h"
#include "main_later.h"
#include "sv_view.h"
#include "sv_weather.h"

// Prints the developer pages through io_Text, each from live game state at the moment of the call
// and with nothing kept between calls. The desires page asks the ai_ queries about one player, the
// town page joins the record of gm_CurrentTown with market prices and the hour's weather and
// light, and the economy page looks its building up by id before it reads staff and production.
// These three check their subject first and print a single line when there is none. The tutorial
// page hands over to FTShowDebugInfo.
const char* const sv_DesireNames[14] = {
    "Aps",     "Unversehrtheit", "Wohnung",    "Geld",       "Beruf",      "Vergnügen",     "Ansehen",
    "Amt",     "Bildung",        "Rechtschaffenheit", "Gemeinheit", "Sicherheit", "Fortpflanzung", "Trägheit",
};

// The goods whose prices tell a developer how the town's economy runs:
// iron, silver, gold and rapiers, by their prototype names.
static const char* const kPriceGoods[4] = {"EISEN", "SILBER", "GOLD", "DEGEN"};

void sv_DesiresPage(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) {
    io_Text("$CFree player slot");
    return;
  }
  int main_desire = ai_MainDesire(p);
  io_Text("$CTarget: %i  Base: %i  Method: %i$N", (int)p->Target, (int)ai_GoalMethod(p), (int)ai_MethodToRun(p));
  io_Text("Main desire: %s$N", main_desire < AI_DESIRES ? sv_DesireNames[main_desire] : "-");
  // The value a desire tends to: its gain over its decay, at most 1000.
  for (int d = 0; d < AI_DESIRES; d++) {
    // The quotient is the level at which gain and decay balance: gain 30 with decay 0.05 gives
    // 600, while gain 80 gives 1600 and is shown as 1000. A decay of zero or less skips the
    // division and shows 1000 too.
    float decay = ai_Decay(p, d), gain = ai_Gain(p, d);
    double target = decay > 0 ? gain / decay : 1000.0;
    if (target > 1000) target = 1000;
    io_Text("%i.) %s:$5T %2f$8T %2f$A", d, sv_DesireNames[d], (double)ai_Value(p, d), target);
  }
}

void sv_TownPage() {
  int town = gm_CurrentTown;
  if (town < 0 || town >= GM_MARKET_TOWNS) {
    io_Text("$CKeine Informationen verfügbar");
    return;
  }
  const MarktRecord& m = gm_Markt[town];
  io_Text("$AEinwohner: %i ", (int)m.Population);
  io_Text("$APrunk: %i ", (int)m.Splendour);
  for (const char* name : kPriceGoods) {
    int prot = gm_FindObjektProtByName(name);
    // A good without a prototype gets -1, which the test below turns into a dash; a price of 0
    // still prints as a number.
    float price = prot > 0 ? gm_GetMarketPriceByProt(town, prot) : -1.0f;
    if (price >= 0) io_Text("$A%s: %2f", name, (double)price);
    else io_Text("$A%s: -", name);
  }
  int h = gm_Now.hour % SV_DAY_HOURS;
  // The number in brackets is the next hour's; the modulo wraps the day's last hour to index 0.
  io_Text("$ANiederschlag: %i (%i)", (int)sv_RainPerHour[h], (int)sv_RainPerHour[(h + 1) % SV_DAY_HOURS]);
  // The wind table holds two runs of SV_DAY_HOURS values, one behind the other; the second number
  // is the same hour in the second run.
  io_Text("$AWind: %2f %2f", (double)sv_WindPerHour[h], (double)sv_WindPerHour[SV_DAY_HOURS + h]);
  io_Text("$ALicht: %i (%2f)", (int)sv_Daylight.phase, (double)sv_Daylight.fraction);
}

void sv_EconomyPage(const GebaeudeInst* shown) {
  GebaeudeInst* g = shown ? gm_GetGebaeudeById(shown->GebID) : nullptr;
  if (!g) {
    io_Text("$CKeine Informationen verfügbar");
    return;
  }
  char owner[IO_NAME_SIZE] = "-", master[IO_NAME_SIZE] = "-";
  if (g->Owner != GM_NO_SLOT) io_PlayerName(g->Owner, 0, 1, owner);
  gm_Personal staff;
  int workers = 0;
  if (gm_GetGebaeudePersonal(g, &staff)) {
    if (staff.master != GM_NO_SLOT) io_PlayerName(staff.master, 0, 1, master);
    // Each comparison counts as 0 or 1, so the twelve pairs give at most 24; the master is not
    // included.
    for (int i = 0; i < 12; i++) workers += (staff.worker1[i] != GM_NO_SLOT) + (staff.worker2[i] != GM_NO_SLOT);
  }
  io_Text("$C%s$N", g->Name);
  io_Text("Owner: %s$A", owner);
  io_Text("Master: %s$A", master);
  io_Text("Workers: %i$A", workers);
  io_Text("Budget: %i$A", (int)g->Budget);
  gm_Summary s;
  if (gm_GetProductionSummary(g, &s, false)) {
    for (int i = 0; i < s.count; i++) {
      const ObjektProt* op = gm_ObjProt(s.prot[i]);
      float price = gm_GetMarketPriceByProt(gm_CurrentTown, s.prot[i]);
      io_Text("%s: %i of %i, %i Cr/Unit$A", op ? op->Name : "?", (int)s.menge[i], (int)s.capacity[i],
              (int)(price > 0 ? price : 0));
    }
  }
}

void sv_TutorialPage() { FTShowDebugInfo(); }
