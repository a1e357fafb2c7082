// Hired hands against a rival: a saboteur who blows up part of a building
// and sets it on fire, a spy who follows the rival around the town, and a
// thug who beats the rival up. Saboteur, spy and thug are visitors hired
// in a tavern or the town hall; a town patrol near the deed may catch them.
//
// The machine that drives an action decides for it; copies elsewhere wait
// for its states, and what it changes goes out as commands.
#include "he_sabotage.h"

#include "ai.h"
#include "ai_decide.h"
#include "am.h"
#include "d3.h"
#include "d3snd.h"
#include "d3t_effects.h"
#include "err.h"
#include "gm_later.h"
#include "gs.h"
#include "he_streife.h"
#include "he_trade.h"
#include "lc_universe.h"
#include "sb.h"
#include "sim.h"
#include "tb.h"

using namespace he_trade;

// Decides how a beating ends: 1 means the victim loses action points, another value that the
// victim gets off. It is a pointer so that it can be replaced; with null, he_RunPruegel takes 0.
int (*he_ReactToBeating)(const PlayerRecord* attacker, PlayerRecord* victim) = [](const PlayerRecord* a,
                                                                                   PlayerRecord* v) {
  return ai_ReactToBeating(a, v, nullptr);
};

namespace {

enum {
  kTavern = 22, kTownHall = 15, kLawSabotage = 23, kLawBeating = 20, kEvtBrand = 79, kProtectItem = 380,
  kPrivSpyLonger = 38, kSpyLimit = 8, kSaboteurItem = 372, kThugItem = 340,
};
// One bit per building type, bit t for type t, tested in state 1 of he_RunSpionage. Type 22, the
// tavern, has its bit set and type 16 does not.
constexpr uint32_t kSpyStops = 0x7FCC3A6;
constexpr uint32_t kTargetMask = 0x7FDFBB6;

// The tavern, else the town hall, where hands are hired and go back to.
int32_t hiring_place(int32_t asked) {
  // An id that was asked for is returned without checking that the building still exists; go_back
  // looks it up again later. -1 means no wish, and is also the result when the town has neither
  // place.
  if (asked != -1) return asked;
  if (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, kTavern)) return g->GebID;
  if (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, kTownHall)) return g->GebID;
  return -1;
}

// The hired person is paid for and counted among the family's costs.
void pay(Handlung* h, int32_t price) {
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  // A price of 0 or less moves no money and leaves no entry among the costs.
  if (!owner || price <= 0) return;
  // The first id receives and the second pays, so the money leaves the owner and goes to nobody.
  cm_RequestForceMoveWare(-1, owner->PlayerID, gm_CurrentTown, price);
  add_family(owner, FAMILY_HIRED, price);
}

void release(PlayerRecord* p) {
  if (!p) return;
  // The order to stand up goes out before the release, while the person still belongs to the
  // action.
  cm_RequestChrStandUp(p->PlayerID);
  cm_RequestReleaseChr(p->PlayerID, 1);
}

void go_back(Handlung* h, PlayerRecord* p, const char* label) {
  // Target is the hiring place set when the action was allocated. If it is gone no order is sent,
  // and the caller moves on to its next state all the same.
  GebaeudeInst* home = gm_GetGebaeudeById(h->Target);
  if (p && home) {
    cm_RequestChrStandUp(p->PlayerID);
    cm_RequestChrGotoBuilding(p->PlayerID, home->GebID, -1, nullptr, 1, label);
  }
}

bool town_shown() { return d3_CurUniverse == 0; }

