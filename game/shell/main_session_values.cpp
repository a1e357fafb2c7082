// Values the menus choose and the session reads: the difficulty, the number
// of human players, the savegame to load or continue, the mission chosen.
#include "main_menu.h"

int main_Difficulty = 2;
int main_PlayerCount = 1;
char main_SaveName[64];
int main_MissionNumber = 254;
