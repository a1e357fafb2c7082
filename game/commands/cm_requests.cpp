// Request builders that compute some of their fields: actions and their
// texts, the clock and the game speed, opinions, crimes, employment, market
// entries, cutscenes, combat and figure routes. What they read of modules
// that are not here they read through those modules' headers, and they
// refuse (-1, nothing posted) when a module cannot answer.
#include <cmath>
#include <cstring>

#include "ai.h"
#include "cm.h"
#include "cm_he.h"
#include "cm_build.h"
#include "cmb.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "he.h"
#include "mem.h"
#include "nt.h"
#include "tb.h"

// The CMD_ values go to cm_BlankCommand as the id of a record, the SYS_ values to
// cm_RequestSysMessage. The byte counts must match both the memory the builders copy from and the
// room left in the record behind the offset they copy to.
enum {
  CMD_CHANGE_OPINION = 27, CMD_CREATE_HE = 28, CMD_SET_HE = 29, CMD_ADD_STRAFTAT = 34,
  CMD_ALLOC_CUTSCENE = 39, CMD_GOTO_BUILDING = 53, CMD_EMPLOY = 61, CMD_SET_MARKET = 63,
  CMD_ADD_MARKET = 64, CMD_CHR_PATH = 79, CMD_CUT_ORDER = 80, CMD_UNIT_UPDATE = 81,
  CMD_COMBAT_ACTION = 85, CMD_CUT_MASTER = 95,
  SYS_GAME_SPEED = 18, SYS_LEAVE = 19,
  STRAFTAT_BYTES = 45, CUTSCENE_BYTES = 276, COMBAT_SLOT = 44, MARKET_BYTES = 128,
  KIND_LOCAL_HUMAN = 6, KIND_DEAD = 15,
};

// The three start values belong together: level 2 selects the entry at index 2, which is 770. A
// change to the table or the start level needs the same change in cm_GameSpeed.
const int32_t cm_GameSpeedValues[5] = {1155, 937, 770, 577, 385};
int32_t cm_GameSpeedLevel = 2;
int32_t cm_GameSpeed = 770;
int32_t cm_RoundOver;

namespace {

// Moves the bits of the float through an int32 and does not convert the number, so no fraction is
// lost. memcpy does this without breaking the aliasing rules.
void put_f32(cm_Command* c, int offset, float v) {
  int32_t i;
  memcpy(&i, &v, 4);
  cm_SetI32(c, offset, i);
}
// The copy lets the offset fall anywhere in the record, aligned or not.
float get_f32(const void* base, int offset) {
  float f;
  memcpy(&f, static_cast<const uint8_t*>(base) + offset, 4);
  return f;
}
// Attaches a payload for the next post; a refused attachment refuses the
// request (it must never go out with another request's payload).
bool attach(const char* fn, int n, const void* data) {
  // The attachment belongs to the next post, whichever builder makes it. The callers here
  // therefore leave no way out between a successful attach and their cm_PostCommand, and a new
  // early return must go before the attach.
  if (cm_SetRequestBuffer(n, data)) return true;
  err_Messagef("%s(): the payload of %i bytes cannot be attached", fn, n);
  return false;
}

}  // namespace

int cm_RequestSetTime(const GameTime* t) { return cm_RequestSetTimeTo(t); }

// ------------------------------------------------------ actions and time

int cm_RequestCreateHE(HandlungRequest* req) {
  if (!req) return -1;
  // An empty participant place is sent as -1. The change is made in the caller's own record, which
  // keeps it after the call.
  for (int i = 0; i < 8; ++i)
    if (req->Teilnehmer[i] == 0) req->Teilnehmer[i] = -1;
  if (!attach("cm_RequestCreateHE", CM_HE_REQUEST, req)) return -1;
  cm_Command c = cm_BlankCommand(CMD_CREATE_HE);
  return cm_PostCommand(&c);
}

