// The dialogs before a new single-player game: the city, the difficulty, the
// chronicle and mission, the player's name, arms, sex and faith, and either
// his profession alone or his descent with talents and figure. They fill the
// player's start record, from which the session creates the player's family.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "auf.h"
#include "ch.h"
#include "cm.h"
#include "cut_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "hst.h"
#include "io.h"
#include "lc.h"
#include "ls.h"
#include "main_dialog.h"
#include "main_later.h"
#include "main_menu.h"
#include "os.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

// Asks the player for everything a new game needs, collects it in main_StartRecord, and turns that
// record into a person with parents through command batches. In a single-player game
// main_ChooseStadt runs the later dialogs inside its own loop: the difficulty, then
// main_NewGameMenu with chronicle, person and background, so that a cancel falls back to an
// earlier dialog. In a network game it ends with the city. The dialogs read d2_Clicked and di_Key
// once per MASTER pass and end through sv_MasterLeave. main_CreateSpieler comes last, because it
// reads the finished record; an age of 0 there means that no player was entered.
int32_t main_Eltern[11];
// Filled from the front by AddCity. main_CitySelected and g_markers use the same index, so the
// list must not be rebuilt while the city dialog is open.
char main_Cities[MAIN_MAX_CITIES][33];
int main_CityCount;
int main_CitySelected = -1;
// When set, WaitBatch calls this in place of sv_NetworkStep to move the batch forward.
int (*main_BatchStep)();
// Belongs to main_ChooseFigur while that dialog runs and is null again after it. It can also be
// null in between, when a figure could not be made.
ch_t* main_ChoiceFigure;

// The dialog works with the position in this table, not the group number: position 7 stands for
// group 11.
const int main_ProfessionGroups[MAIN_PROFESSION_GROUPS] = {1, 2, 3, 4, 5, 6, 7, 11};
// Both parent tables are read with the parent's choice from 0 to 4, the same number that picks the
// talent this parent raises in main_ChooseTalente.
const uint8_t main_FatherBeruf[5] = {28, 49, 4, 55, 16};
const uint8_t main_MotherBeruf[5] = {28, 37, 4, 0, 73};
// The number beside each model is added to the first entry of the character icons to give the
// portrait. main_ChooseFigur has the lengths 8 and 7 written out, so they must change with these
// tables.
const main_FigureModel main_MaleFigures[8] = {
    {"patrizier_MANN2", 87}, {"wirt2_DICKER", 107}, {"ratsherr2_KUTTE", 99}, {"offizier_SOLDAT", 85},
    {"abt_KUTTE", 0},        {"buerger_MANN", 23},  {"dieb3_MANN2", 41},     {"handwerker2_MANN", 59},
};
const main_FigureModel main_FemaleFigures[7] = {
    {"bauerin_FRAU", 16}, {"buergerin_FRAU", 31},    {"buergerin3_FRAU", 37}, {"handwerkerin3_FRAU", 67},
    {"magd_FRAU", 77},    {"patrizierin_FRAU", 91}, {"zigeunerin_FRAU", 116},
};

// ------------------------------------------------------------ shared helpers

const char* main_Text(intptr_t text) {
  // One argument carries either a text id or a string pointer: values below 18432 are ids. The
  // unsigned cast sends a negative value to the pointer branch, so -1 for "no text" must not be
  // passed.
  if ((uintptr_t)text < 18432) return txt_Get((int)text);
  return reinterpret_cast<const char*>(text);
}

// Takes part n, counted from 0, of a text split by '|': from "a|b|c", part 1 is "b". With too few
// parts out stays empty, and a part that is too long is cut to size - 1 characters.
void main_TextPart(int text_id, int n, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char* t = txt_Get(text_id);
  if (!t) return;
  for (int i = 0; i < n && t; i++) {
    t = strchr(t, '|');
    if (t) t++;
  }
  if (!t) return;
  const char* end = strchr(t, '|');
  int len = end ? (int)(end - t) : (int)strlen(t);
  if (len > size - 1) len = size - 1;
  memcpy(out, t, (size_t)len);
  out[len] = 0;
}

int main_ClickedChoice(const int* choices, int count) {
  if (d2_Clicked == -1 || !d2_ClickedObject) return -1;
  // The distance between the pointers is the object's index in d2_Objects, which is the form in
  // which the dialogs keep their buttons.
  int o = (int)(d2_ClickedObject - d2_Objects);
  for (int i = 0; i < count; i++)
    if (choices[i] >= 0 && choices[i] == o) return i;
  return -1;
}

// Returns 1 for confirm, -1 for cancel and 0 for neither. The choices are tested first, so a click
// on one of them only selects, even if Enter is down in the same pass. A null list is fine with
// count 0.
int main_DialogAnswer(const int* choices, int count) {
  if (main_ClickedChoice(choices, count) >= 0) return 0;
  if (d2_Clicked == D2_ID_OK || di_Key == MAIN_KEY_ENTER) return 1;
  if (d2_Clicked == D2_ID_CANCEL || di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) return -1;
  return 0;
}

int main_OpenDialogForm(const char* name) {
  int form = d2_LoadForm(0, 0, name);
  // Failed loads, zero or negative, are all turned into 0, so callers need just one test.
  if (form <= 0) return 0;
  d2_CenterForm(form);
  return form;
}

int main_AddChoiceButton(int x, int y, const char* text, int window) {
  return d2_OpenButton(x, y, d2_FindBank("_BUTTON_MENU"), text ? text : "", window);
}

const char* main_FieldText(int field) {
  // Both -1 and 0 mean that the field has no text. The result is then an empty string, so callers
  // can print it without a test.
  intptr_t v = d2_GetValue(field);
  return v == -1 || v == 0 ? "" : reinterpret_cast<const char*>(v);
}

int main_GetGameOption(const char* key, int fallback) {
  return os_GetProfileInt("Game", key, fallback, main_SettingsPath);
}

void main_SetGameOption(const char* key, int value) {
  // Sixteen bytes hold the longest int, "-2147483648", with its terminator.
  char v[16];
  snprintf(v, sizeof v, "%d", value);
  os_WriteProfileString("Game", key, v, main_SettingsPath);
}

