// The daily office event in a network game: at 17:00 the machine that
// drives the town's actions makes computer candidates for the open offices
// and lets them apply. Only that machine draws their age, sex, money and
// title; the others learn them from its commands, and both end with the
// same model, the shared generator included.
#include <cstdio>
#include <string>

#include "amt.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"
#include "he_economy.h"
#include "he_pool.h"

namespace duo_offices {

enum { KIND_CANDIDATE = 19 };

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  gs_ResetGesetze();
  amt_InitAemter();
  for (OfficeSlot& s : amt_Slots) {
    s.holder = -1;
    s.accuser = -1;
    s.applicants = 0;
    s.state = AMT_OPEN;
  }
  // The town's owner, whom the daily event belongs to, made alike by hand.
  const uint16_t lord = gm_CreatePlayer(4, -1, -1, 50, nullptr, 0, 0, 0);
  if (lord == GM_NO_SLOT) return duo_Out("no town owner");
  gm_StadtHerr = gm_Players[lord].PlayerID;
  duo_Barrier();
  if (ctx.index == 0) {
    he_SpawnAmtTagesevent();
    GameTime t = gm_Now;
    while (gm_Now.hour < 18) {
      gm_AddTime(&t, 0, gm_Now.hour < 16 ? 30 : 1, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
  }
  // What the candidates posted in answer to the last steps may still be
  // under way on the other machine.
  for (int i = 0; i < 4; ++i) duo_Barrier();
  int candidates = 0, applied = 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.PlayerID == gm_StadtHerr) continue;
    ++candidates;
    applied += p.Amt3 != 0;
    duo_Out("person %d kind %d age %d sex %d title %d career %d applied %d cash %d", p.PlayerID, p.Kind, p.Age,
            p.Sex, p.Stand, p.Amt2, p.Amt3, gm_GetPlayerCash(&p));
  }
  std::string seats;
  for (const OfficeSlot& s : amt_Slots)
    if (s.applicants) seats += " " + std::to_string(s.index) + ":" + std::to_string(s.applicants);
  duo_Out("candidates %d applied %d fresh %d seats%s", candidates, applied,
          candidates - applied, seats.c_str());
  int fresh = 0;
  for (const PlayerRecord& p : gm_Players) fresh += p.Slot != GM_NO_SLOT && p.Kind == KIND_CANDIDATE;
  duo_Out("unequipped %d", fresh);
}

}  // namespace duo_offices

DUO_SCENARIO(office_candidates) { duo_offices::run(ctx); }
