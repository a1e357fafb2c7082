// Building hotkeys F1 to F11, the F12 panel that lists them, and the keys
// that work anywhere in the town phase: screenshot, quick save and the game
// speed.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct t_vfs_file;

enum { HK_SLOTS = 11 };
// Scan codes the module reads.
enum {
  HK_KEY_ESC = 1, HK_KEY_Q = 16, HK_KEY_S = 31, HK_KEY_LSHIFT = 42, HK_KEY_F1 = 59, HK_KEY_F10 = 68,
  HK_KEY_NUM_MINUS = 74, HK_KEY_NUM_PLUS = 78, HK_KEY_F11 = 87, HK_KEY_F12 = 88,
};
// Text numbers of the hotkeys and the speed keys.
enum {
  HK_TEXT_TITLE = 7230, HK_TEXT_EMPTY = 7232, HK_TEXT_KEY_NAME = 7233, HK_TEXT_CLEAR = 7245,
  HK_TEXT_STORE = 7246, HK_TEXT_SPEED_REFUSED = 134,
};

// One key: its scan code, the building (GebID, -1 empty) and a room object
// of that building (ObjID, -1 none).
struct HotkeySlot {
  uint8_t key;
  int32_t building;
  int32_t room;
};
extern HotkeySlot hk_Slots[HK_SLOTS];

// What the keys ask of the main view: showing a building or one of its
// rooms, whether such a request is pending, and the building focused in the
// town view (null none).
struct hk_ViewHooks {
  int (*enter)(GebaeudeInst* building, int32_t room_id, const char* contact);
  int (*entry_pending)();
  GebaeudeInst* (*focused)();
};
extern hk_ViewHooks hk_View;

// Every slot empty with its key; at session start.
int hk_Init();
// The market place, the town hall, the player's residence and businesses;
// at the start of a new game.
int hk_SetDefaults();
void hk_ClearSlot(int slot);
// A building with its main room (none for prototype 29).
void hk_SetSlot(int slot, GebaeudeInst* building);
// Empties every slot whose building or room is gone or that the current
// player may no longer enter.
void hk_Validate();
// This frame's key, when it is a slot's key and left Shift is not held,
// shows the slot's place.
void hk_Jump();
// Stores the place shown now in the slot and names it in the status line.
void hk_Assign(int slot);
// The modal F12 panel.
void hk_ShowPanel();
// Writes the next screenshot file; 1 when it was written.
int hk_Screenshot();
// The speed level of the options (speed / 40, 0..4).
int hk_SpeedLevel();
