// The network menus: host a new or a saved game, find hosts on the local
// network by their UDP announcement, or type a host's address. A hosting
// machine fills the server's start record and starts our server library.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "d2.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "ls.h"
#include "main_dialog.h"
#include "main_menu.h"
#include "menu.h"
#include "nt.h"
#include "os.h"
#include "sv_box.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

// Runs the dialogs for hosting or joining a network game and leaves the outcome in the shell's
// globals. The menus are MASTER loops that read the clicks and keys of each pass and end through
// sv_MasterLeave; a nested dialog runs inside its parent's loop while the parent's form is hidden.
// Hosting ends in a filled main_ServerStart, which main_StartServer hands to the server library,
// so the record has to be filled first. Joining ends in main_Host and, for a saved game, the save
// names. A result of 1 travels up through the nested menus and closes them, while 0 brings the
// parent menu back.
char main_NetCityFile[260];
main_FoundHost main_FoundHosts[MAIN_SEARCH_HOSTS];
int main_FoundHostCount;

namespace {

// The loop functions store different numbers, so their bodies differ and a linker that merges
// identical functions cannot give two of them one address. MASTER receives that address.
volatile int g_sink;
void network_loop() { g_sink = 1; }
void saved_loop() { g_sink = 2; }
void count_loop() { g_sink = 3; }
void search_loop() { g_sink = 4; }
void ip_loop() { g_sink = 5; }

// A leave request that is already set keeps its value; only 0 is replaced by 1.
void Leave() {
  if (sv_MasterLeave == 0) sv_MasterLeave = 1;
}

// Copies a fixed-size field that may lack a terminating zero. With size 8 and len 16 it takes 7
// bytes and writes the zero to out[7]. The source needs len readable bytes, because memcpy does
// not stop at a zero.
void Copy(char* out, size_t size, const void* from, size_t len) {
  if (!size) return;
  if (len > size - 1) len = size - 1;
  memcpy(out, from, len);
  out[len] = 0;
  out[strnlen(out, len)] = 0;
}

// Clears the whole record first, so no save name or header ids of an earlier attempt stay in it. A
// caller that adds those must therefore do it after this call. The player count is held to 1 to 8:
// 0 becomes 1 and 12 becomes 8. A null city gives an empty name.
void FillStartRecord(int mode, const char* city, int players) {
  memset(&main_ServerStart, 0, sizeof main_ServerStart);
  main_ServerStart.one = 1;
  main_ServerStart.start_mode = (uint16_t)mode;
  main_ServerStart.size = (uint16_t)sizeof(ServerStartRecord);
  snprintf(main_ServerStart.city, sizeof main_ServerStart.city, "%.*s", (int)sizeof main_ServerStart.city - 1,
           city ? city : "");
  main_ServerStart.humans = (uint8_t)(players < 1 ? 1 : players > 8 ? 8 : players);
  main_ServerStart.port = (uint16_t)main_Port;
}

// A menu of text buttons in a radio group on the form's first window; the
// chosen index, -1 when it was left.
int ButtonMenu(sv_LoopFn loop, const int* texts, int count, int (*const* actions)(), int* result) {
  int form = main_OpenDialogForm("Menu\\CHOOSENETWORK");
  // *result is not written on this path; the callers set it to 0 beforehand, so a form that does
  // not load looks like a menu that was left.
  if (!form) return -1;
  d2_SetForm(form, 0);
  io_Text((int)MAIN_TX_NET_TITLE);
  int w = d2_GetFormWindow(form, 1);
  if (w < 0) w = d2_GetFormWindow(form, 0);
  // Room for three buttons, so count may not exceed 3. A button that could not be made stays
  // negative, and main_ClickedChoice passes over it.
  int buttons[3];
  int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < count; i++) {
    buttons[i] = main_AddChoiceButton(16, 8 + 40 * i, txt_Get(texts[i]), w);
    if (buttons[i] >= 0) {
      d2_SetObjectWidth(buttons[i], 260);
      d2_AddRadioButton(group, buttons[i]);
    }
  }
  *result = 0;
  while (MASTER(loop, MAIN_DIALOG_FLAGS)) {
    d2_UpdateRadioGroup(group);
    int c = main_ClickedChoice(buttons, count);
    if (c >= 0) {
      // The form stays hidden while the action runs its own dialogs and comes back only when the
      // action returns 0.
      d2_ShowForm(form, 0);
      if (actions[c]()) {
        *result = 1;
        // The loop ends by going back to MASTER with the leave request set, not by a break, since
        // a loop left by break would keep its frame on the stack.
        Leave();
        continue;
      }
      d2_ShowForm(form, 1);
    } else if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
      Leave();
    }
  }
  d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return *result;
}

