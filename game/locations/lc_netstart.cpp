// The start of a network game, the same sequence on every machine.
#include "lc_netstart.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "auf_need_pop.h"
#include "cm.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "lc_population.h"
#include "lc_session.h"
#include "lc_stadt.h"
#include "ls.h"
#include "os.h"
#include "tb.h"

init_NetHooks init_Net;
const char* const init_DefaultName = "Der Wichtelmann";
const char* const init_DefaultFamily = "Wichtelsippe";

namespace {

enum {
  SUB_BARRIER = 11, BARRIERS = 64, MISSION_NONE = 255, MISSION_WAITING = 254,
  START_MONEY = 2000, START_MONEY_MO = 10000, KIND_LOCAL = 6,
};
constexpr int32_t kBarrierMagic = 0x54534E49;  // "INST"

int s_marks[BARRIERS];
int s_next_mark;
cm_ExecFn s_sysmsg;

// Counts this start's barrier markers, then runs the system message as
// always (subtype 11 does nothing else in the game).
int mark_exec(cm_Command* c, cm_RequestState* st) {
  if (c->Body[0] == SUB_BARRIER && cm_GetI32(c, 17) == kBarrierMagic) {
    int32_t n = cm_GetI32(c, 21);
    if (n >= 0 && n < BARRIERS) s_marks[n]++;
  }
  return s_sysmsg ? s_sysmsg(c, st) : 0;
}

// The marker counter lives only while a start runs.
struct MarkScope {
  MarkScope() {
    memset(s_marks, 0, sizeof s_marks);
    s_next_mark = 0;
    s_sysmsg = cm_ExecTable[CM_SYSMSG];
    cm_SetExecutor(CM_SYSMSG, mark_exec);
  }
  ~MarkScope() {
    cm_SetExecutor(CM_SYSMSG, s_sysmsg);
    s_sysmsg = nullptr;
  }
};

void step() {
  if (init_Env.step) init_Env.step();
  else {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

int players() {
  if (cm_HumanPlayers > 0) return cm_HumanPlayers;
  return init_Net.players ? init_Net.players() : 1;
}

bool builder() { return (cm_NetGameFlags & INIT_BUILDER) != 0; }

// Steps until the condition holds; false when the network failed or the
// wait ran out.
template <class F>
bool wait_until(F done, const char* what, uint32_t limit_ms = INIT_WAIT_MS) {
  uint32_t t0 = os_TimeMs();
  while (!done()) {
    if (nt_Failed) return false;
    if (os_TimeMs() - t0 > limit_ms) {
      err_Messagef("init_NetworkGame(): %s did not come within %d ms", what, INIT_WAIT_MS);
      return false;
    }
    step();
    if (!done()) os_Sleep(1);
  }
  return true;
}

void copy_name(char* out, const char* in) {
  snprintf(out, INIT_NAME_MAX + 1, "%.*s", (int)INIT_NAME_MAX, in ? in : "");
}

int32_t local_player_id() {
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL) return p.PlayerID;
  return -1;
}

// Steps 4 to 10 of a new start, alike on the builder and the others: the
// person chosen and created, the shared seed, the start money.
bool create_player() {
  init_NetPlayer rec{};
  char name[INIT_NAME_MAX + 1], family[INIT_NAME_MAX + 1];
  init_ReadNetIdentity(name, family);
  copy_name(rec.first_name, name);
  copy_name(rec.family_name, family);
  if (init_Net.backdrop) init_Net.backdrop(1);
  int chosen = init_NetzSpielerWahl(&rec);
  if (init_Net.backdrop) init_Net.backdrop(0);
  if (!chosen) return false;
  init_WriteNetIdentity(rec.first_name, rec.family_name);

  if (builder()) {
    uint8_t body[1] = {static_cast<uint8_t>(players())};
    init_WaitRequest(cm_RequestSysMessage(6, body, sizeof body));
  }
  int slot = -1;
  uint32_t t0 = os_TimeMs();
  // A full request table only delays the player.
  while ((slot = cm_RequestCreatePlayerChr(-1, -1, rec.age, rec.beruf, rec.wappen, rec.sex, rec.faith,
                                           rec.first_name, rec.family_name)) < 0) {
    if (nt_Failed || os_TimeMs() - t0 > INIT_WAIT_MS) return false;
    step();
  }
  if (init_WaitRequest(slot) != CM_DONE) return false;
  if (builder()) {
    uint32_t seed = gm_ClockSeed();
    uint8_t body[8] = {MISSION_NONE};
    memcpy(body + 4, &seed, 4);
    if (init_WaitRequest(cm_RequestSysMessage(9, body, sizeof body)) != CM_DONE) return false;
  }
  // Every player is created and the builder's seed has arrived everywhere.
  if (!init_NetBarrier()) return false;
  RandomSeed(static_cast<uint32_t>(cm_NetMissionStart));

  int mode = auf_GetModus();
  if (mode == MISSION_WAITING && !wait_until([] { return auf_GetModus() != MISSION_WAITING; }, "the mission mode"))
    return false;
  mode = auf_GetModus();
  if (mode >= 0 && mode <= 5) {
    // Outside the shared group each machine picks its own player's mission
    // from a seed of its own; the shared generator stays untouched.
    if (mode != 5) auf_SetSeed(gm_ClockSeed());
    auf_AssignRandomAuftrag(local_player_id(), mode, 1);
  }
  int32_t money = gm_ToTownCurrency(init_Env.mo_money ? START_MONEY_MO : START_MONEY, gm_CurrentTown);
  init_WaitRequest(cm_RequestMoveWare(local_player_id(), -1, gm_CurrentTown, money));
  return wait_until([] { return (cm_NetGameFlags & INIT_ALL_READY) != 0; }, "the start of every machine");
}

// The builder has set up the markets twice by now (populating the town and
// naming its buildings) and the others once, and the raw goods' town
// production follows the levels the first set-up left: every machine takes
// the builder's entries of every town, so the markets start alike.
void send_markets() {
  cm_BeginBatch();
  for (int t = 0; t < LC_TOWNS && t < GM_MARKET_TOWNS; ++t) {
    if (!init_StadtRecords[t].Name[0]) continue;
    for (const MarktWare& w : gm_Markt[t].Goods)
      if (w.ObjProt) cm_RequestSetMarketGood(&w, t);
  }
  cm_EndBatch();
  init_WaitBatch();
}

}  // namespace

// ------------------------------------------------------------ identity

void init_ReadNetIdentity(char* name, char* family) {
  char buf[64];
  const char* file = init_Net.settings_path;
  if (file) os_GetProfileString("Network", "Name", init_DefaultName, buf, sizeof buf, file);
  else snprintf(buf, sizeof buf, "%s", init_DefaultName);
  copy_name(name, buf);
  if (file) os_GetProfileString("Network", "Familienname", init_DefaultFamily, buf, sizeof buf, file);
  else snprintf(buf, sizeof buf, "%s", init_DefaultFamily);
  copy_name(family, buf);
}

void init_WriteNetIdentity(const char* name, const char* family) {
  if (!init_Net.settings_path) return;
  char a[INIT_NAME_MAX + 1], b[INIT_NAME_MAX + 1];
  copy_name(a, name);
  copy_name(b, family);
  os_WriteProfileString("Network", "Name", a, init_Net.settings_path);
  os_WriteProfileString("Network", "Familienname", b, init_Net.settings_path);
}

void init_NetzStatus(int text) {
  if (init_Net.status) init_Net.status(text, players());
}

int init_NetzSpielerWahl(init_NetPlayer* rec) {
  if (!init_Net.choose_player) {
    err_Message("init_NetzSpielerWahl(): no player dialog is connected");
    return 0;
  }
  if (!init_Net.choose_player(rec)) return 0;
  rec->age = 18;
  rec->first_name[INIT_NAME_MAX] = rec->family_name[INIT_NAME_MAX] = 0;
  return 1;
}

// The sync of the start is a real meeting: every machine posts its marker
// and waits until the markers of all players have run here, so a machine
// that names its buildings has run every command the builder posted first.
int init_NetBarrier() {
  int n = s_next_mark++;
  if (n >= BARRIERS || !s_sysmsg) return 0;
  uint8_t values[8];
  memcpy(values, &kBarrierMagic, 4);
  memcpy(values + 4, &n, 4);
  if (cm_RequestSysMessage(SUB_BARRIER, values, sizeof values) < 0) return 0;
  // The others wait here while the builder populates the town.
  if (wait_until([n] { return s_marks[n] >= players(); }, "a meeting of the machines", 10 * INIT_WAIT_MS))
    return 1;
  err_Messagef("init_NetBarrier(): meeting %d saw %d of %d machines", n, s_marks[n], players());
  return 0;
}

// ------------------------------------------------------------ the starts

int init_NetworkGame(const char* net_file) {
  MarkScope marks;
  init_NetzStatus(INIT_TXT_WAITING);
  // The flags come once, when every player has said hello; a machine that
  // already has them starts at once.
  if (!wait_until([] { return cm_NetGameFlags != 0; }, "the role of this machine")) return 0;
  if (builder()) {
    char city[300];
    if (net_file && net_file[0]) snprintf(city, sizeof city, "%s", net_file);
    else snprintf(city, sizeof city, "%s/AUGSBURG.NET", "gamedata/cities");
    init_NetzStatus(INIT_TXT_SENDING);
    if (!ls_SendGame(city)) {
      err_Messagef("init_NetworkGame(): the world %s could not be sent", city);
      return 0;
    }
  }
  init_NetzStatus(INIT_TXT_RECEIVING);
  if (!ls_ReceiveGame()) {
    err_Message("init_NetworkGame(): the world could not be received");
    return 0;
  }
  if (!create_player()) return 0;

  if (builder()) {
    init_NetzStatus(INIT_TXT_POPULATING);
    // The builder decides the town alone: its own draws must not move the
    // lockstep generator, which the commands it posts draw from everywhere.
    // They start from the lockstep state, so a seed still gives one town.
    RandomBeginAlone(RandomGetSeed());
    const int made = init_NeuesSpiel();
    RandomEndAlone();
    if (!made) return 0;
  }
  if (!init_NetBarrier()) return 0;
  init_NetzStatus(INIT_TXT_SYNC);
  RandomSeed(INIT_NAMING_SEED);
  init_GebaeudeNamen();
  if (!init_NetBarrier()) return 0;
  if (builder()) {
    RandomBeginAlone(RandomGetSeed());
    init_SetMarktBestand();
    for (int t = 0; t < LC_TOWNS && t < GM_MARKET_TOWNS; ++t) {
      if (!init_StadtRecords[t].Name[0]) continue;
      gm_UpdateMarket(t);
      gm_RandomMarketEvent(t);
    }
    RandomEndAlone();
    send_markets();
    init_WaitRequest(cm_RequestGameSpeed(2));
    // The builder drew for the market alone: every machine takes one seed
    // from it at the same place of the command stream.
    uint32_t seed = gm_ClockSeed();
    init_WaitRequest(cm_RequestSysMessage(5, &seed, sizeof seed));
  }
  if (!init_NetBarrier()) return 0;
  int mode = auf_GetModus();
  if (mode >= 0 && mode <= 5) {
    if (init_Net.backdrop) init_Net.backdrop(1);
    auf_ShowAuftraege(local_player_id());
    if (init_Net.backdrop) init_Net.backdrop(0);
  }
  return 1;
}

int init_LoadNetworkSave(const char* name) {
  MarkScope marks;
  if (!name || !name[0] || strpbrk(name, "/\\:") || strstr(name, "..")) {
    err_Message("init_LoadNetworkSave(): the saved game has no plain name");
    return 0;
  }
  init_NetzStatus(INIT_TXT_WAITING);
  if (!wait_until([] { return cm_NetGameFlags != 0; }, "the role of this machine")) return 0;
  char path[300];
  if (builder()) {
    snprintf(path, sizeof path, "gamedata/network/%s.SRV", name);
    init_NetzStatus(INIT_TXT_SENDING);
    if (!ls_SendGame(path)) {
      err_Messagef("init_LoadNetworkSave(): %s could not be sent", path);
      return 0;
    }
    uint8_t body[1] = {static_cast<uint8_t>(players())};
    init_WaitRequest(cm_RequestSysMessage(6, body, sizeof body));
  }
  if (!wait_until([] { return (cm_NetGameFlags & INIT_ALL_READY) != 0; }, "the start of every machine"))
    return 0;
  snprintf(path, sizeof path, "gamedata/network/%s.SAV", name);
  if (ls_LoadGame(path, 5) != 1) {
    err_Messagef("init_LoadNetworkSave(): %s could not be loaded", path);
    return 0;
  }
  if (!init_NetBarrier()) return 0;
  // The savegame holds no state of the shared generator: each machine's
  // stands where its own start left it. As in a new network game, every
  // machine takes one seed from the builder at the same place of the
  // command stream.
  if (builder()) {
    uint32_t seed = gm_ClockSeed();
    init_WaitRequest(cm_RequestSysMessage(5, &seed, sizeof seed));
  }
  if (!init_NetBarrier()) return 0;
  init_NetzStatus(INIT_TXT_SYNC);
  init_GebaeudeNamen();
  return 1;
}

// ------------------------------------------------------------ test fight

int init_TestKampf(int player_slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(player_slot);
  GebaeudeInst* g = nullptr;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && !g; ++i)
    if (lpGebaeudeINST[i].Prot == 11) g = &lpGebaeudeINST[i];
  if (!p || !g) {
    err_Message("init_TestKampf(): no player or no building for the test fight");
    return 0;
  }
  const int town = gm_CurrentTown;
  cm_BeginBatch();
  // The rooms the fight needs, where the hideout lacks them.
  for (int prot : {96, 92, 101})
    if (!gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP))
      cm_RequestSellObjekt(g->GebID, -1, prot, 1, town, 0);
  for (int k = 0; k < 3; ++k) cm_RequestEmployChr(g->GebID, 0, 2, 0);
  cm_EndBatch();
  init_WaitBatch();
  if (ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP)) {
    // The store's slot counts are this machine's test set-up only.
    store->Werte[0] = store->Werte[1] = 6;
    for (int prot : {350, 344, 374, 366, 370}) cm_RequestSellObjekt(store->ObjID, -1, prot, 2, town, 0);
  }
  return init_WaitRequest(cm_RequestSetGebOwner(g->GebID, p->PlayerID, p->PlayerID)) == CM_DONE;
}
