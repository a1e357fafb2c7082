// Robbers lying in wait for passing carts, and a band attacking a building
// in combat against its workers or by plundering it. Combat is a cutscene
// of type 3 that every machine runs from the same request.
//
// The machine that drives an action decides for it; copies elsewhere wait
// for its states, and what it changes goes out as commands.
#include "he_robber.h"

#include <cmath>

#include "ch.h"
#include "cmb.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_queue.h"
#include "d3.h"
#include "he_streife.h"
#include "he_trade.h"
#include "main.h"
#include "sim.h"

using namespace he_trade;

namespace {

// kTakenAt and kHomeAt are byte offsets into the type data of two different actions: the first
// into the robbed transport's, the second into the attack's own. kCartEscort is an index into a
// cart's Werte.
enum {
  kRobbers = 8, kTransport = 15, kRaubritter = 81, kCutCombat = 3, kCutFlags = 162, kTakenAt = 68,
  kCartEscort = 12, kReportProt = 202, kHomeAt = 16,
};

// False means there is no figure or it has no mesh; out is then left unset, so callers must test
// the result before using it.
bool figure_pos(uint32_t figure, float out[3]) {
  ch_t* f = figure ? ch_FromHandle(figure) : nullptr;
  if (!f || !f->Mesh) return false;
  d3_GetWorldPosition(f->Mesh, f->Mesh->Position, out);
  return true;
}
float dist(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The name may fill all 32 bytes without a terminator, since the ambush's deadline starts right
// behind it; hence the copy of 33.
void ambush_name(const Handlung* h, char out[33]) {
  memcpy(out, h->Data, 32);
  out[32] = 0;
}

// The point is looked up only while universe 0 is current. In any other, state 1 finds no point,
// takes no cart and simply tries again later.
bool ambush_point(const Handlung* h, float out[3]) {
  char name[33];
  ambush_name(h, name);
  d3_Object* o = d3_CurUniverse == 0 && name[0] ? d3_FindObject(nullptr, 511, nullptr, name) : nullptr;
  if (!o) return false;
  d3_GetWorldPosition(o, o->Position, out);
  return true;
}

int32_t* side(CutsceneEntry* e, int at) { return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(e) + at); }

// The id lists lie back to back: 16 defenders at 128, 16 attackers at 192 (128 + 16 * 4), three
// carts at 256, then the base at 268. Callers fill the lists from the front.
CutsceneEntry combat_request(int minutes, int32_t target, int32_t attacker, int32_t defender, int32_t mode,
                             int32_t base) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = kCutCombat;
  const PlayerRecord* me = he_CurrentPlayer();
  // The requesting machine's player is master; the attacker stands in when there is none.
  e.master = me ? static_cast<int32_t>(me->PlayerID) : static_cast<int32_t>(attacker);
  e.target = target;
  GameTime start = gm_Now;
  gm_AddTime(&start, 0, minutes, 0);
  memcpy(e.start, &start, sizeof e.start);
  e.flags = kCutFlags;
  e.count = 2;
  e.participants[0] = attacker;
  e.participants[1] = defender;
  he_SetI32(reinterpret_cast<uint8_t*>(&e), 124, mode);
  // The memset left zeros, but an empty place in these lists is marked by -1.
  for (int k = 0; k < 16; ++k) side(&e, 128)[k] = side(&e, 192)[k] = -1;
  for (int k = 0; k < 3; ++k) side(&e, 256)[k] = -1;
  he_SetI32(reinterpret_cast<uint8_t*>(&e), 268, base);
  return e;
}

void band_home(Handlung* h, GebaeudeInst* home, const char* label) {
  for (int k = 0; k < kRobbers; ++k)
    if (PlayerRecord* p = participant(h, k)) walk_home_release(h, p, home, label);
}

}  // namespace

