// Executors of the building and town commands: plant plots, owners,
// upgrades, removal, the town simulation's shared state, chimney smoke,
// residence decorations, building on a site, the tavern's dark corner and
// regulars' table, and catastrophes.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_exec_table.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "gm_sim_later.h"
#include "gs.h"
#include "lc_scene.h"
#include "sv_control.h"

namespace {

enum {
  CMD_SET_PLANT = 44, CMD_UPGRADE = 58, CMD_REMOVE_GEB = 59, CMD_SIM_STATE = 65, CMD_SMOKE = 66,
  CMD_TALENT_DEKO = 67, CMD_CREATE_GEB = 76, CMD_DUNKLE_ECKE = 83, CMD_STAMMTISCH = 84,
  CMD_CATASTROPHE = 86, PLOT_EMPTY = 255,
  CODE_CLEAR = 0x636C6572,  // 'cler'
  CODE_BUY = 0x62757920,    // 'buy '
  CODE_JOIN = 0x6A6F696E,   // 'join'
  CODE_LEAVE = 0x6C656176,  // 'leav'
  // CORNER_ROUND counts from the start of an object's record and OBJ_VALUES is subtracted to index
  // Werte: 40 - 28 = 12, directly behind the three 4-byte ids at 0, 4 and 8.
  CORNER_IDS = 3, CORNER_ROUND = 40, TABLE_PLACES = 4, OBJ_VALUES = 28, KIND_LOCAL_HUMAN = 6,
  KIND_DEAD = 15,
};

// Takes over the id counter carried by the command where nt_HasServerSocket() holds, so it has to
// run before the executor creates anything. A counter of zero or below leaves gm_NextId alone.
void load_counter(const cm_Command* c, int offset) {
  if (!nt_HasServerSocket()) return;
  int32_t counter = cm_GetI32(c, offset);
  if (counter > 0) gm_NextId = counter;
}

// The resolved id is also written back into the command, so later reads of that field see the real
// id. Callers test the result for null.
GebaeudeInst* building(cm_Command* cmd, int offset) { return gm_GetGebaeudeById(cm_ResolveField(cmd, offset)); }

// Ends an executor with success. An executor that returns 1 without coming here leaves the request
// failed, as cm_ExecOneWith set it beforehand; a null st is accepted because cm_Done ignores it.
int done(cm_RequestState* st, int kind = CM_RESULT_NONE, int32_t result = 0) {
  cm_Done(st, kind, result);
  return 0;
}

// ---------------------------------------------------------- plant plots

int exec_set_plant(cm_Command* cmd, cm_RequestState* st) {
  // The plant counter is set before any plot is touched, and even when the command is refused
  // further down.
  if (nt_HasServerSocket()) pfl_SetPlantCounter(cm_GetI32(cmd, 16));
  GebaeudeInst* g = building(cmd, 20);
  if (!g) return 1;
  PlantRecord* map = gm_GetPlantMap(g);
  if (!map) return 1;
  int x = cm_GetU8(cmd, 24), y = cm_GetU8(cmd, 25), type = cm_GetU16(cmd, 26);
  int keep = cm_GetU8(cmd, 28);
  int32_t action = cm_GetI32(cmd, 29);
  PlantRecord* plot = pfl_GetPlot(g, x, y);
  // The poster gets the plot's index in the building's map rather than a pointer; -1 stands for no
  // plot at x, y.
  int32_t plot_index = plot ? static_cast<int32_t>(plot - map) : -1;
  // A harvest marks the plot it works on at +16 and gives it back there;
  // the plot keeps its own id at +0. A second harvest is refused.
  if (action != -1) {
    // With an action given, keep decides between marking and releasing. Marking needs a planted
    // plot, and a type of 0 matches whatever grows there; the action that already holds the mark
    // may set it again.
    if (keep) {
      if (!plot || plot->stage == PLOT_EMPTY || (type && plot->type != type)) return 1;
      if (plot->v16 != -1 && plot->v16 != action) return 1;
      plot->v16 = action;
      return done(st, CM_RESULT_PLANT, plot_index);
    }
    // Releasing is lenient: if the plot is gone or another action holds it, nothing changes and
    // the request still succeeds.
    if (plot && plot->v16 == action) plot->v16 = -1;
    return done(st, CM_RESULT_PLANT, plot_index);
  }
  // A type without a plant record gets size -1 and so skips the test for free ground, as does a
  // command with keep set.
  const PflanzenTyp* plant = pfl_FindPlantType(type);
  int size = plant ? plant->size : -1;
  bool allowed = size < 0 || keep || pfl_PlotFree(g, x, y, size);
  if (!allowed) return 1;
  // A new or emptied plot is nobody's harvest (the plot set-up marks it so).
  PlantRecord* set = pfl_SetPlot(g, x, y, type, keep);
  if (!set) return 1;
  // The index comes from the plot that pfl_SetPlot returned, since the lookup above may have found
  // none.
  return done(st, CM_RESULT_PLANT, static_cast<int32_t>(set - map));
}

// ------------------------------------------------------- scene objects

}  // namespace

