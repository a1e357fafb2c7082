// Scenarios of persons, trade, production, markets, the clock and the
// system messages, played by two clients.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gm_market.h"
#include "tb.h"

namespace {

enum { NAILS = 341, IRON = 467, SMITHY = 41, KIND_LOCAL = 6, KIND_REMOTE = 7 };

PlayerRecord* by_first_name(const char* name) {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && !strcmp(p.FirstName, name)) return &p;
  return nullptr;
}

ObjektInst* stock_of(int32_t geb_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP) : nullptr;
}

int32_t amount(gm_List l, int prot) {
  for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o->Menge;
  return 0;
}

int32_t money(const PlayerRecord* p) {
  return p ? gm_GetListCurrency(gm_ListOf(const_cast<PlayerRecord*>(p)), 0) : -1;
}

const char* kName[2] = {"Jakob", "Ursula"};

// Both players' persons: each machine sees its own as kind 6 and the other
// one's as kind 7, under the same PlayerID. Client 1 also creates a town
// person whose draws come from the seed its command carries.
void make_players(const duo_Context& ctx) {
  int me = ctx.index;
  int s = cm_RequestCreatePlayerChr(-1, -1, 20 + me, 0, 1342 + me, me, 1, kName[me], "Welser");
  duo_Note("player %d", duo_Wait(s));
  if (me == 1) duo_Note("town person %d", duo_Wait(cm_RequestCreateChr(3, -1, -1, 30, -1, 0, 0, 2)));
  duo_Barrier();
}

}  // namespace

DUO_SCENARIO(persons) {
  make_players(ctx);
  for (int i = 0; i < ctx.players; ++i) {
    const PlayerRecord* p = by_first_name(kName[i]);
    if (!p) {
      duo_Out("%s missing", kName[i]);
      continue;
    }
    duo_Out("%s id %d family %s wappen %d sex %d", p->FirstName, p->PlayerID, p->FamilyName, p->Wappen, p->Sex);
    duo_Note("%s kind %d", p->FirstName, p->Kind);
  }
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 3)
      duo_Out("town person id %d sex %d vitality %.3f", p.PlayerID, p.Sex, p.VitInit);
}

// Client 0 owns a smithy and stocks it; client 1 buys nails from it and
// tries two purchases in one group that its purse cannot pay together.
DUO_SCENARIO(trade) {
  make_players(ctx);
  PlayerRecord* jakob = by_first_name(kName[0]);
  PlayerRecord* ursula = ctx.players > 1 ? by_first_name(kName[1]) : nullptr;
  if (ctx.index == 0 && jakob) {
    int s = cm_RequestCreateGebaeude(SMITHY, jakob->PlayerID, nullptr, 1);
    duo_Note("smithy %d", duo_Wait(s));
    int32_t geb = cm_GetRequestResult(s);
    ObjektInst* stock = stock_of(geb);
    if (stock) {
      duo_Wait(cm_RequestSellObjekt(stock->ObjID, -1, NAILS, 6, 0, 0));
      duo_Wait(cm_RequestSellObjekt(stock->ObjID, -1, IRON, 4, 0, 0));
      duo_Note("produce %d", duo_Wait(cm_RequestProduce(stock->ObjID, NAILS, 2)));
    }
  }
  if (ctx.index == 1 && ursula) duo_Wait(cm_RequestForceMoveWare(ursula->PlayerID, -1, 0, 45));
  duo_Barrier();
  ObjektInst* stock = nullptr;
  for (int i = 0; i < GM_GEB_INST && !stock; ++i)
    if (lpGebaeudeINST[i].Prot == SMITHY) stock = stock_of(lpGebaeudeINST[i].GebID);
  if (ctx.index == 1 && ursula && stock) {
    duo_Note("buy %d", duo_Wait(cm_RequestSellObjekt(ursula->PlayerID, stock->ObjID, NAILS, 2, 0, 10)));
    cm_RequestGroupBegin("two");
    int a = cm_RequestSellObjekt(ursula->PlayerID, stock->ObjID, NAILS, 1, 0, 15);
    int b = cm_RequestMoveWare(-1, ursula->PlayerID, 0, 15);
    cm_RequestGroupEnd("two");
    duo_Note("group %d %d", duo_Wait(a), duo_Wait(b));
  }
  duo_Barrier();
  duo_Out("jakob %d ursula %d", money(jakob), money(ursula));
  if (stock) duo_Out("stock nails %d iron %d", amount(gm_ListOf(stock), NAILS), amount(gm_ListOf(stock), IRON));
  if (ursula) duo_Out("ursula carries %d", amount(gm_ListOf(ursula), NAILS));
  const MarktWare* w = gm_FindMarketGood(0, NAILS);
  if (w) duo_Out("made %d", w->Trade[0]);
}