namespace {

// Each loop function stores a number of its own, which keeps the bodies different and so the
// addresses handed to MASTER distinct.
volatile int g_sink;
void city_loop() { g_sink = 1; }
void difficulty_loop() { g_sink = 2; }
void history_loop() { g_sink = 3; }
void player_loop() { g_sink = 4; }
void kind_loop() { g_sink = 5; }
void talent_loop() { g_sink = 6; }
void profession_loop() { g_sink = 7; }
void figure_loop() { g_sink = 8; }

// Does not overwrite a leave request that is already pending.
void Leave() {
  if (sv_MasterLeave == 0) sv_MasterLeave = 1;
}

void RunScript(const char* path) {
  // Holds the caller until the script is over. An id of 0 means that there is nothing to wait for.
  int id = cut_RunScript(path);
  if (id) cut_WaitScript(id);
}

// A null input gives an empty string. The size must be at least 1, since the terminator is written
// in any case.
void Upper(const char* in, char* out, int size) {
  int i = 0;
  for (; in && in[i] && i < size - 1; i++) out[i] = (char)toupper((unsigned char)in[i]);
  out[i] = 0;
}

// A text found by its label with the city's upper-cased name, -1 none.
int CityText(const char* fmt, const char* city, int next) {
  // The format must hold exactly one %s for the name: "Augsburg" with the description format gives
  // "_STADTAUSWAHL_AUGSBURG_BESCHR+0". The offset next is added only to a label that was found, so
  // -1 stays a clear sign of failure.
  char up[40], label[96];
  Upper(city, up, sizeof up);
  snprintf(label, sizeof label, fmt, up);
  int id = txt_GetLabelIndex(label);
  return id < 0 ? -1 : id + next;
}

void ShowCityDescription(int window, const char* city) {
  if (window < 0) return;
  d2_ClearWindow(window, 0);
  d2_CurrentWindow = window;
  int a = CityText("_STADTAUSWAHL_%s_BESCHR+0", city, 0);
  if (a < 0) {
    io_Text((intptr_t)city);
    return;
  }
  // The description is made of two texts that must stand one after the other in the text table,
  // because only the first is looked up by label.
  io_Text("%s$A%s", txt_Get(a), txt_Get(a + 1));
}

int SelectedIn(int group) { return group >= 0 ? d2_GetRadioGroup(group) : -1; }

}  // namespace

// ------------------------------------------------------------ city choice

namespace {

// Reads one city file's header into the list; 0 when it cannot be read.
int AddCity(const char* path) {
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  ls_HeaderRec h;
  // The header is read only if the file opened, and the file is closed whether or not the header
  // was good.
  int ok = f && ls_ReadHeader(f, &h);
  if (f) vfs_fclose(f);
  if (!ok) {
    err_Messagef("main_ChooseStadt(): the city file \"%s\" cannot be read", path);
    return 0;
  }
  h.town[sizeof h.town - 1] = 0;
  // The list takes the town name stored in the header, not the file's name. The caller has to make
  // sure there is a free place, as none is checked here.
  snprintf(main_Cities[main_CityCount++], sizeof main_Cities[0], "%s", h.town);
  return 1;
}

}  // namespace

// Returns the number of cities, 0 when there is none, and -1 as soon as one file cannot be read.
// AddCity has reported that file already, so main_ChooseStadt prints its own message only for 0.
int main_ListCities(int network) {
  main_CityCount = 0;
  const char* ext = network ? ".NET" : ".CTY";
  t_vfs_dir* dir = vfs_FindDir("GAMEDATA/CITIES", vfs_root);
  if (!dir) return 0;
  for (int i = 0; i < dir->num_files && main_CityCount < MAIN_MAX_CITIES; i++) {
    const char* name = dir->files[i].name;
    size_t n = strlen(name);
    // The length is tested first, because name + n - 4 would point before a shorter name.
    if (n < 4 || strcasecmp(name + n - 4, ext) != 0) continue;
    char path[VFS_PATH_SIZE];
    snprintf(path, sizeof path, "gamedata/cities/%s", name);
    if (!AddCity(path)) return -1;
  }
  // A city may also keep its world in a folder of its name, beside its
  // other files ("Augsburg/Augsburg.cty"), where the session reads it.
  for (t_vfs_dir* sub = dir->child; sub && main_CityCount < MAIN_MAX_CITIES; sub = sub->next) {
    char city[VFS_NAME_SIZE];
    snprintf(city, sizeof city, "%s", sub->name);
    size_t n = strlen(city);
    // The folder's name can end in a slash, which would spoil both the comparison and the path
    // below.
    if (n && city[n - 1] == '/') city[n - 1] = 0;
    for (int i = 0; i < sub->num_files; i++) {
      const char* name = sub->files[i].name;
      size_t m = strlen(name);
      // The file must be called like its folder plus the extension. For "Augsburg" the length has
      // to be 8 + 4 = 12, and only then are the first 8 and the last 4 characters compared, both
      // without regard to case.
      if (m != strlen(city) + 4 || strncasecmp(name, city, strlen(city)) != 0 || strcasecmp(name + m - 4, ext) != 0)
        continue;
      char path[VFS_PATH_SIZE + 2 * VFS_NAME_SIZE];
      snprintf(path, sizeof path, "gamedata/cities/%s/%s", city, name);
      if (!AddCity(path)) return -1;
    }
  }
  return main_CityCount;
}

namespace {

enum { CITY_UNIVERSE = 0, CITY_PICK_MASK = D3_MASK_POINT | D3_MASK_MESH, CITY_DAY_PHASE = 0, TOWER_STEPS = 40 };
const char kMarkerStock[] = "sp_STADTPUNKT_K";
const char kMarkerAnim[] = "sonstiges\\STADTPUNKT_ANM_K.baf";
const char kTowerStock[] = "sp_STADTTURM";
const char kTowerAnim[] = "sonstiges\\wimpel_STADTTURM.baf";
// This prefix and the city's name form the marker's object name, by which main_CityOfObject finds
// the city again.
const char kMarkerPrefix[] = "stadt_";
// Markers of the cities not chosen are dimmed, as disabled controls are.
const uint8_t kDimmed = 128, kLit = 255;

// Null where the map has no place for the city, so each use tests for it. main_ChooseStadt makes
// the markers and removes them.
d3_Object* g_markers[MAIN_MAX_CITIES];

int OpenCityForm(const char* name) {
  int form = d2_LoadForm(0, 0, name);
  if (form <= 0) return 0;
  d2_AlignForm(form, 1);
  return form;
}

void MarkerPlace(const d3_Object* marker, float pos[3]) { d3_GetWorldPosition(marker, marker->Position, pos); }

// The chosen city's marker stands lit, the others dimmed. They stay on the
// map (hidden markers could not be picked), so that the player can change
// his mind as often as he likes.
void LightMarkers(int chosen) {
  for (int i = 0; i < main_CityCount; i++) {
    d3_Object* m = g_markers[i];
    if (!m) continue;
    // The argument is compared with the index, so a chosen value outside the list would dim all
    // markers.
    uint8_t v = i == chosen ? kLit : kDimmed;
    d3_SetObjectTreeTint(m, v, v, v);
  }
}

}  // namespace

int main_CityOfObject(const d3_Object* o) {
  // The array's size counts the terminating zero, hence the - 1. "stadt_Augsburg" leaves
  // "Augsburg", which must match the list exactly, case included. Other objects of the scene, and
  // a null from a pick that hit nothing, give -1.
  if (!o || strncmp(o->Name, kMarkerPrefix, sizeof kMarkerPrefix - 1) != 0) return -1;
  const char* city = o->Name + sizeof kMarkerPrefix - 1;
  for (int i = 0; i < main_CityCount; i++)
    if (strcmp(main_Cities[i], city) == 0) return i;
  return -1;
}

