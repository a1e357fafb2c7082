// Building hotkeys and the town phase's global keys. A slot holds ids, not
// records, so a building or room that went away in the meantime is noticed
// when the key is used (hk_Validate) instead of being shown.
#include "hk.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "main_device.h"
#include "menu.h"
#include "os.h"
#include "sv_labels.h"
#include "sv_session.h"
#include "sv_view.h"
#include "ui_frame.h"

HotkeySlot hk_Slots[HK_SLOTS];
hk_ViewHooks hk_View = {sv_EnterGebaeude, sv_EntryPending, sv_GetFocusedGebaeude};

namespace {

enum { kKindLocalHuman = 6, kTypeResidence = 2, kTypeMarket = 10, kTypeTownHall = 15 };
enum { kProtNoRoom = 29, kRoomMain = OBJ_OUTER_ROOM, kRoomNameBase = 2151, kAccessEnter = 0x01 };
enum { kModeNetwork = 4, kModeHost = 16, kCutsceneStage = 1u << 16 };
enum { kSpeedStep = 40, kSpeedLevels = 4 };

bool ShiftHeld() { return di_KeyHeld[HK_KEY_LSHIFT] != 0; }

bool EntryPending() { return hk_View.entry_pending && hk_View.entry_pending(); }

GebaeudeInst* Marktplatz() { return gm_FindFirstGebaeude(1, GM_GK_TYPE, kTypeMarket); }

PlayerRecord* LocalHuman() {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == kKindLocalHuman) return &p;
  return nullptr;
}

void Store(int k, const GebaeudeInst* g, const ObjektInst* room) {
  if (k < 0 || k >= HK_SLOTS) return;
  hk_Slots[k].building = g ? g->GebID : -1;
  hk_Slots[k].room = g && room ? room->ObjID : -1;
}

void KeyName(int k, char* out, size_t size) { io_TextToBufferN(out, size, (TextId)(HK_TEXT_KEY_NAME + k)); }

}  // namespace

int hk_Init() {
  for (int k = 0; k < HK_SLOTS; k++) {
    hk_Slots[k].key = (uint8_t)(k < 10 ? HK_KEY_F1 + k : HK_KEY_F11);
    hk_Slots[k].building = hk_Slots[k].room = -1;
  }
  return 1;
}

void hk_ClearSlot(int k) {
  if (k < 0 || k >= HK_SLOTS) return;
  hk_Slots[k].building = hk_Slots[k].room = -1;
}

void hk_SetSlot(int k, GebaeudeInst* g) {
  if (k < 0 || k >= HK_SLOTS || !g) return;
  ObjektInst* room = nullptr;
  if (g->Prot != kProtNoRoom) {
    room = gm_GetGebaeudeMainObjekt(g);
    if (!room) room = gm_GetGebaeudeHauptraum(g);
  }
  Store(k, g, room);
}

int hk_SetDefaults() {
  if (!lpGebaeudeINST) {
    err_Message("hk_SetDefaults(): no building table");
    return 0;
  }
  if (GebaeudeInst* m = Marktplatz()) hk_SetSlot(0, m);
  int next = 1;
  if (GebaeudeInst* hall = gm_FindFirstGebaeude(1, GM_GK_TYPE, kTypeTownHall)) {
    hk_SetSlot(1, hall);
    next = 2;
  }
  PlayerRecord* me = LocalHuman();
  if (me)
    if (GebaeudeInst* home = gm_GetResidence(me)) hk_SetSlot(next, home);
  if (!me) return 1;
  // One building search at a time: hk_SetSlot looks only at the building's own
  // contents, never through the building search.
  int k = 3;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, (int)me->Slot); g && k < HK_SLOTS;
       g = gm_FindNextGebaeude()) {
    if (gm_GebTyp(g) == kTypeResidence) continue;
    hk_SetSlot(k++, g);
  }
  return 1;
}

void hk_Validate() {
  PlayerRecord* me = he_CurrentPlayer();
  for (HotkeySlot& s : hk_Slots) {
    if (s.building == -1) continue;
    GebaeudeInst* g = gm_GetGebaeudeById(s.building);
    ObjektInst* room = s.room != -1 ? gm_GetObjektById(s.room) : nullptr;
    const bool gone = !g || (s.room != -1 && !room);
    if (gone || !me || !(gm_GetGebaeudeAccessFlags(me->Slot, g, room, nullptr) & kAccessEnter))
      s.building = s.room = -1;
  }
}

void hk_Jump() {
  if (!di_Key || ShiftHeld()) return;
  for (HotkeySlot& s : hk_Slots) {
    if (s.key != di_Key) continue;
    hk_Validate();
    if (s.building == -1) return;
    GebaeudeInst* g = gm_GetGebaeudeById(s.building);
    if (g && hk_View.enter) hk_View.enter(g, s.room, "");
    return;
  }
}