// The blast of a sabotage: sound and smoke where the town is on screen,
// the house fire everywhere.
void blast(Handlung* h, GebaeudeInst* g) {
  const bool town = town_shown();
  const int intensity = town ? 3 : 1;
  // Null when the town is not on screen or the building has no scene object. That switches off the
  // sound and the effects below, while the fire is requested in either case.
  d3_Object* obj = town && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (obj)
    if (sb_Voice* v = sb_OpenSample(nullptr, "Explosion"))
      if (d3snd_Slot* s = d3snd_Attach(v, obj, 107, 12200.0f)) d3snd_Play(s, 0, 1, 0);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = kEvtBrand;
  r.Owner = h->OwnerId;
  // The burning building is named in Daten and not as the target; the participants are set to -1
  // because the zeroed record would hold 0 as an id.
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  for (int32_t& t : r.Teilnehmer) t = -1;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  he_SetI32(r.Daten, 0, g->GebID);
  // The draw adds 0 to 15 to 20 and each level takes off 3, so a level 2 building gets 14 to 29. A
  // missing prototype counts as level 0.
  he_SetI32(r.Daten, 4, sim_DriverRandom(16) - 3 * (gp ? gp->Level : 0) + 20);
  cm_RequestCreateHE(&r);
  if (obj) {
    float at[3];
    d3_GetWorldPosition(obj, obj->Position, at);
    // Where the smoke and the chunks fly is this machine's own sight.
    at[0] += static_cast<float>(LocalRandomInt(64) - 32);
    at[1] += static_cast<float>(LocalRandomInt(64));
    at[2] += static_cast<float>(LocalRandomInt(64) - 32);
    const float drift[3] = {-50.0f, 0.0f, 38.0f};
    d3t_CreateSmoke(nullptr, at, 30, 15.0f + static_cast<float>(LocalRandomInt(36)), 100.0f, 150.0f, 140.0f, 35.0f,
                    drift, 400, 6, 0x3FC0C0C0u);
    d3t_CreateEarthChunks(nullptr, at, 30, 5.0f, 2.5f, 1.0f, 3.0f, -3.0f, 4.0f, 7.0f, 8.0f, 0x3FC0C0C0u);
    d3t_CreateExplosion(nullptr, at, 40 * intensity, 140.0f * intensity, 100.0f * intensity, 20.0f, 60.0f, 80);
  }
  later(h, sim_DriverRandom(2));
  // Marks the blast as done; state 5 reads this byte and moves on instead of setting off a second
  // one.
  h->Data[22] = static_cast<uint8_t>(h->Data[22] + 1);
}

