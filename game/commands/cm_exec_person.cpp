// Executors of the person, opinion, crime and office commands: opinions,
// the end of a person, crimes and evidence, residence and employment,
// offices and laws, the controlled character, profession, visitors, action
// points, jail time and talents.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "amt.h"
#include "cm.h"
#include "cm_exec_table.h"
#include "cmb_units.h"
#include "ch_figure.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "gm_sim_later.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "lc.h"
#include "nt.h"
#include "sv_control.h"
#include "tb.h"

namespace {

enum {
  CMD_OPINION = 27, CMD_RELEASE = 33, CMD_ADD_STRAFTAT = 34, CMD_CLOSE_STRAFTAT = 35,
  CMD_ADD_BEWEIS = 36, CMD_REMOVE_BEWEIS = 37, CMD_WOHNUNG = 57, CMD_STRAFTAT_STATE = 60,
  CMD_EMPLOY = 61, CMD_AMTSBEWERBUNG = 68, CMD_SET_AMT = 69, CMD_SET_GESETZ = 70,
  CMD_CHANGE_HE = 71, CMD_SET_BERUF = 72, CMD_VISITOR = 73, CMD_ACTION_POINTS = 90,
  CMD_JAIL = 91, CMD_SWAP_AEMTER = 92, CMD_TALENT = 93,
  KIND_LOCAL_HUMAN = 6, KIND_VISITOR = 13, HE_SPIONAGE = 24, SPY_TARGET = 24,
  MISSION_CRIME = 23, OBJ_WEAPON = 340, FLAG_UNEMPLOYED = 0x2000, AP_MAX = 50,
  JAIL_MAX = 255, TALENT_MAX = 252,
};

PlayerRecord* person(cm_Command* cmd, int offset) { return gm_GetPlayerById(cm_ResolveField(cmd, offset)); }

// In a network game a creating executor takes the id counter the server filled.
void load_counter(const cm_Command* c, int offset) {
  if (!nt_HasServerSocket()) return;
  int32_t counter = cm_GetI32(c, offset);
  if (counter > 0) gm_NextId = counter;
}

int32_t clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// ------------------------------------------------------------ opinions

int exec_opinion(cm_Command* cmd, cm_RequestState* st) {
  int32_t a = cm_ResolveField(cmd, 16), b = cm_ResolveField(cmd, 20);
  if (gm_ExecChangeOpinion(a, b, cm_GetI32(cmd, 24), cm_GetI32(cmd, 28), cm_GetF32(cmd, 32),
                           cm_GetI32(cmd, 36)))
    return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ----------------------------------------------------- end of a person

int exec_release(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  if (!p) return 1;
  // Control and the figure's script are this machine's view of the person;
  // the death below is what every machine records.
  sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
  if (p->Figur) ch_StopScript(p->Figur);
  // The record stays (dead, with its family links) for the family tree;
  // the person record has no field for the cause.
  gm_KillPlayer(p->Slot, 0);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ------------------------------------------------------------- crimes

int exec_add_straftat(cm_Command* cmd, cm_RequestState* st) {
  // A crime against a law that does not exist would index past the laws.
  if (cm_GetU8(cmd, 44) >= GS_GESETZE) {
    err_Messagef("cm_ExAddStraftat(): law %i outside 0..%i", cm_GetU8(cmd, 44), GS_GESETZE - 1);
    return 1;
  }
  int free_slot = gs_FindFreeStraftat();
  if (free_slot < 0) {
    err_Message("cm_ExAddStraftat(): Too many crimes, the crime table is full");
    return 1;
  }
  int32_t st_id;
  if (nt_HasServerSocket()) {
    st_id = cm_GetI32(cmd, 16);
  } else {
    if (gs_StraftatCounter == INT32_MAX) {
      err_Message("cm_ExAddStraftat(): the crime id counter is used up");
      return 1;
    }
    st_id = gs_StraftatCounter + 1;
  }
  // Id 0 marks a free slot; an id that is already taken would make two
  // crimes one.
  if (st_id <= 0 || gs_FindStraftat(st_id)) {
    err_Messagef("cm_ExAddStraftat(): crime id %i is not free", st_id);
    return 1;
  }
  gs_StraftatCounter = st_id;
  Straftat& s = gs_Straftaten[free_slot];
  memcpy(&s, cm_Bytes(cmd) + 16, sizeof s);
  s.st_id = st_id;
  PlayerRecord* offender = gm_GetPlayerById(s.offender);
  if (offender && offender->Kind == KIND_LOCAL_HUMAN) auf_CountAuftragEvent(offender, MISSION_CRIME);
  char trace[96];
  snprintf(trace, sizeof trace, "cm_ExAddStraftat(): Executed---- st_id = %i, taeter = %i, opfer = %i", st_id,
           s.offender, s.victim);
  (void)trace;
  GebaeudeInst* place = nullptr;
  if (s.place == -1) {
    if (PlayerRecord* victim = gm_GetPlayerById(s.victim)) {
      place = gm_GetResidence(victim);
      if (!place) place = gm_GetWorkplace(victim);
    }
  } else {
    place = gm_GetGebaeudeById(s.place);
  }
  if (!place) RandomSeed(static_cast<uint32_t>(s.seed[0] | s.seed[1] << 8 | s.seed[2] << 16 | s.tail << 24));
  sim_AddCrime(place, s.law);
  // Who spies on the offender learns of the deed.
  he_ActionView view;
  for (bool more = gm_Svc.first_action && gm_Svc.first_action(HE_SPIONAGE, &view); more;
       more = gm_Svc.next_action(&view)) {
    if (!view.data || gm_GetI32(view.data, SPY_TARGET) != s.offender) continue;
    // A spy of a person's own (an action on this machine alone, in a network
    // game) hands the evidence to every machine by command.
    if ((view.flags & HE_FLAG_PERSONAL) && nt_HasServerSocket()) {
      cm_RequestAddBeweis(st_id, view.owner_id);
      continue;
    }
    if (!gs_AddBeweis(st_id, view.owner_id)) break;
    if (st) msg_StraftatNachricht(view.owner_id, st_id);
  }
  cm_Done(st, CM_RESULT_STRAFTAT, st_id);
  return 0;
}

int exec_close_straftat(cm_Command* cmd, cm_RequestState* st) {
  if (gs_CloseStraftat(cm_GetI32(cmd, 16), cm_GetI32(cmd, 20)) != 0) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_add_beweis(cm_Command* cmd, cm_RequestState* st) {
  int32_t st_id = cm_GetI32(cmd, 16), holder = cm_ResolveField(cmd, 20);
  int slot = gs_FindBeweisSlot(holder, st_id);
  if (slot >= 0) gs_Beweise[slot] = Beweis{holder, st_id};
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_remove_beweis(cm_Command* cmd, cm_RequestState* st) {
  int slot = gs_FindBeweis(cm_ResolveField(cmd, 20), cm_GetI32(cmd, 16));
  if (slot < 0) return 1;
  gs_Beweise[slot] = Beweis{-1, -1};
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_straftat_state(cm_Command* cmd, cm_RequestState* st) {
  if (gs_SetStraftatenHE(cm_GetI32(cmd, 16), cm_GetI32(cmd, 20), cm_GetI32(cmd, 24), cm_GetI32(cmd, 28)) <= 0)
    return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ---------------------------------------------- residence and employment

enum { DWELLING = 1 };

int exec_wohnung(cm_Command* cmd, cm_RequestState* st) {
  GebaeudeInst* g = gm_GetGebaeudeById(cm_ResolveField(cmd, 16));
  PlayerRecord* p = person(cmd, 20);
  if (!g || !p) return 1;
  GebaeudeInst* old = gm_GetResidence(p);
  if (old != g) {
    if (gm_GebTyp(g) == DWELLING) {
      uint16_t row[4] = {};
      if (!sim_GetHouseCapacity(g->Prot, row) || g->Daten[0] >= row[0]) return 1;
      ++g->Daten[0];
    }
    if (old && gm_GebTyp(old) == DWELLING && old->Daten[0] > 0) --old->Daten[0];
    p->Wohnung = gm_GebHandle(g);
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

bool armed_class(int klasse) {
  return klasse == 1 || klasse == 2 || klasse == 15 || klasse == 16 || klasse == 19 || klasse == 20;
}

int exec_employ(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 31);
  RandomSeed(static_cast<uint32_t>(cm_GetI32(cmd, 35)));
  GebaeudeInst* work = gm_GetGebaeudeById(cm_ResolveField(cmd, 16));
  if (!work) return 1;
  int32_t home_id = cm_ResolveField(cmd, 20);
  GebaeudeInst* home = home_id == -1 ? nullptr : gm_GetGebaeudeById(home_id);
  int playermode = cm_GetU8(cmd, 24), klasse = cm_GetU8(cmd, 29), beruf = cm_GetU8(cmd, 30);
  PlayerRecord* worker = person(cmd, 25);
  if (worker && worker->Arbeitsplatz) worker = nullptr;
  if (!worker) worker = sim_GetWorker(playermode, beruf, klasse, home);
  if (!worker) return 1;
  if (!home) home = gm_GetResidence(worker);
  if (klasse) worker->ArbeiterKlasse = static_cast<uint8_t>(klasse);
  worker->Beruf = static_cast<uint8_t>(beruf);
  worker->Kind = static_cast<uint8_t>(playermode);
  if (!worker->Figur) sim_SpawnFigureAtGebaeude(worker, home ? home : work, -1);
  bool has_weapon = gm_FindFirstObjekt(gm_ListOf(worker), 1, GM_OK_PROT, OBJ_WEAPON) != nullptr;
  if (armed_class(klasse) && !has_weapon) {
    if (gm_CreateObjekt(worker->PlayerID, OBJ_WEAPON, 1)) cmb_AttachWeaponModel(worker);
  } else if (!armed_class(klasse) && has_weapon) {
    gm_SubObjekt(worker->PlayerID, OBJ_WEAPON, 1);
    cmb_AttachWeaponModel(worker);
  }
  worker->Arbeitsplatz = gm_GebHandle(work);
  if (home) sim_AssignResidence(worker, home);
  worker->Flags456 &= ~static_cast<uint32_t>(FLAG_UNEMPLOYED);
  worker->Dienstzeit = 0;
  ai_ResetMeisterState(worker);
  for (int i = 0; i < 4; ++i) worker->MeisterState[i] = static_cast<int32_t>(work->Meister[i]);
  if (beruf) worker->MeisterState[1] = work->Budget;
  cm_Done(st, CM_RESULT_PLAYER, worker->PlayerID);
  return 0;
}

// ------------------------------------------------------ offices and laws

int done_if(int ok, cm_RequestState* st) {
  if (!ok) return 1;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
int exec_amtsbewerbung(cm_Command* cmd, cm_RequestState* st) {
  return done_if(amt_ApplyApplication(cm_Bytes(cmd) + 16), st);
}
// The tests of command 69 hold outside a group too, and only the round
// master's machine may skip them.
int exec_set_amt(cm_Command* cmd, cm_RequestState* st) {
  const uint8_t* body = cm_Bytes(cmd) + 16;
  if (!amt_CheckOfficeCommandFrom(body, cmd->Sender)) return 1;
  return done_if(amt_ExecOfficeCommand(body), st);
}
int exec_swap_aemter(cm_Command* cmd, cm_RequestState* st) {
  return done_if(amt_CheckSwapOffices(cm_Bytes(cmd) + 16), st);
}
int exec_set_gesetz(cm_Command* cmd, cm_RequestState* st) {
  int32_t law = cm_GetI32(cmd, 16);
  if (law < 0 || law >= GS_GESETZE) {
    err_Messagef("cm_ExSetGesetz(): law %i outside 0..%i", law, GS_GESETZE - 1);
    return 1;
  }
  return done_if(gs_SetGesetz(cm_Bytes(cmd) + 16), st);
}

// ------------------------------------------------------------- persons

int exec_change_he(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  if (!p) {
    err_Message("cm_ExChangePlayerHe(): invalid sp->id");
    return 1;
  }
  // The value names the room the person is sent to (0: none); an id that
  // is no object of this machine's model moves nobody. The third value is
  // the action the person joins (0: the person leaves its action): the
  // action exists on every machine under the same id, so the participants
  // and worker counts change alike everywhere.
  const int32_t room_id = cm_GetI32(cmd, 20);
  const int32_t action_id = cm_GetI32(cmd, 24);
  Handlung* action = nullptr;
  if (action_id != 0) {
    action = he_FindById(action_id);
    if (!action) {
      err_Messagef("cm_ExChangePlayerHe(): no action %i", (int)action_id);
      return 1;
    }
  }
  ObjektInst* room = room_id ? gm_GetObjektById(room_id) : nullptr;
  sv_ChangePlayerHE(gm_GetWorkplace(p), room, p->Slot, action);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_set_beruf(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  if (!p) return 1;
  gm_SetPlayerBeruf(p->Slot, cm_GetU8(cmd, 20));
  gm_ChooseHead(p);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_visitor(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 16);
  RandomSeed(static_cast<uint32_t>(cm_GetI32(cmd, 35)));
  GebaeudeInst* g = gm_GetGebaeudeById(cm_ResolveField(cmd, 23));
  if (!g) return 1;
  int item = cm_GetU16(cmd, 33);
  if (item >= GM_OBJ_PROTS) {
    err_Messagef("cm_ExCreateVisitor(): object prototype %i outside 0..%i", item, GM_OBJ_PROTS - 1);
    return 1;
  }
  uint16_t slot = gm_CreatePlayer(cm_GetU8(cmd, 20), -1, -1, 20, nullptr, cm_GetU8(cmd, 31), cm_GetU8(cmd, 32), 0);
  PlayerRecord* p = slot == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(slot);
  if (!p) return 1;
  sim_SpawnFigureAtGebaeude(p, g, cm_GetI32(cmd, 27));
  p->Arbeitsplatz = 0;
  p->Kind = KIND_VISITOR;
  if (item && gm_CreateObjekt(p->PlayerID, item, 1)) cmb_AttachWeaponModel(p);
  gm_LastCreated.person = p->PlayerID;
  cm_Done(st, CM_RESULT_PLAYER, p->PlayerID);
  return 0;
}

int exec_action_points(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  if (!p) return 1;
  p->APLeft = clamp(static_cast<int64_t>(p->APLeft) + cm_GetI32(cmd, 20), 0, AP_MAX);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_jail(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  if (!p) return 1;
  // The office goes first: when it cannot be left, the jail time stays too.
  if (p->Amt && !amt_LeaveOffice(p, cm_GetI32(cmd, 24))) return 1;
  p->Kerker = static_cast<uint8_t>(clamp(static_cast<int64_t>(p->Kerker) + cm_GetI32(cmd, 20), 0, JAIL_MAX));
  if (p->Kind == KIND_LOCAL_HUMAN && lc_TownPhase == 1 && p->Kerker) sv_UnwindToTown();
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int exec_talent(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = person(cmd, 16);
  int32_t index = cm_GetI32(cmd, 20);
  if (!p || index < 0 || index > 4) return 1;
  p->Talente[index] = static_cast<uint8_t>(clamp(static_cast<int64_t>(p->Talente[index]) + cm_GetI32(cmd, 24), 0,
                                                 TALENT_MAX));
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

}  // namespace

void cm_RegisterPersonCommands() {
  cm_SetExecutor(CMD_OPINION, exec_opinion);
  cm_SetExecutor(CMD_RELEASE, exec_release);
  cm_SetExecutor(CMD_ADD_STRAFTAT, exec_add_straftat);
  cm_SetExecutor(CMD_CLOSE_STRAFTAT, exec_close_straftat);
  cm_SetExecutor(CMD_ADD_BEWEIS, exec_add_beweis);
  cm_SetExecutor(CMD_REMOVE_BEWEIS, exec_remove_beweis);
  cm_SetExecutor(CMD_WOHNUNG, exec_wohnung);
  cm_SetExecutor(CMD_STRAFTAT_STATE, exec_straftat_state);
  cm_SetExecutor(CMD_EMPLOY, exec_employ);
  cm_SetExecutor(CMD_AMTSBEWERBUNG, exec_amtsbewerbung);
  cm_SetExecutor(CMD_SET_AMT, exec_set_amt);
  cm_SetExecutor(CMD_SET_GESETZ, exec_set_gesetz);
  cm_SetExecutor(CMD_CHANGE_HE, exec_change_he);
  cm_SetExecutor(CMD_SET_BERUF, exec_set_beruf);
  cm_SetExecutor(CMD_VISITOR, exec_visitor);
  cm_SetExecutor(CMD_ACTION_POINTS, exec_action_points);
  cm_SetExecutor(CMD_JAIL, exec_jail);
  cm_SetExecutor(CMD_SWAP_AEMTER, exec_swap_aemter);
  cm_SetExecutor(CMD_TALENT, exec_talent);
}