int HostNew() {
  // Assigned, not added: host or saved-game flags of an abandoned attempt are dropped here, and
  // main_HostNewGame adds the host flag once it succeeds.
  GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  return main_HostNewGame();
}
int JoinNew() {
  GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  return main_SearchNetwork(0);
}
int Saved() {
  // Without the flag for a new game. The actions of the saved-game menu build on this value and
  // only add to it.
  GameModeFlags = MAIN_MODE_NETWORK;
  return main_SavedNetworkMenu();
}
// Sets no flags of its own; it relies on Saved having put GameModeFlags to the network mode before
// the menu opened.
int JoinSaved() { return main_SearchNetwork(1); }

// The 32 header bytes the start record carries: the player ids at offset
// 100 of the header, as the reader kept them.
void HeaderIds(const ls_HeaderRec& h, uint8_t out[32]) { memcpy(out, h.confirm, 32); }

// Reads the header of a saved network game here; 0 when it is missing.
int ReadSavedHeader(const char* name, ls_HeaderRec* h) {
  char path[VFS_PATH_SIZE];
  // The name goes into the path as it is. Both callers have passed it through main_IsPlainFileName
  // before, and a new caller must do the same.
  snprintf(path, sizeof path, "gamedata/network/%s.SAV", name);
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return 0;
  int ok = ls_ReadHeader(f, h);
  vfs_fclose(f);
  return ok;
}

}  // namespace

// Reads at most max_len + 1 bytes, so a name without a terminator is measured only that far and
// then refused. With max_len 32, a name of 32 characters passes and one of 33 fails.
int main_IsPlainFileName(const char* name, size_t max_len) {
  if (!name) return 0;
  size_t n = strnlen(name, max_len + 1);
  if (n == 0 || n > max_len) return 0;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  if (strstr(name, "..")) return 0;
  for (size_t i = 0; i < n; i++) {
    // Taken as unsigned, so that letters above 127, such as umlauts, do not turn negative and fail
    // the test for control characters.
    unsigned char c = (unsigned char)name[i];
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      return 0;
  }
  return 1;
}

// Decodes one raw announcement entry into out. On a return of 0, out may be partly filled and must
// not be used. The kind decides how much is read: the save name and header ids are taken for a
// saved game alone and stay zero for a new one.
int main_ReadHostEntry(const uint8_t* e, main_FoundHost* out) {
  if (!e || !out) return 0;
  memset(out, 0, sizeof *out);
  Copy(out->address, sizeof out->address, e + MAIN_HOST_ADDR, 16);
  const uint8_t* rec = e + MAIN_HOST_RECORD;
  ServerStartRecord s;
  // Stops the build if the start record grows so far that it would overlap the kind stored behind
  // it.
  static_assert(MAIN_HOST_RECORD + sizeof(ServerStartRecord) <= MAIN_HOST_KIND);
  // Copied out, because the byte buffer gives no promise of the alignment the record's fields
  // need.
  memcpy(&s, rec, sizeof s);
  // The size acts as a layout check: a host whose record has another size is left out and its
  // fields are not read at wrong offsets.
  if (s.one != 1 || s.size != sizeof(ServerStartRecord)) return 0;
  Copy(out->city, sizeof out->city, s.city, sizeof s.city);
  out->players = s.humans;
  int32_t kind;
  memcpy(&kind, e + MAIN_HOST_KIND, 4);
  out->kind = kind;
  if (kind != MAIN_GAME_KIND_NEW && kind != MAIN_GAME_KIND_SAVED) return 0;
  // The city and the save name become parts of paths here: take them only
  // as plain file names.
  if (!main_IsPlainFileName(out->city, 32)) return 0;
  if (kind == MAIN_GAME_KIND_SAVED) {
    Copy(out->save_name, sizeof out->save_name, s.save_name, sizeof s.save_name);
    if (!main_IsPlainFileName(out->save_name, 32)) return 0;
    memcpy(out->header, s.save_header, 32);
  }
  return 1;
}

