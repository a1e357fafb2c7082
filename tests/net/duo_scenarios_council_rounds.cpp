// Three round ends of a council in a network game: the leading machine
// decides the motions and elections of the computer members and posts every
// seat change, awaited, then opens or confirms every seat; between the
// rounds it files new applications and a motion by command. Ties among the
// candidates are drawn on that machine alone; both end with the same seats
// and the same model.
#include <cstdio>
#include <string>

#include "ai.h"
#include "amt.h"
#include "amt_session.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"

namespace duo_council_rounds {

enum { PERSONS = 48 };

std::string seats() {
  std::string s;
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    const OfficeSlot& o = amt_Slots[k];
    char buf[48];
    snprintf(buf, sizeof buf, " %d:%d/%d/%d", k, o.holder, o.state, o.applicants);
    s += buf;
  }
  return s;
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  gs_ResetGesetze();
  amt_InitAemter();
  // The same persons and seats on both machines, made by hand: the even
  // seats held, the odd ones open.
  PlayerRecord* people[PERSONS];
  for (int i = 0; i < PERSONS; ++i) {
    const uint16_t s = gm_CreatePlayer(3, -1, -1, 30 + i % 20, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return duo_Out("no persons");
    people[i] = &gm_Players[s];
    people[i]->Talente[4] = static_cast<uint8_t>(40 + (i * 7) % 50);
  }
  for (int i = 0; i < PERSONS; ++i)
    for (int j = 0; j < PERSONS; ++j) gm_Opinion[people[i]->Slot][people[j]->Slot] = static_cast<int8_t>((i * 13 + j * 7) % 90);
  int next = 0;
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    OfficeSlot& o = amt_Slots[k];
    o.accuser = -1;
    o.applicants = 0;
    if (k % 2 == 0) {
      o.holder = people[next]->PlayerID;
      o.state = AMT_HELD;
      people[next]->Amt = people[next]->Amt2 = o.type;
      ++next;
    } else {
      o.holder = -1;
      o.state = AMT_OPEN;
    }
  }
  duo_Barrier();
  for (int round = 0; round < 3; ++round) {
    if (ctx.index == 0) {
      // Applications for the open seats, two or three each, and a motion
      // against the first held seat of group 4.
      int who = PERSONS - 1 - round * 12;
      for (int k = 1; k < AMT_COUNCIL && who > next; k += 4) {
        if (amt_Slots[k].state != AMT_OPEN) continue;
        for (int a = 0; a < 2 + k % 2 && who > next; ++a, --who)
          if (!people[who]->Amt3 && !people[who]->Amt) duo_Wait(amt_Amtsbewerbung(people[who], amt_Slots[k].type));
      }
      OfficeSlot group[6];
      const int n = amt_ListSlotsByGroup(4, 6, group);
      for (int i = 0; i + 1 < n; ++i) {
        const OfficeSlot& h = amt_Slots[group[i].index];
        const OfficeSlot& a = amt_Slots[group[i + 1].index];
        if (h.state != AMT_HELD || a.holder == -1) continue;
        duo_Wait(amt_RequestAmt(h.index, gm_GetPlayerById(h.holder), gm_GetPlayerById(a.holder), AMT_MOVED, 255));
        break;
      }
    }
    duo_Barrier();
    duo_Out("round %d before%s", round + 1, seats().c_str());
    duo_Barrier();
    if (ctx.index == 0) {
      duo_Note("agenda %d", amt_CheckSessionAgenda());
      duo_Note("validated %d", amt_ValidateAemter());
    }
    for (int i = 0; i < 3; ++i) duo_Barrier();
    duo_Out("round %d after%s", round + 1, seats().c_str());
    duo_Barrier();
  }
}

}  // namespace duo_council_rounds

DUO_SCENARIO(council_rounds) { duo_council_rounds::run(ctx); }
