// One person's year in the round transition: the income counters and the
// yearly passes over each building the person runs (spy reports, the
// bank's amounts, the outside sites' workers, the town's sales and the
// buildings that fall back to the town, the wear), the wages with their
// opinion changes, and the takings of the church boxes.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ch.h"
#include "cm.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_later.h"
#include "gm_sim_later.h"
#include "gm_relations.h"
#include "main.h"
#include "main_session.h"
#include "tb.h"

namespace {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_VISITOR = 13 };
enum { HE_GEB_VERKAUFEN = 27, HE_ENTLASSEN = 49, HE_PERSONAL_KUENDIGEN = 51, HE_PERSONAL_STEHLEN = 52 };
// The spy report an espionage leaves in its base: the building it watches
// and what is known of it.
enum { OBJ_SPY_REPORT = 202, SPY_WATCHED = 42, SPY_KNOWLEDGE = 55 };
enum { OBJ_BOX_232 = 232, OBJ_BOX_240 = 240 };
enum { BANK_CASH_LIMIT = 160000, BANK_GRANT = 16000 };
// The most spy reports one building can hold that a year looks at.
enum { SPY_REPORTS_MAX = 256 };

bool used(int slot) { return slot >= 0 && slot < GM_PLAYERS && gm_Players[slot].Slot != GM_NO_SLOT; }

// The commands of the year go out in bursts of 32 so that the outgoing
// queue never overflows and the other machines keep up.
struct Poster {
  int posted = 0;
  void count(int slot) {
    if (slot < 0) return;
    if (++posted % 32) return;
    main_Steps.network_step();
    main_Steps.sleep_ms(20);
  }
};

// Buildings the town keeps rather than offers for sale.
bool town_keeps(int type) {
  switch (type) {
    case 1: case 3: case 6: case 10: case 11: case 12: case 13: case 15:
      return true;
    default:
      return type >= 23 && type <= 28;
  }
}

void offer_for_sale(GebaeudeInst* g, Poster& out) { out.count(gm_OfferGebaeudeForSale(g)); }

void dismiss_staff(GebaeudeInst* g, Poster& out) {
  gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& w : gm_Players) {
    if (w.Slot == GM_NO_SLOT || w.Arbeitsplatz != h) continue;
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_ENTLASSEN;
    r.Owner = gm_StadtHerr;
    r.Target = w.PlayerID;
    r.Start = gm_Now;
    r.Flags = 1;
    for (int32_t& t : r.Teilnehmer) t = -1;
    gm_SetI32(r.Daten, 0, w.PlayerID);
    out.count(cm_RequestCreateHE(&r));
  }
}

// What a spy knows fades with the class of the building it watches; a
// report that knows nothing any more, or whose building is gone, goes.
void age_spy_reports(GebaeudeInst* g, Poster& out) {
  // The ids first: the flushes run the commands, which change the list.
  int32_t ids[SPY_REPORTS_MAX];
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o && n < SPY_REPORTS_MAX; o = gm_NextObjekt(o))
    if (o->ObjProt == OBJ_SPY_REPORT) ids[n++] = o->ObjID;
  for (int i = 0; i < n; i++) {
    ObjektInst* o = gm_GetObjektById(ids[i]);
    if (!o || o->ObjProt != OBJ_SPY_REPORT) continue;
    GebaeudeInst* watched = gm_GetGebaeudeById(gm_GetI32(o, SPY_WATCHED));
    uint8_t knows = reinterpret_cast<const uint8_t*>(o)[SPY_KNOWLEDGE];
    // The removal by id refuses objects, so a report whose building is
    // gone leaves the list like one that knows too little.
    if (watched && knows > 5) {
      int loss = 2 * gm_GetGebaeudeClass(watched);
      if (loss <= 0) continue;
      uint8_t left = static_cast<uint8_t>(loss >= knows ? 0 : knows - loss);
      if (cm_BeginFieldPatch(o, o->ObjID) && !cm_AddFieldDelta(1, 1, SPY_KNOWLEDGE, &left))
        out.count(cm_RequestAddFields());
    } else {
      out.count(cm_RequestRemoveListEntry(g->GebID, -1, o->ObjID));
    }
  }
}