d3_Object* main_CreateStadtPunkt(const char* city) {
  if (!city || !*city) return nullptr;
  char up[40], dummy_name[64];
  // The map's places carry the city's name in capitals, as in "dummy_AUGSBURG", while the marker
  // keeps the name as listed, because main_CityOfObject compares it with the list.
  Upper(city, up, sizeof up);
  snprintf(dummy_name, sizeof dummy_name, "dummy_%s", up);
  d3_Object* dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, dummy_name);
  if (!dummy) {
    err_Messagef("main_CreateStadtPunkt(): the map has no place \"%s\"", dummy_name);
    return nullptr;
  }
  float pos[3];
  d3_GetWorldPosition(dummy, dummy->Position, pos);
  const float rot[3] = {0, 0, 0};
  d3_Object* o = d3_CreateStockObject(nullptr, pos, rot, kMarkerStock);
  if (!o) {
    err_Messagef("main_CreateStadtPunkt(): the marker \"%s\" cannot be made", kMarkerStock);
    return nullptr;
  }
  o->PickMask |= 4 | 1;
  d3_ShowObject(o, 1);
  d3_RelightObject(o, 0);
  d3t_PlayObjectAnim(o, kMarkerAnim, 0);
  snprintf(o->Name, sizeof o->Name, "%s%s", kMarkerPrefix, city);
  int info = CityText("_STADTAUSWAHL_%s_INFO+0", city, 0);
  // Without an information text the city's name itself is passed as a pointer. From
  // main_ChooseStadt it points into main_Cities, which outlives the markers.
  RegisterStatusText(o->Name, info >= 0 ? (intptr_t)info : reinterpret_cast<intptr_t>(city), 0);
  return o;
}

int main_ChooseStadt(int network) {
  // The status texts, the current universe and the menu picture are changed for the map and put
  // back at the end. A new way out of this function has to restore the same things.
  sv_ClearStatusTexts();
  int previous = d3_CurUniverse;
  // Without the universe the dialog still works: no markers are made and map clicks are ignored,
  // but the preselected city can be confirmed.
  int scene = d3_SelectUniverse(CITY_UNIVERSE);
  if (scene) {
    main_ViewThroughSceneCamera();
    d3_SetDayPhase(CITY_DAY_PHASE, 0.0f, 1.0f, 1);
  }
  int n = main_ListCities(network);
  if (n <= 0) {
    if (n == 0) err_Message("main_ChooseStadt(): no city file in \"gamedata/cities\"");
    if (scene) d3_SelectUniverse(previous);
    return 0;
  }
  // The menu's picture would cover the map; it comes back afterwards. Without
  // a loaded map (no backdrop scene in the universe) the picture stays, so the
  // dialogs never stand on a black screen.
  int background = d2_Background;
  if (scene && d3_CurUniversePtr && d3_CurUniversePtr->SceneName[0]) d2_Background = -1;
  for (int i = 0; i < MAIN_MAX_CITIES; i++) g_markers[i] = nullptr;
  for (int i = 0; scene && i < n; i++) g_markers[i] = main_CreateStadtPunkt(main_Cities[i]);
  // The fifth city stands preselected (the first when there are fewer).
  main_CitySelected = n > 4 ? 4 : 0;
  snprintf(main_Stadt, sizeof main_Stadt, "%s", main_Cities[main_CitySelected]);
  d3_Object* tower = nullptr;
  // If the city has no marker, the tower is not made at all and later changes of city skip the
  // move.
  if (d3_Object* m = g_markers[main_CitySelected]) {
    float pos[3];
    MarkerPlace(m, pos);
    const float rot[3] = {0, 0, 0};
    tower = d3_CreateStockObject(nullptr, pos, rot, kTowerStock);
    if (tower) d3t_PlayObjectAnim(tower, kTowerAnim, 0);
    else err_Messagef("main_ChooseStadt(): the tower \"%s\" cannot be made", kTowerStock);
  }
  RunScript("Startmenu/A_Stadtwahl.esc");

  // Both forms keep their heights, above and below the map.
  int header = OpenCityForm("Menu\\CHOOSECITY_HEADER");
  int form = OpenCityForm("Menu\\CHOOSECITY");
  if (header) {
    d2_SetForm(header, 0);
    io_Text(5841);
  }
  int text_window = -1;
  if (form) {
    d2_SetForm(form, 0);
    io_Text(125);
    text_window = d2_GetFormWindow(form, 1);
  }
  d3_SetViewport((float)d2_ScreenWidth, (float)d2_ScreenHeight, 0, 0, d3_ViewProjection[0], d3_ViewProjection[1],
                 d3_ViewProjection[2], (float)d2_ScreenWidth, (float)d2_ScreenHeight);
  ShowCityDescription(text_window, main_Stadt);
  LightMarkers(main_CitySelected);
  int result = 0;
  while (MASTER(city_loop, MAIN_DIALOG_FLAGS)) {
    // A left click on the map, not on the forms, picks the city under it.
    if (scene && di_Buttons[DI_LCLICK] && d2_Clicked == -1 && d2_PointerWindow < 0) {
      int c = main_CityOfObject(d3_PickObject(di_Frame.x, di_Frame.y, CITY_PICK_MASK, 0));
      // A click on the city already chosen does nothing, so its text is not drawn again and the
      // tower does not start a new move.
      if (c >= 0 && c != main_CitySelected) {
        main_CitySelected = c;
        snprintf(main_Stadt, sizeof main_Stadt, "%s", main_Cities[c]);
        if (tower && g_markers[c]) {
          float pos[3];
          MarkerPlace(g_markers[c], pos);
          // The tower glides to the new marker over TOWER_STEPS steps and keeps its rotation.
          d3t_MoveObjectTo(tower, pos, tower->Rotation, TOWER_STEPS, 0);
        }
        ShowCityDescription(text_window, main_Stadt);
        LightMarkers(c);
      }
      // A click used on the map is not read as an answer to the dialog as well.
      continue;
    }
    int a = main_DialogAnswer(nullptr, 0);
    if (a < 0) {
      Leave();
    } else if (a > 0) {
      if (network) {
        result = 1;
        Leave();
        continue;
      }
      if (form) d2_ShowForm(form, 0);
      if (header) d2_ShowForm(header, 0);
      // The second dialog opens only after the first was confirmed. A cancel in either brings back
      // the map and both forms with the chosen city unchanged.
      if (main_ChooseDifficulty() && main_NewGameMenu()) {
        result = 1;
        Leave();
        continue;
      }
      if (form) d2_ShowForm(form, 1);
      if (header) d2_ShowForm(header, 1);
    }
  }
  if (form) d2_CloseForm(form);
  if (header) d2_CloseForm(header);
  if (tower) {
    d3t_StopAllAnims(tower);
    d3_RemoveObject(tower);
  }
  // Taken by reference, so that the array itself is cleared. The unused places were set to null
  // before the markers were made and are skipped.
  for (d3_Object*& m : g_markers) {
    if (m) d3_RemoveObject(m);
    m = nullptr;
  }
  sv_ClearStatusTexts();
  d2_Background = background;
  if (scene) d3_SelectUniverse(previous);
  return result;
}

