// Executors of the figure commands: walking, fading, changing rooms and
// buildings, animations, models, scripts and paths of the persons' scene
// figures. Each queues work for the figure on every machine; the request
// is done when the work was queued (a caller that needs the outcome watches
// the figure).
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_figure.h"
#include "cm.h"
#include "cm_exec_table.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "lc_scene.h"

namespace {

// Turns the byte fields of a command into calls on one scene figure. Each executor resolves an id
// or name to a figure handle, checks what it needs, then starts the work, either through queue or
// by a direct ch_ call. A return of 0 means done and goes through cm_Done; 1 means refused, in
// some cases with a small code in the request's Result. The request pointer can be null, so code
// that writes to it must test it first. cm_RegisterFigureCommands ties the numbers below to the
// executors.
enum {
  CMD_WALK = 46, CMD_WALK_TO_DUMMY = 47, CMD_MOVE_TO_UNIVERSE = 48, CMD_STAND_UP = 49, CMD_SET_POS = 50,
  CMD_FADE = 51, CMD_WALK_INTO = 52, CMD_GOTO_BUILDING = 53, CMD_USE_GATE = 54, CMD_PLAY_ANIM = 55,
  CMD_CHANGE_MODEL = 62, CMD_STOP_SCRIPT = 77, CMD_WALK_EX = 78, CMD_PATH = 79,
  OUTDOOR_PROT = 68, TOWN_UNIVERSE = 0,
};

// A refusal with its small code as the request's result.
int refuse(cm_RequestState* st, int code) {
  if (st) st->Result = code;
  return 1;
}
int done(cm_RequestState* st, int kind = CM_RESULT_NONE, int32_t result = 0) {
  cm_Done(st, kind, result);
  return 0;
}

// A name field of the command, copied so that it always ends.
void name_field(const cm_Command* cmd, int offset, int size, char* out) {
  memcpy(out, cm_Bytes(cmd) + offset, static_cast<size_t>(size));
  // The last byte is overwritten even when the field is full, so a 32-byte field yields at most 31
  // characters. The out buffer must hold at least size bytes.
  out[size - 1] = 0;
}

// Figures of persons are found by a name built from the id: person 17 has the figure "sp_17".
// Callers treat 0 as no figure.
uint32_t figure_of(int32_t player_id) {
  char name[24];
  snprintf(name, sizeof name, "sp_%i", player_id);
  return ch_FigureByName(name);
}
// Fits only commands with the person's id at offset 16; exec_walk_ex and exec_path carry a figure
// name there instead.
uint32_t figure(cm_Command* cmd) { return figure_of(cm_ResolveField(cmd, 16)); }

uint32_t queue(uint32_t fig, int type, int32_t a = 0, int32_t b = 0, int32_t c = 0, const char* target = nullptr,
               const float* pos = nullptr, const char* callback = nullptr) {
  return ch_AddAction(fig, type, a, b, c, target, pos, callback, 0, nullptr);
}

bool has_interior(const GebaeudeInst* g) { return !gm_IsSpecialGebaeudeType(gm_GebTyp(g)); }

int exec_walk(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig || !queue(fig, CH_ACT_WALK_CELL, cm_GetI32(cmd, 20), cm_GetI32(cmd, 24), cm_GetI32(cmd, 28))) return 1;
  return done(st);
}

