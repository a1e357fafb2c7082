// The 2D interface engine: windows, forms, the pointer, fades and drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d2_ui.h"

// Opens the engine on a graphics bank; 1 on success.
int d2_Open(void* window, int width, int height, const char* game_path, const char* gfx_bank);
void d2_Close();
void d2_SetWindowHandle(void* window);
// Opens the mouse cursor surfaces; 1 on success.
int d2_OpenCursor();
void d2_CloseCursor();
void d2_SetFormsFolder(const char* folder);
// Clears the back buffer to black and releases the full-screen background.
void d2_ClearScreen();
// At the end of a frame that was not drawn: every fade is finished, the
// self-freeing ones are freed.
void d2_UpdateFades();
// Moves the interface pointer and handles hover and clicks of the frame.
void d2_UpdatePointer();
void d2_SetPointerPos(int x, int y);
void d2_SetInfoText(const char* text);
void d2_SetMouseCursor(int kind, int flags);
int d2_GetCursorKind();
void d2_SetCursorOffset(int x, int y);
// The point on which forms are centred and aligned.
void d2_SetScreenCentre(int x, int y);
void d2_SetDrawInfoTextAllowed(int allowed);
// Draws the whole interface into the back buffer (full clear, or only the
// bands around the 3D viewport).
void d2_DrawAll(int clear_first);
void d2_DrawInfoText(int size);
int d2_HasInputFocus();

// ----------------------------------------------------------- graphics bank
// The ".gfx" file: an int32 entry count (at most 2048), the 84-byte index
// entries, then the entry data. Entries load on first use and the least
// recently used unreferenced ones are unloaded to keep the loaded bytes
// within a budget.
#pragma pack(push, 1)
struct d2_FileObj {
  char name[48];
  int32_t offset;       // 0 for a sub-entry
  uint32_t data;        // run time: 1 + entry index while loaded, else 0
  int32_t size;
  int32_t type;
  int32_t refcount;     // run time
  int32_t flags;        // 1 pinned (loaded at open), 2 first of three resolution variants
  int32_t last_use;     // run time: tick of the last reference taken
  int32_t parent;       // sub-entries only
  int16_t width, height;
};
#pragma pack(pop)
static_assert(sizeof(d2_FileObj) == 84);
static_assert(offsetof(d2_FileObj, offset) == 48);
static_assert(offsetof(d2_FileObj, size) == 56);
static_assert(offsetof(d2_FileObj, flags) == 68);
static_assert(offsetof(d2_FileObj, parent) == 76);
static_assert(offsetof(d2_FileObj, width) == 80);

enum { D2_MAX_BANK_ENTRIES = 2048, D2_BANK_BUDGET = 10000000 };
enum { D2_ENTRY_PINNED = 1, D2_ENTRY_VARIANTS = 2 };
enum { D2_TYPE_PICTURE = 1, D2_TYPE_ANIMATION = 4, D2_TYPE_ICONS = 5, D2_TYPE_FONT = 7,
       D2_TYPE_CLICK_ICONS = 8, D2_TYPE_RAW = 16, D2_TYPE_RAW_SIZED = 17 };

struct gfx_Surface;
struct d8_Texture;
struct shp_ShapeBank;

extern d2_FileObj* d2_FileObjs;     // the index ("d2:fileobj")
extern int d2_FileObjCount;         // entries read
extern int d2_BytesLoaded;
extern int d2_Budget;
extern int d2_CurrentShape;         // the shape number of the last sub-entry lookup
extern int d2_ResIndex;             // 0: 800 wide, 1: 1024, 2: 1152
extern float d2_Scale;              // screen width x 0.00125
extern int d2_ScreenWidth, d2_ScreenHeight;
extern gfx_Surface* d2_ScreenSurface;
extern gfx_Surface* d2_WhiteSurface;
extern d8_Texture* d2_BlackTexture;
// Named entries looked up at open (-1 when the bank has none).
extern int d2_BankWinIcons, d2_BankSliderInput, d2_BankFont, d2_BankButtonPulldown, d2_BankWinBorder,
    d2_BankWinBorderPerga, d2_BankMisc, d2_BankMouseCursor, d2_BankExtraSymbols, d2_BankHeadlineGoldBig;

// Reads the index and the no-compression list without the device parts of
// the open (also used by d2_Open); 1 on success.
int d2_OpenBankIndex(const char* game_path, const char* gfx_bank);
// Unloads every entry and frees the index.
void d2_CloseBankIndex();
int d2_FindBank(const char* name);
// After the index is open: the font, the "BLACK" texture of translucent
// areas and the interface's own banks looked up by name.
void d2_FindInterfaceBanks();
void* d2_GetBank(int entry);
int d2_GetBankEx(int entry, void** data, int* used_entry);
int d2_Show(int entry, const char* path);
// The raw bytes of an entry (its resolution variant where it has some), to
// be freed by the caller; size (may be null) gets their count.
void* d2_LoadObj(int entry, const char* path, size_t* size = nullptr);
void d2_AddRefcount(int entry);
void d2_SubRefcount(int entry);
int d2_UnloadLeastRecent();
// The loaded data of an entry without loading it (null while unloaded).
void* d2_EntryData(int entry);

// ----------------------------------------------------------- fonts and text
enum { D2_TEXT_DIM = 1, D2_TEXT_BRIGHT = 2, D2_TEXT_CENTRE = 8, D2_TEXT_RIGHT = 0x10,
       D2_TEXT_BOX = 0x20, D2_TEXT_COLOUR = 0x40, D2_TEXT_BOX_ONSCREEN = 0x80 };

extern int d2_FontEntry;
extern shp_ShapeBank* d2_FontBank;
extern int d2_FontHeight, d2_SpaceWidth, d2_LetterSpacing;
extern uint8_t d2_TextColour[3];
// Measures of the last d2_DrawText and d2_DrawTextToSurface.
extern int d2_TextMaxWidth, d2_TextMinX, d2_TextHeight;
extern int d2_SurfaceTextWidth, d2_SurfaceTextHeight;

shp_ShapeBank* d2_SetFont(int entry);
int d2_GetTextWidth(const char* text, int font_entry);
int d2_DrawText(int x, int y, int width, int height, gfx_Surface* surface, const char* text, int flags);
void d2_DrawTextToSurface(int x, int y, gfx_Surface* surface, const char* text, int flags);