// Listens for the given time and rebuilds main_FoundHosts from the start. The count is reset
// first, so a listen that yields nothing, or a negative count, leaves an empty list.
int main_CollectHosts(int saved, int milliseconds) {
  static uint8_t entries[(int)MAIN_SEARCH_HOSTS * NT_HOST_ENTRY];
  main_FoundHostCount = 0;
  int n = nt_ListenBroadcast(NT_DISCOVERY_PORT, milliseconds, entries, MAIN_SEARCH_HOSTS);
  for (int i = 0; i < n && i < MAIN_SEARCH_HOSTS; i++) {
    main_FoundHost h;
    if (!main_ReadHostEntry(entries + i * NT_HOST_ENTRY, &h)) continue;
    if (!saved && h.kind == MAIN_GAME_KIND_SAVED) continue;
    if (saved && h.kind == MAIN_GAME_KIND_NEW) continue;
    // A saved game can be joined only with the same save on this machine: the file named by the
    // host must be readable here and its 32 id bytes must equal the announced ones.
    if (saved) {
      ls_HeaderRec hdr;
      if (!ReadSavedHeader(h.save_name, &hdr)) continue;
      uint8_t ids[32];
      HeaderIds(hdr, ids);
      if (memcmp(ids, h.header, 32) != 0) continue;
    }
    // Accepted hosts are packed together, so an index here is not the index of the raw entry. At
    // most one is added per pass, which keeps the count within MAIN_SEARCH_HOSTS.
    main_FoundHosts[main_FoundHostCount++] = h;
  }
  return main_FoundHostCount;
}

int main_StartServer() {
  void* lib = os_LoadLibrary(main_ServerPath);
  if (!lib) {
    err_Messagef("main_StartServer(): the server library \"%s\" cannot be loaded", main_ServerPath);
    return 0;
  }
  // The cast must match the library's entry: one pointer to the start record as argument, and a
  // nonzero int for success.
  auto init = reinterpret_cast<int (*)(const void*)>(os_GetProcAddress(lib, "Init"));
  if (!init) {
    err_Messagef("main_StartServer(): \"%s\" has no entry \"Init\"", main_ServerPath);
    return 0;
  }
  // The library stays loaded: the server runs on its thread until the
  // program ends or the next hosted game replaces it.
  if (!init(&main_ServerStart)) {
    err_Message("main_StartServer(): the server did not start");
    return 0;
  }
  return 1;
}

int main_NetworkMenu() {
  // main_CreateSpieler assigns a mission only for numbers from 1 to 253, so 254 keeps a network
  // game without one.
  main_MissionNumber = 254;
  static const int texts[3] = {MAIN_TX_NET_HOST, MAIN_TX_NET_JOIN, MAIN_TX_NET_SAVED};
  static int (*const actions[3])() = {HostNew, JoinNew, Saved};
  int result = 0;
  ButtonMenu(network_loop, texts, 3, actions, &result);
  return result;
}

int main_SavedNetworkMenu() {
  static const int texts[2] = {MAIN_TX_NET_HOST_SAVED, MAIN_TX_NET_JOIN_SAVED};
  static int (*const actions[2])() = {main_HostSavedGame, JoinSaved};
  int result = 0;
  ButtonMenu(saved_loop, texts, 2, actions, &result);
  return result;
}

int main_ChoosePlayerCount() {
  int form = main_OpenDialogForm("Menu\\CHOOSE_PLAYERCOUNT");
  if (!form) return 0;
  int w = d2_GetFormWindow(form, 0);
  d2_SetForm(form, 0);
  io_Text((int)MAIN_TX_PLAYERCOUNT);
  int field = d2_GetWindowObject(form, 0, 0);
  // The form's own first object serves if it is an input field; otherwise a number field is made
  // in its place.
  if (field < 0 || d2_Objects[field].kind != D2_KIND_INPUT) field = d2_OpenInputIconOnWindow(150, 60, 0, 24, D2_IN_NUMBER, w);
  int count = main_PlayerCount < 1 ? 1 : main_PlayerCount > 8 ? 8 : main_PlayerCount;
  d2_SetValue(field, 1, 8, count);
  if (form) {
    int w2 = d2_GetFormWindow(form, 1);
    if (w2 >= 0) {
      d2_CurrentWindow = w2;
      io_Text("%s$A%s", txt_Get(125), txt_Get(126));
    }
  }
  int result = 0;
  while (MASTER(count_loop, MAIN_DIALOG_FLAGS)) {
    int a = main_DialogAnswer(nullptr, 0);
    if (a > 0 && d2_Clicked == D2_ID_OK) {
      intptr_t v = d2_GetValue(field);
      // The value is limited again on the way out, so even a -1 from the field becomes 1.
      main_PlayerCount = v < 1 ? 1 : v > 8 ? 8 : (int)v;
      result = 1;
      Leave();
    } else if (a < 0) {
      Leave();
    }
  }
  d2_CloseForm(form);
  return result;
}

