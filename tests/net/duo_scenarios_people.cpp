// Scenarios of the person, opinion, crime, building, tavern and cutscene
// commands: both clients post, both end with the same model.
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"

namespace {

// The persons in use in slot order, the same on every machine.
int persons(PlayerRecord** out, int max) {
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && n < max) out[n++] = &p;
  return n;
}

int post(int id, std::initializer_list<int32_t> values) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = static_cast<uint8_t>(id);
  int at = 16;
  for (int32_t v : values) cm_SetI32(&c, at, v), at += 4;
  return cm_PostCommand(&c);
}

int post_opinion(int32_t a, int32_t b, int32_t delta, int32_t mode, int32_t level) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = 27;
  cm_SetI32(&c, 16, a);
  cm_SetI32(&c, 20, b);
  cm_SetI32(&c, 24, delta);
  cm_SetI32(&c, 28, mode);
  float scale = 0.5f;
  memcpy(cm_Bytes(&c) + 32, &scale, 4);
  cm_SetI32(&c, 36, level);
  return cm_PostCommand(&c);
}

// Four persons made by the first client, known to both after the barrier.
bool make_people(const duo_Context& ctx, PlayerRecord** p) {
  if (ctx.index == 0)
    for (int i = 0; i < 4; ++i) duo_Wait(cm_RequestCreateChr(1, -1, -1, 25 + i, -1, 0, 0, i & 1));
  duo_Barrier();
  return persons(p, 4) == 4;
}

}  // namespace

// Opinions change by command 27 alone, in every mode and by decay; points,
// jail time and talents clamp alike on both machines.
DUO_SCENARIO(opinions) {
  PlayerRecord* p[4];
  if (!make_people(ctx, p)) return duo_Out("no persons");
  // New persons start with opinions of each other; both machines start
  // this run from none.
  for (PlayerRecord* a : p)
    for (PlayerRecord* b : p) gm_Opinion[a->Slot][b->Slot] = gm_OpinionMemory[a->Slot][b->Slot] = 0;
  duo_Barrier();  // set by hand: the other's opinion commands must come after it
  int me = ctx.index;
  duo_Wait(post_opinion(p[me]->PlayerID, p[2]->PlayerID, 90 + 20 * me, 1, 0));
  duo_Wait(post_opinion(p[2]->PlayerID, p[me]->PlayerID, -110, 0, 0));
  duo_Wait(post_opinion(p[3]->PlayerID, p[me]->PlayerID, 40, 2, 0));
  duo_Wait(post(90, {p[me]->PlayerID, 30}));
  duo_Wait(post(91, {p[3]->PlayerID, 200, 0}));
  duo_Wait(post(93, {p[2]->PlayerID, me, 300}));
  duo_Barrier();
  if (ctx.index == 0) duo_Wait(post_opinion(-1, -1, 0, 4, 2));
  duo_Barrier();
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      duo_Out("opinion %d %d: %d memory %d", a, b, gm_Opinion[p[a]->Slot][p[b]->Slot],
              gm_OpinionMemory[p[a]->Slot][p[b]->Slot]);
  for (int i = 0; i < 4; ++i)
    duo_Out("person %d: points %d jail %d talents %d %d", i, p[i]->APLeft, p[i]->Kerker, p[i]->Talente[0],
            p[i]->Talente[1]);
}

