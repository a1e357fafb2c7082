// The load and save menus: sixteen slots that show each savegame's picture
// and summary from its header, the description typed in the slot's place,
// the quicksave key, the network save that every machine writes at once,
// and the general file selector.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "ls.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "menu.h"
#include "menu_slots.h"
#include "sv_box.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

// Lets the player pick one of sixteen slots in a list and turns that choice into a path, a file
// name, a direct save or a network request. Loading and saving share one form: open_slot_menu
// builds the rows through menu_FillSaveSlots, then a MASTER loop polls pressed_slot until
// sv_MasterLeave is set. Loading hands back a name; saving passes slot and description to a
// callback, which saves at once or posts system message 15. The network save itself runs in
// menu_NetworkSave, which exchanges header checksums before the full files are written.
// menu_Thumbnail is shared by reading, showing and saving, so its contents depend on the order of
// calls.
enum {
  TX_LOAD_TITLE = 6253, TX_SAVE_TITLE = 6254, TX_SUMMARY_PLACE = 6363, TX_SUMMARY_PLAYER = 6364,
  TX_SUMMARY_EMPTY = 6365, TX_EMPTY_NAME = 6366, TX_LOAD_QUESTION = 6367, TX_SAVING = 6368,
  TX_OVERWRITE = 6369, TX_SELECTOR_OK = 6370, TX_SELECTOR_PRESET = 6371, TX_NET_SAVE_REFUSED = 6351,
  TX_NOT_HOST = 6352, TX_NET_SAVE_SYNC = 6353, TX_DIFFICULTY = 6306,
  // Bases of text ranges: write_summary adds the header's own number to them. A stand of 2 gives
  // text 274, or 281 when the sex field is not zero.
  TX_TITLE = 272, TX_TITLE_FEMALE = 279, TX_BERUF = 294, TX_BERUF_FEMALE = 370, TX_STAND = 525,
  TX_STAND_FEMALE = 560,
  BANK_EMPTY_SLOT = 1190, MONEY_SIGN = 17,
  SLOT_HEIGHT = 130, EMPTY_SLOT_HEIGHT = 120, KEY_ENTER = 28, KEY_ESCAPE = 1,
  BOX_SLOT_MENU = SV_BOX_NONE_PERGA | 0x1,
  // Network steps a wait runs at most before it gives up (about a minute
  // at the step interval).
  NET_WAIT_STEPS = 8000,
};
// The two values of PlayerRecord::Kind that the network save counts as human players.
enum { KIND_LOCAL = 6, KIND_REMOTE = 7 };

// These do nothing on purpose: MASTER wants a loop function, while the menus do their work in the
// while body after MASTER returns.
void slots_loop() {}
void describe_loop() {}
void selector_loop() {}

uint32_t menu_flags() { return sv_MasterFlags & ~MF_KEYS; }

// The object number behind a window, or -1 when the number is out of range or the window is not in
// use, so callers need no check of their own.
int window_object(int w) { return w >= 0 && w < D2_MAX_WINDOWS && d2_Windows[w].in_use ? d2_Windows[w].object : -1; }

// True when window w is `outer` or lies inside it.
bool inside_window(int w, int outer) {
  // Climbs from a window to its object and on to that object's parent window. The depth limit ends
  // the walk even if the parents should form a ring.
  for (int depth = 0; w >= 0 && w < D2_MAX_WINDOWS && depth < D2_MAX_WINDOWS; ++depth) {
    if (w == outer) return true;
    const int o = d2_Windows[w].object;
    if (o < 0 || o >= D2_MAX_OBJECTS) return false;
    w = d2_Objects[o].parent;
  }
  return false;
}

// Takes the result of ShowTxt as it comes; a negative number means there is no object to mark.
void make_clickable(int object) {
  if (object < 0) return;
  d2_Objects[object].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  d2_Objects[object].button = 1;
}

// The game date's year of a header's time, as the game date shows it.
int header_year(const GameTime& t) {
  // Without a date function, or when it returns 0, the raw round number stands in for the year.
  int season = 0, year = 0;
  if (io_Game.date && io_Game.date(&t, &season, &year)) return year;
  return static_cast<int>(t.round);
}