int cm_RequestCreateHEText(const HandlungRequest* req, int text_len, const char* text) {
  if (!req) return -1;
  if (!gm_GetPlayerById(req->Owner)) {
    err_Messagef("cm_RequestCreateHEText(): owner %i is not a known person", req->Owner);
    return -1;
  }
  if (text_len < 0 || (text_len > 0 && !text)) {
    err_Messagef("cm_RequestCreateHEText(): no text of %i bytes", text_len);
    return -1;
  }
  // The zero is counted once, whether or not the caller included it: "abcd" with length 4 and the
  // same text with length 5 both give CM_HE_REQUEST + 5 bytes. An empty text still sends one zero
  // byte.
  bool terminated = text_len > 0 && text[text_len - 1] == 0;
  int n = CM_HE_REQUEST + text_len + (terminated ? 0 : 1);
  if (n > CM_PAYLOAD) {
    err_Messagef("cm_RequestCreateHEText(): a text of %i bytes does not fit (at most %i with its zero)",
                 text_len, (int)CM_HE_TEXT_MAX);
    return -1;
  }
  uint8_t* block = static_cast<uint8_t*>(m_alloc_debug(static_cast<size_t>(n), "tmp"));
  if (!block) return -1;
  memcpy(block, req, CM_HE_REQUEST);
  if (text_len) memcpy(block + CM_HE_REQUEST, text, static_cast<size_t>(text_len));
  // This is either the added terminator or the caller's own zero written again.
  block[n - 1] = 0;
  bool ok = attach("cm_RequestCreateHEText", n, block);
  // Freed before the result is tested, so that a refused attachment does not leak the block.
  m_free(block);
  if (!ok) return -1;
  cm_Command c = cm_BlankCommand(CMD_CREATE_HE);
  return cm_PostCommand(&c);
}

// Reads the action's present id, times, type name and data through he_GetActionSend and posts them
// with the new state. The times take three pieces of 14 bytes at 20, 34 and 48, which end at 61,
// just before the state byte at 62; the name follows from 63.
int cm_RequestSetHE(int new_state, int32_t handlung_id) {
  he_ActionSend a;
  memset(&a, 0, sizeof a);
  if (!he_GetActionSend(handlung_id, &a)) return -1;
  cm_Command c = cm_BlankCommand(CMD_SET_HE);
  cm_SetI32(&c, 16, a.id);
  for (int i = 0; i < 3; ++i) memcpy(cm_Bytes(&c) + 20 + 14 * i, a.times[i], 14);
  // Only the low eight bits of the state travel, so -1 goes out as 0xFF.
  cm_Bytes(&c)[62] = static_cast<uint8_t>(static_cast<int8_t>(new_state));
  a.type_name[sizeof a.type_name - 1] = 0;
  cm_PutName(&c, 63, 32, a.type_name);
  if (!attach("cm_RequestSetHE", HE_TYPE_DATA_SIZE, a.data)) return -1;
  const int slot = cm_PostCommand(&c);
  // The null pointer marks that the action's own data was sent; cm_RequestSetHEData passes the
  // caller's block here instead.
  he_NoteSent(handlung_id, new_state, slot, nullptr);
  return slot;
}

int cm_RequestSetHEData(int new_state, int32_t handlung_id, const uint8_t* data160) {
  he_ActionSend a;
  memset(&a, 0, sizeof a);
  if (!data160 || !he_GetActionSend(handlung_id, &a)) return -1;
  // Must come after he_GetActionSend, which fills the whole send record. The caller's block
  // replaces only the data, must hold HE_TYPE_DATA_SIZE bytes, and leaves id, times and name as
  // the action has them.
  memcpy(a.data, data160, HE_TYPE_DATA_SIZE);
  cm_Command c = cm_BlankCommand(CMD_SET_HE);
  cm_SetI32(&c, 16, a.id);
  for (int i = 0; i < 3; ++i) memcpy(cm_Bytes(&c) + 20 + 14 * i, a.times[i], 14);
  cm_Bytes(&c)[62] = static_cast<uint8_t>(static_cast<int8_t>(new_state));
  a.type_name[sizeof a.type_name - 1] = 0;
  cm_PutName(&c, 63, 32, a.type_name);
  if (!attach("cm_RequestSetHEData", HE_TYPE_DATA_SIZE, a.data)) return -1;
  const int slot = cm_PostCommand(&c);
  he_NoteSent(handlung_id, new_state, slot, data160);
  return slot;
}

int cm_GetGameSpeed() { return cm_GameSpeedLevel; }

int cm_RequestGameSpeed(int level) {
  // A level outside 0..4 becomes 4 on either side, so -1 does not turn into 0. A request for the
  // level already set is then dropped with -1.
  if (level > 4 || level < 0) level = 4;
  if (level == cm_GameSpeedLevel) return -1;
  uint8_t values[4];
  nt_SetI32(values, level);
  return cm_RequestSysMessage(SYS_GAME_SPEED, values, sizeof values);
}
int cm_RequestFaster() { return cm_GameSpeedLevel < 4 ? cm_RequestGameSpeed(cm_GameSpeedLevel + 1) : -1; }
// The test for 0 is needed: without it level 0 would ask for -1, which cm_RequestGameSpeed turns
// into the top level 4.
int cm_RequestSlower() { return cm_GameSpeedLevel > 0 ? cm_RequestGameSpeed(cm_GameSpeedLevel - 1) : -1; }