// ------------------------------------------------------------ difficulty

int main_ChooseDifficulty() {
  int form = main_OpenDialogForm("menu\\choosecharacter_intro");
  if (!form) return 0;
  d2_SetForm(form, 0);
  io_Text(5845);
  // A click on a button only moves the selection, because main_DialogAnswer reports 0 for it.
  // Confirming reads the radio group, and only then is the setting written.
  int w = d2_GetFormWindow(form, 1);
  int buttons[5];
  int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < 5; i++) {
    buttons[i] = main_AddChoiceButton(16, 8 + 34 * i, txt_Get(6306 + i), w);
    if (buttons[i] >= 0) d2_AddRadioButton(group, buttons[i]);
  }
  int option = main_GetGameOption("difficulty", 1);
  // A stored value outside 0 to 4, such as 7, falls back to 1.
  d2_SetRadioGroup(group, option >= 0 && option <= 4 ? option : 1);
  int result = 0;
  while (MASTER(difficulty_loop, MAIN_DIALOG_FLAGS)) {
    d2_UpdateRadioGroup(group);
    int a = main_DialogAnswer(buttons, 5);
    if (a > 0) {
      int sel = SelectedIn(group);
      main_Difficulty = sel >= 0 && sel <= 4 ? sel : 1;
      main_SetGameOption("difficulty", main_Difficulty);
      result = 1;
    }
    // Confirm and cancel both end the loop; they differ only in result.
    if (a) Leave();
  }
  d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

// ------------------------------------------------------------ chronicle and mission

int main_NewGameMenu() {
  // Works in two nested loops. The outer one asks for the chronicle, the inner one for the player
  // and then his background. Cancelling the background returns to the player's data, cancelling
  // those returns to the chronicle, and leaving the chronicle ends with 0.
  int form = main_OpenDialogForm("Menu\\CHOOSEHISTORY");
  if (!form) return 0;
  int german = io_GetLanguageIndex() == 0;
  d2_SetForm(form, 0);
  io_Text(5846);
  int w = d2_GetFormWindow(form, 1);
  // German offers the game's own chronicle beside the historic one.
  const int texts_de[3] = {5848, 5849, 5850};
  const int modes_de[3] = {1, 2, 0};
  const int texts_xx[2] = {5848, 5850};
  const int modes_xx[2] = {1, 0};
  // Texts and modes are parallel arrays: in German the second button stands for mode 2, in other
  // languages for mode 0. A stored mode that is not offered, such as 2 outside German, preselects
  // the first button.
  const int* texts = german ? texts_de : texts_xx;
  const int* modes = german ? modes_de : modes_xx;
  int count = german ? 3 : 2;
  // Up to three chronicles and, at index count, the entry that goes back. Places not used stay at
  // -1, which the click test ignores.
  int buttons[4] = {-1, -1, -1, -1};
  int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < count; i++) {
    buttons[i] = main_AddChoiceButton(16, 8 + 34 * i, txt_Get(texts[i]), w);
    if (buttons[i] >= 0) d2_AddRadioButton(group, buttons[i]);
  }
  // The last entry goes back: a text button with the cancel option.
  buttons[count] = main_AddChoiceButton(16, 8 + 34 * count, txt_Get(1155), w);
  if (buttons[count] >= 0) d2_Objects[buttons[count]].options |= D2_OPT_CANCEL;
  int mode = main_GetGameOption("historie", 1);
  int pre = 0;
  for (int i = 0; i < count; i++)
    if (modes[i] == mode) pre = i;
  d2_SetRadioGroup(group, pre);

  int result = 0, coming_back = 0;
  while (MASTER(history_loop, MAIN_DIALOG_FLAGS)) {
    d2_UpdateRadioGroup(group);
    int a = main_DialogAnswer(buttons, count);
    // The back entry lies beyond the count given to main_DialogAnswer, so it is tested on its own,
    // and it overrides whatever answer was found.
    if (main_ClickedChoice(buttons + count, 1) == 0) a = -1;
    if (a < 0) {
      Leave();
      break;
    }
    if (a == 0) continue;
    int sel = SelectedIn(group);
    int chosen = di_Key == MAIN_KEY_ENTER ? 0 : (sel >= 0 && sel < count ? modes[sel] : 0);
    hst_SetMode(chosen);
    main_SetGameOption("historie", chosen);
    d2_ShowForm(form, 0);
    // The mission is kept in two places: main_CreateSpieler tests main_MissionNumber but assigns
    // the mission from the start record, so both have to be set together.
    main_StartRecord.mission = auf_ChooseHistorie();
    main_MissionNumber = main_StartRecord.mission;
    coming_back = 0;
    for (;;) {
      // The script plays only on arrival from the chronicle, not when the player comes back from a
      // later dialog.
      if (!coming_back) RunScript("Startmenu/B_Persoenliches.esc");
      if (!main_ChoosePlayer(198, 0)) {
        RunScript("Startmenu/A_Stadtwahl.esc");
        break;  // back to the chronicle choice
      }
      // 1 leads to the descent and 0 to the profession alone; anything else goes back to the
      // player's data.
      int kind = main_ChooseCharacterKind();
      if (kind == 1) {
        // The descent scene takes a moment to set up; its dialog closes the box.
        sv_ShowWaitBox(main_DescentTexts[MAIN_DESCENT_WAIT_TEXT], 0);
        if (main_ChooseEltern()) {
          result = 1;
          break;
        }
        d3_ResetUniverses();
        coming_back = 1;
      } else if (kind == 0) {
        if (main_ChooseProfession((uint32_t)198)) {
          // Without a descent the talents come from the profession's own table. If there is none,
          // the record's talents stay as they were.
          if (const uint8_t* t = gm_GetBerufTalente(main_StartRecord.beruf))
            for (int i = 0; i < 5; i++) main_StartRecord.talents[i] = t[i];
          int icons = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
          main_StartRecord.portrait = icons >= 0 ? icons + MAIN_PORTRAIT_PROFESSION_ONLY : -1;
          result = 1;
          break;
        }
        coming_back = 1;
      } else {
        coming_back = 1;
      }
    }
    if (result) {
      Leave();
      break;
    }
    d2_ShowForm(form, 1);
  }
  // A loop left by break still has its frame on the stack: end it.
  while (sv_MasterLeave && MASTER(history_loop, MAIN_DIALOG_FLAGS)) {
  }
  d2_KillRadioGroup(group);
  d2_CloseForm(form);
  // Giving up clears all mode flags, so nothing of the abandoned start reaches the next menu
  // choice.
  if (result) GameModeFlags |= MAIN_MODE_SINGLE;
  else GameModeFlags = 0;
  return result;
}