// Writes two texts into the given window and leaves d2_CurrentWindow pointing at it. A caller that
// goes on writing elsewhere must select its own window first.
void write_summary(int window, const ls_HeaderRec& h) {
  d2_CurrentWindow = window;
  io_Text(static_cast<int>(TX_SUMMARY_PLACE), h.town, header_year(h.time), static_cast<int>(h.time.hour),
          static_cast<int>(h.time.minute % 60));
  const int female = h.sex != 0;
  char wealth[32];
  // The money sign is a single character code appended to the number, so the wealth is built as a
  // string and goes into the text as one argument.
  snprintf(wealth, sizeof wealth, "%i%c", static_cast<int>(h.wealth), MONEY_SIGN);
  io_Text(static_cast<int>(TX_SUMMARY_PLAYER), (female ? TX_TITLE_FEMALE : TX_TITLE) + h.stand, h.name,
          (female ? TX_BERUF_FEMALE : TX_BERUF) + h.beruf, (female ? TX_STAND_FEMALE : TX_STAND) + h.amt,
          static_cast<const char*>(wealth), TX_DIFFICULTY + h.difficulty);
}

// The black frame of one pixel around a shown thumbnail.
void frame_thumbnail() {
  // Draws into the shared menu_Thumbnail itself, so the frame stays in the buffer until something
  // overwrites it.
  for (int x = 0; x < MENU_THUMB_W; ++x) menu_Thumbnail[0][x] = menu_Thumbnail[MENU_THUMB_H - 1][x] = 0;
  for (int y = 0; y < MENU_THUMB_H; ++y) menu_Thumbnail[y][0] = menu_Thumbnail[y][MENU_THUMB_W - 1] = 0;
}

// The state of one open slot menu, kept on the stack of load_menu or save_menu. The window numbers
// stay -1 until open_slot_menu has filled them.
struct SlotMenu {
  int form = -1;
  int frame = -1;
  int list = -1;
  SaveSlot slots[MENU_SLOTS];
  FileListEntry files[MENU_LIST_MAX];
};

// Opens "menu\loadgame_new" with its title and the slots of the folder.
bool open_slot_menu(SlotMenu& m, int title, const char* directory, const char* who) {
  m.form = d2_LoadForm(0, 0, "menu\\loadgame_new");
  // Zero counts as a failure here just as a negative number does.
  if (m.form <= 0) {
    err_Messagef("%s(): the form \"menu\\loadgame_new\" could not be loaded", who);
    return false;
  }
  d2_CenterForm(m.form);
  m.frame = d2_GetFormWindow(m.form, 0);
  m.list = d2_GetFormWindow(m.form, 1);
  // All three windows are checked before any is used; number 2 takes the title. On failure the
  // form is closed here, so a caller that gets false has nothing to clean up.
  if (m.frame < 0 || m.list < 0 || d2_GetFormWindow(m.form, 2) < 0) {
    err_Messagef("%s(): the form \"menu\\loadgame_new\" lacks its windows", who);
    d2_CloseForm(m.form);
    return false;
  }
  sv_SetFormMargins(m.frame);
  d2_SetMouseCursor(0, 0);
  // Makes window 2 the target of the io_Text that follows; the two calls belong together.
  d2_SetForm(m.form, 2);
  io_Text("$Z$[%s$]", txt_Get(title));
  sv_CreateScrollList(532, 360, m.frame, m.list, SLOT_HEIGHT, nullptr, nullptr, nullptr);
  menu_FillSaveSlots(m.form, m.list, m.slots, m.files, directory);
  return true;
}

// The slot a left press of this frame lands on: its description text, its
// window or a window inside it; -1 none.
int pressed_slot(const SlotMenu& m, bool filled_only, int first) {
  // Works on the hover and pointer state of the current round, so call it once per MASTER round.
  // `first` leaves out the slots below it, and filled_only leaves out the empty ones.
  if (!di_Buttons[DI_LPRESSED]) return -1;
  for (int n = first; n < MENU_SLOTS; ++n) {
    const SaveSlot& s = m.slots[n];
    // A window of -1 was never set up and 0 marks one that could not be opened; neither can be
    // hit.
    if (s.window <= 0 || (filled_only && !s.used)) continue;
    if (s.text >= 0 && d2_HoverObject == s.text) return n;
    // The summary lies in a child window of the slot, so the pointer's window is followed outward
    // until the slot's window turns up.
    if (d2_PointerWindow >= 0 && inside_window(d2_PointerWindow, s.window)) return n;
  }
  return -1;
}

