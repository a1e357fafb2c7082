// The files of the slot menus: listing a folder, the slot a savegame takes,
// and thumbnail files.
#pragma once

#include <cstdint>

enum { MENU_LIST_MAX = 32, MENU_SLOTS = 16, MENU_NAME_SIZE = 128, MENU_FILE_PATH = 263, MENU_DESC = 96,
       MENU_THUMB_FILE_BYTES = 57600 };

struct FileListEntry {
  char name[MENU_NAME_SIZE];   // the file name without its extension
  char path[MENU_FILE_PATH];   // "directory/file name"
};

struct SaveSlot {
  uint8_t number;
  int text;      // description text object, -1 none
  int window;    // slot window, -1 while the slot is free
  uint8_t used;  // 1 when a savegame fills the slot
  FileListEntry file;
  char description[MENU_DESC];
};

// The files of the folder whose extension (with its point) matches without
// regard to case, in the file system's order, at most MENU_LIST_MAX; names
// or paths that do not fit are left out. The number filled.
int menu_ListFiles(const char* directory, const char* extension, FileListEntry out[MENU_LIST_MAX]);
// The slot a listed savegame takes: "QUICKSAVE" 1 and "AUTOSAVE" 0 by name,
// any other file the slot its header names (2..15); -1 when that slot is
// taken already or the number belongs to no player's slot. marks the slot
// taken (window 0) and copies the entry in.
int menu_SaveSlotIndex(SaveSlot slots[MENU_SLOTS], int header_slot, const FileListEntry* entry);
// Fills menu_Thumbnail from a thumbnail file (160 x 120 pixels of red,
// green, blue bytes); a missing file changes nothing; 1 when read.
int menu_LoadThumbnail(const char* path);
// Clears the slot table and fills the list window from the first 16
// savegames of the folder: a filled slot shows its picture, description and
// summary, a free player's slot its number; slots 0 and 1 only for their files.
void menu_FillSaveSlots(int form, int window, SaveSlot slots[MENU_SLOTS], FileListEntry files[MENU_LIST_MAX],
                        const char* directory);
// Edits the description in an input field at the screen point; 1 taken with
// Enter (at most 95 characters), 0 left by a right click or lost focus.
int menu_EditDescription(int x, int y, char* description);
// 1 while a network save may start: the town phase runs and no human
// player's character takes part in a cutscene.
int menu_CanSaveNetworkGame();
// The check every machine sends of its network savegame's header: the
// CRC-32 of the header's first fields with zero pads, as written.
struct ls_HeaderRec;
uint32_t menu_HeaderCrc(const ls_HeaderRec& header);