// ------------------------------------------------------------ player data

int main_ChoosePlayer(uint32_t flags, int flag) {
  PlayerStartRecord& r = main_StartRecord;
  const char* ini = main_SettingsPath;
  // The record is filled from the settings before the form opens, so each step has a value the
  // player can simply keep, and the saving at the end has something to write even when the form
  // does not load.
  os_GetProfileString("Network", "Name", "Vorname", r.first_name, sizeof r.first_name, ini);
  os_GetProfileString("Network", "Familienname", "Nachname", r.family_name, sizeof r.family_name, ini);
  int wappen = os_GetProfileInt("Network", "Wappen", 0, ini);
  if (wappen < 0 || wappen >= MAIN_WAPPEN_COUNT) wappen = 0;
  // The record holds the bank entry of the arms, the settings hold the plain index; the first
  // entry is added here and taken off again when saving.
  r.wappen = MAIN_WAPPEN_FIRST + wappen;
  r.sex = (uint8_t)(os_GetProfileInt("Network", "Geschlecht", 0, ini) ? 1 : 0);
  r.faith = (uint8_t)(os_GetProfileInt("Network", "Glauben", 0, ini) ? 1 : 0);

  int form = main_OpenDialogForm("Menu\\CHOOSEPLAYER");
  int result = 0;
  if (form) {
    int w = d2_GetFormWindow(form, 0);
    char city[96];
    // If no proper name is found for the city, its internal name is shown.
    if (!init_GetStadtName(main_Stadt, city, sizeof city) || !city[0]) snprintf(city, sizeof city, "%s", main_Stadt);
    d2_SetForm(form, 0);
    io_Text(5861, city);
    ShowTxt(16, 40, txt_Get(5862), w);
    int first = d2_OpenInputIconOnWindow(140, 36, 200, 24, D2_IN_TEXT, w);
    ShowTxt(16, 72, txt_Get(5863), w);
    int family = d2_OpenInputIconOnWindow(140, 68, 200, 24, D2_IN_TEXT, w);
    d2_SetValue(first, r.first_name);
    d2_SetValue(family, r.family_name);
    d2_SetInputMax(first, 12);
    d2_SetInputMax(family, 12);
    ShowTxt(16, 108, txt_Get(5866), w);
    int sex[2] = {main_AddChoiceButton(140, 104, txt_Get(5867), w), main_AddChoiceButton(290, 104, txt_Get(5868), w)};
    ShowTxt(16, 146, txt_Get(5869), w);
    int faith[2] = {main_AddChoiceButton(140, 142, txt_Get(5870), w), main_AddChoiceButton(290, 142, txt_Get(5871), w)};
    for (int i = 0; i < 2; i++) {
      if (sex[i] >= 0) d2_SetObjectWidth(sex[i], 140);
      if (faith[i] >= 0) d2_SetObjectWidth(faith[i], 140);
    }
    ShowTxt(16, 184, txt_Get(5873), w);
    int shields[MAIN_WAPPEN_COUNT];
    int per_row = (d2_Windows[w].width - 32) / 48;
    // At least one per row, since the number is used as a divisor below. At a width of 400, (400 -
    // 32) / 48 gives 7, so shield 9 stands in column 2 of row 1, at 176, 256.
    if (per_row < 1) per_row = 1;
    for (int i = 0; i < MAIN_WAPPEN_COUNT; i++)
      shields[i] = d2_AddObject(80 + (i % per_row) * 48, 208 + (i / per_row) * 48, MAIN_WAPPEN_FIRST + i, w);
    int back = main_AddChoiceButton(16, d2_Windows[w].height - 40, txt_Get(126), w);
    // The order matters, because the step tests below use fixed positions: 0 and 1 are the sexes,
    // 2 and 3 the faiths, the shields start at 4, and the back button is last.
    int choices[2 + 2 + MAIN_WAPPEN_COUNT + 1];
    int nc = 0;
    for (int b : sex) choices[nc++] = b;
    for (int b : faith) choices[nc++] = b;
    for (int b : shields) choices[nc++] = b;
    choices[nc++] = back;

    // The step names what is asked next: 0 first name, 1 family name, 2 sex, 3 faith, 4 arms, and
    // 5 when all is done. Controls of earlier steps stay enabled, but a click on a sex, faith or
    // shield counts only in its own step.
    int step = 0;
    auto enable = [&]() {
      d2_EnableObject(first, 1);
      d2_EnableObject(family, step >= 1);
      for (int b : sex) d2_EnableObject(b, step >= 2);
      for (int b : faith) d2_EnableObject(b, step >= 3);
      for (int b : shields) d2_EnableObject(b, step >= 4);
      if (step == 0) d2_SetInputFocus(first);
      if (step == 1) d2_SetInputFocus(family);
      if (step >= 2) d2_KillInputFocus();
    };
    enable();
    while (MASTER(player_loop, flags)) {
      int c = main_ClickedChoice(choices, nc);
      int back_now = c == nc - 1 || di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE;
      if (back_now) {
        // On the first step, going back cancels the dialog, unless flag is set: then the player
        // cannot leave it this way.
        if (step == 0) {
          if (!flag) Leave();
        } else {
          step--;
          enable();
        }
        continue;
      }
      int before = step;
      // The tests form one else-if chain, so a single Enter moves on by one step and cannot run
      // through both names at once.
      if (step == 0 && di_Key == MAIN_KEY_ENTER) step = 1;
      else if (step == 1 && di_Key == MAIN_KEY_ENTER) step = 2;
      else if (step == 2 && (c == 0 || c == 1)) {
        r.sex = (uint8_t)c;
        step = 3;
      } else if (step == 3 && (c == 2 || c == 3)) {
        r.faith = (uint8_t)(c - 2);
        step = 4;
      } else if (step == 4 && c >= 4 && c < 4 + MAIN_WAPPEN_COUNT) {
        r.wappen = MAIN_WAPPEN_FIRST + (c - 4);
        step = 5;
      } else if (step == 4 && di_Key == MAIN_KEY_ENTER) {
        // Enter on the last step keeps the arms read from the settings.
        step = 5;
      }
      if (step != before) {
        // Names are taken over with each step forward. Text typed and then abandoned by going back
        // is not copied at that moment.
        snprintf(r.first_name, sizeof r.first_name, "%s", main_FieldText(first));
        snprintf(r.family_name, sizeof r.family_name, "%s", main_FieldText(family));
        if (step < 5) enable();
      }
      if (step == 5) {
        r.father_beruf = r.mother_beruf = 0;
        // Any age but 0 marks the record as filled for main_CreateSpieler. The parents'
        // professions are cleared, because only main_ChooseTalente sets them.
        r.age = 18;
        result = 1;
        Leave();
      }
    }
    d2_CloseForm(form);
  }
  // Also done after a cancel, so what was entered up to the last completed step is offered again
  // the next time.
  os_WriteProfileString("Network", "Name", r.first_name, ini);
  os_WriteProfileString("Network", "Familienname", r.family_name, ini);
  char v[16];
  snprintf(v, sizeof v, "%d", (int)(r.wappen - MAIN_WAPPEN_FIRST));
  os_WriteProfileString("Network", "Wappen", v, ini);
  snprintf(v, sizeof v, "%d", r.sex);
  os_WriteProfileString("Network", "Geschlecht", v, ini);
  snprintf(v, sizeof v, "%d", r.faith);
  os_WriteProfileString("Network", "Glauben", v, ini);
  return result;
}