// The evidence of a caught hand goes to the patrol's owner.
bool evidence(Handlung* h, int crime_at, int patrol_at, const GebaeudeInst* g) {
  // Both offsets point into this action's Data: one holds the request slot of the crime, the other
  // the id of the patrol. The caller must have seen the request finished. Evidence is filed while
  // the patrol is still occupied with this action and the crime has a positive id; otherwise the
  // caller ends the action.
  Handlung* patrol = he_FindById(i32(h, patrol_at));
  const int32_t st = request_result(i32(h, crime_at));
  if (!g || !patrol || he_GetI32(patrol->Data, 40) != h->Id || st <= 0) return false;
  cm_RequestAddBeweis(st, patrol->OwnerId);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- sabotage

void he_AllocSabotage(Handlung* h) {
  // In Data, 0 is the building to hit, 24 the saboteur, 28 the open request, 32 the patrol, 36 the
  // price and byte 22 the blast mark.
  later(h, 1);
  h->Target = hiring_place(h->Target);
  set_i32(h, 24, -1);
  // The copies elsewhere have the same start values by now; the visitor must be requested once, by
  // the driver.
  if (!he_Drives(h)) return;
  set_i32(h, 28, cm_RequestCreateVisitor(0, h->Target, -1, 0, 1, kSaboteurItem, "SABOTAGE"));
  send(h, 0);
}

// The usual path is 0 hire, 1 send off, 2 walk, 3 look for a patrol, 4 decide, 5 blast and 6 wait
// for the way home. A patrol in state 3 leads through 7 and 8 to 6 instead, so a caught saboteur
// does no damage.
void he_RunSabotage(Handlung* h) {
  if (h->State < 0) {
    // The driver alone gives the person back; a replica just frees its copy, otherwise the release
    // would be ordered several times.
    if (!replica(h)) release(person_at(h, 24));
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  // No state goes on while its request is open. A slot of -1 has to count as done, since state 1
  // runs with it. State 7 makes the test itself.
  if (!request_done(i32(h, 28)) && h->State != 7) return;
  PlayerRecord* saboteur = person_at(h, 24);
  GebaeudeInst* g = building_at(h, 0);
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  switch (h->State) {
    case 0: {
      PlayerRecord* p = gm_GetPlayerById(request_result(i32(h, 28)));
      if (!p) {
        set_i32(h, 24, -1);
        finish(h);
        return;
      }
      // Paid once the visitor really exists, so a failed hire costs nothing.
      pay(h, i32(h, 36));
      set_i32(h, 24, p->PlayerID);
      sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
      set_i32(h, 28, -1);
      send(h, 1);
      return;
    }
    case 1:
      if (!g || !saboteur) {
        finish(h);
        return;
      }
      cm_RequestChrStandUp(saboteur->PlayerID);
      // The slot is kept so that state 2 starts after the order was handled. Tested earlier, the
      // saboteur would not be busy yet and would pass for having arrived.
      set_i32(h, 28, cm_RequestChrGotoBuilding(saboteur->PlayerID, g->GebID, -1, nullptr, 1, "Sabotage"));
      send(h, 2);
      return;
    case 2:
      set_i32(h, 28, -1);
      if (!saboteur) {
        finish(h);
        return;
      }
      // Still on the way: the same state is sent again and looks once more after a pause.
      if (busy(saboteur)) {
        later(h, 4);
        send(h, 2);
        return;
      }
      send(h, 3);
      return;
    case 3: {
      PlayerRecord* occ = occupant(g);
      if (!g || !occ) {
        finish(h);
        return;
      }
      StreifeDetectInfo info{g, 4000.0f, h, nullptr};
      if (he_StreifeDetect(&info)) {
        // Slot 28 now holds the crime request, whose result evidence reads in state 7. The
        // patrol's id comes back in info.
        set_i32(h, 28, gs_CommitStraftat(kLawSabotage, 1, h->OwnerId, occ->PlayerID, g->GebID));
        set_i32(h, 32, info.patrol->Id);
        h->Next = gm_Now;
        send(h, 7);
        return;
      }
      cm_RequestChrPlayAnim(saboteur->PlayerID, "spezial/einhaendig_vom_boden_nehmen", 1);
      // The saboteur leaves before the outcome is decided, so he is already walking home when the
      // charge goes off.
      go_back(h, saboteur, "Sabotage");
      send(h, 4);
      return;
    }
    case 4: {
      // Cleared here so that state 5 finds the blast still to be done.
      h->Data[22] = 0;
      PlayerRecord* occ = occupant(g);
      if (!g || !occ) {
        finish(h);
        return;
      }
      // The talent match is in effect the chance: with a match of 0.3 a draw of 0.7 or more
      // succeeds.
      const bool success = gm_GetTalentMatch(owner, occ, 2) + sim_DriverFloat() >= 1.0f;
      const void* gp = static_cast<const void*>(g);
      if (success) {
        // The French text names the building before the person, so the arguments change places.
        if (french()) tell_jump(owner, 0, 4, nullptr, g, -1, 4945, gp, slot(occ));
        else tell_jump(owner, 0, 4, nullptr, g, -1, 4945, slot(occ), gp);
        // A human victim gets a message; a computer victim thinks worse of the owner by 25
        // instead.
        if (human(occ)) tell_jump(occ, 0, 4, "_NACHRICHTEN_HS_18", g, -1, 4946, gp);
        else if (owner) cm_RequestChangeOpinion(owner->PlayerID, occ->PlayerID, -25, 1);
        // The crime is recorded on success and on failure alike. No patrol saw it, so no evidence
        // is attached here.
        gs_CommitStraftat(kLawSabotage, 1, h->OwnerId, occ->PlayerID, g->GebID);
        for (const PlayerRecord& p : gm_Players) {
          // The other human players hear of it too; owner and victim have had their own messages.
          if (p.Slot == GM_NO_SLOT || !human(&p) || &p == occ || &p == owner) continue;
          if (french()) tell_jump(&p, 0, 4, nullptr, g, -1, 4947, gp, slot(occ));
          else tell_jump(&p, 0, 4, nullptr, g, -1, 4947, slot(occ), gp);
        }
        later(h, 10);
        send(h, 5);
      } else {
        if (french()) tell_jump(owner, 0, 4, nullptr, g, -1, 4948, gp, slot(occ));
        else tell_jump(owner, 0, 4, nullptr, g, -1, 4948, slot(occ), gp);
        tell_jump(occ, 0, 4, nullptr, g, -1, 4949, gp);
        gs_CommitStraftat(kLawSabotage, 1, h->OwnerId, occ->PlayerID, g->GebID);
        finish(h);
      }
      return;
    }
    case 5:
      if (!g) {
        finish(h);
        return;
      }
      // Runs twice: the first pass sets off the blast and returns to this state, the second finds
      // the mark and goes on.
      if (h->Data[22] == 0) {
        blast(h, g);
        send(h, 5);
      } else {
        send(h, 6);
      }
      return;
    case 6:
      // The action stays alive until the saboteur is back, because ending it releases the person.
      if (saboteur && busy(saboteur)) {
        later(h, 4);
        send(h, 6);
        return;
      }
      finish(h);
      return;
    case 7:
      if (!request_done(i32(h, 28))) return;
      if (!evidence(h, 28, 32, g)) {
        finish(h);
        return;
      }
      after(h, 10);
      send(h, 8);
      return;
    case 8: {
      Handlung* patrol = he_FindById(i32(h, 32));
      if (!patrol) {
        finish(h);
        return;
      }
      // The patrol keeps this action's id while it deals with the saboteur. Once the id is gone he
      // may walk home; if the patrol itself has vanished, the action ends at once.
      if (he_GetI32(patrol->Data, 40) == h->Id) {
        after(h, 6);
        send(h, 8);
        return;
      }
      go_back(h, saboteur, "Sabotage");
      later(h, 4);
      send(h, 6);
      return;
    }
  }
}

// ---------------------------------------------------------------- espionage

void he_AllocSpionage(Handlung* h) {
  if (!he_Drives(h)) return;
  // Must be -1 before the count below, which takes another value as a spy with a figure in town.
  set_i32(h, 44, -1);
  if (!gm_GetPlayerById(i32(h, 24))) {
    finish(h);
    return;
  }
  // The steps are all odd, so if GM_GEB_INST is a power of two, a walk with one of them meets each
  // place of the table once before it repeats. Start and step are drawn, which gives each spy a
  // different round.
  static const int kSteps[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
  set_i32(h, 16, sim_DriverRandom(GM_GEB_INST));
  set_i32(h, 20, kSteps[sim_DriverRandom(16)]);
  set_i32(h, 12, 0);
  set_i32(h, 8, -1);
  later(h, 1);
  int spies = 0;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& o = Handlungen[i];
    if (o.Typ != HE_SPIONAGE) continue;
    // Counts the spies with a figure. At this point Data 44 may hold a request slot or a person
    // id; both count.
    if (he_GetI32(o.Data, 44) != -1) ++spies;
    // One family spies on a given victim once at a time: a second order for the same pair ends
    // here, before anything is paid.
    if (&o != h && o.OwnerSlot == h->OwnerSlot && o.Id != h->Id && he_GetI32(o.Data, 24) == i32(h, 24)) {
      finish(h);
      return;
    }
  }
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  PlayerRecord* victim = gm_GetPlayerById(i32(h, 24));
  // Without a valid building a target is searched on behalf of the owner; if that fails too, the
  // action ends.
  if (!building_at(h, 0)) {
    int32_t found = -1;
    if (owner) amt_FindBuildingTarget(owner, 6, kTargetMask, 0.0f, 100.0f, &found);
    set_i32(h, 0, found);
  }
  if (!building_at(h, 0)) {
    finish(h);
    return;
  }
  h->Next = gm_Now;
  GameTime end = gm_Now;
  // The spying lasts 72 from now, or 96 with the privilege; Data 28 keeps the end.
  gm_AddTime(&end, owner && ai_HasPrivileg(owner, kPrivSpyLonger) ? 96 : 72, 0, 0);
  set_time(h, 28, end);
  // A figure walks when the owner is of kind 6, when the victim is human, or while fewer than
  // eight are about. Other spyings go without one: state 4 sleeps until the end time and then
  // closes, and nobody is paid.
  const bool figure = (owner && owner->Kind == 6) || human(victim) || spies < kSpyLimit;
  cm_RequestGroupBegin("Spionage");
  if (figure) {
    // Data 44 holds the request slot until state 0 replaces it with the person's id.
    set_i32(h, 44, cm_RequestCreateVisitor(17, i32(h, 0), -1, 0, 0, 0, "SPIONAGE"));
    send(h, 0);
  } else {
    h->Next = end;
    send(h, 4);
  }
  cm_RequestGroupEnd("Spionage");
}

void he_RunSpionage(Handlung* h) {
  if (h->State < 0) {
    if (!replica(h)) release(person_at(h, 44));
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  auto end = [&]() {
    after(h, 1);
    finish(h);
  };
  // In state 0 the field is still a request slot and must not be looked up as a person.
  PlayerRecord* spy = h->State == 0 ? nullptr : person_at(h, 44);
  GebaeudeInst* victim_geb = building_at(h, 0);
  switch (h->State) {
    case 0: {
      if (!request_done(i32(h, 44))) return;
      PlayerRecord* p = gm_GetPlayerById(request_result(i32(h, 44)));
      if (p) {
        pay(h, i32(h, 56));
        set_i32(h, 44, p->PlayerID);
        sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
        h->Next = gm_Now;
        send(h, 1);
      } else {
        // If no visitor came, the action runs on without a figure and closes at its end time.
        set_i32(h, 44, -1);
        h->Next = time_at(h, 28);
        send(h, 4);
      }
      return;
    }
    case 1: {
      GebaeudeInst* stop = nullptr;
      int cursor = i32(h, 16);
      const int step = i32(h, 20);
      // Looks at no more places than the table has, so it ends even when no building fits; then
      // the action ends too.
      for (int k = 0; k < GM_GEB_INST && !stop; ++k) {
        cursor = ((cursor % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST;
        GebaeudeInst* g = lpGebaeudeINST ? &lpGebaeudeINST[cursor] : nullptr;
        // Moved on before the tests, so a rejected place is not tried again and the next search
        // starts behind the stop that was found.
        cursor += step;
        if (!g || !g->Prot || g == victim_geb) continue;
        const int t = gm_GebTyp(g);
        // The range test protects the shift, which is undefined for a negative or too large count.
        if (t >= 0 && t < 32 && (kSpyStops >> t) & 1) stop = g;
      }
      set_i32(h, 16, ((cursor % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST);
      if (!stop || !spy) {
        end();
        return;
      }
      cm_RequestChrStandUp(spy->PlayerID);
      cm_RequestChrGotoBuilding(spy->PlayerID, stop->GebID, -1, nullptr, 1, "Spionage");
      after(h, 5);
      set_i32(h, 8, stop->GebID);
      send(h, 2);
      return;
    }
    case 2: {
      after(h, 5);
      GebaeudeInst* stop = building_at(h, 8);
      if (!stop || !spy) {
        end();
        return;
      }
      // Not there yet; the arrival is checked again after the pause set above.
      if (!sv_IsChrAtDoor(spy, stop)) {
        send(h, 2);
        return;
      }
      if (!victim_geb || !occupant(victim_geb)) {
        end();
        return;
      }
      // The end time is looked at on arrival at a stop, so the last walk is finished even when it
      // runs over. Then the spy goes to the victim's building, otherwise on to the next stop.
      if (passed(time_at(h, 28))) {
        cm_RequestChrStandUp(spy->PlayerID);
        cm_RequestChrGotoBuilding(spy->PlayerID, victim_geb->GebID, -1, nullptr, 1, "Spionage");
        send(h, 3);
      } else {
        send(h, 1);
      }
      return;
    }
    case 3:
      after(h, 5);
      // If the spy or the building is gone there is nothing left to wait for, and the owner gets
      // the closing message at once.
      if (spy && victim_geb && !sv_IsChrAtDoor(spy, victim_geb)) {
        send(h, 3);
        return;
      }
      tell(gm_GetPlayerById(h->OwnerId), 0, 4, nullptr, 4944, slot(gm_GetPlayerById(i32(h, 24))));
      end();
      return;
    default:
      end();
      return;
  }
}

// ------------------------------------------------------------------ beating

void he_AllocPruegel(Handlung* h) {
  h->Next = gm_Now;
  h->Target = hiring_place(h->Target);
  set_i32(h, 28, -1);
  PlayerRecord* victim = gm_GetPlayerById(i32(h, 8));
  // The victim is sought at the residence, or else at the first building occupied. Data 36 keeps
  // the place and Data 8 the victim.
  GebaeudeInst* place = victim ? gm_GetResidence(victim) : nullptr;
  if (!place && victim) place = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, victim->Slot);
  set_i32(h, 36, place ? place->GebID : -1);
  if (!he_Drives(h)) return;
  // The driver then has a target searched for the owner. If that finds nothing either, the place
  // stays -1 and state 1 goes straight to the beating.
  if (!place) {
    int32_t found = -1;
    if (PlayerRecord* owner = gm_GetPlayerById(h->OwnerId))
      amt_FindBuildingTarget(owner, 6, kTargetMask, 0.0f, 100.0f, &found);
    set_i32(h, 36, found);
  }
  set_i32(h, 32, cm_RequestCreateVisitor(17, h->Target, -1, 0, 2, kThugItem, "PRUEGEL"));
  send(h, 0);
}

// The usual path is 0 hire, 1 send off, 2 walk, 7 look for a patrol, 4 beat and 5 wait before
// ending. A patrol in state 7 leads through 8 and 9 to 5, so a caught thug does not reach the
// victim.
void he_RunPruegel(Handlung* h) {
  if (h->State < 0) {
    if (!replica(h)) release(person_at(h, 28));
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  PlayerRecord* thug = person_at(h, 28);
  // From state 1 on the thug is used without further checks, so the action is ended here when he
  // is gone. In state 0 he does not exist yet.
  if (h->State > 0 && !thug) {
    send(h, -2);
    return;
  }
  if (!request_done(i32(h, 32)) && h->State != 8) return;
  GebaeudeInst* place = building_at(h, 36);
  PlayerRecord* victim = person_at(h, 8);
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  switch (h->State) {
    case 0: {
      PlayerRecord* p = gm_GetPlayerById(request_result(i32(h, 32)));
      if (!p) {
        finish(h);
        return;
      }
      pay(h, i32(h, 44));
      set_i32(h, 28, p->PlayerID);
      sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
      set_i32(h, 32, -1);
      send(h, 1);
      return;
    }
    case 1:
      if (place) {
        cm_RequestChrStandUp(thug->PlayerID);
        // Kept for the same reason as in the sabotage: state 2 may ask whether the thug is busy
        // only after the order was handled.
        set_i32(h, 32, cm_RequestChrGotoBuilding(thug->PlayerID, place->GebID, -1, nullptr, 1, "Prügel"));
        send(h, 2);
      } else {
        send(h, 4);
      }
      return;
    case 2:
      set_i32(h, 32, -1);
      if (busy(thug)) {
        later(h, 4);
        send(h, 2);
        return;
      }
      send(h, 7);
      return;
    case 3:
      go_back(h, thug, "Prügel");
      send(h, 4);
      return;
    case 7: {
      // Without a place or a victim there is nothing to report, so no patrol is looked for.
      if (place && victim) {
        StreifeDetectInfo info{place, 4000.0f, h, nullptr};
        if (he_StreifeDetect(&info)) {
          set_i32(h, 32, gs_CommitStraftat(kLawBeating, 1, h->OwnerId, victim->PlayerID, place->GebID));
          set_i32(h, 40, info.patrol->Id);
          h->Next = gm_Now;
          send(h, 8);
          return;
        }
      }
      send(h, 4);
      return;
    }
    case 4: {
      if (!victim) {
        finish(h);
        return;
      }
      // An active protective item turns the beating away: the owner is told, but no crime is
      // recorded and the victim's opinion stays as it is.
      if (gm_Svc.item_active && gm_Svc.item_active(victim, kProtectItem)) {
        tell(owner, 0, 4, nullptr, 3256);
      } else {
        const int reaction = he_ReactToBeating ? he_ReactToBeating(owner, victim) : 0;
        // With 1 the victim loses two action points, the same number the message names. With
        // another value both sides get different texts and no points are lost, but the crime below
        // is recorded all the same.
        if (reaction == 1) {
          tell(victim, 0, 4, "_NACHRICHTEN_HS_17", 4951, 2);
          tell(owner, 0, 4, nullptr, 4950, slot(victim));
          cm_RequestAddActionPoints(victim->PlayerID, -2);
        } else {
          tell(victim, 0, 4, nullptr, 4953);
          tell(owner, 0, 4, nullptr, 4952, slot(victim));
        }
        gs_CommitStraftat(kLawBeating, 1, h->OwnerId, victim->PlayerID, i32(h, 0));
        // A human victim forms an opinion without help; for a computer one it drops by 25.
        if (!human(victim) && owner) cm_RequestChangeOpinion(owner->PlayerID, victim->PlayerID, -25, 1);
      }
      send(h, 5);
      return;
    }
    case 5:
      if (busy(thug)) {
        later(h, 4);
        send(h, 5);
        return;
      }
      finish(h);
      return;
    case 8:
      if (!request_done(i32(h, 32))) return;
      if (!evidence(h, 32, 40, building_at(h, 0))) {
        finish(h);
        return;
      }
      after(h, 10);
      send(h, 9);
      return;
    case 9: {
      Handlung* patrol = he_FindById(i32(h, 40));
      if (!patrol) {
        finish(h);
        return;
      }
      // While the patrol holds this action's id the thug is kept back; afterwards he goes home and
      // state 5 waits for him.
      if (he_GetI32(patrol->Data, 40) == h->Id) {
        after(h, 6);
        send(h, 9);
        return;
      }
      go_back(h, thug, "Prügel");
      later(h, 4);
      send(h, 5);
      return;
    }
  }
}
