// Computer persons think on both machines of a network game: each machine
// decides for the persons its slot chooses and posts the results; at the
// end of the day both hold the same model.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "cm.h"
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
