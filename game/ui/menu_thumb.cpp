// The savegame thumbnail; the main view draws into it before a save.
#include "ui_fio.h"

uint16_t menu_Thumbnail[MENU_THUMB_H][MENU_THUMB_W];
