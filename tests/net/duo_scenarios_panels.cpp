// Scenarios of what a player does from a workshop's trade panel, his
// inventory, a building's options and the town's special rooms, played by
// two clients through the functions those panels and rooms post with: goods
// into a cart and the cart sent off, an item running out, a renovation; a
// kidnapping, a citizenship bought and an indulgence.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "lc_diebe.h"
#include "lc_kirche.h"
#include "lc_rathaus.h"
#include "main.h"
#include "main_later.h"
#include "ob_gebaeude.h"
#include "ob_handel.h"
#include "ob_items.h"
#include "sv_view.h"

namespace duo_panels {

enum {
  kSmithy = 41, kMarket = 8, kNails = 341, kLastingItem = 349, kHideout = 11, kHouse = 4, kTownHall = 38,
  kTreasury = 277, kChurch = 21, kTransport = 15, kKidnapping = 60, kTitle = 105, kCitizenMark = 0x4000,
};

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

// Two humans, one for each machine: on its own machine a player is kind 6,
// on the other kind 7. Alone, the first is this machine's.
uint16_t human(const duo_Context& ctx, int which) {
  const uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  if (s == GM_NO_SLOT) return s;
  gm_Players[s].Kind = !ctx.network || ctx.index == which ? 6 : 7;
  if (gm_Players[s].Kind == 6 && (ctx.network || which == 0)) main_CurPlayer = s;
  return s;
}

// The player whose machine posts the step: client 0, or the only one.
bool posts(const duo_Context& ctx, int which) { return ctx.network ? ctx.index == which : which == 0; }

// Moves the clock on by the minutes, in steps of at most 30, from client 0.
void clock(const duo_Context& ctx, int minutes) {
  if (ctx.index != 0) return;
  for (; minutes > 0; minutes -= 30) {
    GameTime t = gm_Now;
    gm_AddTime(&t, 0, minutes < 30 ? minutes : 30, 0);
    duo_Wait(cm_RequestSetTime(&t));
  }
}

// A lasting item of the person's, running with the minutes left since now.
ObjektInst* running_item(PlayerRecord* p, int32_t minutes) {
  ObjektInst* o = gm_CreateObjekt(p->PlayerID, kLastingItem, 1);
  if (!o) return nullptr;
  gm_SetI32(o->Werte, 0, minutes);
  o->Werte[4] = 1;
  gm_SetI32(o->Werte, 5, 1);
  memcpy(o->Werte + 17, &gm_Now, 10);
  return o;
}

int items(const PlayerRecord* p) {
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<PlayerRecord*>(p))); o; o = gm_NextObjekt(o))
    n += o->ObjProt == kLastingItem ? int(o->Menge) : 0;
  return n;
}

int32_t amount_in(ObjektInst* holder, int prot) {
  if (!holder) return -1;
  int32_t n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(holder)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) n += int32_t(o->Menge);
  return n;
}

void trade(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  main_CurPlayer = -1;
  const uint16_t s0 = human(ctx, 0), s1 = human(ctx, 1);
  if (s0 == GM_NO_SLOT || s1 == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* master = &gm_Players[s0];
  PlayerRecord* other = &gm_Players[s1];
  GebaeudeInst* smithy = own_building(kSmithy, s0);
  GebaeudeInst* market = own_building(kMarket, GM_NO_SLOT);
  if (!smithy || !market) return duo_Out("no town");
  ObjektInst* stock = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, int(OBJ_STOCK), GM_OK_DEEP);
  ObjektInst* cart = gm_CreateObjekt(smithy->GebID, OBJ_CART_SMALL, 1);
  if (!stock || !cart || !gm_AddObjekt(stock->ObjID, kNails, 20)) return duo_Out("no cart");
  gm_ExecMoveMoney(master->PlayerID, -1, gm_CurrentTown, 50000, false);
  smithy->Zustand = 56;
  // Each human's item runs out in 20 minutes.
  if (!running_item(master, 20) || !running_item(other, 20)) return duo_Out("no items");
  duo_Barrier();
  duo_Out("before: stock %d cart %d items %d %d condition %d", amount_in(stock, kNails), amount_in(cart, kNails),
          items(master), items(other), int(smithy->Zustand));
  duo_Barrier();
  if (posts(ctx, 0)) {
    // Five nails from the stock into the cart at one's own workshop: no
    // price. Then the cart goes to the market place.
    duo_Note("load %d", duo_Wait(cm_RequestSellObjekt(cart->ObjID, stock->ObjID, kNails, 5, gm_CurrentTown, 0)));
    duo_Note("send %d", ob_SendKarrenBefehl(s0, cart, smithy, market) >= 0 ? 1 : 0);
    const int points = ob_RenovationPoints(100 - smithy->Zustand, 0);
    const int32_t price = ob_RenovationPricePerPoint(smithy) * points;
    duo_Note("renovation %d", duo_Wait(ob_RenovierenPosten(master, smithy, price, points, nullptr)));
  }
  duo_Barrier();
  // The renovation is its owner's personal action.
  duo_Note("renovations %d", count(HE_GEB_RENOVIEREN));
  duo_Out("loaded: stock %d cart %d transports %d cash %d", amount_in(stock, kNails), amount_in(cart, kNails),
          count(kTransport), gm_GetPlayerCash(master));
  duo_Barrier();
  clock(ctx, 60);
  // The expiry's removals and the trip's steps come from the machines that
  // own them, after the clock.
  for (int i = 0; i < 3; ++i) duo_Barrier();
  duo_Out("after: items %d %d cash %d condition %d cart at home %d", items(master), items(other),
          gm_GetPlayerCash(master), int(smithy->Zustand), cart->HolderID == smithy->GebID ? 1 : 0);
  main_CurPlayer = -1;
}