// The load menus share everything but the folder and what the choice sets.
int load_menu(const char* directory, char* chosen, int size, const char* who) {
  // Returns 1 with the file name in `chosen`, or 0 when the form fails or the player cancels, in
  // which case `chosen` is not written.
  SlotMenu m;
  if (!open_slot_menu(m, TX_LOAD_TITLE, directory, who)) return 0;
  const uint32_t flags = menu_flags();
  int result = 0;
  while (MASTER(slots_loop, flags)) {
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) {
      // The loop ends only through MASTER's result, so leaving is requested here and takes effect
      // at the next call.
      sv_MasterLeave = 1;
      continue;
    }
    // Only filled slots count, but from slot 0 on, so the quicksave in slot 1 can be loaded here
    // although save_menu does not offer it.
    const int n = pressed_slot(m, true, 0);
    if (n < 0) continue;
    // The question comes up only during the town phase, and a "no" leads back to the open list.
    if (lc_TownPhase && !sv_QuestionBox(TX_LOAD_QUESTION, BOX_SLOT_MENU)) continue;
    // Copied out because the slot table lives in this function and is gone after the return. The
    // name has neither folder nor extension; menu_LoadGame adds both.
    snprintf(chosen, static_cast<size_t>(size), "%s", m.slots[n].file.name);
    result = 1;
    sv_MasterLeave = 1;
  }
  d2_CloseForm(m.form);
  return result;
}

// A file name without folder or extension that may be joined into a path.
bool plain_name(const char* name) {
  if (!name || !*name) return false;
  if (strstr(name, "..")) return false;
  // Read as unsigned so that letters above 127 pass. As a signed char, 0xE4 would be -28 and fail
  // the test against 32.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
    if (*c < 32 || *c == 127 || *c == '/' || *c == '\\' || *c == ':') return false;
  return true;
}

// The save menus: the slot, its description and the overwrite question;
// then `write` with the slot number and the description.
void save_menu(const char* directory, const char* path_folder, void (*write)(int slot, const char* description),
               const char* who) {
  // Cancelling the description or refusing to overwrite returns to the list; only a call of
  // `write` or a cancel in the list itself closes the menu.
  SlotMenu m;
  if (!open_slot_menu(m, TX_SAVE_TITLE, directory, who)) return;
  // Slots 0 and 1 are shown but not offered: their texts are disabled here and pressed_slot starts
  // at 2 below. Slot 1 belongs to the quicksave, so both places must change together.
  for (int n = 0; n < 2; ++n)
    if (m.slots[n].text >= 0) d2_EnableObject(m.slots[n].text, 0);
  const uint32_t flags = menu_flags();
  while (MASTER(slots_loop, flags)) {
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) {
      sv_MasterLeave = 1;
      continue;
    }
    const d2_Window& lw = d2_Windows[m.list];
    // A press is passed over while the list has a pending_y, because the edit field is placed from
    // the coordinates read below.
    if (lw.pending_y != 0) continue;
    const int n = pressed_slot(m, false, 2);
    if (n < 0) continue;
    SaveSlot& s = m.slots[n];
    char listed[MENU_FILE_PATH + 32];
    // The overwrite question depends on the file, not on s.used. A file whose header could not be
    // read shows as an empty slot, yet the player is still asked. Slot 5 looks for
    // ORVEK_SAVEGAME_5.SAV, the name write_single uses.
    snprintf(listed, sizeof listed, "%s\\ORVEK_SAVEGAME_%i.SAV", path_folder, n);
    const bool exists = vfs_FindFile(listed, vfs_root, nullptr) != nullptr;
    // The text to hide while the edit field takes its place. Each way out below shows it again, so
    // a new exit must do the same.
    const int tx = window_object(s.window) >= 0 && s.text >= 0 ? s.text : -1;
    if (tx >= 0) d2_ShowObject(tx, 0);
    char description[MENU_DESC];
    // An empty slot starts with an empty field, not with the placeholder text shown in its row.
    snprintf(description, sizeof description, "%s", s.used ? s.description : "");
    // Without a text object the field goes 168 to the right of the slot window's edge, the same
    // offset at which the description is placed inside a slot.
    const int ex = tx >= 0 ? d2_Objects[tx].x : d2_Windows[s.window].x + 168;
    const int ey = tx >= 0 ? d2_Objects[tx].y : d2_Windows[s.window].y;
    if (!menu_EditDescription(ex, ey, description)) {
      if (tx >= 0) d2_ShowObject(tx, 1);
      continue;
    }
    if (exists && !sv_QuestionBox(TX_OVERWRITE, BOX_SLOT_MENU)) {
      if (tx >= 0) d2_ShowObject(tx, 1);
      continue;
    }
    // The callback returns nothing, so the menu closes whether or not the save worked; telling the
    // player is the callback's task.
    write(n, description);
    if (tx >= 0) d2_ShowObject(tx, 1);
    sv_MasterLeave = 1;
  }
  d2_CloseForm(m.form);
}