// Result codes: 1 no figure, 2 no universe for the given ids, 3 universe busy, 4 dummy not found
// there.
int exec_walk_to_dummy(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig) return refuse(st, 1);
  int32_t geb_id = cm_ResolveField(cmd, 20), room_id = cm_GetI32(cmd, 24);
  // The room wins over the building, and with both ids -1 the goal is the town. An id that finds
  // nothing gives -1 and is refused, so it never falls back to the town.
  int universe = TOWN_UNIVERSE;
  if (room_id != -1) {
    ObjektInst* room = gm_GetObjektById(room_id);
    universe = room ? init_GetObjektUniverse(room) : -1;
  } else if (geb_id != -1) {
    GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
    universe = g ? init_GetGebaeudeUniverse(g) : -1;
  }
  if (universe < 0) return refuse(st, 2);
  if (ch_UniverseBusy(universe) != 0) return refuse(st, 3);
  char dummy[32];
  name_field(cmd, 28, sizeof dummy, dummy);
  if (dummy[0]) {
    // Tested before ch_GetUp, so a refusal for a missing dummy leaves the figure's pose alone.
    if (ch_FindDummy(universe, dummy) != 1) return refuse(st, 4);
    ch_GetUp(fig, "sitzend/aufstehen");
    if (!ch_WalkToDummy(fig, universe, dummy, "cm_ExChrWalkToDummy")) return 1;
  } else {
    // Without a dummy name the figure just enters the universe, with no particular spot to walk
    // to.
    ch_GetUp(fig, "sitzend/aufstehen");
    if (!queue(fig, CH_ACT_ENTER_ROOM, universe)) return 1;
  }
  return done(st);
}

int exec_move_to_universe(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig) return refuse(st, 1);
  int32_t geb_id = cm_ResolveField(cmd, 20), room_id = cm_GetI32(cmd, 24);
  GebaeudeInst* g = geb_id == -1 ? nullptr : gm_GetGebaeudeById(geb_id);
  // An id of -1 means not given, while a given id that finds nothing is refused: 2 for the
  // building, 3 for the room.
  if (geb_id != -1 && !g) return refuse(st, 2);
  ObjektInst* room = room_id == -1 ? nullptr : gm_GetObjektById(room_id);
  if (room_id != -1 && !room) return refuse(st, 3);
  int universe = -1;
  // The outer room has no universe of its own here; it falls through to the building's, provided
  // the building has an interior.
  if (room && room->ObjProt != OBJ_OUTER_ROOM) universe = init_GetObjektUniverse(room);
  else if (g && has_interior(g)) universe = init_GetGebaeudeUniverse(g);
  if (universe < 0) return 1;
  char dummy[32];
  name_field(cmd, 28, sizeof dummy, dummy);
  if (universe != TOWN_UNIVERSE) ch_SelectFigureTextureSet(fig, universe);
  // Hide, move and show are queued in this order, so the figure changes universe while hidden. The
  // closing show must stay last.
  if (!queue(fig, CH_ACT_SHOW, 0)) return 1;
  if (universe != TOWN_UNIVERSE) {
    queue(fig, CH_ACT_TO_UNIVERSE, universe, geb_id, room_id, dummy);
  } else if (g && g->SceneObj) {
    float pos[3];
    if (ch_GetDummyWorldPos(g->SceneObj, dummy, pos)) queue(fig, CH_ACT_TO_UNIVERSE, 0, -1, -1, nullptr, pos);
    else queue(fig, CH_ACT_TO_UNIVERSE, 0, -1, -1, dummy);
  }
  queue(fig, CH_ACT_SHOW, 1);
  return done(st);
}

int exec_stand_up(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig || !ch_StopActions(fig)) return 1;
  return done(st);
}

int exec_set_pos(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  float pos[3];
  for (int i = 0; i < 3; ++i) pos[i] = cm_GetF32(cmd, 20 + 4 * i);
  if (!fig || !ch_SetPos(fig, pos)) return 1;
  return done(st);
}

int exec_fade(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig || !queue(fig, CH_ACT_SHOW, cm_GetI32(cmd, 20) ? 1 : 0)) return 1;
  return done(st);
}

// Starts from the person record, not from a figure, since the spawn call takes the person. The
// result carries the person's id, whereas exec_goto_building reports a figure handle under the
// same kind.
int exec_walk_into(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  GebaeudeInst* g = gm_GetGebaeudeById(cm_ResolveField(cmd, 20));
  if (!p || !g || !sim_SpawnFigureAtGebaeude(p, g, cm_GetI32(cmd, 24))) return 1;
  return done(st, CM_RESULT_CHR_ACTION, p->PlayerID);
}

