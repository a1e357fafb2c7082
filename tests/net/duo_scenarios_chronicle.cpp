// Scenarios of the chronicle at a round start: the leading machine posts
// the seed, every machine reads the same entries naming the same persons,
// and only the leading machine starts the entries' events, so a law the
// chronicle sets changes once for both.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cm.h"
#include "cm_queue.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "he_session.h"
#include "hst.h"
#include "io.h"
#include "lc_stadt.h"
#include "os.h"
#include "txt.h"
#include "vfs.h"

namespace {

enum { SEED_MESSAGE = 5, SEED_BODY = 124, MAYOR_OFFICE = 15, CM_SET_LAW = 70, SEED_WAIT_S = 120,
       MILD_COURTS = 1 };

// Every machine runs every posted command once: the count of law commands
// run here is the count posted by all machines together.
cm_ExecFn s_set_law;
int s_laws_run;
int count_law(cm_Command* c, cm_RequestState* st) {
  ++s_laws_run;
  return s_set_law ? s_set_law(c, st) : 0;
}

bool load_texts() {
  const char* data = getenv("ORVEK_DATA");
  const std::string root = std::string(data ? data : ".") + "/";
  if (vfs_init(root.c_str(), 1) != 1) return false;
  gm_ConnectFormatter();
  io_SetLanguage("german");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "german");
  return txt_LoadDefinition((root + "orvek_loc_text.def").c_str()) == 1;
}

uint16_t person(int kind, const char* first_name) {
  const uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
  if (s != GM_NO_SLOT) snprintf(gm_Players[s].FirstName, sizeof gm_Players[s].FirstName, "%s", first_name);
  return s;
}

}  // namespace

DUO_SCENARIO(chronicle) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  if (!load_texts()) return duo_Out("no texts");
  memset(&init_StadtRecords[0], 0, sizeof init_StadtRecords[0]);
  snprintf(init_StadtRecords[0].Name, sizeof init_StadtRecords[0].Name, "%s", "Augsburg");
  // The same persons on both machines, made by hand in the same order.
  const uint16_t mayor = person(1, "Jakob");
  const uint16_t first = person(6, "Ulrich");
  const uint16_t second = person(6, "Anna");
  if (mayor == GM_NO_SLOT || first == GM_NO_SLOT || second == GM_NO_SLOT) return duo_Out("no persons");
  // Each machine's human is kind 6 there and 7 on the other.
  gm_Players[ctx.index == 0 ? second : first].Kind = 7;
  gm_Players[mayor].Amt = MAYOR_OFFICE;
  hst_FreeAll();
  hst_Mode = HST_GAME;
  if (hst_LoadTown() != 1) return duo_Out("no chronicle");
  // Milder courts than the entry sets, alike on both machines.
  gs_Gesetze[0].value = MILD_COURTS;
  duo_Out("law before %d", gs_Gesetze[0].value);
  s_set_law = cm_ExecTable[CM_SET_LAW];
  s_laws_run = 0;
  cm_SetExecutor(CM_SET_LAW, count_law);
  // The leading machine draws the seed; the others wait for it like the
  // round start does. Each machine waits from before the barrier: the
  // leader's seed, posted right after it, may run here in the step that
  // completes it.
  hst_SetSeedWait();
  duo_Barrier();
  const bool leading = !ctx.network || (cm_NetGameFlags & 8);
  duo_Note("leading %d", leading ? 1 : 0);
  if (leading) {
    uint8_t body[SEED_BODY] = {};
    const int32_t seed = 20260 + ctx.players;
    memcpy(body, &seed, sizeof seed);
    duo_Note("seed %d", duo_Wait(cm_RequestSysMessage(SEED_MESSAGE, body, sizeof body)));
  }
  // Steps, not barriers: the machines would not pass the same number. The
  // wait is bounded by the clock, not by a count of steps: a step of a
  // sanitizer build on a loaded machine takes several times its usual time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(SEED_WAIT_S);
  while (hst_WaitForSeed && std::chrono::steady_clock::now() < give_up) {
    duo_Step();
    os_Sleep(1);
  }
  duo_Out("seeded %d", hst_WaitForSeed ? 0 : 1);
  char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
  int shown = 0, naming = 0;
  while (hst_NextFakeEntry(date, sizeof date, text, sizeof text, leading ? 1 : 0) == HST_SHOW) {
    ++shown;
    naming += strstr(text, "Jakob") != nullptr;
    duo_Out("entry %s: %s", date, text);
  }
  duo_Out("shown %d naming the mayor %d", shown, naming);
  duo_Barrier();
  duo_Barrier();
  duo_Out("law after %d law commands %d", gs_Gesetze[0].value, s_laws_run);
  cm_SetExecutor(CM_SET_LAW, s_set_law);
  hst_Reset();
  hst_Mode = HST_OFF;
  txt_CloseText();
  vfs_Close(0);
}