int cm_GebaeudeGroupNames(int prot, char names[LC_GROUP_NAMES][LC_GROUP_NAME]) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return 0;
  // Name may fill its array without a closing zero, hence strnlen and the one extra byte here.
  char upper[sizeof gp->Name + 1];
  size_t n = strnlen(gp->Name, sizeof gp->Name);
  for (size_t i = 0; i < n; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(gp->Name[i])));
  upper[n] = 0;
  snprintf(names[0], LC_GROUP_NAME, "gebaeude/*gb_%s.ogr", upper);
  for (int v = 0; v < 3; ++v) snprintf(names[1 + v], LC_GROUP_NAME, "gebaeude/*gb_%s_%c.ogr", upper, 'A' + v);
  return LC_GROUP_NAMES;
}

namespace {

// ------------------------------------------------------------ buildings

int exec_upgrade(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 20);
  GebaeudeInst* g = building(cmd, 16);
  if (!g) return 1;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return 1;
  if (gp->Level >= gp->MaxLevel) {
    err_Message("cm_ExSetGebUpgrade(): already highest level");
    return 1;
  }
  // Levels of one building type lie next to each other in the prototype table, so the next level
  // is the next index, and a different Typ there means the row has ended.
  const GebaeudeProt* next = gm_GebProt(g->Prot + 1);
  if (!next || next->Typ != gp->Typ) {
    err_Messagef("cm_ExSetGebUpgrade(): prototype %i has no next level of its type", g->Prot);
    return 1;
  }
  g->Prot = static_cast<uint8_t>(g->Prot + 1);
  // The condition rises by half of what it lacks to 100, rounded down: 60 becomes 80, 75 becomes
  // 87, and 99 stays 99.
  g->Zustand = static_cast<uint8_t>(g->Zustand + (100 - g->Zustand) / 2);
  gm_InitLagerSlots(g);
  char names[LC_GROUP_NAMES][LC_GROUP_NAME];
  cm_GebaeudeGroupNames(g->Prot, names);
  // A failed load is only reported. Prot has already changed, so the upgrade stands and the
  // request still ends done.
  if (init_LoadGebaeudeGroup(g, names, nullptr, nullptr, 1) < 0)
    err_Messagef("cm_ExGebUpgrade(): Could not load 3D-Object-Group '%s'...", names[0]);
  gm_MarkProducedMarketGoods(gm_CurrentTown);
  return done(st, CM_RESULT_GEBAEUDE, g->GebID);
}

int exec_remove_geb(cm_Command* cmd, cm_RequestState* st) {
  GebaeudeInst* g = building(cmd, 16);
  if (!g) return 1;
  sv_ResetGebHover(g->GebID);
  for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    // A cart belongs to the building whose id is its first value, wherever the cart is at the
    // moment, so the whole object table is searched.
    if (!o->ObjProt || gm_ObjKind(o->ObjProt) != KIND_CART || gm_GetI32(o->Werte, 0) != g->GebID) continue;
    // The id is saved before the delete, because the test afterwards needs it to tell whether this
    // record still holds the same cart.
    int32_t cart_id = o->ObjID;
    gm_DeleteObjekt(o);
    // A cart on the way stands in no building: it leaves the list of
    // whoever holds it.
    if (o->ObjProt && o->ObjID == cart_id) {
      GebaeudeInst* hg = nullptr;
      ObjektInst* ho = nullptr;
      PlayerRecord* hp = nullptr;
      switch (gm_FindById(&hg, &ho, &hp, o->HolderID)) {
        case GM_FOUND_OBJEKT: if (ho) gm_RemoveObjektById(gm_ListOf(ho), cart_id); break;
        case GM_FOUND_PLAYER: if (hp) gm_RemoveObjektById(gm_ListOf(hp), cart_id); break;
        default: break;
      }
    }
  }
  // Workplaces are stored as handles, so everyone employed here is released while the building's
  // record still exists; 0 means no workplace.
  gm_Handle h = gm_GebHandle(g);
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Arbeitsplatz == h) p.Arbeitsplatz = 0;
  if (g->SceneObj) init_RemoveGebaeudeScene(g);
  if (gm_RemoveGebaeude(g) != 0) return 1;
  return done(st);
}