int main_HostNewGame() {
  // Each step can end the attempt with 0, and ButtonMenu then shows its menu again. The start
  // record is filled only when both dialogs were confirmed.
  if (!main_ChoosePlayerCount()) return 0;
  d2_ReleaseBackground();
  if (!main_ChooseStadt(1)) {
    d2_ClearScreen();
    // The background was released for the city map, so a cancelled choice has to set it again
    // before the menu returns.
    int bg = d2_FindBank("_MENUE_BACKGROUND");
    if (bg >= 0) d2_SetBackground(bg);
    return 0;
  }
  snprintf(main_NetCityFile, sizeof main_NetCityFile, "%s/%s.net", "gamedata/cities", main_Stadt);
  // The hosting machine joins its own server through the loopback address.
  snprintf(main_Host, sizeof main_Host, "%s", "127.0.0.1");
  GameModeFlags |= MAIN_MODE_HOST;
  FillStartRecord(1, main_Stadt, main_PlayerCount);
  return 1;
}

int main_HostSavedGame() {
  char name[64] = "";
  if (!menu_LoadNetworkGame(name, sizeof name)) return 0;
  // The same limit of 32 that main_ReadHostEntry sets for the announced save name, so a name
  // accepted here is not refused by the joining machines for its form.
  if (!main_IsPlainFileName(name, 32)) {
    err_Messagef("main_HostSavedGame(): \"%s\" is not a savegame name", name);
    return 0;
  }
  ls_HeaderRec h;
  if (!ReadSavedHeader(name, &h)) {
    err_Messagef("main_HostSavedGame(): \"gamedata/network/%s.SAV\" cannot be read", name);
    return 0;
  }
  snprintf(main_Host, sizeof main_Host, "%s", "127.0.0.1");
  main_PlayerCount = h.humans;
  GameModeFlags |= MAIN_MODE_HOST | MAIN_MODE_NET_SAVED;
  // The town comes from a file and is used as a string next, so its end is forced first.
  h.town[sizeof h.town - 1] = 0;
  FillStartRecord(4, h.town, main_PlayerCount);
  snprintf(main_ServerStart.save_name, sizeof main_ServerStart.save_name, "%.*s",
           (int)sizeof main_ServerStart.save_name - 1, name);
  // These are the bytes a joining machine compares with its own save in main_CollectHosts.
  HeaderIds(h, main_ServerStart.save_header);
  snprintf(main_SaveName, sizeof main_SaveName, "%s", name);
  snprintf(main_NetSaveName, sizeof main_NetSaveName, "%s", name);
  return 1;
}