// Returns the first building with the outdoor prototype, or null when the table is not there or
// holds none. It stands in for a target id of -1.
GebaeudeInst* outdoor_building() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot == OUTDOOR_PROT) return &lpGebaeudeINST[i];
  return nullptr;
}

int exec_goto_building(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig) return refuse(st, 1);
  int32_t geb_id = cm_ResolveField(cmd, 20);
  GebaeudeInst* target = geb_id == -1 ? outdoor_building() : gm_GetGebaeudeById(geb_id);
  if (!target) return refuse(st, 1);
  char dummy[32], callback[32];
  // The fields are packed without padding: the byte at 28 is followed by the dummy name in 29 to
  // 60 and the callback name in 61 to 92.
  name_field(cmd, 29, sizeof dummy, dummy);
  name_field(cmd, 61, sizeof callback, callback);
  if (!ch_RouteToBuilding(fig, target->GebID, cm_GetI32(cmd, 24), cm_GetU8(cmd, 28), dummy, callback))
    return refuse(st, 1);
  return done(st, CM_RESULT_CHR_ACTION, static_cast<int32_t>(fig));
}

int exec_use_gate(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  GebaeudeInst* g = gm_GetGebaeudeById(cm_ResolveField(cmd, 20));
  ObjektInst* room = gm_GetObjektById(cm_GetI32(cmd, 24));
  if (!fig || !g || !room) return 1;
  bool main_room = room->ObjProt == OBJ_OUTER_ROOM;
  char to[64];
  if (main_room) {
    snprintf(to, sizeof to, "dummy_gate_ob_AUSSEN_RAUM");
  } else {
    const ObjektProt* op = gm_ObjProt(room->ObjProt);
    char upper[33] = {};
    // Only a to z are raised, other bytes stay as they are: "Keller" would give
    // "dummy_gate_ob_KELLER". At most 32 characters are taken, so prefix (14), name and end mark
    // need 47 of the 64 bytes.
    for (int i = 0; op && i < 32 && op->Name[i]; ++i)
      upper[i] = static_cast<char>(op->Name[i] >= 'a' && op->Name[i] <= 'z' ? op->Name[i] - 32 : op->Name[i]);
    snprintf(to, sizeof to, "dummy_gate_ob_%s", upper);
  }
  // The outer room uses the universe of its building, other rooms their own.
  int universe = main_room ? init_GetGebaeudeUniverse(g) : init_GetObjektUniverse(room);
  if (universe < 0 || !ch_UseGate(fig, nullptr, to, universe, g->GebID, room->ObjID, nullptr)) return 1;
  return done(st);
}

int exec_play_anim(cm_Command* cmd, cm_RequestState* st) {
  uint32_t fig = figure(cmd);
  if (!fig) return refuse(st, 2);
  char motion[48];
  // The motion name fills bytes 20 to 67, which puts the flag byte at 68.
  name_field(cmd, 20, sizeof motion, motion);
  if (!ch_PlayAnimation(fig, motion, cm_GetU8(cmd, 68))) return 1;
  return done(st);
}

int exec_change_model(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  uint32_t fig = p ? figure_of(p->PlayerID) : 0;
  if (!fig) return 1;
  char model[32];
  name_field(cmd, 20, sizeof model, model);
  if (!ch_ChangeModel(fig, model)) return 1;
  return done(st, CM_RESULT_PLAYER, p->PlayerID);
}

int exec_stop_script(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  if (!p) return 1;
  // A person without a figure has no script to stop, and the command still counts as done.
  if (uint32_t fig = figure_of(p->PlayerID)) ch_StopScript(fig);
  return done(st);
}