// ------------------------------------------------------------ character kind

int main_ChooseCharacterKind() {
  int form = main_OpenDialogForm("menu\\choosecharacter_intro");
  // 255 stands for no answer, whether the form failed or the player cancelled; main_NewGameMenu
  // then shows the player's data again.
  if (!form) return 255;
  d2_SetForm(form, 0);
  if (main_StartRecord.mission != 255) io_Text("%s$A%s", txt_Get(5877), txt_Get(5878));
  else io_Text(5877);
  int w = d2_GetFormWindow(form, 1);
  char a[64], b[64];
  // Both captions come from a single text, divided by '|'.
  main_TextPart(5879, 0, a, sizeof a);
  main_TextPart(5879, 1, b, sizeof b);
  int buttons[2] = {main_AddChoiceButton(16, 8, a, w), main_AddChoiceButton(16, 42, b, w)};
  int group = d2_CreateRadioGroup(0);
  for (int x : buttons)
    if (x >= 0) d2_AddRadioButton(group, x);
  d2_SetRadioGroup(group, 0);
  int result = 255;
  while (MASTER(kind_loop, MAIN_DIALOG_FLAGS)) {
    d2_UpdateRadioGroup(group);
    int ans = main_DialogAnswer(buttons, 2);
    // The result runs against the button order: the first button, index 0, gives 1 for the
    // descent, and the second gives 0 for the profession.
    if (ans > 0) result = SelectedIn(group) == 1 ? 0 : 1;
    if (ans) Leave();
  }
  d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

// ------------------------------------------------------------ descent

int main_ChooseTalente() {
  int32_t* e = main_Eltern;
  // The parents' share is a floor that the player cannot take away. Two parents with the same
  // choice add up on one talent; a choice outside 0 to 4 adds nothing.
  int base[5] = {0, 0, 0, 0, 0};
  for (int parent : {MAIN_ELTERN_FATHER, MAIN_ELTERN_MOTHER})
    if (e[parent] >= 0 && e[parent] < 5) base[e[parent]] += MAIN_TALENT_PARENT;
  for (int i = 0; i < 5; i++) e[MAIN_ELTERN_TALENTS + i] = base[i];
  // From here on points only move between the pool and the talents, so their sum stays the same
  // however often the player clicks.
  int pool = MAIN_TALENT_POOL;

  int form = main_OpenDialogForm("menu\\choosecharacter_talent");
  if (!form) return 0;
  d2_SetForm(form, 0);
  io_Text(5880);
  int w = d2_GetFormWindow(form, 1);
  // Five talent bars and, at index 5, the bar that shows the points left.
  int bars[6], minus[5], plus[5];
  int minus_entry = 1214, plus_entry = 1215;
  for (int i = 0; i < 5; i++) {
    int y = 8 + 36 * i;
    char label[96];
    io_TextToBuffer(label, "%s:$N", txt_Get(4819 + i));
    ShowTxt(8, y + 2, label, w);
    bars[i] = d2_OpenSlider(150, y + 4, 160, 0, MAIN_TALENT_MAX, 114, 0x42, w);
    minus[i] = d2_AddObject(320, y, minus_entry, w);
    plus[i] = d2_AddObject(352, y, plus_entry, w);
  }
  ShowTxt(8, 8 + 36 * 5 + 2, txt_Get(5881), w);
  bars[5] = d2_OpenSlider(150, 8 + 36 * 5 + 4, 160, 0, MAIN_TALENT_POOL, 114, 0x42, w);
  int ok = main_AddChoiceButton(8, 8 + 36 * 6 + 8, txt_Get(5882), w);
  int result = 0;
  auto refresh = [&]() {
    for (int i = 0; i < 5; i++) {
      int v = e[MAIN_ELTERN_TALENTS + i];
      if (bars[i] >= 0) d2_SetValue(bars[i], 0, MAIN_TALENT_MAX, v);
      // The buttons are enabled under the same conditions that the click code tests, so a control
      // that could do nothing appears disabled.
      d2_EnableObject(plus[i], pool > 0 && v < MAIN_TALENT_MAX);
      d2_EnableObject(minus[i], v > base[i]);
    }
    if (bars[5] >= 0) d2_SetValue(bars[5], 0, MAIN_TALENT_POOL, pool);
  };
  refresh();
  while (MASTER(talent_loop, MAIN_DIALOG_FLAGS)) {
    int clicked = d2_Clicked != -1 && d2_ClickedObject ? (int)(d2_ClickedObject - d2_Objects) : -1;
    int changed = 0;
    for (int i = 0; i < 5 && clicked >= 0; i++) {
      int32_t& v = e[MAIN_ELTERN_TALENTS + i];
      if (clicked == plus[i] && pool > 0 && v < MAIN_TALENT_MAX) {
        // The step is the smallest of the normal step, the points left and the room below the
        // maximum. With one point left, just one is moved.
        int step = pool < MAIN_TALENT_STEP ? pool : MAIN_TALENT_STEP;
        if (v + step > MAIN_TALENT_MAX) step = MAIN_TALENT_MAX - v;
        v += step;
        pool -= step;
        changed = 1;
      } else if (clicked == minus[i] && v > base[i]) {
        // Takes back no more than was added above the parents' share.
        int step = v - base[i] < MAIN_TALENT_STEP ? v - base[i] : MAIN_TALENT_STEP;
        v -= step;
        pool += step;
        changed = 1;
      }
    }
    if (changed) {
      refresh();
      // The click has been used for a talent, so it is not read as an answer too.
      continue;
    }
    // The test for clicked >= 0 matters: without a click it is -1, which would equal an OK button
    // that could not be made and confirm the dialog by itself.
    int ans = (clicked >= 0 && clicked == ok) || di_Key == MAIN_KEY_ENTER ? 1
              : (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE || d2_Clicked == D2_ID_CANCEL) ? -1 : 0;
    if (ans > 0) {
      PlayerStartRecord& r = main_StartRecord;
      // The record is written only on confirming. main_Eltern keeps the values of a cancelled try
      // until the next call resets them.
      for (int i = 0; i < 5; i++) r.talents[i] = (uint8_t)e[MAIN_ELTERN_TALENTS + i];
      int f = e[MAIN_ELTERN_FATHER], m = e[MAIN_ELTERN_MOTHER];
      // The choice becomes a profession code through the table; without a valid choice the code is
      // 0.
      r.father_beruf = f >= 0 && f < 5 ? main_FatherBeruf[f] : 0;
      r.mother_beruf = m >= 0 && m < 5 ? main_MotherBeruf[m] : 0;
      result = 1;
    }
    if (ans) Leave();
  }
  d2_CloseForm(form);
  return result;
}

// ------------------------------------------------------------ profession

int main_ChooseProfession(uint32_t flags) {
  int form = main_OpenDialogForm("Menu\\CHOOSEPROFESSION");
  if (!form) return 0;
  d2_SetForm(form, 0);
  io_Text(5904);
  int w = d2_GetFormWindow(form, 1);
  int objects[MAIN_PROFESSION_GROUPS];
  int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < MAIN_PROFESSION_GROUPS; i++) {
    int g = main_ProfessionGroups[i];
    // The 100 added here is taken off again when drawing. Position 4 lies in column 1 of row 1, so
    // x is 196 and y is 180, and the picture stands at 104, 88 with its text at y 140.
    int x = (i % 3) * 96 + 100, y = (i / 3) * 80 + 100;
    objects[i] = d2_AddObject(x - 100 + 8, y - 100 + 8, 1349 + g, w);
    ShowTxt(x - 100 + 8, y - 100 + 60, txt_Get(446 + g), w);
    if (objects[i] >= 0) d2_AddRadioButton(group, objects[i]);
  }
  int chosen = -1;
  int result = 0;
  while (MASTER(profession_loop, flags)) {
    // The radio group turns Enter into a click on its highlighted group and
    // swallows the key; that click names the group by its bank entry, not
    // as OK, so Enter is taken here as choosing that group and confirming.
    const int enter = di_Key == MAIN_KEY_ENTER;
    d2_UpdateRadioGroup(group);
    int clicked = d2_Clicked != -1 && d2_ClickedObject ? (int)(d2_ClickedObject - d2_Objects) : -1;
    if (enter && clicked < 0) {
      const int sel = SelectedIn(group);
      for (int i = 0; i < MAIN_PROFESSION_GROUPS && sel >= 0; i++)
        if (objects[i] >= 0 && d2_Clicked == d2_ObjectId(d2_Objects[objects[i]]) && d2_HoverObject == objects[i])
          clicked = objects[i];
    }
    for (int i = 0; i < MAIN_PROFESSION_GROUPS; i++)
      if (clicked >= 0 && clicked == objects[i]) {
        chosen = i;
        // The group's code at rank 1 goes into the record at the click, before confirming, so
        // after a cancel the last clicked profession remains there. A negative code leaves the old
        // one.
        int code = gm_GetRankCode(main_ProfessionGroups[i], 1);
        if (code >= 0) main_StartRecord.beruf = (uint8_t)code;
      }
    int ans = enter ? 1 : main_DialogAnswer(objects, MAIN_PROFESSION_GROUPS);
    if (ans > 0 && chosen < 0) ans = 0;   // OK means nothing before a choice
    if (ans > 0) result = 1;
    if (ans) Leave();
  }
  d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

// ------------------------------------------------------------ figure

namespace {

const char kPlayerDummy[] = "dummy_SPIELER";
const char kChooseEffect[] = "Effekte/choose_character.esc";
enum { MAX_LEAVING = 8 };

// The figure of a model at the player's place, hidden, fading in.
ch_t* ShowFigure(const char* model) {
  d3_Object* dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, kPlayerDummy);
  if (!dummy) {
    err_Messagef("main_ChooseFigur(): the scene has no place \"%s\"", kPlayerDummy);
    return nullptr;
  }
  const float origin[3] = {0, 0, 0};
  ch_t* f = ch_Load(model, origin);
  if (!f) {
    err_Messagef("main_ChooseFigur(): the figure \"%s\" cannot be made", model);
    return nullptr;
  }
  ch_SetToDummy(f, dummy);
  ch_SnapToFloor(f, 1);
  // Hidden before the fade is queued, so the figure does not appear at full strength first. The
  // caller owns the figure and has to kill it.
  ch_SetVisible(f, 0);
  ch_AddAction(f, CH_ACT_FADE, 1);
  return f;
}

}  // namespace