int exec_sim_state(cm_Command* cmd, cm_RequestState* st) {
  if (!sim_SetState(cm_Bytes(cmd) + 16)) return 1;
  return done(st);
}

int exec_smoke(cm_Command* cmd, cm_RequestState* st) {
  GebaeudeInst* g = building(cmd, 16);
  if (!g) return 1;
  // The workshops that produce are town buildings with rooms of their own;
  // an outside site (a mine, a quarry) has no chimney.
  if (g->SceneObj && !gm_IsSpecialGebaeudeType(gm_GebTyp(g))) sv_UpdateSchornsteinRauch(g);
  return done(st);
}

int exec_talent_deko(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  if (!p) return 1;
  // A person without a residence is no error: there is nothing to redecorate and the request ends
  // done.
  if (GebaeudeInst* home = gm_GetResidence(p)) gm_UpdateWohnungDeko(home);
  return done(st);
}

int exec_catastrophe(cm_Command* cmd, cm_RequestState* st) {
  if (!sim_ApplyCatastropheCommand(cm_Bytes(cmd) + 16)) return 1;
  return done(st);
}

int exec_create_geb(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* owner = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  if (!owner) return 1;
  // The counter has to be loaded before gm_CreateGebaeude, so that ids are drawn from the
  // command's number onwards.
  load_counter(cmd, 20);
  int prot = cm_GetU8(cmd, 24);
  if (prot <= 0 || prot >= GM_GEB_PROTS) {
    err_Messagef("cm_ExCreateGeb(): building prototype %i outside 1..%i", prot, GM_GEB_PROTS - 1);
    return 1;
  }
  GebaeudeInst* g = gm_CreateGebaeude(prot, owner->Slot);
  if (!g) return 1;
  gm_LastCreated.building = g->GebID;
  // Position and rotation are three floats each, at bytes 25 to 36 and 41 to 52. They are copied
  // with memcpy because these offsets are not aligned for a float.
  float pos[3], rot[3];
  memcpy(pos, cm_Bytes(cmd) + 25, sizeof pos);
  memcpy(rot, cm_Bytes(cmd) + 41, sizeof rot);
  char names[LC_GROUP_NAMES][LC_GROUP_NAME];
  cm_GebaeudeGroupNames(prot, names);
  int loaded = init_LoadGebaeudeGroup(g, names, pos, rot, 0);
  if (loaded < 0) {
    char trace[160];
    snprintf(trace, sizeof trace, "cm_ExCreateGeb(): Could not load 3D-Object-Group '%s'...", names[0]);
    (void)trace;
  }
  lc_ClearBauplatz(g);
  return done(st, CM_RESULT_GEBAEUDE, g->GebID);
}

// ---------------------------------------------------------------- tavern

// The tavern object of a prototype anywhere in a building's contents.
ObjektInst* tavern_object(GebaeudeInst* g, int prot) {
  // A null building gives a null object, so callers may pass an unchecked lookup; a found object
  // in turn proves that the building exists.
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}

