// Sample banks and voices. Banks (".sbf") hold named WAVE (or MP3) file
// images; a bank's table is read at load, each sample's data on first use,
// kept under a memory budget with least-recently-used eviction. Sounds play
// on a fixed pool of voices, each owning one sample handle of the sample
// system's own output. Times are the time base's tick counter x 13 (ms).
#pragma once

#include <cstdint>

#include "sfx.h"

enum { SB_NAME_LEN = 50, SB_PATH_LEN = 256 };
// Sizes the budget counts: the bank head and each table entry on disk, the
// head of an entry's data block.
enum { SB_FILE_HEAD = 324, SB_FILE_ENTRY = 64, SB_DATA_HEAD = 12 };
enum { SB_DEFAULT_BUDGET = 2097100, SB_FADE_MS = 3000 };

// Entry kinds and data formats.
enum { SB_KIND_SINGLE = 1, SB_KIND_VARIATIONS = 2 };
enum { SB_FORMAT_WAVE = 1, SB_FORMAT_MP3 = 2 };

// Voice flags.
enum {
  SB_FADE_IN = 1,
  SB_FADE_OUT = 2,
  SB_FIXED_VARIATION = 4,
  SB_STOPPED = 8,
  SB_LOCKED = 16,
};

struct sb_Variation {
  uint8_t format;
  int32_t size;
  const uint8_t* image;  // inside the entry's data block
};

// The loaded data of one entry: one block, the images behind the head.
struct sb_SampleData {
  // kind 1
  uint8_t format;
  int32_t size;          // N: the image (kind 1) or table and images (kind 2)
  const uint8_t* image;
  // kind 2
  int32_t count;
  sb_Variation* variations;
};

struct sb_Entry {
  int32_t offset;  // of its data block in the bank file
  char name[SB_NAME_LEN];
  uint8_t kind;
  uint8_t unused;
  sb_SampleData* data;  // null while not loaded
  uint32_t last_use;
};

struct sb_Bank {
  char name[SB_NAME_LEN];
  char path[SB_PATH_LEN];
  int32_t count;
  sb_Entry* entries;  // right behind the record
  sb_Bank* next;
  int32_t refs;
};

struct sb_Voice {
  sfx_Sample handle;
  sb_Entry* entry;
  uint32_t start_time;
  int32_t loop_count;  // 0 endless; with retriggering the plays left
  uint32_t fade_start;
  uint32_t flags;
  int32_t interval;    // retrigger pause in ms, 0 none
  uint32_t end_seen;   // 0 none
  int32_t variation;
  int32_t volume;      // 0..127
  int32_t pan;         // 0..127, 63 the middle
};

int sb_Init(int budget, int voices, int channels, int bits, int rate);
void sb_Close();
int sb_IsOpen();
void sb_SetDirectory(const char* folder);
sb_Bank* sb_LoadSampleBank(const char* file, int preload);
int sb_UnloadSampleBank(sb_Bank* bank);
sb_Bank* sb_FindSampleBank(const char* name);
sb_Entry* sb_FindEntry(sb_Bank* bank, const char* name);
int sb_IsVariationEntry(sb_Bank* bank, const char* name);
int sb_LoadEntry(sb_Bank* bank, sb_Entry* entry);
sb_Voice* sb_OpenSample(sb_Bank* bank, const char* name);
sb_Voice* sb_OpenVariation(sb_Bank* bank, const char* name, int index);
sb_Voice* sb_PlaySample(sb_Bank* bank, const char* name, int loops, int pan, int volume,
                        int fade_in, int interval);
int sb_StartSample(sb_Voice* v, int fade_in, int interval);
void sb_StopSample(sb_Voice* v, int fade);
void sb_ResumeSample(sb_Voice* v);
int sb_SamplePlaying(sb_Voice* v);
void sb_SetVolume(sb_Voice* v, int volume);
void sb_SetPan(sb_Voice* v, int pan);
void sb_SetLoopCount(sb_Voice* v, int count);
void sb_SetMasterVolume(int volume);
void sb_SetSampleLocked(sb_Voice* v, int on);
void sb_Update();

// Internals, open for the sound director and for tests.
sb_Voice* sb_AllocVoice();
sb_Bank* sb_FindBankByFile(const char* file);
sb_Bank* sb_FindBankOfEntry(const sb_Entry* e);
sb_Voice* sb_FindVoiceOfEntry(const sb_Entry* e, int* pos);
sb_Bank* sb_LastBank();
int sb_MakeRoom(int32_t need);
sb_Entry* sb_FindEvictable();
void sb_CloseAllBanks();
int32_t sb_MemoryUsed();
int32_t sb_MemoryBudget();
int sb_VoiceCount();
sb_Voice* sb_GetVoice(int i);
sfx_DigOutput* sb_Output();
// Static stand-ins handed out while the system is not open.
sb_Voice* sb_DummyVoice();
sb_Entry* sb_DummyEntry();
sb_Bank* sb_DummyBank();
