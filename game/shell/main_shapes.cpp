// The named interface shapes, looked up once in the interface's graphics
// bank, and the number of the next screenshot file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d2.h"
#include "gm.h"
#include "he_msgbox.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "os.h"

int main_GuiShapes[MAIN_GUI_SHAPES] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

const char* const main_GuiShapeNames[MAIN_GUI_SHAPES] = {
    "_SIEGEL", "_INFOPANEL_SYMBOLE", "_INFOPANEL_BUTTONS", "_TRANSPORT_ICONS", "_EVENTBUTTONS",
    "_RAUMICONS", "_CHARACTER_ICONS", "_CHARACTER_RAHMEN_PERGA", "_SPIELERINFOS",
    "_GEBAEUDE_GRUPPEN", "_PERGAMENT_TILE", "_PERGAMENT_SCHATTEN", "_PERGAMENT_ROLLE",
    "_PERGAMENT_LADEN", "_PERGAMENT_MB", "_PERGA_SCROLL_UPDOWN", "_FORM_RAHMEN", "_HOLZ_RAHMEN",
    "_RAHMEN_HAUSBAU", "_RAHMEN_STANDARD", "_RAHMEN_APOTHEKE", "_RAHMEN_KERKER", "_RAHMEN_KNEIPE",
    "_RAHMEN_MINE", "_RAHMEN_KARTE", "_RAHMEN_KARTE2", "_RAHMEN_KARTE_KRIEG",
    "_RAHMEN_KARTE_PERSON", "_RAHMEN_WAFFEN", "_RAHMEN_STADTWACHE", "_RAHMEN_WOHNSITZ",
    "_RAHMEN_GELDLEIHE", "_RAHMEN_THEMEN", "_LAGERSLOTS", "_HANDEL_ABBAU", "_ROHSTOFF_SUCHEN",
    "_METALL_PRODUKTION", "_PERGA_AUFTRAG", "_PERGA_KREDIT", "_WUERFELSEITE", "_TRAINING",
    "_BUCH_OEFFNEN", "_BUCH", "_BUCH_BUTTONS", "_F_TASTEN", "_LOADING_PIC", "_LOADING_PIC_1024",
    "_LOADING_PIC_1152", "_OPTIONEN_PIC", "_OPTIONEN_PIC_1024", "_OPTIONEN_PIC_1152",
    "_MENUE_BACKGROUND", "_MENUE_BACKGROUND_1024", "_MENUE_BACKGROUND_1152", "_MAIN_MENU_RAHMEN",
    "_LOADSAVE", "_OPTIONS_RAHMEN", "_ZWISCHENRUNDE", "_ZWISCHENRUNDE_1024", "_ZWISCHENRUNDE_1152",
    "_PERGAMENT_KARTE", "_TOOL_TIP", "_TOOL_TIP_BIG", "_TOOL_TIP_BIGGER", "_TOOL_TIP_GREEN",
    "_TOOL_TIP_GREEN_BIG", "_TOOL_TIP_GREEN_BIGGER", "_TOOL_TIP_MB", "_TOOL_TIP_TUTORIAL",
    "_TOOL_TIP_TUTORIALAUX", "_TOOL_TIP_TUTORIALMAIN", "_CREDITS_BACKGROUND",
    "_CREDITS_BACKGROUND_1024", "_CREDITS_BACKGROUND_1152", "_COMBAT_BORDER", "_COMBAT_TAKTIK",
};

int main_LoadGuiShapes() {
  int found = 0;
  for (int i = 0; i < MAIN_GUI_SHAPES; i++) {
    main_GuiShapes[i] = d2_FindBank(main_GuiShapeNames[i]);
    if (main_GuiShapes[i] >= 0) found++;
  }
  // The message boxes' standard icon is the first of the event buttons.
  he_MessageIcon = main_GuiShapes[4] >= 0 ? main_GuiShapes[4] : 0;
  // The ground plan's room icons count from the first room icon.
  gm_GrundrissIconBase = main_GuiShapes[5] >= 0 ? main_GuiShapes[5] : 0;
  return found;
}

static int count_screenshot(const os_DirItem* item, void*) {
  if (item->is_dir || strlen(item->name) < 5) return 1;
  // The number after "orvek"; one too large for an int only pushes the
  // counter past 9999.
  errno = 0;
  long n = strtol(item->name + 5, nullptr, 10);
  if (errno == ERANGE || n > INT_MAX - 1) n = INT_MAX - 1;
  if (n >= main_ScreenshotNumber) main_ScreenshotNumber = (int)n + 1;
  return 1;
}

void main_CountScreenshots() {
  main_ScreenshotNumber = 0;
  size_t len = strlen(main_GfxPath);
  int sep = len > 0 && (main_GfxPath[len - 1] == '\\' || main_GfxPath[len - 1] == '/');
  char dir[MAIN_PATH + 32], real[1024];
  snprintf(dir, sizeof(dir), "%s%sgamedata\\screenshots", main_GfxPath, sep ? "" : "\\");
  if (!os_ResolvePath(dir, real, sizeof(real))) return;  // no folder yet: the first shot is 0
  os_ListDir(real, "orvek*.bmp", count_screenshot, nullptr);
  // Judged after the whole folder, so the listing order does not matter.
  if (main_ScreenshotNumber > 9999) main_ScreenshotNumber = 0;
}

int main_NextScreenshotPath(char* out, int size) {
  if (!out || size <= 0) return 0;
  size_t len = strlen(main_GfxPath);
  int sep = len > 0 && (main_GfxPath[len - 1] == '\\' || main_GfxPath[len - 1] == '/');
  // The counter wraps after 9999; a number whose file is there already is
  // passed over, so a shot never replaces an older one.
  os_ResolveCacheClear();  // shots taken since the last lookup count too
  for (int tries = 0; tries < 10000; tries++) {
    int n = main_ScreenshotNumber;
    if (n < 0 || n > 9999) n = 0;
    main_ScreenshotNumber = n + 1 > 9999 ? 0 : n + 1;
    int w = snprintf(out, (size_t)size, "%s%sgamedata\\screenshots\\orvek%04i.bmp", main_GfxPath,
                     sep ? "" : "\\", n);
    if (w < 0 || w >= size) return 0;
    char real[1024];
    if (!os_ResolvePath(out, real, sizeof(real))) return 1;
  }
  out[0] = 0;
  return 0;  // every number is taken
}