void hk_Assign(int k) {
  if (k < 0 || k >= HK_SLOTS) return;
  GebaeudeInst* g = nullptr;
  ObjektInst* room = nullptr;
  if (lc_CurGebaeude) {
    g = lc_CurGebaeude;
    room = lc_CurRaum;
  } else if (lc_CurObjektGebaeude) {
    g = lc_CurObjektGebaeude;
    room = lc_CurRaum ? lc_CurRaum : gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)kRoomMain, GM_OK_DEEP);
  } else {
    g = hk_View.focused ? hk_View.focused() : nullptr;
    if (!g) g = Marktplatz();
  }
  if (!g) return;
  Store(k, g, room);
  char key[64] = "", line[sizeof sv_StatusLine] = "";
  KeyName(k, key, sizeof key);
  if (!room || room->ObjProt == kRoomMain) {
    io_TextToBufferN(line, sizeof line, io_Literal("%s = %G"), key, (const void*)g);
  } else {
    char name[96] = "";
    io_TextToBufferN(name, sizeof name, (TextId)(kRoomNameBase + 2 * room->ObjProt));
    io_TextToBufferN(line, sizeof line, io_Literal("%s = %G, %s"), key, (const void*)g, name);
  }
  sv_SetStatusLinePlain(line);
}

int hk_SpeedLevel() {
  const int speed = menu_GetSpeedOption();
  if (speed < 0) return -1;
  const int level = speed / kSpeedStep;
  return level > kSpeedLevels ? kSpeedLevels : level;
}

int hk_Screenshot() {
  // The frame pass below runs the keys again while this frame's S is still
  // the key pressed: that pass takes no second shot.
  static bool s_shooting;
  if (s_shooting) return 0;
  // The shot shows the frame without the status text.
  sv_SetStatusLinePlain("");
  s_shooting = true;
  if (ui_Frame.master) ui_Frame.master(nullptr, ui_Frame.flags ? ui_Frame.flags() : 0);
  s_shooting = false;
  char path[1024], real[1024], temp[1040];
  if (!ui_Frame.screenshot_path || !ui_Frame.screenshot_path(path, sizeof path)) {
    err_Message("hk_Screenshot(): no free screenshot number");
    sv_SetStatusLinePlain("Screenshot nicht gespeichert");
    return 0;
  }
  os_ResolvePath(path, real, sizeof real);
  char dir[sizeof real];
  snprintf(dir, sizeof dir, "%s", real);
  if (char* slash = strrchr(dir, '/')) {
    *slash = 0;
    os_MakeDirs(dir);
  }
  // Written beside its place and renamed when whole, so a failed write
  // leaves no broken picture under a number.
  snprintf(temp, sizeof temp, "%s.part", real);
  int ok = main_SaveScreenBMP(temp);
  ok = ok && os_RenameFile(temp, real);
  if (!ok) os_RemoveFile(temp);
  os_ResolveCacheClear();
  if (!ok) {
    err_Messagef("hk_Screenshot(): %s could not be written", real);
    sv_SetStatusLinePlain("Screenshot nicht gespeichert");
    return 0;
  }
  sv_SetStatusLinePlain("Screenshot gespeichert...");
  return 1;
}

void hk_HandleKeys() {
  if (!di_Key || EntryPending()) return;
  if (di_Key == HK_KEY_F12) {
    hk_ShowPanel();
    return;
  }
  hk_Jump();
  if (ShiftHeld())
    for (int k = 0; k < HK_SLOTS; k++)
      if (hk_Slots[k].key == di_Key) hk_Assign(k);
}

void hk_HandleMiscKeys() {
  if (!di_Key || EntryPending()) return;
  const uint32_t frame = ui_Frame.flags ? ui_Frame.flags() : 0;
  // A held S repeats like any key, but one press is one picture: a slow
  // frame (the shot itself writes and syncs a large file) lets the repeat
  // come before the release.
  if (di_Key == HK_KEY_S && !di_KeyRepeated) hk_Screenshot();
  if (di_Key == HK_KEY_Q && !d2_FocusInput && !(frame & kCutsceneStage)) menu_QuickSave();
  if (di_Key != HK_KEY_NUM_PLUS && di_Key != HK_KEY_NUM_MINUS) return;
  const bool faster = di_Key == HK_KEY_NUM_PLUS;
  const uint32_t mode = he_Svc.game_mode ? he_Svc.game_mode() : 0;
  if (mode & kModeNetwork) {
    // Only the host sets the pace of a network game; the options follow
    // when the command comes back.
    if (mode & kModeHost)
      faster ? cm_RequestFaster() : cm_RequestSlower();
    else
      sv_SetStatusLine((intptr_t)HK_TEXT_SPEED_REFUSED);
    return;
  }
  faster ? cm_RequestFaster() : cm_RequestSlower();
  const int level = hk_SpeedLevel();
  if (level < 0) return;
  if (faster && level < kSpeedLevels) {
    menu_SetSpeedOption((level + 1) * kSpeedStep);
    menu_ApplyGameOptions();
  } else if (!faster && level > 0) {
    menu_SetSpeedOption((level - 1) * kSpeedStep);
    menu_ApplyGameOptions();
  }
}