// The round's three income counters (the balance's income, the further
// income of a bank) start again. Every machine keeps them, so they are
// cleared by command like everything else the year changes.
void clear_income(GebaeudeInst* g, Poster& out) {
  if (!g->Einnahmen && !gm_GetI32(g, 81) && !g->Einnahmen2) return;
  const int32_t zero[3] = {0, 0, 0};
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 3, offsetof(GebaeudeInst, Einnahmen), zero))
    out.count(cm_RequestSetFields());
}

void bank_year(PlayerRecord& a, const GebaeudeProt* gp, Poster& out) {
  if (a.Kind != KIND_LOCAL && a.Kind != KIND_REMOTE && gm_GetPlayerCash(&a) < BANK_CASH_LIMIT)
    out.count(cm_RequestMoveWare(a.PlayerID, -1, gm_CurrentTown, BANK_GRANT * gp->Level));
}

void building_year(PlayerRecord& a, GebaeudeInst* g, int town_slot, Poster& out) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return;
  clear_income(g, out);
  if (g->Flags & 0x800) out.count(cm_RequestSetFieldBits(g->GebID, offsetof(GebaeudeInst, Flags), 2, 0, 0x800));
  int type = gp->Typ;
  switch (type) {
    case 4: case 16: case 19: age_spy_reports(g, out); break;
    case 5: bank_year(a, gp, out); break;
    case 11: case 12: case 13:
      if (a.PlayerID == gm_StadtHerr && !gm_FindPlayerByGebaeude(g))
        out.count(cm_RequestEmployChr(g->GebID, 0, gp->ArbeiterKlasse[0], 0));
      break;
    default: break;
  }
  bool town_has_owner = town_slot != GM_NO_SLOT;
  if (town_has_owner && g->Owner == town_slot && !(g->Flags & 3) && !town_keeps(type)) offer_for_sale(g, out);
  // A building of a town person or a visitor, or of nobody, falls back to
  // the town, which sells it and lets its staff go.
  if (town_has_owner && a.PlayerID != gm_StadtHerr && (a.Kind == 0 || a.Kind == KIND_VISITOR || a.PlayerID <= 0)) {
    out.count(cm_RequestSetGebOwner(g->GebID, gm_StadtHerr, gm_StadtHerr));
    if (type < 11 || type > 13) {
      offer_for_sale(g, out);
      dismiss_staff(g, out);
    }
  }
  if (RandomInt(100) > 30 && !(type >= 10 && type <= 13) && type != 16 && !(g->Flags & 1))
    gm_ChangeGebaeudeZustand(g, -(2 + RandomInt(3)));
}

// Adds the wage to what the worker earned this year.
void add_income(PlayerRecord* w, int32_t wage, Poster& out) {
  if (cm_BeginFieldPatch(w, w->PlayerID) && !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Stats) + 4, &wage))
    out.count(cm_RequestAddFields());
}

// Workers of these classes lose skill when they are unhappy enough to go.
bool loses_skill(int klasse) {
  return klasse == 1 || klasse == 2 || klasse == 15 || klasse == 16 || klasse == 19 || klasse == 20;
}