int main_ChooseFigur() {
  PlayerStartRecord& r = main_StartRecord;
  // Depends on the sex in the record, so main_ChoosePlayer has to come before this dialog.
  const main_FigureModel* list = r.sex ? main_FemaleFigures : main_MaleFigures;
  int count = r.sex ? 7 : 8;
  int cur = 0;
  auto apply = [&]() {
    // Model and portrait are set together, so the record matches the figure on show at any time.
    // Without loaded icons the portrait is -1.
    snprintf(r.figure, sizeof r.figure, "%s", list[cur].model);
    int icons = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
    r.portrait = icons >= 0 ? icons + list[cur].portrait : -1;
  };
  apply();
  main_ChoiceFigure = ShowFigure(list[cur].model);
  // Figures fading out after a change; each goes once its fade is done.
  ch_t* leaving[MAX_LEAVING] = {};
  float s = d2_Scale > 0 ? d2_Scale : 1.0f;
  // These objects lie on the screen, not in a form, so their places are scaled by hand: at scale
  // 1.5 the right arrow stands at 720, 555.
  int right = d2_CreateObject((int)((150 + 330) * s), (int)(370 * s), 17);
  int left = d2_CreateObject((int)(330 * s), (int)(370 * s), 18);
  int ok = d2_CreateObject((int)((70 + 330) * s), (int)((45 + 370) * s), 1216);
  int result = 0;
  while (MASTER(figure_loop, MAIN_DIALOG_FLAGS)) {
    for (ch_t*& f : leaving)
      if (f && !f->Queue) {
        ch_Kill(f);
        f = nullptr;
      }
    int clicked = d2_Clicked != -1 && d2_ClickedObject ? (int)(d2_ClickedObject - d2_Objects) : -1;
    int step = 0;
    if ((clicked >= 0 && clicked == right) || di_Key == MAIN_KEY_PLUS) step = 1;
    if ((clicked >= 0 && clicked == left) || di_Key == MAIN_KEY_MINUS) step = -1;
    if (step) {
      // The count is added before the remainder, because C++ would give a negative result for -1:
      // from 0 one step left, with 8 figures, gives 7.
      cur = (cur + step + count) % count;
      apply();
      if (ch_t* old = main_ChoiceFigure) {
        ch_AddAction(old, CH_ACT_FADE, 0);
        int slot = -1;
        for (int i = 0; i < MAX_LEAVING && slot < 0; i++)
          if (!leaving[i]) slot = i;
        // More changes than fades can follow: the oldest goes at once.
        if (slot < 0) {
          ch_Kill(leaving[0]);
          for (int i = 1; i < MAX_LEAVING; i++) leaving[i - 1] = leaving[i];
          slot = MAX_LEAVING - 1;
        }
        leaving[slot] = old;
      }
      // Started without waiting, unlike RunScript, so the loop goes on and both fades can run.
      cut_RunScript(kChooseEffect);
      main_ChoiceFigure = ShowFigure(list[cur].model);
      continue;
    }
    if ((clicked >= 0 && clicked == ok) || di_Key == MAIN_KEY_ENTER) {
      result = 1;
      Leave();
    } else if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
      Leave();
    }
  }
  for (int o : {right, left, ok})
    if (o >= 0) d2_KillObject(o);
  // Figures still fading are removed along with the current one. Only the model name and the
  // portrait in the record outlast the dialog.
  for (ch_t* f : leaving)
    if (f) ch_Kill(f);
  if (main_ChoiceFigure) ch_Kill(main_ChoiceFigure);
  main_ChoiceFigure = nullptr;
  return result;
}