// The ranges overlap and leave out their round limits: a cargo of 500 is refused at levels 0 and 3
// but taken at 1 and 2. Level 5 has no upper limit, and a level outside 0 to 5 takes nothing.
bool he_BandTakesCargo(int level, int cargo) {
  switch (level) {
    case 0: return cargo >= 101 && cargo <= 499;
    case 1: return cargo >= 201 && cargo <= 749;
    case 2: return cargo >= 301 && cargo <= 999;
    case 3: return cargo >= 501 && cargo <= 1499;
    case 4: return cargo >= 601 && cargo <= 1749;
    case 5: return cargo > 700;
    default: return false;
  }
}

// ------------------------------------------------------------ the ambush

void he_AllocUeberfall(Handlung* h) {
  later(h, 0, 1);
  GameTime end = gm_Now;
  // The ambush lies in wait for 48 hours; state 1 compares this time after each round without a
  // raid.
  gm_AddTime(&end, 48, 0, 0);
  set_time(h, 32, end);
}

// State 0 sends the band out, 1 watches for carts, 2 waits for the answer to the cutscene request
// and 3 for the end of the combat. A refused request leads back from 2 to 1.
void he_RunUeberfall(Handlung* h) {
  if (h->State < 0) {
    // Only the driving machine sends the band home; a copy just frees its action.
    if (!replica(h)) band_home(h, gm_GetGebaeudeById(h->Target), "Überfall");
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  switch (h->State) {
    case 0: {
      char name[33];
      ambush_name(h, name);
      int n = 0, sum = 0;
      for (int k = 0; k < kRobbers; ++k)
        if (PlayerRecord* p = participant(h, k)) {
          sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
          cm_RequestChrGotoBuilding(p->PlayerID, -1, -1, name, 1, "Überfall");
          sum += p->Talente[2];
          ++n;
        }
      // Without a single robber there is nothing to do, and the average below would divide by
      // zero.
      if (!n) {
        finish(h);
        return;
      }
      // The average talent sets the band's level in state 1: talents of 100 and 160 give 130, and
      // 130 / 42 is level 3, so cargoes of 501 to 1499.
      set_i32(h, 56, sum / n);
      later(h, 30);
      send(h, 1);
      return;
    }
    case 1: {
      float at[3];
      bool open = ambush_point(h, at);
      // Every robber still in the band must have a figure within 25000 of the point before carts
      // are looked at; empty places don't hold the others up.
      for (int k = 0; open && k < kRobbers; ++k) {
        const PlayerRecord* p = participant(h, k);
        float pos[3];
        if (p && (!figure_pos(p->Figur, pos) || dist(pos, at) > 25000.0f)) open = false;
      }
      if (open) he_CharacterBehavior(h, at);
      int32_t carts[3] = {-1, -1, -1};
      Handlung* taken[3] = {};
      int n = 0;
      int32_t cart_owner = -1;
      const int level = i32(h, 56) / 42;
      // Gathers up to three loaded carts. The first one found fixes the owner, as the request
      // names a single defender; the band's own transports and those already taken are passed
      // over.
      for (int i = 0; open && i <= Handlungen_LAST && i < HE_POOL && n < 3; ++i) {
        Handlung& t = Handlungen[i];
        if (t.Typ != kTransport || t.Data[kTakenAt] || t.OwnerId == h->OwnerId) continue;
        if (cart_owner != -1 && t.OwnerId != cart_owner) continue;
        ObjektInst* cart = nullptr;
        if (!gm_FindById(nullptr, &cart, nullptr, he_GetI32(t.Data, 0)) || !cart) continue;
        gm_CargoSummary c;
        if (!gm_GetCargoSummary(cart, &c) || c.total_menge < 1) continue;
        float pos[3];
        // A cart within 1500 of the point is taken whatever it carries; one further off, or
        // without a figure, must have a cargo that suits the band's level.
        const bool near = figure_pos(cart->Figur, pos) && dist(pos, at) <= 1500.0f;
        if (!near && !he_BandTakesCargo(level, c.total_menge)) continue;
        cart_owner = t.OwnerId;
        taken[n] = &t;
        carts[n++] = cart->ObjID;
      }
      GebaeudeInst* camp = gm_GetGebaeudeById(h->Target);
      if (n && !cut_FindCutsceneByTarget(kCutCombat, -1)) {
        bool raubritter = false;
        for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) raubritter |= Handlungen[i].Typ == kRaubritter;
        const int draw = sim_DriverRandom(100);
        // The draw must exceed this bar: 80 normally, 30 while a kRaubritter action exists, 0 in
        // god mode. A draw of 50 therefore raids only in the last two cases.
        const int above = main_GodMode ? 0 : raubritter ? 30 : 80;
        if (draw > above) {
          if (!camp) {
            finish(h);
            return;
          }
          char name[33];
          ambush_name(h, name);
          CutsceneEntry e = combat_request(15, -1, id_of(occupant(camp)), cart_owner, strstr(name, "STADT") ? 9 : 1,
                                           camp->GebID);
          for (int k = 0; k < kRobbers; ++k) side(&e, 192)[k] = h->Participants[k];
          for (int k = 0; k < n; ++k) {
            side(&e, 256)[k] = carts[k];
            // The cart's byte keeps other bands off it; it is sent with the
            // transport's next state.
            taken[k]->Data[kTakenAt] = 1;
            ObjektInst* cart = nullptr;
            gm_FindById(nullptr, &cart, nullptr, carts[k]);
            // Equips one unit for each level from the cart's value down to 1: a value of 3 calls
            // with 3, 2 and 1.
            for (int lvl = cart ? cart->Werte[kCartEscort] : 0; lvl >= 1; --lvl) cmb_EquipUnit(&e, lvl);
          }
          for (int k = 0; k < n; ++k) cm_RequestSetHE(taken[k]->State, taken[k]->Id);
          // What is kept here is the number of the request, not of a cutscene; state 2 trades it
          // for the result.
          set_i32(h, 48, cm_RequestAllocCutscene(&e));
          h->Next = gm_Now;
          send(h, 2);
          return;
        }
      }
      if (!passed(time_at(h, 32))) {
        later(h, 10 + sim_DriverRandom(5));
        send(h, 1);
      } else {
        finish(h);
      }
      return;
    }
    case 2:
      if (!request_done(i32(h, 48))) return;
      // A negative result means no cutscene came of it, so the band goes back to lying in wait.
      if (request_result(i32(h, 48)) < 0) {
        send(h, 1);
        return;
      }
      set_i32(h, 52, request_result(i32(h, 48)));
      later(h, 1);
      send(h, 3);
      return;
    case 3:
      // As long as the cutscene can be found the action stays alive, and the band isn't sent home
      // before the combat is over.
      if (cut_FindCutscene(i32(h, 52))) {
        later(h, 5);
        send(h, 3);
        return;
      }
      later(h, 0, 1);
      finish(h);
      return;
  }
}