void pay_worker(PlayerRecord& a, GebaeudeInst* g, PlayerRecord* w, int index, int klasse, Poster& out) {
  int32_t wage = static_cast<int32_t>(gm_GetLohn(&a, g->Prot, -1, index) * g->Lohnniveau * 0.01);
  if (ch_t* f = w->Figur ? ch_FromHandle(w->Figur) : nullptr) {
    f->Flags &= static_cast<uint16_t>(~CH_F_PAUSED);
  } else if (!w->Figur) {
    GebaeudeInst* home = gm_GetResidence(w);
    sim_SpawnFigureAtGebaeude(w, home ? home : g, -1);
  }
  out.count(cm_RequestForceMoveWare(w->PlayerID, a.PlayerID, gm_CurrentTown, wage));
  int opinion = gm_GetRelation(a.Slot, w->Slot);
  int d = main_WageOpinionDelta(g->Lohnniveau, g->Arbeitstempo, opinion);
  if (d) out.count(cm_RequestChangeOpinion(a.PlayerID, w->PlayerID, d, 0));
  add_income(w, wage, out);
  if (d + opinion >= -26 || d + opinion <= -RandomInt(74)) return;
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = RandomInt(100) < 51 ? HE_PERSONAL_STEHLEN : HE_PERSONAL_KUENDIGEN;
  req.Owner = a.PlayerID;
  req.Target = g->GebID;
  req.Flags = 1;
  req.Start = gm_Now;
  for (int32_t& t : req.Teilnehmer) t = -1;
  gm_AddTime(&req.Start, RandomInt(6) + 4, 0, 0);
  gm_SetI32(req.Daten, 0, w->PlayerID);
  out.count(cm_RequestCreateHE(&req));
  if (!loses_skill(klasse)) return;
  uint8_t t[2] = {w->Talente[2], w->Talente[3]};
  for (uint8_t& v : t)
    if (v > 42) v = static_cast<uint8_t>(std::lround(0.9 * v));
  if ((t[0] != w->Talente[2] || t[1] != w->Talente[3]) && cm_BeginFieldPatch(w, w->PlayerID) &&
      !cm_AddFieldDelta(1, 2, offsetof(PlayerRecord, Talente) + 2, t))
    out.count(cm_RequestAddFields());
}

void pay_staff(PlayerRecord& a, GebaeudeInst* g, Poster& out) {
  gm_Personal staff;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp || !gm_GetGebaeudePersonal(g, &staff)) return;
  for (int c = 0; c < 2; c++) {
    const uint16_t* list = c == 0 ? staff.worker1 : staff.worker2;
    for (int k = 0; k < 12; k++)
      if (PlayerRecord* w = list[k] != GM_NO_SLOT ? gm_GetPlayerBySlot(list[k]) : nullptr)
        pay_worker(a, g, w, c, gp->ArbeiterKlasse[c], out);
  }
  // The rest of the staff is paid the wage of the first worker kind,
  // without the opinion changes of the workers proper.
  for (int k = 0; k < 12; k++) {
    PlayerRecord* w = staff.other[k] != GM_NO_SLOT ? gm_GetPlayerBySlot(staff.other[k]) : nullptr;
    if (!w) continue;
    int32_t wage = static_cast<int32_t>(gm_GetLohn(&a, g->Prot, -1, 0) * g->Lohnniveau * 0.01);
    out.count(cm_RequestForceMoveWare(w->PlayerID, a.PlayerID, gm_CurrentTown, wage));
    add_income(w, wage, out);
  }
}

// The money collected in a building's boxes goes to the person who runs it.
void collect_takings(PlayerRecord& a, GebaeudeInst* g, Poster& out) {
  gm_Bilanz b;
  if (!gm_GetGebaeudeBilanz(g, a.Slot, &b) || (!b.f[12] && !b.f[15])) return;
  for (int prot : {OBJ_BOX_232, OBJ_BOX_240}) {
    ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
    int32_t money = box ? gm_GetListCurrency(gm_ListOf(box), gm_CurrentTown) : 0;
    if (money > 0) out.count(cm_RequestMoveWare(a.PlayerID, box->ObjID, gm_CurrentTown, money));
  }
}

}  // namespace

void main_AiRunde(int slot) {
  if (!used(slot) || !lpGebaeudeINST) return;
  PlayerRecord& a = gm_Players[slot];
  const PlayerRecord* town = gm_StadtHerr >= 0 ? gm_GetPlayerById(gm_StadtHerr) : nullptr;
  int town_slot = town ? static_cast<int>(town->Slot) : static_cast<int>(GM_NO_SLOT);
  Poster out;
  for (int i = 0; i < GM_GEB_INST; i++) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && g->Occupant == slot) building_year(a, g, town_slot, out);
  }
  // The wages follow once every building has had its year.
  for (int i = 0; i < GM_GEB_INST; i++) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && g->Occupant == slot) pay_staff(a, g, out);
  }
  for (int i = 0; i < GM_GEB_INST; i++) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && g->Occupant == slot) collect_takings(a, g, out);
  }
}