int cm_RequestLeaveGame() {
  // Stays -1 when no used slot holds a local human, and the message is posted even then.
  int32_t id = -1;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL_HUMAN) {
      id = p.PlayerID;
      break;
    }
  }
  uint8_t values[4];
  nt_SetI32(values, id);
  return cm_RequestSysMessage(SYS_LEAVE, values, sizeof values);
}

// ------------------------------------------- opinions, crimes, employment

int cm_RequestChangeOpinion(int32_t a, int32_t b, int32_t delta, int32_t mode) {
  float difficulty = 0, scale = 0;
  // Both factors are read on the posting machine and travel in the record: the scale as float
  // bits, the difficulty rounded to the nearest integer, with halves away from zero (1.5 becomes
  // 2).
  if (!ai_GetOpinionScale(&difficulty, &scale)) return -1;
  cm_Command c = cm_BlankCommand(CMD_CHANGE_OPINION);
  cm_SetI32(&c, 16, a);
  cm_SetI32(&c, 20, b);
  cm_SetI32(&c, 24, delta);
  cm_SetI32(&c, 28, mode);
  put_f32(&c, 32, scale);
  cm_SetI32(&c, 36, static_cast<int32_t>(lroundf(difficulty)));
  return cm_PostCommand(&c);
}

int cm_RequestAddStraftat(const void* rec45) {
  if (!rec45) return -1;
  int32_t st_id = 0;
  if (!gs_GetLastStraftatId(&st_id)) return -1;
  cm_Command c = cm_BlankCommand(CMD_ADD_STRAFTAT);
  memcpy(cm_Bytes(&c) + 16, rec45, STRAFTAT_BYTES);
  // The caller's 45 bytes fill 16 to 60. The id replaces the first four of them, and the next line
  // sets 53 to 56 to the number 1.
  cm_SetI32(&c, 16, st_id);
  cm_SetI32(&c, 53, 1);
  // The record's seed field meets its last byte at 60: the seed takes the
  // three bytes before it so that the record's byte stays what it was.
  uint32_t seed = static_cast<uint32_t>(own_seed());
  // Low byte first, and the top byte of the seed is dropped: 0x11223344 puts 44, 33 and 22 (hex)
  // at 57, 58 and 59.
  for (int i = 0; i < 3; ++i) cm_Bytes(&c)[57 + i] = static_cast<uint8_t>(seed >> (8 * i));
  return cm_PostCommand(&c);
}

int cm_RequestEmployChr(int32_t workplace_id, int playermode, int klasse, int beruf) {
  GebaeudeInst* work = gm_GetGebaeudeById(gm_ResolveId(workplace_id));
  if (!work) return -1;
  // The candidate and the home are chosen on the posting machine alone: in
  // a network game its draws keep off the lockstep generator.
  const bool net = nt_HasServerSocket();
  if (net) RandomBeginAlone(RandomGetSeed() ^ 0x9e3779b9u);
  PlayerRecord* worker = nullptr;
  int32_t home = -1;
  bool found = sim_FindWorkerCandidate(work, klasse, beruf, &worker);
  // A home is looked for when the search succeeded without naming a person, or when the person has
  // none. Otherwise home stays -1. A failed search for a residence refuses the whole request.
  if (found && (!worker || !worker->Wohnung)) {
    GebaeudeInst* residence = nullptr;
    found = sim_FindNearestResidence(0, work, &residence);
    if (residence) home = residence->GebID;
  }
  // Has to run on every path once the draws were set apart, which is why the test of found waits
  // until after it.
  if (net) RandomEndAlone();
  if (!found) return -1;
  cm_Command c = cm_BlankCommand(CMD_EMPLOY);
  cm_SetI32(&c, 16, work->GebID);
  cm_SetI32(&c, 20, home);
  cm_Bytes(&c)[24] = static_cast<uint8_t>(playermode);
  cm_SetI32(&c, 25, worker ? worker->PlayerID : -1);
  cm_Bytes(&c)[29] = static_cast<uint8_t>(klasse);
  cm_Bytes(&c)[30] = static_cast<uint8_t>(beruf);
  // Every machine seeds its generator from this before the new person's
  // random traits are drawn.
  cm_SetI32(&c, 35, own_seed());
  return cm_PostCommand(&c);
}