// ------------------------------------------------------------ the player's family

namespace {

// Runs network steps until the batch has been executed; its result.
int WaitBatch() {
  // A limit on the steps, so a batch that does not come back ends in an error and not in an
  // endless wait. A 0 from cm_CheckBatch means still pending; any other value is passed on, and
  // callers take a negative one as failure.
  for (int i = 0; i < 100000; i++) {
    int c = cm_CheckBatch();
    if (c != 0) return c;
    if (main_BatchStep) main_BatchStep();
    else sv_NetworkStep();
  }
  err_Message("main_CreateSpieler(): the batch did not come back");
  return -1;
}

}  // namespace

int main_CreateSpieler() {
  auf_InitAuftraege();
  PlayerStartRecord& r = main_StartRecord;
  // No player was entered, so there is nothing to create, and this counts as success.
  if (r.age == 0) return 1;
  char first[17], family[17];
  snprintf(first, sizeof first, "%.*s", (int)sizeof first - 1, r.first_name);
  snprintf(family, sizeof family, "%.*s", (int)sizeof family - 1, r.family_name);

  // The work takes three batches in a row, because each needs results of the one before: the
  // player first, then the parents, and last the links that use all three ids.
  cm_BeginBatch();
  int ps = cm_RequestCreatePlayerChr(-1, -1, 16, r.beruf, r.wappen, r.sex, r.faith, first, family);
  cm_EndBatch();
  if (ps < 0 || WaitBatch() < 0) {
    err_Message("main_CreateSpieler(): the player's person was not created");
    return 0;
  }
  PlayerRecord* player = gm_GetPlayerById(cm_GetRequestResult(ps));
  if (!player) return 0;

  cm_BeginBatch();
  int ms = cm_RequestCreateChr(9, -1, -1, 32 + RandomInt(4), -1, r.mother_beruf, 0, 1);
  int fs = cm_RequestCreateChr(9, -1, -1, 32 + RandomInt(4), -1, r.father_beruf, 0, 0);
  cm_EndBatch();
  if (ms < 0 || fs < 0 || WaitBatch() < 0) {
    err_Message("main_CreateSpieler(): the parents were not created");
    return 0;
  }
  PlayerRecord* mother = gm_GetPlayerById(cm_GetRequestResult(ms));
  PlayerRecord* father = gm_GetPlayerById(cm_GetRequestResult(fs));
  if (!mother || !father) return 0;
  int32_t pid = player->PlayerID, mid = mother->PlayerID, fid = father->PlayerID;

  // The links and names go through field patches, so that every machine
  // writes them alike.
  cm_BeginBatch();
  char name[16];
  // The patch sends all 16 bytes, so the buffer is cleared first; otherwise stray bytes behind the
  // name would go along.
  memset(name, 0, sizeof name);
  snprintf(name, sizeof name, "%s", player->FamilyName);
  cm_BeginFieldPatch(father, fid);
  cm_AddFieldSet(1, 16, offsetof(PlayerRecord, FamilyName), name);
  cm_RequestSetFields();
  struct Parent {
    PlayerRecord* p;
    // Crosswise: the mother's entry carries the father's id, and the father's entry the mother's.
    int32_t spouse;
    int first_text;
  } parents[2] = {{mother, fid, 448 + 348 + RandomInt(112)}, {father, mid, 448 + 151 + RandomInt(191)}};
  for (const Parent& pa : parents) {
    cm_BeginFieldPatch(pa.p, pa.p->PlayerID);
    uint16_t fam = player->Family;
    int32_t wappen = player->Wappen;
    cm_AddFieldSet(2, 1, offsetof(PlayerRecord, Family), &fam);
    cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Wappen), &wappen);
    // One value at the start of Children, which makes the player the parent's first child.
    cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Children), &pid);
    cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Spouse), &pa.spouse);
    cm_RequestSetFields();
    char fn[16];
    memset(fn, 0, sizeof fn);
    const char* t = txt_Get(pa.first_text);
    snprintf(fn, sizeof fn, "%s", t ? t : "");
    cm_BeginFieldPatch(pa.p, pa.p->PlayerID);
    cm_AddFieldSet(1, 16, offsetof(PlayerRecord, FirstName), fn);
    // The parent's figure model comes from its appearance row (that of its
    // sex and profession), as the town's persons get theirs.
    char model[sizeof pa.p->Model];
    // Cleared because the whole field is sent. Without an appearance row the model goes out empty.
    memset(model, 0, sizeof model);
    if (const AppearanceRow* row = sim_GetAppearanceRow(pa.p->Slot))
      snprintf(model, sizeof model, "%.*s", (int)sizeof model - 1, row->model);
    cm_AddFieldSet(1, (int)sizeof model, offsetof(PlayerRecord, Model), model);
    cm_RequestSetFields();
  }
  cm_BeginFieldPatch(player, pid);
  cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Father), &fid);
  cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Mother), &mid);
  // A local of exactly four bytes, matching the element size given to the patch.
  int32_t portrait = r.portrait;
  cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Portrait), &portrait);
  uint8_t talents[5];
  memcpy(talents, r.talents, 5);
  cm_AddFieldSet(1, 5, offsetof(PlayerRecord, Talente), talents);
  cm_RequestSetFields();
  // An empty figure name leaves the model the person was created with.
  if (r.figure[0]) cm_RequestChangeChrModel(pid, r.figure);

  // The three relations in both directions, since an opinion is set from one person towards the
  // other and not for both at once.
  const int32_t pairs[6][2] = {{pid, fid}, {fid, pid}, {pid, mid}, {mid, pid}, {fid, mid}, {mid, fid}};
  for (const auto& pr : pairs) cm_RequestChangeOpinion(pr[0], pr[1], 127, 0);
  // Each parent gets a draw of its own: a draw of 0 gives 500 * 32 = 16000, and a draw of 100
  // gives 19200.
  for (int32_t parent : {fid, mid}) cm_RequestMoveWare(parent, -1, gm_CurrentTown, (RandomInt(512) + 500) * 32);
  cm_EndBatch();
  WaitBatch();

  // 0 is free play and 255 no choice: neither enters a mission.
  if (main_MissionNumber > 0 && main_MissionNumber < 254) auf_AssignAuftrag(player, r.mission);
  return 1;
}