// Crimes get one id each whoever records them; evidence pairs follow.
DUO_SCENARIO(crimes) {
  PlayerRecord* p[4];
  if (!make_people(ctx, p)) return duo_Out("no persons");
  uint8_t rec[45] = {};
  int32_t victim = p[0]->PlayerID, offender = p[1 + ctx.index]->PlayerID;
  memcpy(rec + 18, &victim, 4);
  memcpy(rec + 22, &offender, 4);
  rec[28] = static_cast<uint8_t>(3 + ctx.index);
  int32_t place = -1;
  memcpy(rec + 33, &place, 4);
  int s = cm_RequestAddStraftat(rec);
  duo_Note("crime %d", duo_Wait(s));
  duo_Barrier();
  int open = 0;
  for (const Straftat& c : gs_Straftaten)
    if (c.st_id) {
      ++open;
      duo_Out("crime %d: offender %d law %d", c.st_id, c.offender - p[0]->PlayerID, c.law);
    }
  duo_Out("crimes %d", open);
  duo_Barrier();  // both have printed the crimes before the evidence comes
  if (ctx.index == 1)
    for (const Straftat& c : gs_Straftaten)
      if (c.st_id) duo_Wait(cm_RequestAddBeweis(c.st_id, p[3]->PlayerID));
  duo_Barrier();
  int pairs = 0;
  for (const Beweis& b : gs_Beweise) pairs += b.owner == p[3]->PlayerID;
  duo_Out("evidence %d", pairs);
}

// Buildings: an upgrade, an owner change, a removal with its workers, a
// building on a site, a residence and the tavern's regulars' table.
DUO_SCENARIO(town) {
  PlayerRecord* p[4];
  if (!make_people(ctx, p)) return duo_Out("no persons");
  if (ctx.index == 0) {
    duo_Wait(cm_RequestCreateGebaeude(41, -1, nullptr, 1));
    duo_Wait(cm_RequestCreateGebaeude(53, -1, nullptr, 1));
    duo_Wait(cm_RequestCreateGebaeude(4, -1, nullptr, 1));
  }
  duo_Barrier();
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  GebaeudeInst* tavern = gm_FindFirstGebaeude(1, GM_GK_PROT, 53);
  GebaeudeInst* home = gm_FindFirstGebaeude(1, GM_GK_PROT, 4);
  if (!smithy || !tavern || !home) return duo_Out("no buildings");
  int32_t smithy_id = smithy->GebID, tavern_id = tavern->GebID, home_id = home->GebID;
  if (ObjektInst* t = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, OBJ_REGULARS, GM_OK_DEEP))
    for (int i = 0; i < 4; ++i) gm_SetI32(t->Werte, 4 * i, -1);
  duo_Barrier();  // the seats are cleared by hand: the other's commands come after
  if (ctx.index == 0) {
    duo_Wait(post(58, {smithy_id, 0}));
    duo_Wait(cm_RequestSetGebOwner(tavern_id, p[2]->PlayerID, p[2]->PlayerID));
    duo_Wait(cm_RequestSetWohnung(p[0]->PlayerID, home_id));
  } else {
    const float pos[3] = {1, 2, 3}, rot[3] = {0, 0, 0};
    duo_Wait(cm_RequestCreateGeb(p[1]->PlayerID, 44, pos, rot));
  }
  int32_t code = 0x6A6F696E;  // join
  for (int i = 0; i < 3; ++i) duo_Wait(post(84, {code, p[i + ctx.index]->PlayerID, tavern_id}));
  duo_Barrier();
  ObjektInst* table = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, OBJ_REGULARS, GM_OK_DEEP);
  int seated = 0;
  for (int i = 0; table && i < 4; ++i) seated += gm_GetI32(table->Werte, 4 * i) != -1;
  duo_Out("smithy prototype %d condition %d", smithy->Prot, smithy->Zustand);
  duo_Out("tavern owner %d seated %d", tavern->Owner, seated);
  duo_Out("residence of person 0: %d", gm_GetResidence(p[0]) == home);
  GebaeudeInst* guard = gm_FindFirstGebaeude(1, GM_GK_PROT, 44);
  duo_Out("guard house owner %d", guard ? guard->Owner : -1);
  // A removal posted before the slower client has printed could run there
  // in the same step as the barrier's last marker and free the tavern
  // under its lines.
  duo_Barrier();
  if (ctx.index == 1) duo_Wait(cm_RequestRemoveGebaeude(tavern_id));
  duo_Barrier();
  duo_Out("tavern left %d", gm_GetGebaeudeById(tavern_id) != nullptr);
}