// Saves on this machine and blocks until done. The slot goes into ls_Session before ls_SaveGame
// runs, and the wait box is closed before an error message opens.
void write_single(int slot, const char* description) {
  char path[64];
  snprintf(path, sizeof path, "Gamedata/saves/ORVEK_SAVEGAME_%i.SAV", slot);
  ls_Session.save_slot = static_cast<uint8_t>(slot);
  sv_ShowWaitBox(TX_SAVING, 0);
  const int ok = ls_SaveGame(path, description, LS_FLAG_FULL);
  sv_CloseWaitBox();
  // ls_SaveGame named the fault; the player sees that the save failed.
  if (!ok) sv_MessageBox(io_Literal(err_LastMessage()), 0);
}

// Saves nothing itself but posts a request. The body is the slot in four bytes followed by the
// description in a zero-filled field of MENU_DESC bytes, the same order menu_PostNetworkQuickSave
// uses.
void write_network(int slot, const char* description) {
  // Checked after the description was typed, since the state of the players can change while the
  // menu is open.
  if (!menu_CanSaveNetworkGame()) {
    sv_SetStatusLine(TX_NET_SAVE_REFUSED);
    return;
  }
  uint8_t body[4 + MENU_DESC] = {};
  const int32_t s = slot;
  memcpy(body, &s, 4);
  snprintf(reinterpret_cast<char*>(body + 4), MENU_DESC, "%s", description);
  cm_RequestSysMessage(15, body, static_cast<int>(sizeof body));
}

// The caller's picture for the save, set only while menu_SaveGame runs. It is needed because
// building the slot list reads headers and then clears menu_Thumbnail.
const uint16_t* s_kept_thumbnail;

void write_single_kept(int slot, const char* description) {
  // Puts the picture back right before the save. The pointer must cover the whole of
  // menu_Thumbnail; with a null pointer the buffer stays as the slot list left it.
  if (s_kept_thumbnail) memcpy(menu_Thumbnail, s_kept_thumbnail, sizeof menu_Thumbnail);
  write_single(slot, description);
}

}  // namespace

// Works in two passes: the savegames found in the folder first, then placeholders for the slots
// still free. The window member carries the state between them: -1 is free, 0 could not be opened,
// above 0 is shown.
void menu_FillSaveSlots(int form, int window, SaveSlot slots[MENU_SLOTS], FileListEntry files[MENU_LIST_MAX],
                        const char* directory) {
  (void)form;
  for (int i = 0; i < MENU_SLOTS; ++i) {
    slots[i] = SaveSlot{};
    // This must come before the early return below, so that a caller finds -1 and not leftovers
    // when the list window is unusable.
    slots[i].text = slots[i].window = -1;
  }
  if (window < 0 || window >= D2_MAX_WINDOWS || !d2_Windows[window].in_use) return;
  const int width = d2_Windows[window].width;
  int count = menu_ListFiles(directory, ".SAV", files);
  // Only the first MENU_SLOTS files of the listing are looked at.
  if (count > MENU_SLOTS) count = MENU_SLOTS;
  for (int i = 0; i < count; ++i) {
    t_vfs_file* f = vfs_Tfopen(files[i].path, "rb", vfs_root);
    // A file that cannot be opened or read is skipped without a message, and its slot is filled as
    // empty in the second pass.
    if (!f) continue;
    ls_HeaderRec h{};
    const int read = ls_ReadHeader(f, &h);
    vfs_fclose(f);
    // World files are not offered as savegames; menu_NetworkSave writes its .SRV file with this
    // flag.
    if (!read || (h.flags & LS_FLAG_WORLD)) continue;
    // The row comes from the slot number in the header, not from the file's place in the listing.
    // A negative answer leaves the file out.
    const int n = menu_SaveSlotIndex(slots, h.slot, &files[i]);
    if (n < 0) continue;
    SaveSlot& s = slots[n];
    // Rows are placed by slot number: slot 3 starts at 390, which is 3 times 130.
    s.window = d2_OpenChildWindow(0, SLOT_HEIGHT * n, width - 16, SLOT_HEIGHT, 0, window);
    if (s.window < 0) {
      // Set to 0 rather than left at -1, so that the second pass does not put a placeholder over a
      // slot that holds a file.
      s.window = 0;
      continue;
    }
    s.used = 1;
    // The header's 96 bytes end in a zero; the slot keeps 95 characters.
    memcpy(s.description, h.description, sizeof s.description - 1);
    s.description[sizeof s.description - 1] = 0;
    s.text = ShowTxt(168, -2, s.description, s.window);
    // Saves with a lower version number get their texts but no picture.
    if (h.version >= 0x10028) {
      frame_thumbnail();
      d2_AddSurfaceObject(0, 0, MENU_THUMB_W, MENU_THUMB_H, &menu_Thumbnail[0][0], s.window);
    }
    make_clickable(s.text);
    // Widens the description to the rest of the row beside the picture, so a short name can be hit
    // along the whole line.
    if (s.text >= 0) d2_SetObjectWidth(s.text, d2_Windows[s.window].width - MENU_THUMB_W);
    const int info = d2_OpenChildWindow(164, 18, width - 176, 110, D2_WIN_TEXT, s.window);
    if (info >= 0) write_summary(info, h);
  }
  // Blanks the shared buffer for the placeholders below. A picture captured for a save is lost
  // here, which is why menu_SaveGame keeps its own pointer.
  memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
  for (int n = 0; n < MENU_SLOTS; ++n) {
    if (slots[n].window != -1) continue;
    FileListEntry e{};
    io_TextToBufferN(e.name, sizeof e.name, TX_EMPTY_NAME, n);
    if (menu_SaveSlotIndex(slots, n, &e) < 0) continue;
    SaveSlot& s = slots[n];
    s.used = 0;
    // Empty slots are 120 high but still placed every 130, which keeps them in step with the
    // filled ones.
    s.window = d2_OpenChildWindow(0, SLOT_HEIGHT * n, width - 16, EMPTY_SLOT_HEIGHT, 0, window);
    if (s.window < 0) {
      s.window = 0;
      continue;
    }
    s.text = ShowTxt(168, 0, e.name, s.window);
    make_clickable(s.text);
    d2_AddSurfaceObject(0, 0, MENU_THUMB_W, MENU_THUMB_H, &menu_Thumbnail[0][0], s.window);
    d2_AddObject(60, 32, BANK_EMPTY_SLOT, s.window);
    const int info = d2_OpenChildWindow(164, 24, width - 176, 96, D2_WIN_TEXT, s.window);
    if (info >= 0) {
      d2_CurrentWindow = info;
      io_Text(static_cast<int>(TX_SUMMARY_EMPTY));
    }
  }
}

