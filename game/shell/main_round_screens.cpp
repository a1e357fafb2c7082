// The round screens on the parchment scroll: the round information that
// opens the year of the local player, and the balance sheet at its end.
// Both wait for the OK control or Enter.
#include <cstdio>
#include <cstring>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_apevent.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "sb.h"
#include "sv_master.h"
#include "sv_session.h"

enum { CTRL_OK = 1210, KEY_ENTER = 28 };

static void scroll_loop() {}

// Runs the menu frame until the player confirms; 0 when the program quits
// or the loops unwind first. The loop leaves the master stack as it ends:
// an entry left behind would be counted by the next unwinding (the round's
// end), and the balance sheet after it would end at once.
static int wait_for_ok() {
  di_Key = 0;
  int confirmed = 0;
  while (MASTER(scroll_loop, MF_SET_MENU)) {
    if (main_QuitProgram) {
      confirmed = 0;
      sv_MasterLeave = 1;
    } else if (!confirmed && (d2_Clicked == CTRL_OK || di_Key == KEY_ENTER)) {
      confirmed = 1;
      sv_MasterLeave = 1;
    }
  }
  return confirmed && !main_QuitProgram;
}

int main_RoundInfoScreen(int slot, int granted) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0;
  GameTime shown = gm_Now;
  if ((GameModeFlags & MAIN_MODE_NETWORK) && main_Round >= 2) shown.round++;
  if (main_GuiShapes[57] >= 0) d2_SetBackground(main_GuiShapes[57]);  // _ZWISCHENRUNDE
  if (sv_ShowScroll() < 0) return 0;
  static const int kSunrise[4] = {8, 7, 8, 9}, kSunset[4] = {20, 21, 20, 19};
  int season = gm_GetSeason(&shown) & 3;
  io_Text(125, &shown);
  io_Text(7221, &shown, kSunrise[season], kSunset[season] % 12);
  io_Text(6877);
  io_Text(6883, granted);
  // The year's modifiers of the player: points, else money, else the bare
  // text. Their texts are the game's own, inserted as plain strings.
  for (const ApEvent& e : he_ApEvents) {
    if (e.slot != slot || (!e.ap_delta && !e.money_delta && !e.text[0])) continue;
    char text[HE_APEVENT_TEXT + 1];
    snprintf(text, sizeof text, "%.*s", HE_APEVENT_TEXT, e.text);
    if (e.ap_delta) io_Text(e.ap_delta > 0 ? 6880 : 6879, static_cast<const char*>(text), (int)e.ap_delta);
    else if (e.money_delta) io_Text(e.money_delta > 0 ? 6882 : 6881, static_cast<const char*>(text), (int)e.money_delta);
    else io_Text(6879, static_cast<const char*>(text));
  }
  gm_RoundReport report;
  memset(&report, 0, sizeof report);
  gm_CollectRoundReport(slot, &report);
  for (int i = 0; i < report.count && i < 9; i++) {
    const gm_ReportLine& l = report.lines[i];
    io_Text(6881, 525 + l.text, (int)l.amount);
  }
  io_Text(6878, (int)p->APLeft);
  int ok = wait_for_ok();
  sv_HideScroll();
  d2_ReleaseBackground();
  return ok;
}

// The year totals of the balance sheet with their texts.
struct BalanceLine {
  int offset, text, sign;
};
static const BalanceLine kBalance[] = {
    {20, 7153, 1},   // loot
    {32, 7156, 1},   // ransoms
    {40, 7168, -1},  // saboteurs, spies and thugs hired
    {76, 7166, -1},  // wages for hired workers
};

int main_BalanceScreen(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0;
  Dynastie* d = gm_GetDynasty(p);
  if (sv_ShowScroll() < 0) return 0;
  io_Text(125, &gm_Now);
  io_Text(7147);
  int64_t balance = 0;
  for (const BalanceLine& b : kBalance) {
    int32_t v = 0;
    if (d) memcpy(&v, reinterpret_cast<const uint8_t*>(d) + b.offset, 4);
    if (!v) continue;
    io_Text(b.text, (int)v);
    balance += (int64_t)b.sign * v;
  }
  if (balance) io_Text(7216, (int)balance);
  else io_Text(7170);
  io_Text(7181, (int)gm_GetPlayerCash(p));
  if (main_SfxOn) sb_PlaySample(nullptr, "RollenKurz_s_01", 1, 63, 127, 0, 0);
  int ok = wait_for_ok();
  sv_HideScroll();
  return ok;
}