// ------------------------------------------------------------ the attack

namespace {

// Finds the base's report about one building, whose id is copied out of the report's raw values.
// Null without a base or a matching report.
ObjektInst* report_on(GebaeudeInst* base, int32_t geb) {
  if (!base) return nullptr;
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, kReportProt, GM_OK_DEEP); o;
       o = gm_FindNextObjekt()) {
    int32_t v;
    memcpy(&v, o->Werte + 14, 4);
    if (v == geb) return o;
  }
  return nullptr;
}

}  // namespace

// Equality fails. With defence 0 and information 1.0 the draw must be at least 26 (125 < 26 +
// 100); with information 1.5 even a draw of 0 succeeds.
bool he_AttackSucceeds(int defence_slot, float information, int draw) {
  const double defence = 1.0 + 0.01 * defence_slot;
  return defence * 125.0 < draw + information * 100.0;
}

// States 0 and 1 bring the band to the building, 2 decides the outcome, 3 and 4 wait for the
// request and its combat, and 5 sends the band home. Plunder and failure go from 2 straight to 5.
void he_RunAngriff(Handlung* h) {
  if (h->State < 0) {
    if (!replica(h) && !h->Data[kHomeAt]) band_home(h, building_at(h, 4), "Angriff");
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  if (h->State == 5) {
    band_home(h, building_at(h, 4), "Angriff");
    // Tells the cleanup in the negative states that the band has already been sent home, so it
    // isn't done twice.
    h->Data[kHomeAt] = 1;
    finish(h);
    return;
  }
  GebaeudeInst* g = building_at(h, 0);
  GebaeudeInst* base = building_at(h, 4);
  switch (h->State) {
    case 0:
      if (!g || !base) {
        finish(h);
        return;
      }
      for (int k = 0; k < kRobbers; ++k) walk(h, participant(h, k), g, -1, 0, "Angriff", true);
      later(h, 10);
      send(h, 1);
      return;
    case 1:
      // One robber still busy holds back the whole band.
      for (int k = 0; k < kRobbers; ++k)
        if (busy(participant(h, k))) {
          later(h, 10);
          send(h, 1);
          return;
        }
      later(h, 0, 1);
      send(h, 2);
      return;
    case 2: {
      // The building is looked up anew on each run and may be gone by the time the band arrives.
      if (!g) {
        finish(h);
        return;
      }
      PlayerRecord* occ = occupant(g);
      PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
      ObjektInst* report = report_on(base, g->GebID);
      // Without a report the information is 1.0; a report adds a hundredth per point, so a value
      // of 50 gives 1.5.
      const float info = main_GodMode ? 10.0f : report ? (report->Werte[27] + 100) * 0.01f : 1.0f;
      const bool success = he_AttackSucceeds(gm_GetGebaeudeSlotValue(g, 5, false), info, sim_DriverRandom(75));
      const void* gp = static_cast<const void*>(g);
      if (success) {
        CutsceneEntry e = combat_request(30, g->GebID, h->OwnerId, id_of(occ), 2, base ? base->GebID : -1);
        int defenders = 0, attackers = 0;
        for (const PlayerRecord& p : gm_Players)
          if (p.Slot != GM_NO_SLOT && defenders < 6 && gm_GetWorkplace(&p) == g) side(&e, 128)[defenders++] = p.PlayerID;
        for (int k = 0; k < kRobbers && attackers < 6; ++k)
          if (participant(h, k)) side(&e, 192)[attackers++] = h->Participants[k];
        // A successful attack uses up the report, whether it ends in combat or plunder; a failed
        // one leaves it in the base.
        if (report) cm_RequestRemoveListEntry(base->GebID, -1, report->ObjID);
        later(h, 0, 1);
        // Combat needs someone on both sides. Otherwise the building is plundered at once, and the
        // same sum goes into the base's takings and both messages.
        if (defenders && attackers) {
          set_i32(h, 8, cm_RequestAllocCutscene(&e));
          send(h, 3);
          return;
        }
        const int32_t booty = occ && owner ? cmb_PayBooty(g, base, owner, occ) : 0;
        add_building(base, GEB_TAKINGS, booty);
        tell_jump(occ, 0, 4, nullptr, g, -1, 6250, gp, booty);
        // The French text takes the building before the person, so the arguments swap places.
        if (french()) tell_jump(owner, 0, 4, nullptr, g, -1, 6251, gp, slot(occ), booty);
        else tell_jump(owner, 0, 4, nullptr, g, -1, 6251, slot(occ), gp, booty);
        send(h, 5);
        return;
      }
      const int f = cmb_GetFaction(base);
      if (french()) tell(owner, 0, 4, nullptr, 3502, 3464 + f, gp, slot(occ), 3464 + f);
      else tell(owner, 0, 4, nullptr, 3502, 3464 + f, slot(occ), gp, 3464 + f);
      tell(occ, 0, 4, nullptr, 6252, gp);
      send(h, 5);
      return;
    }
    case 3:
      if (!request_done(i32(h, 8))) return;
      set_i32(h, 12, request_result(i32(h, 8)));
      later(h, 1);
      send(h, 4);
      return;
    case 4:
      if (cut_FindCutscene(i32(h, 12))) {
        later(h, 5);
        send(h, 4);
        return;
      }
      later(h, 0, 1);
      send(h, 5);
      return;
  }
}