// Loads nothing yet: it leaves the path in main_LoadPath and the mode in GameModeFlags for the
// caller to act on.
int menu_LoadGame() {
  char name[MENU_NAME_SIZE];
  if (!load_menu("gamedata/saves", name, sizeof name, "menu_LoadGame")) return 0;
  // snprintf returns the length it needed, so a result of the buffer size or more means the path
  // was cut. The mode flags are then left alone.
  if (snprintf(main_LoadPath, sizeof main_LoadPath, "Gamedata\\Saves\\%s.SAV", name) >=
      static_cast<int>(sizeof main_LoadPath)) {
    err_Messagef("menu_LoadGame(): the name \"%s\" is too long for a path", name);
    return 0;
  }
  GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE;
  return 1;
}

// Hands back only the name, without folder or extension, and leaves GameModeFlags as they are. If
// the name does not fit, `name` holds a cut text and the result is 0.
int menu_LoadNetworkGame(char* name, int size) {
  if (!name || size <= 0) return 0;
  char chosen[MENU_NAME_SIZE];
  if (!load_menu("gamedata/network", chosen, sizeof chosen, "menu_LoadNetworkGame")) return 0;
  if (snprintf(name, static_cast<size_t>(size), "%s", chosen) >= size) {
    err_Messagef("menu_LoadNetworkGame(): the name \"%s\" is too long", chosen);
    return 0;
  }
  return 1;
}

// The pointer must stay valid until this returns. The result is 0 whether or not a game was saved,
// so it says nothing about success.
int menu_SaveGame(const uint16_t* thumbnail) {
  s_kept_thumbnail = thumbnail;
  save_menu("gamedata/saves", "Gamedata\\Saves", write_single_kept, "menu_SaveGame");
  s_kept_thumbnail = nullptr;
  return 0;
}

int menu_SaveNetworkGame() {
  save_menu("gamedata/network", "Gamedata\\network", write_network, "menu_SaveNetworkGame");
  return 0;
}

// Edits in place: `description` must be a buffer of MENU_DESC bytes and is changed only when Enter
// is pressed. Right click, Escape and losing the input focus return 0 and leave it as it was.
int menu_EditDescription(int x, int y, char* description) {
  if (!description) return 0;
  const int field = d2_OpenInputIcon(x, y, 340, 24, D2_IN_TEXT);
  if (field < 0) return 0;
  // One less than the buffer, which leaves room for the closing zero.
  d2_SetInputMax(field, MENU_DESC - 1);
  d2_SetValue(field, static_cast<const char*>(description));
  d2_SetInputFocus(field);
  int result = 0;
  const uint32_t flags = sv_MasterFlags & ~MF_KEYS;
  while (MASTER(describe_loop, flags)) {
    if (di_Key == KEY_ENTER) {
      // The value can be null or the pointer value -1 instead of a text; both become an empty
      // description. It is copied before the field is removed below.
      const char* t = reinterpret_cast<const char*>(d2_GetValue(field));
      snprintf(description, MENU_DESC, "%s", t && t != reinterpret_cast<const char*>(-1) ? t : "");
      result = 1;
      sv_MasterLeave = 1;
    } else if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE || !d2_FocusInput) {
      sv_MasterLeave = 1;
    }
  }
  d2_KillObject(field);
  return result;
}