void rooms(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  main_CurPlayer = -1;
  const uint16_t s0 = human(ctx, 0), s1 = human(ctx, 1);
  const uint16_t sv = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t sp = gm_CreatePlayer(3, -1, -1, 50, nullptr, 0, 0, 0);
  if (s0 == GM_NO_SLOT || s1 == GM_NO_SLOT || sv == GM_NO_SLOT || sp == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* thief = &gm_Players[s0];
  PlayerRecord* citizen = &gm_Players[s1];
  PlayerRecord* victim = &gm_Players[sv];
  PlayerRecord* priest = &gm_Players[sp];
  thief->Beruf = 1;
  thief->APLeft = 10;
  priest->Beruf = 18;
  GebaeudeInst* hideout = own_building(kHideout, s0);
  GebaeudeInst* home = own_building(kHouse, sv);
  GebaeudeInst* hall = own_building(kTownHall, GM_NO_SLOT);
  GebaeudeInst* church = own_building(kChurch, sp);
  if (!hideout || !home || !hall || !church) return duo_Out("no town");
  ObjektInst* treasury = gm_FindFirstObjekt(gm_ListOf(hall), 2, GM_OK_PROT, int(kTreasury), GM_OK_DEEP);
  if (!treasury) return duo_Out("no treasury");
  PlayerRecord* crew[3];
  for (PlayerRecord*& c : crew) {
    const uint16_t s = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return duo_Out("no persons");
    c = &gm_Players[s];
    c->Talente[3] = 250;   // strong enough to take him
  }
  victim->Talente[3] = 1;
  gm_ExecMoveMoney(thief->PlayerID, -1, gm_CurrentTown, 2000000, false);
  gm_ExecMoveMoney(citizen->PlayerID, -1, gm_CurrentTown, 20000, false);
  citizen->Stand = 1;
  citizen->Flags456 |= kCitizenMark;
  duo_Barrier();
  duo_Out("before: points %d crimes %d citizen cash %d title %d mark %d", int(thief->APLeft),
          gs_CountOpenStraftaten(thief->PlayerID), gm_GetPlayerCash(citizen), int(citizen->Stand),
          (citizen->Flags456 & kCitizenMark) ? 1 : 0);
  duo_Barrier();
  if (posts(ctx, 0)) {
    // The hideout's room: the thief's crew, two of three selected.
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < 3; ++i) {
      sv_CommandList[i] = crew[i];
      sv_CharacterSelection[crew[i]->Slot] = i < 2;
    }
    HandlungRequest r;
    const int n = lc_DiebeEntfuehrungRequest(hideout, victim, home, thief, &r);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    duo_Note("kidnappers %d", n);
    duo_Note("kidnapping %d", n ? duo_Wait(lc_DiebeEntfuehrungPosten(&r, thief, victim)) : 0);
  }
  if (posts(ctx, 1)) duo_Note("citizenship %d", duo_Wait(lc_BuergerrechtPosten(citizen, treasury, 1)));
  duo_Barrier();
  const int32_t price = lc_KircheAblassPreisFuer(thief, church);
  // The kidnapping and the awards are personal: each lives on its owner's
  // machine alone.
  duo_Note("kidnappings %d awards %d", count(kKidnapping), count(kTitle));
  duo_Out("kidnapped: points %d crimes %d held %d citizen cash %d mark %d treasury %d indulgence %d", int(thief->APLeft),
          gs_CountOpenStraftaten(thief->PlayerID), int(victim->Kerker), gm_GetPlayerCash(citizen),
          (citizen->Flags456 & kCitizenMark) ? 1 : 0, gm_GetListMoney(gm_ListOf(treasury)), price);
  duo_Barrier();
  const int32_t thief_cash = gm_GetPlayerCash(thief);
  duo_Barrier();
  if (posts(ctx, 0)) duo_Note("indulgence %d", duo_Wait(lc_KircheAblassPosten(thief, church, price)));
  duo_Barrier();
  duo_Out("indulgence: crimes %d donations %d paid %d priest cash %d", gs_CountOpenStraftaten(thief->PlayerID),
          int(thief->Spenden), thief_cash - gm_GetPlayerCash(thief), gm_GetPlayerCash(priest));
  duo_Barrier();
  clock(ctx, 150);
  for (int i = 0; i < 3; ++i) duo_Barrier();
  duo_Out("after: crimes %d title %d held %d", gs_CountOpenStraftaten(thief->PlayerID), int(citizen->Stand),
          int(victim->Kerker));
  main_CurPlayer = -1;
}

}  // namespace duo_panels

DUO_SCENARIO(panels_trade) { duo_panels::trade(ctx); }
DUO_SCENARIO(panels_rooms) { duo_panels::rooms(ctx); }
