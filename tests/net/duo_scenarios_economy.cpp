// Scenarios of the town's economy on two machines: a workshop with three
// workers that runs short of iron and then produces, a cart driven from one
// workshop to another until it has arrived, a market day of the supervisor
// to its end, and construction requests that both machines refuse alike.
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "duo.h"
#include "duo_market.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "os.h"
#include "sv_control.h"

namespace {

enum { kSmithy = 41, kBakery = 23, kMarket = 29, kRoad = 68, kRoadSecond = 69, kNails = 341, kIron = 467 };

// A building of the master's, made alike on every machine.
GebaeudeInst* own_building(int prot, uint16_t owner) {
  GebaeudeInst* g = gm_CreateGebaeude(prot, owner);
  if (g && owner != GM_NO_SLOT) gm_SetGebaeudeOwner(g, owner, owner);
  return g;
}

// A worker of the smithy of the given worker class.
PlayerRecord* worker(GebaeudeInst* smithy, uint8_t klasse) {
  const uint16_t s = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
  if (s == GM_NO_SLOT) return nullptr;
  PlayerRecord* p = &gm_Players[s];
  p->Arbeitsplatz = gm_GebHandle(smithy);
  p->ArbeiterKlasse = klasse;
  return p;
}

ObjektInst* store_of(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_STOCK, GM_OK_DEEP) : nullptr;
}

HandlungRequest request(int type, int32_t owner, int32_t target, uint8_t flags) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = (uint8_t)type;
  r.Owner = owner;
  r.Target = target;
  r.Flags = flags;
  r.Start = gm_Now;
  return r;
}

}  // namespace

DUO_SCENARIO(economy) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gm_InitMarkets();
  // The town, made alike on both machines before anything is posted: a
  // master with his smithy and his bakery, the market place, the two road
  // buildings carts drive through, and three workers of the smithy (two of
  // its first worker class, one of its second).
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  if (ms == GM_NO_SLOT) return duo_Out("no town");
  PlayerRecord* master = &gm_Players[ms];
  GebaeudeInst* smithy = own_building(kSmithy, ms);
  GebaeudeInst* bakery = own_building(kBakery, ms);
  GebaeudeInst* market = own_building(kMarket, ms);
  own_building(kRoad, GM_NO_SLOT);
  own_building(kRoadSecond, GM_NO_SLOT);
  ObjektInst* store = store_of(smithy);
  const GebaeudeProt* sp = smithy ? gm_GebProt(smithy->Prot) : nullptr;
  if (!smithy || !bakery || !store || !sp) return duo_Out("no town");
  PlayerRecord* workers[3] = {worker(smithy, sp->ArbeiterKlasse[0]), worker(smithy, sp->ArbeiterKlasse[0]),
                              worker(smithy, sp->ArbeiterKlasse[1])};
  for (PlayerRecord* w : workers)
    if (!w) return duo_Out("no town");
  gm_StadtHerr = master->PlayerID;
  // The town's goods at the first stand of the market, 20 of each.
  duo_market::Stall stall;
  if (!duo_market::stock(market, &stall)) return duo_Out("no market");
  duo_Barrier();
  // Client 0 starts the workshop and sends its workers to it: nails need
  // iron, which is missing at first. The production lives on the machine
  // of its poster; what it makes reaches the other one by command.
  int32_t production = -1;
  if (ctx.index == 0) {
    HandlungRequest r = request(HE_PRODUKTION, master->PlayerID, smithy->GebID, HE_FLAG_PERSONAL);
    const uint16_t prod = kNails;
    const int32_t none = -1, geb = smithy->GebID, st = store->ObjID;
    memcpy(r.Daten + 0, &prod, 2);
    memcpy(r.Daten + 4, &none, 4);
    memcpy(r.Daten + 16, &geb, 4);
    memcpy(r.Daten + 20, &st, 4);
    const int s = cm_RequestCreateHE(&r);
    duo_Note("production %d", duo_Wait(s));
    production = cm_GetRequestResult(s);
    Handlung* h = he_FindById(production);
    for (PlayerRecord* w : workers)
      if (h) sv_ChangePlayerHE(smithy, nullptr, w->Slot, h);
    duo_Note("qualified %d others %d", h ? he_GetI32(h->Param, 0) : -1, h ? he_GetI32(h->Param, 4) : -1);
    // Client 1 buys a cart for the smithy.
  } else {
    duo_Wait(cm_RequestSellObjekt(smithy->GebID, -1, OBJ_CART_MIDDLE, 1, gm_CurrentTown, 0));
  }
  duo_Barrier();
  ObjektInst* cart = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, (int)OBJ_CART_MIDDLE, GM_OK_DEEP);
  if (!cart) return duo_Out("no cart");
  const int32_t cart_id = cart->ObjID;
  duo_Barrier();
  // Client 1 drives the cart from the smithy to the bakery.
  if (ctx.index == 1) {
    HandlungRequest r = request(15, master->PlayerID, -1, HE_FLAG_LOCAL);
    const int32_t c = cart_id, from = smithy->GebID, to = bakery->GebID;
    memcpy(r.Daten + 0, &c, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    duo_Note("transport %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  // Client 0 asks for two constructions nobody may build: an unknown
  // prototype and a group name with a path.
  if (ctx.index == 0) {
    for (int32_t prot : {99, 4}) {
      HandlungRequest r = request(HE_GEBAEUDE_BAUEN, master->PlayerID, master->PlayerID, HE_FLAG_LOCAL);
      memcpy(r.Daten + 4, &prot, 4);
      const char* group = prot == 4 ? "../gb_HUETTE" : "gb_HUETTE";
      memcpy(r.Daten + 68, group, strlen(group));
      duo_Note("construction %d", duo_Wait(cm_RequestCreateHE(&r)));
    }
    // The market day from six o'clock, driven by client 0.
    HandlungRequest m = request(59, master->PlayerID, -1, HE_FLAG_PERSONAL);
    duo_Note("supervisor %d", duo_Wait(cm_RequestCreateHE(&m)));
  }
  duo_Barrier();
  int constructions = 0;
  for (const Handlung& h : Handlungen) constructions += h.Typ == HE_GEBAEUDE_BAUEN;
  duo_Out("constructions %d", constructions);
  duo_Barrier();
  // Two hours of the clock without iron; then iron arrives (as much as the
  // store has room for) and the day runs on past the market's last hour.
  if (ctx.index == 0) {
    auto half_hour = [] {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 30, 0);
      duo_Wait(cm_RequestSetTime(&t));
    };
    for (int step = 0; step < 4; ++step) half_hour();
    const Handlung* h = he_FindById(production);
    duo_Note("shortage %d", h ? he_GetI32(h->Data, 28) : -1);
    const int32_t room = gm_GetFreeStorage(store, kIron, 20);
    duo_Note("iron bought %d of %d", duo_Wait(cm_RequestSellObjekt(store->ObjID, -1, kIron, room, gm_CurrentTown, 0)),
             room);
    while (gm_Now.hour < 22) half_hour();
    half_hour();
    // The cart's end reaches the replica by command; the clock runs on
    // until it has been carried out here too.
    auto transports = [] {
      int n = 0;
      for (const Handlung& h : Handlungen) n += h.Typ == 15;
      return n;
    };
    for (int step = 0; step < 8 && transports(); ++step) half_hour();
    // On a loaded machine the driver lags behind the clock: each run of
    // road steps waits for the last one to come back. The steps that fell
    // due stay due, so the trip ends without moving the clock any further.
    for (const uint32_t t0 = os_TimeMs(); transports() && os_TimeMs() - t0 < 20000;) {
      duo_Step();
      os_Sleep(1);
    }
    h = he_FindById(production);
    duo_Note("shortage after %d", h ? he_GetI32(h->Data, 28) : -1);
  }
  duo_Barrier();
  const ObjektInst* nails = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, kNails);
  const ObjektInst* iron = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, kIron);
  duo_Out("nails %d iron %d", nails ? nails->Menge : 0, iron ? iron->Menge : 0);
  cart = gm_GetObjektById(cart_id);
  duo_Out("cart bound %d at bakery %d", cart ? ((cart->b19 & 0x40) != 0 ? 1 : 0) : -1,
          gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_PROT, (int)OBJ_CART_MIDDLE, GM_OK_DEEP) ? 1 : 0);
  int transports = 0, supervisors = 0;
  for (const Handlung& h : Handlungen) transports += h.Typ == 15, supervisors += h.Typ == 59;
  duo_Out("transports %d supervisors %d", transports, supervisors);
  for (const Handlung& h : Handlungen)
    if (h.Typ == 15)
      duo_Out("trip state %d steps %d next %d:%02d", h.State, he_GetI32(h.Data, 40), h.Next.hour, h.Next.minute);
  for (PlayerRecord* w : workers) duo_Out("worker activity %d", w->UiState);
  duo_market::print_goods(stall);
  duo_Out("town purse %d", gm_GetPlayerCash(master));
}