int main_SearchNetwork(int saved) {
  int form = d2_LoadForm(0, 0, "Menu\\SEARCH_NETWORK");
  if (form <= 0) return 0;
  d2_CenterForm(form);
  int list = d2_GetFormWindow(form, 1);
  if (list >= 0) d2_ClearWindow(list, 1);
  d2_SetForm(form, 0);
  io_Text((int)MAIN_TX_NET_TITLE);
  int row = d2_GetFormWindow(form, 2);
  if (row < 0) row = d2_GetFormWindow(form, 0);
  int join = main_AddChoiceButton(8, 8, txt_Get(MAIN_TX_NET_JOIN_BUTTON), row);
  int again = main_AddChoiceButton(150, 8, txt_Get(MAIN_TX_NET_SEARCH_AGAIN), row);
  int address = main_AddChoiceButton(292, 8, txt_Get(MAIN_TX_NET_ADDRESS), row);
  int buttons[3] = {join, again, address};
  d2_EnableObject(join, 0);
  int marks[MAIN_SEARCH_HOSTS];
  int group = -1;
  int result = 0;
  int search = 1;
  uint32_t last = tb_Ticks;
  while (MASTER(search_loop, MAIN_DIALOG_FLAGS)) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32. The search flag starts at 1, so the first pass searches at once.
    if (search || tb_Ticks - last >= MAIN_SEARCH_REFRESH_TICKS) {
      search = 0;
      sv_ShowWaitBox(MAIN_TX_NET_SEARCHING, 0);
      main_CollectHosts(saved, MAIN_SEARCH_MS);
      sv_CloseWaitBox();
      // Taken after the search, so the time spent listening does not count towards the next
      // refresh.
      last = tb_Ticks;
      // The old group refers to marks of the list being cleared, so it goes first. A refresh
      // thereby also drops the player's selection.
      if (group >= 0) d2_KillRadioGroup(group);
      if (list >= 0) d2_ClearWindow(list, 1);
      group = d2_CreateRadioGroup(0);
      for (int i = 0; i < main_FoundHostCount && list >= 0; i++) {
        const main_FoundHost& h = main_FoundHosts[i];
        char up[40], shape[64];
        int k = 0;
        // The arms are found by the upper-cased city name, "Augsburg" giving
        // "_STADTWAPPEN_AUGSBURG". A city without arms falls back to Berlin's, then to a general
        // bank.
        for (; h.city[k] && k < 39; k++) up[k] = (char)toupper((unsigned char)h.city[k]);
        up[k] = 0;
        snprintf(shape, sizeof shape, "_STADTWAPPEN_%s", up);
        int e = d2_FindBank(shape);
        if (e < 0) e = d2_FindBank("_STADTWAPPEN_BERLIN");
        if (e < 0) e = d2_FindBank("_MISC");
        marks[i] = d2_AddObject(8, 8 + 128 * i, e, list);
        if (marks[i] >= 0) d2_AddRadioButton(group, marks[i]);
        int child = d2_OpenChildWindow(80, 8 + 128 * i, 400, 120, D2_WIN_TEXT, list);
        if (child >= 0) {
          d2_CurrentWindow = child;
          io_Text((int)MAIN_TX_NET_ENTRY, h.address, h.city, h.players);
        }
      }
      // Nothing is selected after a search, which keeps the join button disabled until a host is
      // picked.
      d2_SetRadioGroup(group, -1);
      continue;
    }
    if (group >= 0) d2_UpdateRadioGroup(group);
    int sel = group >= 0 ? d2_GetRadioGroup(group) : -1;
    d2_EnableObject(join, sel >= 0 && sel < main_FoundHostCount);
    int c = main_ClickedChoice(buttons, 3);
    if (c == 0 && sel >= 0 && sel < main_FoundHostCount) {
      const main_FoundHost& h = main_FoundHosts[sel];
      snprintf(main_Host, sizeof main_Host, "%s", h.address);
      // Stored so that main_EnterIp offers this address the next time.
      os_WriteProfileString("Network", "Host", main_Host, main_SettingsPath);
      if (saved) {
        snprintf(main_Stadt, sizeof main_Stadt, "%s", h.city);
        snprintf(main_SaveName, sizeof main_SaveName, "%s", h.save_name);
        snprintf(main_NetSaveName, sizeof main_NetSaveName, "%s", h.save_name);
        GameModeFlags |= MAIN_MODE_NET_SAVED;
      }
      result = 1;
      Leave();
    } else if (c == 1) {
      search = 1;
    } else if (c == 2) {
      d2_ShowForm(form, 0);
      if (main_EnterIp()) {
        result = 1;
        Leave();
      } else {
        d2_ShowForm(form, 1);
      }
    } else if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
      Leave();
    }
  }
  if (group >= 0) d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

int main_EnterIp() {
  char host[261];
  os_GetProfileString("Network", "Host", "127.0.0.1", host, sizeof host, main_SettingsPath);
  int form = main_OpenDialogForm("Menu\\CHOOSENETWORK_IP");
  if (!form) return 0;
  int w = d2_GetFormWindow(form, 0);
  d2_SetForm(form, 0);
  io_Text((int)MAIN_TX_NET_IP);
  int field = d2_OpenInputIconOnWindow(40, 60, 240, 24, D2_IN_TEXT, w);
  d2_SetValue(field, host);
  d2_SetInputFocus(field);
  int ok = main_AddChoiceButton(40, 100, txt_Get(MAIN_TX_NET_IP_OK), w);
  int result = 0;
  while (MASTER(ip_loop, MAIN_DIALOG_FLAGS)) {
    int c = main_ClickedChoice(&ok, 1);
    if (c == 0 || di_Key == MAIN_KEY_ENTER) {
      const char* t = (const char*)d2_GetValue(field);
      // The field can answer with null or -1 in place of a string; both are taken as empty text.
      snprintf(main_Host, sizeof main_Host, "%s", t && t != (const char*)-1 ? t : "");
      os_WriteProfileString("Network", "Host", main_Host, main_SettingsPath);
      result = 1;
      Leave();
    } else if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
      Leave();
    }
  }
  d2_CloseForm(form);
  return result;
}