// Readiness binds the participants of a cutscene; a second ready command
// for a bound human is refused on both machines.
DUO_SCENARIO(ready) {
  PlayerRecord* p[4];
  if (!make_people(ctx, p)) return duo_Out("no persons");
  for (PlayerRecord* q : p) q->Kind = 7, q->v520 = -1;
  duo_Barrier();  // the set-up above is by hand: the other's command must come after it
  uint8_t rec[68];
  memset(rec, 0xFF, sizeof rec);
  int32_t cut = 10 + ctx.index;
  memcpy(rec, &cut, 4);
  memcpy(rec + 4, &p[ctx.index]->PlayerID, 4);
  memcpy(rec + 8, &p[2]->PlayerID, 4);
  cm_RequestGroupBegin("cut_CutsceneReady");
  int s = cm_RequestCutsceneReady(rec);
  cm_RequestGroupEnd("cut_CutsceneReady");
  duo_Wait(s);
  duo_Barrier();
  for (int i = 0; i < 4; ++i) duo_Out("person %d bound to %d", i, p[i]->v520);
}

// Staff: an employment, a visitor with its item, a profession, the end of
// a person and a dark-corner clearing, one client each.
DUO_SCENARIO(staff) {
  PlayerRecord* p[4];
  if (!make_people(ctx, p)) return duo_Out("no persons");
  if (ctx.index == 0) {
    duo_Wait(cm_RequestCreateGebaeude(44, -1, nullptr, 1));
    duo_Wait(cm_RequestCreateGebaeude(53, -1, nullptr, 1));
  }
  duo_Barrier();
  GebaeudeInst* guard = gm_FindFirstGebaeude(1, GM_GK_PROT, 44);
  GebaeudeInst* tavern = gm_FindFirstGebaeude(1, GM_GK_PROT, 53);
  if (!guard || !tavern) return duo_Out("no buildings");
  int32_t guard_id = guard->GebID, tavern_id = tavern->GebID;
  if (ctx.index == 0) {
    cm_Command c;
    memset(&c, 0, sizeof c);
    c.Id = 61;
    cm_SetI32(&c, 16, guard_id);
    cm_SetI32(&c, 20, -1);
    cm_SetI32(&c, 25, p[0]->PlayerID);
    cm_Bytes(&c)[29] = 19;
    cm_SetI32(&c, 35, 777);
    duo_Note("employ %d", duo_Wait(cm_PostCommand(&c)));
    duo_Wait(cm_RequestSetBeruf(p[1]->PlayerID, 51));
  } else {
    duo_Note("visitor %d", duo_Wait(cm_RequestCreateVisitor(0, tavern_id, -1, 0, 0, 341, "Gast")));
    duo_Wait(cm_RequestReleaseChr(p[3]->PlayerID, 2));
    duo_Wait(post(83, {0x636C6572, p[2]->PlayerID, tavern_id, 0, 0}));
  }
  duo_Barrier();
  duo_Out("worker at the guard house %d with weapon %d", gm_GetWorkplace(p[0]) == guard,
          gm_FindFirstObjekt(gm_ListOf(p[0]), 1, GM_OK_PROT, 340) != nullptr);
  duo_Out("profession of person 1: %d", p[1]->Beruf);
  duo_Out("person 3 kind %d alive %d", p[3]->Kind, p[3]->Alive);
  int visitors = 0;
  for (PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Kind == 13)
      visitors += 1 + (gm_FindFirstObjekt(gm_ListOf(&q), 1, GM_OK_PROT, 341) != nullptr);
  duo_Out("visitors %d", visitors);
  ObjektInst* corner = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, OBJ_DARK_CORNER, GM_OK_DEEP);
  duo_Out("corner cleared in round %d", corner ? gm_GetI32(corner->Werte, 12) : -99);
}
