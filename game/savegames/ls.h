// Savegames: the whole shared game state written field by field into one
// gzip file of the virtual file system, read back with every version gate
// of the older files, and moved between machines at the start of a network
// game.
//
// Writing goes to a temporary file beside the target, which replaces the
// target only when every section was written. Reading goes into staging
// first: every count, slot and link is checked and the running game changes
// only when the whole file was read.
//
// The sections of modules that are not built yet are written and read by
// those modules' own functions (ls_Owned). While one of them is a
// placeholder, every save and every full load fails with its message: a
// savegame never claims to hold a section it left out.
#pragma once

#include <cstdint>

#include "gm_records.h"

struct t_vfs_file;

enum : uint32_t {
  LS_VERSION = 0x10046,   // written
  LS_OLDEST = 0x10026,    // the oldest version read
};
enum {
  LS_FLAG_FULL = 1,       // a whole game
  LS_FLAG_WORLD = 2,      // world only: the file ends after the town scene
  LS_FLAG_NO_SCENE = 4,   // a receiver over the network reads no town scene
};
enum {
  LS_THUMB_W = 160, LS_THUMB_H = 120, LS_THUMB_BYTES = LS_THUMB_W * LS_THUMB_H * 3,
  LS_DESC_SIZE = 128, LS_DESC_STORED = 96,
  LS_HEADER_BYTES = 57826,
  LS_WAPPEN_BASE = 1342,
  // The most inflated bytes a reader takes from one file; the largest file
  // this version writes holds about 10 MB.
  LS_MAX_BYTES = 48 << 20,
  // The largest world a peer may send (compressed bytes).
  LS_MAX_TRANSFER = 16 << 20,
};

// The header as read. The thumbnail goes straight into menu_Thumbnail.
struct ls_HeaderRec {
  uint32_t version;
  uint8_t flags;
  char town[32];
  int32_t karten_pos[2];
  uint8_t max_player;
  uint8_t humans;
  GameTime time;
  char name[16];
  uint8_t beruf, amt, stand;
  int32_t wealth;
  uint8_t sex;
  uint8_t slot;
  int32_t gebaeude, raum;
  int32_t confirm[8];
  int32_t difficulty;
  char description[LS_DESC_STORED + 1];
};

extern char ls_Description[LS_DESC_SIZE];
extern uint32_t ls_Version;
extern ls_HeaderRec ls_Header;
extern uint8_t ls_RestoreMode;

// What the header and the person section take from the session and the
// interface; they set these as the game goes on.
struct ls_SessionState {
  uint16_t local_slot;       // the local player's person, 0xFFFF none
  uint8_t save_slot;         // 0 autosave, 1 quicksave, else the menu's slot
  uint8_t humans;            // persons of kinds 6 and 7 at the last network save
  int32_t confirm[8];        // second values of the network save's confirmations
  int32_t portrait_base;     // graphics-bank entry of the character icons
};
extern ls_SessionState ls_Session;

// Words of the game globals that the savegame holds as read, so that a save
// writes back what it loaded. The id counters of the actions and crimes are
// not among them: a save writes the live counters and a load sets them.
struct ls_HeldGlobals {
  int32_t reserved;
  uint8_t ai_clock[24];      // the computer players' round-robin state
  int32_t cut_next_id;       // as read; the commit hands it to the cutscene counter
};
extern ls_HeldGlobals ls_Held;

// Judges and temporary persons as the last load found them (PlayerIDs, -1 none).
extern int32_t ls_Judges[2];
extern int32_t ls_TempPersons[8];

// Sections written and read by their owners, in the order of the file.
enum {
  LS_SEC_OFFICES, LS_SEC_SCENE, LS_SEC_CRIMES, LS_SEC_SIMULATION, LS_SEC_AVATARS,
  LS_SEC_ACTIONS, LS_SEC_CUTSCENES, LS_SEC_CHRONICLE, LS_SEC_WEATHER, LS_SEC_FIGURES,
  LS_SEC_MISSIONS, LS_SEC_HOTKEYS, LS_SEC_COUNT,
};
struct ls_SectionIO {
  const char* name;
  int (*save)(t_vfs_file* file);   // 1 written
  int (*load)(t_vfs_file* file);   // 1 read into the owner's staging
  void (*commit)();                // takes the staging over
};
extern ls_SectionIO ls_Owned[LS_SEC_COUNT];
// Points every entry at its owner's functions again.
void ls_ResetSections();

// One network step while the transfer waits; the session points it at its
// own step (window messages and sv_NetworkStep). The default flushes,
// receives and executes the command queue.
extern int (*ls_Step)();

// ------------------------------------------------------------- writing
// 1 when every section was written and the file replaced the old one. The
// file is written as "<path>.part" beside the target, flushed to the disk
// and renamed over it, so that a failed save leaves the previous savegame
// as it was; a ".part" left by a save that was killed goes at the next one.
int ls_SaveGame(const char* path, const char* description, int flags);
// The whole stream into an open file (any mode); 1 when every write succeeded.
int ls_WriteGame(t_vfs_file* file, int flags);
int ls_WriteHeader(t_vfs_file* file, int flags);
// Called by ls_WriteGame before each section after the header with the
// section's name and the file it goes to (at the section's first byte);
// null by default. A check of a whole game can cut the stream into its
// sections with it.
extern void (*ls_OnSection)(const char* name, t_vfs_file* file);

// ------------------------------------------------------------- reading
// flags as the callers pass them (1 savegame, 2 city world file); the
// header's own flags decide.
int ls_LoadGame(const char* path, int flags);
// Reads a whole stream from an open file; 1 when it was loaded.
// receive: the world-file rules of a network transfer (only world files;
// the sender's players become other machines' players).
int ls_ReadGame(t_vfs_file* file, int receive);
// Table H into the record and the thumbnail into menu_Thumbnail; 0 when a
// read fails or the version is outside what this reader knows.
int ls_ReadHeader(t_vfs_file* file, ls_HeaderRec* out);
// True when the whole width was read.
bool ls_Read(void* buffer, int size, int count, t_vfs_file* file);

// ------------------------------------------------------------ transfer
// Sends a world file in blocks of 128 bytes through the command layer.
int ls_SendGame(const char* path);
// Waits (at most timeout_ms) for the whole world and loads it; the received
// buffer is freed in every case.
int ls_ReceiveGame(uint32_t timeout_ms = 120000);

// The values a server needs to continue a saved network game, so that ids
// made after the load never repeat ids of the save and the first round's
// clock starts at the saved time: the globals of the loaded game.
struct ls_ResumeValues {
  // Next free EntityId, HandlungId, crime id, cutscene id and plant plot id.
  int32_t next_ids[5];
  GameTime time;
};
void ls_GetResumeValues(ls_ResumeValues* out);
