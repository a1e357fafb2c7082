// A kidnapping from its start on two clients: the first client's thief
// sends a band of three from his hideout; it gathers at the victim's house,
// walks back and either carries the victim off into the cell or is beaten
// off. The action lives on the thief's machine alone and draws from that
// machine's generator; everything it changes goes by command, so both
// machines print the same model at every half hour of the walk.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "lc_diebe.h"
#include "main.h"
#include "main_later.h"
#include "sv_view.h"

namespace duo_kidnap {

enum { kHideout = 11, kHouse = 4, HE_KIDNAPPING = 60, HE_CAPTIVITY = 61, HE_MESSAGEBOX = 17, kSteps = 5 };

GebaeudeInst* own_building(int prot, uint16_t owner) {
  GebaeudeInst* g = gm_CreateGebaeude(prot, owner);
  if (g && owner != GM_NO_SLOT) gm_SetGebaeudeOwner(g, owner, owner);
  return g;
}

int count(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type;
  return n;
}

void run(const duo_Context& ctx, int band_talent, int victim_talent, bool player_victim = false) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  main_CurPlayer = -1;
  const uint16_t s0 = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t sv = gm_CreatePlayer(player_victim ? 6 : 3, -1, -1, 40, nullptr, 0, 0, 0);
  if (s0 == GM_NO_SLOT || sv == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* thief = &gm_Players[s0];
  PlayerRecord* victim = &gm_Players[sv];
  // The thief is the first client's player; the other sees him as remote.
  thief->Kind = ctx.index == 0 ? 6 : 7;
  if (ctx.index == 0) main_CurPlayer = s0;
  // A victim who is the second client's player; alone, he is remote.
  if (player_victim) victim->Kind = ctx.network && ctx.index == 1 ? 6 : 7;
  if (player_victim && ctx.network && ctx.index == 1) main_CurPlayer = sv;
  thief->Beruf = 1;
  thief->APLeft = 10;
  GebaeudeInst* hideout = own_building(kHideout, s0);
  GebaeudeInst* home = own_building(kHouse, sv);
  if (!hideout || !home) return duo_Out("no town");
  PlayerRecord* crew[3];
  for (PlayerRecord*& c : crew) {
    const uint16_t s = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return duo_Out("no persons");
    c = &gm_Players[s];
    c->Talente[3] = static_cast<uint8_t>(band_talent);
  }
  victim->Talente[3] = static_cast<uint8_t>(victim_talent);
  duo_Barrier();
  if (ctx.index == 0) {
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < 3; ++i) {
      sv_CommandList[i] = crew[i];
      sv_CharacterSelection[crew[i]->Slot] = 1;
    }
    HandlungRequest r;
    const int n = lc_DiebeEntfuehrungRequest(hideout, victim, home, thief, &r);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    duo_Note("kidnappers %d", n);
    duo_Note("kidnapping %d", n ? duo_Wait(lc_DiebeEntfuehrungPosten(&r, thief, victim)) : 0);
  }
  duo_Barrier();
  for (int step = 0; step <= kSteps; ++step) {
    // What the thief's machine alone holds: the action and its state.
    const Handlung* k = nullptr;
    for (const Handlung& h : Handlungen)
      if (h.Typ == HE_KIDNAPPING) k = &h;
    duo_Note("step %d kidnapping %d state %d boxes %d", step, k ? 1 : 0, k ? int(k->State) : -9,
             count(HE_MESSAGEBOX));
    int busy = 0, vit = 0;
    for (const PlayerRecord* c : crew) {
      busy += c->UiState == HE_KIDNAPPING;
      vit += c->VitMod;
    }
    duo_Out("step %d busy %d held %d cell %d captivities %d band vitality %d", step, busy, int(victim->Kerker),
            gm_GetI32(hideout->Daten, 0) == victim->PlayerID ? 1 : 0, count(HE_CAPTIVITY), vit);
    duo_Out("step %d model %016llx", step, static_cast<unsigned long long>(gm_HashModel()));
    duo_Barrier();
    if (step == kSteps) break;
    // Half an hour on, from the first client; the action runs when due on
    // the thief's machine and its commands follow.
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    for (int i = 0; i < 3; ++i) duo_Barrier();
  }
  main_CurPlayer = -1;
}

}  // namespace duo_kidnap

// A strong band against a weak victim: he is carried off.
DUO_SCENARIO(kidnapping_taken) { duo_kidnap::run(ctx, 250, 1); }
// A weak band against a strong victim: it is beaten off and hurt.
DUO_SCENARIO(kidnapping_beaten) { duo_kidnap::run(ctx, 1, 250); }
// The second client's player carried off: each machine shows its own box.
DUO_SCENARIO(kidnapping_of_player) { duo_kidnap::run(ctx, 250, 1, true); }
