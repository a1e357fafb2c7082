// What the world set-up takes from the shell: the developer switches, the
// network step, the loading bar, the cheat home and the settings file that
// keeps the network identity.
#include "cmb_screen.h"
#include "lc_netstart.h"
#include "lc_population.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "sv_master.h"

void main_ConnectWorldSetup() {
  init_Env.cheats = main_Cheats;
  init_Env.test_combat = main_TestCombat;
  cmb_TestCombat = main_TestCombat;
  init_Env.include_ai = main_IncludeAi;
  init_Env.debug_ai = main_DebugAi;
  init_Env.mo_money = main_MoMoney;
  init_Env.step = sv_NetworkStep;
  init_Env.progress = [](int percent) { main_SetLoadingProgress(nullptr, percent); };
  init_Env.cheat_setup = main_CheatSetup;
  init_Net.settings_path = main_SettingsPath;
  init_Net.status = main_NetzStatus;
  init_Net.choose_player = main_NetChoosePlayer;
  init_Net.backdrop = main_NetBackdrop;
  init_Net.players = main_NetPlayers;
}