// ----------------------------------------------------------------- markets

int cm_RequestSetMarketGood(const MarktWare* entry, int town) {
  if (!entry) return -1;
  // The bytes of the entry that nobody reads go out as zeros, whatever the
  // caller's record held there.
  MarktWare w;
  // Works on a copy, so the caller's entry keeps its bytes.
  memcpy(&w, entry, sizeof w);
  memset(w.pad2, 0, sizeof w.pad2);
  memset(w.pad41, 0, sizeof w.pad41);
  memset(w.pad62, 0, sizeof w.pad62);
  for (auto& p : w.Producers) memset(p.pad, 0, sizeof p.pad);
  memset(w.unused96, 0, sizeof w.unused96);
  cm_Command c = cm_BlankCommand(CMD_SET_MARKET);
  cm_Bytes(&c)[16] = static_cast<uint8_t>(town);
  // The entry takes 17 to 144 and so fills the record to its last byte; there is no room behind it
  // for another field.
  memcpy(cm_Bytes(&c) + 17, &w, MARKET_BYTES);
  return cm_PostCommand(&c);
}

int cm_RequestAddMarketGood(const MarktWare* entry, int town) {
  if (!entry) return -1;
  // Without a current entry for this good in the town there is nothing to subtract from, so the
  // request is refused. As an example, a current count of 10 and a new one of 7 send -3, and
  // adding that gives 7 again.
  const MarktWare* cur = gm_FindMarketGood(town, entry->ObjProt);
  if (!cur) return -1;
  cm_Command c = cm_BlankCommand(CMD_ADD_MARKET);
  cm_Bytes(&c)[16] = static_cast<uint8_t>(town);
  nt_SetU16(cm_Bytes(&c) + 17, entry->ObjProt);
  // Differences new minus current, so that every machine ends with the
  // poster's values; the counters wrap like the executor's additions.
  for (int i = 0; i < 3; ++i)
    cm_SetI32(&c, 19 + 4 * i,
              static_cast<int32_t>(static_cast<uint32_t>(entry->Trade[i]) - static_cast<uint32_t>(cur->Trade[i])));
  // Offsets of the four floats inside the entry. They are not adjacent there, but go out side by
  // side at 31, 35, 39 and 43.
  const int floats[4] = {32, 36, 44, 56};
  for (int i = 0; i < 4; ++i) put_f32(&c, 31 + 4 * i, get_f32(entry, floats[i]) - get_f32(cur, floats[i]));
  return cm_PostCommand(&c);
}

// ------------------------------------------------ cutscenes and combat

int cm_RequestAllocCutscene(const CutsceneEntry* entry) {
  if (!entry) return -1;
  if (!attach("cm_RequestAllocCutscene", CUTSCENE_BYTES, entry)) return -1;
  cm_Command c = cm_BlankCommand(CMD_ALLOC_CUTSCENE);
  cm_SetI32(&c, 20, own_seed());
  return cm_PostCommand(&c);
}

// Shared by the two requests below, which differ only in their id. The 44 bytes lie between the
// participant at 16 and the running cutscene's id at 64; with no running cutscene nothing is
// posted.
static int post_slot(int id, int32_t participant, const void* slot44) {
  int32_t running = -1;
  if (!slot44 || !cut_GetRunningId(&running)) return -1;
  cm_Command c = cm_BlankCommand(id);
  cm_SetI32(&c, 16, participant);
  memcpy(cm_Bytes(&c) + 20, slot44, COMBAT_SLOT);
  cm_SetI32(&c, 64, running);
  return cm_PostCommand(&c);
}
int cm_RequestSetCutOrder(int32_t participant, const void* slot44) {
  return post_slot(CMD_CUT_ORDER, participant, slot44);
}
int cm_RequestCombatUnitUpdate(int32_t participant, const void* slot44) {
  return post_slot(CMD_UNIT_UPDATE, participant, slot44);
}

