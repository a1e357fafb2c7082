// Computer persons think on both machines of a network game: each machine
// decides for the persons its slot chooses and posts the results; at the
// end of the day both hold the same model.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "am_deeds.h"
#include "cm.h"
#include "cm_queue.h"
#include "duo.h"
#include "gm.h"
#include "vfs.h"

DUO_SCENARIO(ai_day) {
  const char* data = getenv("ORVEK_DATA");
  std::string root = std::string(data ? data : ".") + "/";
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) return duo_Out("no method file");
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  ai_ClockRecord.Last = gm_Now;
  if (ctx.index == 0)
    for (int i = 0; i < 12; ++i) duo_Wait(cm_RequestCreateChr(i % 3 ? 3 : 5, -1, -1, 30 + i, -1, 0, 0, i & 1));
  duo_Barrier();
  int thinking_here = 0, persons = 0;
  std::string ids;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && ai_IsAIMeister(&p)) {
      ++persons;
      if (ai_IsLocalAIMeister(&p)) ++thinking_here;
      ids += " " + std::to_string(p.PlayerID);
    }
  duo_Note("thinking here %d of %d:%s", thinking_here, persons, ids.c_str());
  if (ctx.index == 0) {
    GameTime t = gm_Now;
    for (int step = 0; step < 150; ++step) {
      gm_AddTime(&t, 0, 5, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
  }
  // The other client posted its marker before it had run the clock steps,
  // so what its computer persons post in answer to them may come after
  // it: a second barrier lets those answers run on both machines.
  duo_Barrier();
  duo_Barrier();
  int chose = 0, goals = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && ai_IsAIMeister(&p)) {
      if (ai_MethodToRun(&p)) ++chose;
      goals += ai_GoalMethod(&p);
    }
  duo_Out("persons %d chose %d goals %d at %d:%02d", persons, chose, goals, gm_Now.hour, gm_Now.minute);
}

// Five days with computer persons: each machine thinks for its own persons,
// the first one rolls the persons' traits at every change of round as the
// evaluating machine does; both end with the same model.
DUO_SCENARIO(ai_rounds) {
  const char* data = getenv("ORVEK_DATA");
  std::string root = std::string(data ? data : ".") + "/";
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) return duo_Out("no method file");
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  ai_ClockRecord.Last = gm_Now;
  am_ResetHistogram();
  if (ctx.index == 0)
    for (int i = 0; i < 12; ++i) duo_Wait(cm_RequestCreateChr(i % 3 ? 3 : 5, -1, -1, 30 + i, -1, 0, 0, i & 1));
  duo_Barrier();
  int here_at_start = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && ai_IsLocalAIMeister(&p)) ++here_at_start;
  for (int round = 0; round < 5; ++round) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      while (t.hour < 22) {
        gm_AddTime(&t, 0, 15, 0);
        duo_Wait(cm_RequestSetTime(&t));
      }
      // The evaluating machine rolls the traits from the shared generator;
      // the day's seed that every round start sends then brings all
      // machines' generators together again.
      am_RollNpcTraits();
      const int32_t seed[2] = {t.round + 1, 4711 + round};
      duo_Wait(cm_RequestSysMessage(0, seed, sizeof seed));
      GameTime next = {t.round + 1, 8, 0, 0};
      duo_Wait(cm_RequestSetTime(&next));
    }
    duo_Barrier();
    duo_Barrier();
  }
  int persons = 0, traits = 0;
  uint32_t executed = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && ai_IsAIMeister(&p)) {
      ++persons;
      if (p.Kind == 3 && (p.Flags484 & 1)) ++traits;
    }
  uint32_t chosen = 0;
  int here = 0;
  for (int id = 1; id <= AM_LAST_METHOD; ++id) executed += am_Histogram.executed[id], chosen += am_Histogram.chosen[id];
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && ai_IsLocalAIMeister(&p)) ++here;
  duo_Note("executed here %u chosen %u thinking %d at the start, %d at the end", executed, chosen, here_at_start, here);
  duo_Out("persons %d with traits %d in round %d", persons, traits, static_cast<int>(gm_Now.round));
}
