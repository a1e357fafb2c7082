// A building on sale bought by the human of the second machine while the
// first machine drives the sale, and a computer master's feast for two
// computer guests, whose invitations and judgement run on the first
// machine alone: both machines end with the same model.
#include <chrono>
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_feast.h"
#include "he_pool.h"

namespace duo_business {

enum { BAKERY = 23, HE_SALE = 27, HE_BUSINESS_START = 110, kForSale = 2 };

int count(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen)
    if (h.Typ == type) ++n;
  return n;
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  // Made alike on both machines: the seller, master of a bakery, the buyer,
  // who plays on the second machine, and two townsmen as guests.
  const uint16_t ms = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t bs = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t g1 = gm_CreatePlayer(2, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t g2 = gm_CreatePlayer(0, -1, -1, 30, nullptr, 0, 0, 0);
  if (ms == GM_NO_SLOT || bs == GM_NO_SLOT || g1 == GM_NO_SLOT || g2 == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* seller = &gm_Players[ms];
  PlayerRecord* buyer = &gm_Players[bs];
  buyer->Kind = ctx.index == 1 || !ctx.network ? 6 : 7;
  GebaeudeInst* g = gm_CreateGebaeude(BAKERY, ms);
  if (!g) return duo_Out("no bakery");
  gm_SetGebaeudeOwner(g, ms, ms);
  gm_ExecMoveMoney(buyer->PlayerID, -1, gm_CurrentTown, 50000, false);
  gm_ExecMoveMoney(seller->PlayerID, -1, gm_CurrentTown, 50000, false);
  const int32_t geb = g->GebID, price = 3000;
  duo_Barrier();
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_SALE;
    r.Owner = seller->PlayerID;
    r.Target = -1;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL;
    memcpy(r.Daten, &geb, 4);
    memcpy(r.Daten + 4, &price, 4);
    duo_Note("sale %d", duo_Wait(cm_RequestCreateHE(&r)));
    memset(&r, 0, sizeof r);
    r.Typ = HE_FEST;
    r.Owner = seller->PlayerID;
    r.Target = -1;
    r.Start = gm_Now;
    // Held by this machine alone; without the flag every machine would hold
    // it and the host would pay and be judged once per machine.
    r.Flags = HE_FLAG_LOCAL;
    const int32_t guests[4] = {gm_Players[g1].PlayerID, -1, gm_Players[g2].PlayerID, -1};
    memcpy(r.Daten, guests, sizeof guests);
    r.Daten[16] = 2;
    r.Daten[17] = 3;
    he_SetI32(r.Daten, 20, 1);
    duo_Note("feast %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  duo_Out("for sale %d sales %d feasts %d", (g->Flags & kForSale) ? 1 : 0, count(HE_SALE), count(HE_FEST));
  duo_Barrier();
  // The buyer's machine buys from the sale the other machine drives.
  if (ctx.index == (ctx.network ? 1 : 0)) {
    const Handlung* sale = he_ff_Handlung(1, HE_KEY_TYP, HE_SALE);
    if (sale) duo_Note("buy %d", duo_Wait(gm_BuyGebaeude(geb, buyer->PlayerID, price, sale->Id, 0)));
  }
  duo_Barrier();
  // Two days of clock, six hours a step: the sale's checks and the feast.
  if (ctx.index == 0) {
    for (int i = 0; i < 9; ++i) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 6, 0, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    // The feast's last run comes in a step after the last clock move, and
    // what it pays and changes is posted then: wait here until it and its
    // invitations have ended, so that the barrier below covers its commands
    // (a barrier only covers what was posted before its marker).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((count(HE_FEST) || count(HE_FEST_MSG)) && std::chrono::steady_clock::now() < give_up) duo_Step();
  }
  duo_Barrier();
  duo_Out("bought %d for sale %d sales %d starts %d feasts %d invitations %d", g->Owner == bs ? 1 : 0,
          (g->Flags & kForSale) ? 1 : 0, count(HE_SALE), count(HE_BUSINESS_START), count(HE_FEST),
          count(HE_FEST_MSG));
  duo_Out("cash buyer %d seller %d", gm_GetPlayerCash(buyer), gm_GetPlayerCash(seller));
  duo_Out("opinions %d %d", (int)gm_Opinion[ms][g1], (int)gm_Opinion[ms][g2]);
}

}  // namespace duo_business

DUO_SCENARIO(business) { duo_business::run(ctx); }

// A computer townsman held in the cell of the second machine's thief: the
// captivity, driven by the thief's machine, demands a ransom; the captive's
// machine decides it from its own generator and pays or refuses by
// command; both machines end with the same model either way.
namespace duo_ransom {

enum { TYPE_HIDEOUT = 4, HE_CAPTIVITY = 61, HE_RANSOM = 62, kCaptiveAt = 101 };

int count(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen)
    if (h.Typ == type) ++n;
  return n;
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  const uint16_t ts = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t cs = gm_CreatePlayer(2, -1, -1, 40, nullptr, 0, 0, 1);
  int prots[GM_GEB_PROTS];
  if (ts == GM_NO_SLOT || cs == GM_NO_SLOT || gm_GetGebaeudeProtsOfType(TYPE_HIDEOUT, prots) <= 0)
    return duo_Out("no persons or hideout");
  PlayerRecord* thief = &gm_Players[ts];
  PlayerRecord* captive = &gm_Players[cs];
  const int thief_machine = ctx.network ? 1 : 0;
  thief->Kind = ctx.index == thief_machine ? 6 : 7;
  thief->MeisterState[0] |= 1;   // the thief asks for ransom
  thief->Family = 0x8000 | 1;     // the head of a family, whose round income counts ransoms
  gm_Dynastien[1].Number = 1;
  GebaeudeInst* hideout = gm_CreateGebaeude(prots[0], ts);
  if (!hideout) return duo_Out("no hideout");
  gm_SetGebaeudeOwner(hideout, ts, ts);
  // The thief is the master of the hideout.
  thief->Arbeitsplatz = gm_GebHandle(hideout);
  thief->Beruf = (uint8_t)gm_GebProt(hideout->Prot)->Berufe[0];
  gm_ExecMoveMoney(captive->PlayerID, -1, gm_CurrentTown, 1000000, false);
  gm_SetI32(hideout->Daten, 0, captive->PlayerID);
  captive->Kerker = 3;   // three rounds left in the cell
  duo_Barrier();
  if (ctx.index == thief_machine) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_CAPTIVITY;
    r.Owner = thief->PlayerID;
    r.Target = hideout->GebID;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
    for (int32_t& t : r.Teilnehmer) t = -1;
    he_SetI32(r.Daten, 0, captive->PlayerID);
    he_SetI32(r.Daten, 4, hideout->GebID);
    duo_Note("captivity %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  // The round start, on every machine: the captivity demands the ransom on
  // the thief's machine. Then the clock three hours on: the demand is
  // decided past its hour.
  he_RunRoundStart();
  duo_Barrier();
  if (ctx.index == 0)
    for (int i = 0; i < 3; ++i) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 1, 0, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
  duo_Barrier();
  duo_Note("captivities %d ransoms %d", count(HE_CAPTIVITY), count(HE_RANSOM));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count(HE_RANSOM) && std::chrono::steady_clock::now() < give_up) {
    he_RunFrameList();
    duo_Step();
  }
  duo_Barrier();
  const bool paid = gm_GetI32(hideout->Daten, 0) == -1;
  duo_Out("ransoms %d paid %d", count(HE_RANSOM), paid ? 1 : 0);
  duo_Out("captive cash %d cell %d thief cash %d", gm_GetPlayerCash(captive), gm_GetI32(hideout->Daten, 0) == -1 ? 0 : 1,
          gm_GetPlayerCash(thief));
  int32_t family_ransoms = -1;
  if (const Dynastie* d = gm_GetDynasty(thief)) memcpy(&family_ransoms, reinterpret_cast<const uint8_t*>(d) + 32, 4);
  duo_Out("family ransoms %d", family_ransoms);
}

}  // namespace duo_ransom

DUO_SCENARIO(ransom) { duo_ransom::run(ctx); }
