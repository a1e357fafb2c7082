// Values the menus choose and the session reads: the savegame to load or
// continue and the mission chosen.
#include "main_menu.h"

char main_SaveName[64];
int main_MissionNumber = 254;