int exec_walk_ex(cm_Command* cmd, cm_RequestState* st) {
  char name[24], follow[16];
  name_field(cmd, 16, sizeof name, name);
  name_field(cmd, 48, sizeof follow, follow);
  uint32_t fig = ch_FigureByName(name);
  if (!fig) return 1;
  int32_t a = cm_GetI32(cmd, 40), b = cm_GetI32(cmd, 44);
  // The walk is on the figure's own ground: a fighter walks the stage's
  // grid, not the town's, and a walk told another universe ends at once.
  const ch_t* who = ch_FromHandle(fig);
  // The universe number is the figure's position in the d3_Universes array; a figure without a
  // universe counts as 0, the town.
  const int universe = who && who->Universe ? static_cast<int>(who->Universe - d3_Universes) : 0;
  uint32_t action;
  if (st) {
    // The poster's machine searches the path and sends its points (command
    // 79); the other machines walk along them as they arrive.
    bool follows = follow[0] && ch_FigureByName(follow);
    action = ch_AddAction(fig, CH_ACT_WALK_CELL, a, b, universe, nullptr, nullptr, nullptr,
                          CH_WALK_SEARCH | (follows ? CH_WALK_FOLLOW : 0), follows ? follow : nullptr);
  } else {
    action = ch_AddAction(fig, CH_ACT_WALK_POINTS, a, b, universe, nullptr, nullptr, nullptr, 0, nullptr);
  }
  if (!action) return 1;
  return done(st);
}

int exec_path(cm_Command* cmd, cm_RequestState* st) {
  char name[24];
  name_field(cmd, 16, sizeof name, name);
  int32_t index = cm_GetI32(cmd, 40), count = cm_GetI32(cmd, 44);
  // An index equal to count passes and carries no points; negative values or an index beyond count
  // would give a wrong number of points below.
  if (count < 0 || index < 0 || index > count) {
    err_Messagef("cm_ExChrPath(): path point %i of %i", index, count);
    return refuse(st, 2);
  }
  uint32_t fig = ch_FigureByName(name);
  // Points are taken only while the figure's current action is the point walk that exec_walk_ex
  // queues without a request; a figure on the searching walk refuses them.
  if (!fig || ch_GetCurrentActionType(fig) != CH_ACT_WALK_POINTS) return refuse(st, 2);
  uint16_t points[2] = {cm_GetU16(cmd, 48), cm_GetU16(cmd, 50)};
  // A command holds two points, and the last may be half used: with count 5, index 2 sets two
  // points, index 4 only one.
  int n = count - index < 2 ? count - index : 2;
  if (!ch_SetPathPoints(fig, index, count, points, n)) return 1;
  return done(st);
}

}  // namespace

// The executors are local to this file, so this is where they become reachable; a new one needs
// its number in the enum and a line here.
void cm_RegisterFigureCommands() {
  cm_SetExecutor(CMD_WALK, exec_walk);
  cm_SetExecutor(CMD_WALK_TO_DUMMY, exec_walk_to_dummy);
  cm_SetExecutor(CMD_MOVE_TO_UNIVERSE, exec_move_to_universe);
  cm_SetExecutor(CMD_STAND_UP, exec_stand_up);
  cm_SetExecutor(CMD_SET_POS, exec_set_pos);
  cm_SetExecutor(CMD_FADE, exec_fade);
  cm_SetExecutor(CMD_WALK_INTO, exec_walk_into);
  cm_SetExecutor(CMD_GOTO_BUILDING, exec_goto_building);
  cm_SetExecutor(CMD_USE_GATE, exec_use_gate);
  cm_SetExecutor(CMD_PLAY_ANIM, exec_play_anim);
  cm_SetExecutor(CMD_CHANGE_MODEL, exec_change_model);
  cm_SetExecutor(CMD_STOP_SCRIPT, exec_stop_script);
  cm_SetExecutor(CMD_WALK_EX, exec_walk_ex);
  cm_SetExecutor(CMD_PATH, exec_path);
}