// Allowed only in the town phase, and only when each living human player has a v520 of -1. Dead
// players and other kinds do not block the save.
int menu_CanSaveNetworkGame() {
  if (!lc_TownPhase) return 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Alive && (p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE) && p.v520 != -1)
      return 0;
  return 1;
}

// In a local game the result is that of the save. In a network game 1 means only that the posted
// request changed its state or that the program is quitting, not that files were written.
int menu_QuickSave() {
  if (!(GameModeFlags & MAIN_MODE_NETWORK)) {
    if (GameModeFlags & MAIN_MODE_TUTORIAL) return 0;
    sv_SetStatusLinePlain("Quicksave");
    // One round of the master loop runs between the status text and the save, which blocks until
    // the file is written.
    MASTER(nullptr, MF_SET_PANEL_NOKEYS);
    const int ok = menu_WriteQuickSave();
    sv_SetStatusLinePlain(ok ? "" : "Quicksave failed");
    return ok;
  }
  if (!(GameModeFlags & MAIN_MODE_HOST)) {
    sv_SetStatusLine(TX_NOT_HOST);
    return 0;
  }
  if (!menu_CanSaveNetworkGame()) {
    sv_SetStatusLine(TX_NET_SAVE_REFUSED);
    return 0;
  }
  const int r = menu_PostNetworkQuickSave();
  int i = 0;
  // sv_NetworkStep is called while waiting so that the network goes on being served. A negative r
  // skips the loop, and quitting the program ends it early.
  for (; r >= 0 && cm_GetRequestState(r) == 0 && i < NET_WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
  if (i >= NET_WAIT_STEPS) {
    err_Message("menu_QuickSave(): the quicksave request was not executed in time");
    return 0;
  }
  return r >= 0;
}

int menu_WriteQuickSave() {
  // The picture is taken anew here because menu_Thumbnail may still hold what a slot menu left in
  // it.
  menu_CaptureThumbnail();
  ls_Session.save_slot = 1;
  return ls_SaveGame("Gamedata\\Saves\\Quicksave.SAV", "Quicksave", LS_FLAG_FULL);
}

int menu_PostNetworkQuickSave() {
  // Fourteen bytes: four for the slot, nine for the letters, and one left zero by the initialiser
  // to end the text.
  uint8_t body[4 + 10] = {};
  const int32_t slot = 1;
  memcpy(body, &slot, 4);
  memcpy(body + 4, "QUICKSAVE", 9);
  return cm_RequestSysMessage(15, body, static_cast<int>(sizeof body));
}

// Writes the header alone, reads it back, sends its checksum and waits for those of the others,
// then writes the full files. It returns 1 only when both files were saved.
int menu_NetworkSave(const char* key, const char* name) {
  sv_MasterFlags |= MF_NETWORK;
  // -1 marks a check that has not arrived. It must be reset before this machine sends its own, or
  // old answers would be counted.
  for (auto& e : cm_NetSaveChecks) e[0] = -1;
  if (!(GameModeFlags & MAIN_MODE_NETWORK)) return 0;
  if (!plain_name(key)) {
    err_Messagef("menu_NetworkSave(): \"%s\" is no savegame name", key ? key : "");
    return 0;
  }
  // The request came over the network: every machine refuses the same
  // slot or description that no menu could have sent.
  if (sv_PendingSaveSlot < 0 || sv_PendingSaveSlot >= MENU_SLOTS || !name || strlen(name) >= MENU_DESC) {
    err_Messagef("menu_NetworkSave(): a save into slot %i with a description of %i characters is refused",
                 sv_PendingSaveSlot, name ? static_cast<int>(strlen(name)) : 0);
    return 0;
  }
  // Taken after MF_NETWORK was set above, so both synchronisations run with that flag.
  const uint32_t flags = sv_MasterFlags;
  sv_NetworkSyncTextFlags(flags, TX_NET_SAVE_SYNC);
  // Counts human players whether alive or not, unlike menu_CanSaveNetworkGame. The number is also
  // how many checks the wait below expects.
  int humans = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && (p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE)) ++humans;
  cm_HumanPlayers = humans;
  ls_Session.humans = static_cast<uint8_t>(humans);
  snprintf(ls_Description, sizeof ls_Description, "%s", name ? name : "");
  ls_Session.save_slot = static_cast<uint8_t>(sv_PendingSaveSlot);
  // A fixed picture from a file is used instead of a captured scene.
  menu_LoadThumbnail("Gamedata/cities/standard.scr");

  char path[MENU_FILE_PATH];
  snprintf(path, sizeof path, "Gamedata\\network\\%s.SAV", key);
  t_vfs_file* f = vfs_Tfopen(path, "wb", vfs_root);
  // Only the header for now; the full save below opens the same path again.
  const bool written = f && ls_WriteHeader(f, LS_FLAG_FULL | LS_FLAG_NO_SCENE) == 1;
  // The file is closed even if writing failed, and an error on closing counts as a failed write.
  const bool closed = f && vfs_fclose(f) >= 0;
  uint32_t crc = 0;
  bool read = false;
  if (written && closed) {
    if (t_vfs_file* back = vfs_Tfopen(path, "rb", vfs_root)) {
      ls_HeaderRec h{};
      read = ls_ReadHeader(back, &h) == 1;
      vfs_fclose(back);
      // The checksum covers what came back from the file, not what was in memory, so a faulty
      // write shows up in the comparison.
      if (read) crc = menu_HeaderCrc(h);
    }
  }
  if (!read) err_Messagef("menu_NetworkSave(): the header of \"%s\" could not be written and read back", path);
  // Stays -1 when no player sits in the local slot.
  int32_t me = -1;
  if (const PlayerRecord* p = gm_GetPlayerBySlot(ls_Session.local_slot)) me = p->PlayerID;
  uint8_t body[8];
  memcpy(body, &me, 4);
  memcpy(body + 4, &crc, 4);
  // Sent even when the header failed, with a checksum of 0, so that the others do not wait in vain
  // for this machine.
  cm_RequestSysMessage(16, body, 8);
  if (humans > 0) {
    auto collected = [] {
      int n = 0;
      for (auto& e : cm_NetSaveChecks) n += e[0] != -1;
      return n;
    };
    int i = 0;
    // The count is taken anew after each network step, as the checks arrive through
    // sv_NetworkStep. Running out of steps is reported, but the save goes on.
    for (; collected() < humans && i < NET_WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
    if (collected() < humans) err_Message("menu_NetworkSave(): not every machine sent its check in time");
  }
  sv_NetworkSyncTextFlags(flags, TX_NET_SAVE_SYNC);
  char srv[MENU_FILE_PATH];
  snprintf(srv, sizeof srv, "Gamedata\\network\\%s.SRV", key);
  // Both saves are tried even if the first fails. The second replaces the header-only file written
  // above with the full game.
  const int ok_srv = ls_SaveGame(srv, ls_Description, LS_FLAG_WORLD | LS_FLAG_NO_SCENE);
  const int ok_sav = ls_SaveGame(path, ls_Description, LS_FLAG_FULL | LS_FLAG_NO_SCENE);
  sv_SetStatusLinePlain(ok_srv && ok_sav ? "" : "The network game was not saved");
  return ok_srv && ok_sav;
}

// Covers the fields listed here and no others; the description and the difficulty, for example, do
// not change the result.
uint32_t menu_HeaderCrc(const ls_HeaderRec& h) {
  // The record's first 100 bytes in their order, every pad a zero byte,
  // so that every machine checks the same bytes whatever its compiler.
  uint8_t b[100] = {};
  size_t at = 0;
  // Appends n bytes and moves on. It does not check the end of b, so the sizes below must add up
  // to no more than 100, as they now do exactly.
  auto put = [&](const void* v, size_t n) {
    memcpy(b + at, v, n);
    at += n;
  };
  const uint8_t zero[3] = {};
  put(&h.version, 4);
  put(&h.flags, 1);
  put(h.town, 32);
  // Town ends at byte 37; three zeros bring the next field to 40.
  put(zero, 3);
  put(h.karten_pos, 8);
  put(&h.max_player, 1);
  put(&h.humans, 1);
  put(&h.time.round, 4);
  put(&h.time.hour, 2);
  put(&h.time.minute, 4);
  put(&h.time.second, 4);
  put(h.name, 16);
  put(&h.beruf, 1);
  put(&h.amt, 1);
  put(&h.stand, 1);
  put(zero, 1);
  put(&h.wealth, 4);
  put(&h.sex, 1);
  put(&h.slot, 1);
  // Slot ends at byte 90, and two zeros move gebaeude to 92; raum then fills 96 to 99.
  put(zero, 2);
  put(&h.gebaeude, 4);
  put(&h.raum, 4);
  return CalcCrc32(b, static_cast<uint32_t>(at));
}

// Bit 0 of flags selects picking: a click on a file returns it at once. Without it a click only
// copies the name into the input field, and the OK button confirms. Returns 1 with the full path
// in `out`, or 0 when cancelled or the form fails.
int menu_FileSelector(int flags, const char* title, const char* folder, const char* extension, char* out,
                      int size) {
  if (!out || size <= 0 || !folder || !extension) return 0;
  const int pick = flags & 1;
  const int form = d2_LoadForm(0, 0, "menu\\fileselector");
  if (form <= 0) {
    err_Message("menu_FileSelector(): the form \"menu\\fileselector\" could not be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetMouseCursor(0, 0);
  const int input_window = d2_GetFormWindow(form, 0);
  const int list = d2_GetFormWindow(form, 1);
  const int buttons = d2_GetFormWindow(form, 3);
  if (input_window < 0 || list < 0 || buttons < 0 || d2_GetFormWindow(form, 2) < 0) {
    err_Message("menu_FileSelector(): the form \"menu\\fileselector\" lacks its windows");
    d2_CloseForm(form);
    return 0;
  }
  d2_SetForm(form, 2);
  io_Text(io_Literal(title ? title : ""));
  FileListEntry files[MENU_LIST_MAX];
  const int n = menu_ListFiles(folder, extension, files);
  sv_CreateScrollList(d2_Windows[list].width - 8, 8, list, list, 24, nullptr, nullptr, nullptr);
  int texts[MENU_LIST_MAX];
  for (int i = 0; i < n; ++i) {
    // Kept by index so that a hovered text leads back to files[i]; a negative entry is a text that
    // could not be made.
    texts[i] = ShowTxt(0, 24 * i, files[i].name, list);
    make_clickable(texts[i]);
    if (texts[i] >= 0) d2_SetObjectWidth(texts[i], d2_Windows[list].width);
  }
  if (d2_Windows[list].page_text >= 0) {
    char count[16];
    snprintf(count, sizeof count, "%i", n);
    d2_SetTxt(d2_Windows[list].page_text, count);
  }
  // Both stay -1 when picking, which turns off the button tests in the loop.
  int ok = -1, field = -1;
  if (!pick) {
    const char* caption = txt_Get(TX_SELECTOR_OK);
    sv_CreateButtonRow(buttons, 8, &ok, 1, &caption);
    field = d2_OpenInputIconOnWindow(12, d2_Windows[input_window].height - 112, d2_Windows[input_window].width - 24, 24,
                                    D2_IN_TEXT, input_window);
    d2_SetValue(field, txt_Get(TX_SELECTOR_PRESET));
  }
  // The other bits of flags, if there are any, are the master flags for the loop. With flags of 1
  // nothing is left over and menu_flags() is used.
  const uint32_t loop = flags & ~1 ? static_cast<uint32_t>(flags & ~1) : menu_flags();
  int result = 0;
  while (MASTER(selector_loop, loop)) {
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) {
      sv_MasterLeave = 1;
      continue;
    }
    // Rounds without a press on the list or a click on OK end here.
    if (!di_Buttons[DI_LPRESSED] && !(ok >= 0 && d2_Clicked != -1 && d2_HoverObject == ok)) continue;
    int chosen = -1;
    for (int i = 0; i < n; ++i)
      if (texts[i] >= 0 && d2_HoverObject == texts[i]) chosen = i;
    const char* name = nullptr;
    if (chosen >= 0 && pick) {
      name = files[chosen].name;
    } else if (chosen >= 0) {
      d2_SetValue(field, static_cast<const char*>(files[chosen].name));
      continue;
    } else if (!pick && ok >= 0 && d2_HoverObject == ok && d2_Clicked != -1) {
      const char* t = reinterpret_cast<const char*>(d2_GetValue(field));
      name = t && t != reinterpret_cast<const char*>(-1) ? t : "";
      // Only a typed name needs this test, because it is about to be joined to the folder; names
      // from the listing are used as they are.
      if (!plain_name(name)) {
        err_Messagef("menu_FileSelector(): \"%s\" is no file name", name);
        sv_SetStatusLinePlain("No valid file name");
        continue;
      }
    }
    if (!name) continue;
    // The extension must bring its own dot. Folder "a", name "b" and extension ".x" give a\b.x,
    // five characters that need a size of at least 6. If it does not fit, `out` is emptied and the
    // selector stays open.
    if (snprintf(out, static_cast<size_t>(size), "%s\\%s%s", folder, name, extension) >= size) {
      err_Messagef("menu_FileSelector(): the path of \"%s\" does not fit", name);
      out[0] = 0;
      continue;
    }
    result = 1;
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  return result;
}