int exec_dunkle_ecke(cm_Command* cmd, cm_RequestState* st) {
  int32_t code = cm_GetI32(cmd, 16);
  // Other codes count as done without effect, before any id is resolved.
  if (code != CODE_CLEAR && code != CODE_BUY) return done(st);
  GebaeudeInst* g = building(cmd, 24);
  ObjektInst* corner = tavern_object(g, OBJ_DARK_CORNER);
  if (!corner) return 1;
  if (code == CODE_CLEAR) {
    // The difference is taken in 64 bits so that no stored round can overflow it.
    int64_t rounds = static_cast<int64_t>(gm_Now.round) - gm_GetI32(corner->Werte, CORNER_ROUND - OBJ_VALUES);
    if (rounds < 2) return 1;
    for (int i = 0; i < CORNER_IDS; ++i) gm_SetI32(corner->Werte, 4 * i, -1);
    // Storing the previous round blocks a second clearing in the same round: cleared in round 10
    // it holds 9, so round 10 gives 1 and is refused, while round 11 gives 2 and passes.
    gm_SetI32(corner->Werte, CORNER_ROUND - OBJ_VALUES, gm_Now.round - 1);
    return done(st);
  }
  PlayerRecord* buyer = gm_GetPlayerById(cm_ResolveField(cmd, 20));
  int32_t info = cm_GetI32(cmd, 28);
  // -1 marks an empty place, so it must be refused here or it would match one in the search below.
  if (!buyer || info == -1) return 1;
  int at = -1;
  for (int i = 0; i < CORNER_IDS && at < 0; ++i)
    if (gm_GetI32(corner->Werte, 4 * i) == info) at = i;
  if (at < 0) return 1;
  // Emptying the place makes the sale exclusive: a later purchase of the same id finds no match
  // and fails.
  gm_SetI32(corner->Werte, 4 * at, -1);
  PlayerRecord* occupant = g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
  // The sale itself is applied on each machine, but the message appears only where the tavern's
  // occupant is the local human.
  if (occupant && occupant->Kind == KIND_LOCAL_HUMAN)
    msg_Text7327(buyer->Slot, occupant, g->Name, cm_GetI32(cmd, 32));
  return done(st);
}

int exec_stammtisch(cm_Command* cmd, cm_RequestState* st) {
  int32_t code = cm_GetI32(cmd, 16), who = cm_ResolveField(cmd, 20);
  if (code != CODE_JOIN && code != CODE_LEAVE && code != CODE_CLEAR) return 1;
  GebaeudeInst* g = building(cmd, 24);
  ObjektInst* table = tavern_object(g, OBJ_REGULARS);
  if (!table) return 1;
  int member = -1, free_place = -1;
  for (int i = 0; i < TABLE_PLACES; ++i) {
    int32_t id = gm_GetI32(table->Werte, 4 * i);
    // Both searches keep the first hit, so a joining person gets the lowest empty place.
    if (id == who && member < 0) member = i;
    if (id == -1 && free_place < 0) free_place = i;
  }
  // Only a person of the game takes a place at the table.
  if (code == CODE_JOIN && (member >= 0 || free_place < 0 || !gm_GetPlayerById(who))) return 1;
  if (code == CODE_LEAVE && member < 0) return 1;
  if (code == CODE_CLEAR) {
    PlayerRecord* occupant = g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
    // Clearing is refused while the tavern has a living occupant other than gm_StadtHerr; an empty
    // seat or a dead occupant lets it through.
    if (occupant && occupant->Kind != KIND_DEAD && occupant->PlayerID != gm_StadtHerr) return 1;
  }
  // Only a machine with a request state for this command runs this, and it does so before the
  // places change, so the call gets the table as it was.
  if (st) he_StammtischResult(code, g, table, who);
  if (code == CODE_JOIN) {
    gm_SetI32(table->Werte, 4 * free_place, who);
  } else if (code == CODE_LEAVE) {
    gm_SetI32(table->Werte, 4 * member, -1);
  } else {
    // Clearing removes only the named person, from every place that holds the id; the other
    // members stay.
    for (int i = 0; i < TABLE_PLACES; ++i)
      if (gm_GetI32(table->Werte, 4 * i) == who) gm_SetI32(table->Werte, 4 * i, -1);
  }
  return done(st);
}

}  // namespace

// Called from cm_InitExecTable after the defaults are filled in. The ready flag is already set by
// then, so the nested cm_InitExecTable call inside cm_SetExecutor returns at once.
void cm_RegisterBuildingCommands() {
  cm_SetExecutor(CMD_SET_PLANT, exec_set_plant);
  cm_SetExecutor(CMD_UPGRADE, exec_upgrade);
  cm_SetExecutor(CMD_REMOVE_GEB, exec_remove_geb);
  cm_SetExecutor(CMD_SIM_STATE, exec_sim_state);
  cm_SetExecutor(CMD_SMOKE, exec_smoke);
  cm_SetExecutor(CMD_TALENT_DEKO, exec_talent_deko);
  cm_SetExecutor(CMD_CREATE_GEB, exec_create_geb);
  cm_SetExecutor(CMD_DUNKLE_ECKE, exec_dunkle_ecke);
  cm_SetExecutor(CMD_STAMMTISCH, exec_stammtisch);
  cm_SetExecutor(CMD_CATASTROPHE, exec_catastrophe);
}