// Market entries by command from both clients, then the yearly update on
// every machine: in a network game it posts nothing and draws nothing.
DUO_SCENARIO(markets) {
  snprintf(gm_TownInfo[1].Name, sizeof gm_TownInfo[1].Name, "Nachbar");
  gm_TownInfo[1].Population[0][0] = 1400;
  gm_TownInfo[1].Population[0][1] = 6000;
  gm_InitMarkets();
  // Every client has made its markets before anyone changes them.
  duo_Barrier();
  if (ctx.index == 0) {
    MarktWare w = *gm_FindMarketGood(1, NAILS);
    w.Stock = 50, w.Reference = 60, w.Price = 700, w.Available = 1;
    duo_Note("set %d", duo_Wait(cm_RequestSetMarketGood(&w, 1)));
  }
  duo_Barrier();
  if (ctx.index == ctx.players - 1) {
    MarktWare w = *gm_FindMarketGood(1, NAILS);
    w.Price = 640, w.Trade[0] = 3;
    duo_Note("add %d", duo_Wait(cm_RequestAddMarketGood(&w, 1)));
  }
  duo_Barrier();
  uint32_t seed = RandomGetSeed();
  gm_UpdateAllTownValues();
  duo_Note("posted %d drew %d", cm_OutgoingCount(), RandomGetSeed() != seed);
  const MarktWare* w = gm_FindMarketGood(1, NAILS);
  duo_Out("nails stock %.3f price %.3f available %d population %d", w->Stock, w->Price, w->Available,
          gm_Markt[1].Population);
}

// Both clients post the rest of the day in 30-minute clock steps, as the
// session does: the same time from two machines moves the clock once. Then
// the lock, the game speed, the network save's check and a report.
DUO_SCENARIO(clock) {
  // Read before the first barrier: the other client's clock commands may
  // run here while this one still waits in a barrier.
  GameTime t = gm_Now;
  make_players(ctx);
  int steps = 0;
  while (t.hour < 23) {
    gm_AddTime(&t, 0, 30, 0);
    duo_Wait(cm_RequestSetTime(&t));
    ++steps;
  }
  duo_Barrier();
  duo_Out("time %d %02d:%02d after %d steps", gm_Now.round, gm_Now.hour, gm_Now.minute, steps);
  PlayerRecord* me = by_first_name(kName[ctx.index]);
  uint8_t v[8] = {};
  nt_SetI32(v, me ? me->PlayerID : -1);
  if (ctx.index == 0) duo_Note("lock %d", duo_Wait(cm_RequestSysMessage(8, v, 4)));
  duo_Barrier();
  if (ctx.index == 1) duo_Note("lock %d", duo_Wait(cm_RequestSysMessage(8, v, 4)));
  duo_Barrier();
  PlayerRecord* jakob = by_first_name(kName[0]);
  duo_Out("lock held by %s", cm_LockHolder == -1 ? "nobody" : jakob && cm_LockHolder == jakob->PlayerID ? "jakob" : "other");
  if (ctx.index == ctx.players - 1) duo_Wait(cm_RequestGameSpeed(0));
  nt_SetI32(v, 10 + ctx.index);
  nt_SetI32(v + 4, 20 + ctx.index);
  duo_Wait(cm_RequestSysMessage(16, v, 8));
  duo_Barrier();
  duo_Out("speed %d %d", cm_GetGameSpeed(), cm_GameSpeed);
  for (const auto& e : cm_NetSaveChecks)
    if (e[0] != -1) duo_Out("save check %d %d", e[0], e[1]);
  // A report on the other client's building, made by client 0.
  if (ctx.index == 0) {
    int a = cm_RequestCreateGebaeude(SMITHY, -1, nullptr, 1);
    int b = cm_RequestCreateGebaeude(SMITHY, -1, nullptr, 1);
    duo_Wait(a);
    duo_Wait(b);
    uint8_t report[28] = {};
    nt_SetI32(report, 5);
    nt_SetI32(report + 14, cm_GetRequestResult(b));
    report[27] = 70;
    duo_Wait(cm_RequestSetSpionageInfo(cm_GetRequestResult(a), report));
    duo_Wait(cm_RequestSetSpionageInfo(cm_GetRequestResult(a), report));
  }
  duo_Barrier();
  for (int i = 0; i < GM_OBJ_INST; ++i)
    if (lpObjekteINST[i].ObjProt == 202) duo_Out("report progress %d", lpObjekteINST[i].Werte[27]);
}