// A cart under way: client 1 drives it from its home towards the trading
// post, client 0 moves the clock on by five minutes. The trip's start goes
// out by command; once it is back, the driver takes the road step that fell
// due at once and sends it: every machine knows how far it has come.
DUO_SCENARIO(cart_underway) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  const uint16_t ms = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  if (ms == GM_NO_SLOT) return duo_Out("no town");
  PlayerRecord* master = &gm_Players[ms];
  GebaeudeInst* home = own_building(26, ms);
  GebaeudeInst* post = own_building(71, GM_NO_SLOT);
  own_building(kRoad, GM_NO_SLOT);
  own_building(kRoadSecond, GM_NO_SLOT);
  if (!home || !post) return duo_Out("no town");
  ObjektInst* cart = gm_CreateObjekt(home->GebID, OBJ_CART_BIG, 1);
  if (!cart) return duo_Out("no cart");
  const int32_t cart_id = cart->ObjID;
  duo_Barrier();
  if (ctx.index == ctx.players - 1) {
    HandlungRequest r = request(15, master->PlayerID, -1, HE_FLAG_LOCAL);
    const int32_t from = home->GebID, to = post->GebID;
    memcpy(r.Daten + 0, &cart_id, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    duo_Note("transport %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  if (ctx.index == 0) {
    GameTime t = gm_Now;
    gm_AddTime(&t, 0, 5, 0);
    duo_Wait(cm_RequestSetTime(&t));
  }
  // The driver's answers (the start, then the step) may still be under way.
  for (int i = 0; i < 3; ++i) duo_Barrier();
  for (const Handlung& h : Handlungen) {
    if (h.Typ != 15) continue;
    duo_Out("trip state %d steps %d at %d next %d:%02d", h.State, he_GetI32(h.Data, 40),
            he_GetI32(h.Data, 24) == home->GebID ? 0 : 1, h.Next.hour, h.Next.minute);
  }
}