int cm_RequestCombatAction(int32_t unit, int action, const void* rec44) {
  int32_t running = -1;
  if (!rec44 || !cut_GetRunningId(&running)) return -1;
  cm_Command c = cm_BlankCommand(CMD_COMBAT_ACTION);
  cm_SetI32(&c, 16, running);
  cm_Bytes(&c)[20] = static_cast<uint8_t>(action);
  // Must precede the target lookup below, which reads the target's id out of these bytes.
  memcpy(cm_Bytes(&c) + 53, rec44, COMBAT_SLOT);
  float pos[3] = {}, rot[3] = {};
  int32_t hp = 0;
  int pose = cmb_GetUnitPose(unit, pos, rot, &hp);
  if (pose < 0) return -1;
  // The result of cmb_GetUnitPose decides how much is filled in: below 0 refuses, 0 adds nothing,
  // 1 adds the vitality alone, 2 also position and rotation.
  if (pose == 2)
    for (int i = 0; i < 3; ++i) put_f32(&c, 21 + 4 * i, pos[i]), put_f32(&c, 37 + 4 * i, rot[i]);
  // A unit without a figure still has its vitality, which the action sets.
  if (pose >= 1) cm_SetI32(&c, 49, hp);
  if (action == 2) {
    float tp[3], tr[3];
    int32_t target_hp = 0;
    // Byte 69 is offset 16 of the caller's record, which starts at 53. The target's vitality then
    // overwrites the record's last four bytes at 93; when the result is 0 the caller's value stays
    // there.
    int target = cmb_GetUnitPose(cm_GetI32(&c, 69), tp, tr, &target_hp);
    if (target < 0) return -1;
    if (target > 0) cm_SetI32(&c, 93, target_hp);
  }
  return cm_PostCommand(&c);
}

int cm_RequestSetCutMaster(const CutsceneEntry* entry, const PlayerRecord* participant) {
  if (!entry || !participant) return -1;
  cm_Command c = cm_BlankCommand(CMD_CUT_MASTER);
  // The id comes from the entry passed in, so unlike the combat requests this one does not ask for
  // a running cutscene.
  cm_SetI32(&c, 16, entry->id);
  cm_SetI32(&c, 20, participant->PlayerID);
  return cm_PostCommand(&c);
}

// ---------------------------------------------------------------- figures

// The room a figure goes to when the caller names none: for a building with
// an interior its main room object, else the building's main room.
static ObjektInst* pick_room(GebaeudeInst* g) {
  // A null result is no error for the caller, which then sends the figure to the building without
  // a room.
  int t = gm_GebTyp(g);
  if (t < 0) return nullptr;
  if (!gm_IsSpecialGebaeudeType(t)) return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OBJ_OUTER_ROOM);
  return gm_GetGebaeudeHauptraum(g);
}

int cm_RequestChrGotoBuilding(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy,
                              int no_room, const char* callback) {
  // Refuses only a person who is found and dead; an id that finds nobody is still posted.
  if (const PlayerRecord* p = gm_GetPlayerById(player_id); p && (p->Kind == KIND_DEAD || !p->Alive))
    return -1;
  // Room -1 means that the room is chosen here, unless the caller asked for none. If the building
  // or its room is not found, the request goes out with no_room set and room still -1. The
  // resolved id serves this lookup alone; the record carries geb_id as given.
  if (!no_room && room == -1) {
    GebaeudeInst* g = gm_GetGebaeudeById(gm_ResolveId(geb_id));
    ObjektInst* r = g ? pick_room(g) : nullptr;
    if (r) room = r->ObjID;
    else no_room = 1;
  }
  cm_Command c = cm_BlankCommand(CMD_GOTO_BUILDING);
  cm_SetI32(&c, 16, player_id);
  cm_SetI32(&c, 20, geb_id);
  cm_SetI32(&c, 24, room);
  cm_Bytes(&c)[28] = static_cast<uint8_t>(no_room ? 1 : 0);
  cm_PutName(&c, 29, 32, dummy);
  cm_PutName(&c, 61, 32, callback);
  return cm_PostCommand(&c);
}

int cm_RequestChrPath(const char* figure, const uint16_t* points, int32_t count, int32_t index) {
  // An index equal to count is accepted and sends no point at all, and an empty path may come with
  // a null pointer.
  if (!figure || count < 0 || index < 0 || index > count || (count > 0 && !points)) {
    err_Messagef("cm_RequestChrPath(): no path point %i of %i", index, count);
    return -1;
  }
  cm_Command c = cm_BlankCommand(CMD_CHR_PATH);
  cm_PutName(&c, 16, 24, figure);
  cm_SetI32(&c, 40, index);
  cm_SetI32(&c, 44, count);
  // Sends at most two points from index on. With count 5, index 3 sends points 3 and 4, while
  // index 4 sends only point 4; the bound on count keeps the read inside the array.
  for (int i = 0; i < 2 && index + i < count; ++i) nt_SetU16(cm_Bytes(&c) + 48 + 2 * i, points[index + i]);
  return cm_PostCommand(&c);
}

