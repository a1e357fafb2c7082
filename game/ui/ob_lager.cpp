// The storage options of an own building: new storage slots and a higher
// storage level, paid at once and built over time by the actions that add
// slots (type 18) and raise the level (type 19). An order while one of them
// runs raises its count by a command instead of starting another.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_he.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "main.h"
#include "main_later.h"
#include "ob_handel.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "txt.h"

namespace {

enum {
  // The level names are consecutive texts, so 259 to 262 name levels 0 to 3. NET_WAIT_STEPS counts
  // network steps, not a span of time.
  HE_SLOTS = 18, HE_LEVEL = 19, KIND_ROOM = 2, EVT_STORAGE = 29, MODE_TUTORIAL = 0x80, BOX_CONFIRM = 257,
  TXT_TITLE = 246, TXT_FIRST = 250, TXT_PRICE = 251, TXT_PENDING = 252, TXT_NONE_PENDING = 253, TXT_SECOND = 254,
  TXT_LEVEL = 255, TXT_SLOTS = 256, TXT_PRICE_ONE = 257, TXT_PENDING_ONE = 258, TXT_NONE_ONE = 259,
  TXT_LEVEL_NAMES = 259, TXT_CHOOSE = 263, TXT_NEW_FIRST = 264, TXT_NEW_SECOND = 265, TXT_NEW_ONE = 266,
  TXT_CANCEL = 267, TXT_FIRST_FULL = 268, TXT_SECOND_FULL = 269, TXT_ALL_DONE = 270, TXT_LEVEL_CONFIRM = 271,
  TXT_BTN_SLOT = 247, TXT_BTN_LEVEL = 248, TXT_BTN_RUNNING = 249,
  WIN_GRID = 1, WIN_INFO = 2, WIN_TITLE = 3, WIN_BUTTONS = 4,
  // The family's investment total: its 21st int32 word of the totals.
  DYN_INVESTMENT = 18 + 80, NET_WAIT_STEPS = 3000,
};
const char kForm[] = "Handel\\Handel_Lageroptionen";
const char kSlotForm[] = "Handel\\Handel_Lager_Neuer_Slot";

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// The running extensions of a building: the slot actions for each kind and
// the level action (their HandlungIds, -1 none) with their pending counts.
struct Running {
  // A count is set only together with its id, so it stays 0 while the id is -1. first and second
  // may name the same action.
  int32_t first = -1, second = -1, level = -1;
  int32_t pending_first = 0, pending_second = 0, pending_level = 0;
};
// Walks the slot actions, then the level actions aimed at this building, and keeps the first match
// for each count. The bytes read are those order() writes: 4 for the first kind or the level, 8
// for the second kind.
Running running(const GebaeudeInst* g) {
  Running r;
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_SLOTS, &v); ok; ok = he_NextOfType(&v)) {
    if (v.target != g->GebID || !v.data) continue;
    // A zero word means that the action adds no slots of that kind. With words 1 and 0 only first
    // is taken, so an order for the second kind finds -1 and starts its own action.
    if (r.first < 0 && he_GetI32(v.data, 4) != 0) r.first = v.id, r.pending_first = he_GetI32(v.data, 4);
    if (r.second < 0 && he_GetI32(v.data, 8) != 0) r.second = v.id, r.pending_second = he_GetI32(v.data, 8);
  }
  for (bool ok = he_FirstOfType(HE_LEVEL, &v); ok; ok = he_NextOfType(&v))
    if (v.target == g->GebID && v.data && r.level < 0) r.level = v.id, r.pending_level = he_GetI32(v.data, 4);
  return r;
}

// The limit comes from the building's prototype, by a different field for a stock than for other
// storage. A missing prototype gives 0, so no slot is offered.
int max_first(const GebaeudeInst* g, const ObjektInst* s) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return 0;
  return s->ObjProt == OBJ_STOCK ? gp->LagerRohMax : gp->LagerAllgMax;
}
// Only a stock has a second kind of slot; for other storage the limit is 0.
int max_second(const GebaeudeInst* g, const ObjektInst* s) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  return gp && s->ObjProt == OBJ_STOCK ? gp->LagerProdMax : 0;
}

// Raises word `word` of a running action by one on every machine.
void raise_pending(int32_t id, int word) {
  const Handlung* h = he_FindById(id);
  if (!h) return;
  // The change is made in a copy and sent as a command, so the local record stays untouched here.
  // Word 1 lies at byte 4: if it holds 2, the block goes out with 3.
  uint8_t data[HE_TYPE_DATA_SIZE];
  memcpy(data, h->Data, sizeof data);
  he_SetI32(data, 4 * word, he_GetI32(data, 4 * word) + 1);
  cm_RequestSetHEData(h->State, id, data);
}

// Pays an extension with its investment total in one group and orders it:
// the running action's count goes up, or a new action starts.
bool order(GebaeudeInst* g, ObjektInst* storage, int type, int32_t price, int32_t running_id, int word, int32_t w1,
           int32_t w2) {
  PlayerRecord* p = current_player();
  if (!p || !sv_CheckCash(p, price, gm_CurrentTown)) return false;
  // Payment, investment total and action are all requested between this call and
  // cm_RequestGroupEnd(), which must get the same name.
  cm_RequestGroupBegin(type == HE_SLOTS ? "lager_slot" : "lager_ausbau");
  const int paid = cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, price);
  if (Dynastie* d = gm_GetDynasty(p))
    if (cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, DYN_INVESTMENT, &price)) cm_RequestAddFields();
  if (running_id >= 0) {
    raise_pending(running_id, word);
  } else {
    const PlayerRecord* occ = g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
    HandlungRequest r{};
    r.Typ = static_cast<uint8_t>(type);
    r.Owner = occ ? occ->PlayerID : p->PlayerID;
    r.Target = g->GebID;
    r.Start = gm_Now;
    r.Flags = 1;
    // Word 0 is the storage object, words 1 and 2 are the amounts running() reads back. The first
    // order of the first kind writes 1 and 0; the next finds that action and raises word 1 to 2.
    he_SetI32(r.Daten, 0, storage->ObjID);
    he_SetI32(r.Daten, 4, w1);
    he_SetI32(r.Daten, 8, w2);
    cm_RequestCreateHE(&r);
  }
  cm_RequestGroupEnd(type == HE_SLOTS ? "lager_slot" : "lager_ausbau");
  // A bounded wait for the payment, so that the panel shows the new state.
  int i = 0;
  // The wait ends when the request is no longer pending, when the program quits or after 3000
  // steps. A negative paid is not waited for.
  for (; paid >= 0 && cm_GetRequestState(paid) == CM_PENDING && i < NET_WAIT_STEPS && !main_QuitProgram; ++i)
    sv_NetworkStep();
  if (i == NET_WAIT_STEPS) err_Message("ob_LagerOptionen(): the payment did not come back in time");
  // True only for a payment that was carried out. ob_LagerOptionen() ignores the result and reads
  // the actions again in its next frame.
  return paid >= 0 && cm_GetRequestState(paid) == CM_DONE;
}

void lager_loop() { ob_LagerOptionen(nullptr); }
void slot_loop() { ob_LagerNeuerSlot(nullptr, nullptr, 0, 0); }

// Looks in the first KIND_ROOM object, or in the building if there is none, for a stock and then
// for a general store. The last resort is a stock anywhere in the building. May return null.
ObjektInst* find_storage(GebaeudeInst* g) {
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_KIND, static_cast<int>(KIND_ROOM));
  gm_List list = room ? gm_ListOf(room) : gm_ListOf(g);
  ObjektInst* s = gm_FindFirstObjekt(list, 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
  if (!s) s = gm_FindFirstObjekt(list, 2, GM_OK_PROT, static_cast<int>(OBJ_GENERAL_STORE), GM_OK_DEEP);
  if (!s) s = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
  return s;
}

}  // namespace

// Returns 1 for the first kind, 2 for the second and 0 for cancel, failure or a null argument. The
// counts a and b must include pending slots: with 4 built, 2 pending and a limit of 6, a is 6 and
// the kind shows as full.
int ob_LagerNeuerSlot(ObjektInst* storage, GebaeudeInst* g, int a, int b) {
  if (!storage || !g) return 0;
  const int form = d2_LoadForm(0, 0, kSlotForm);
  if (form <= 0) {
    err_Messagef("ob_LagerNeuerSlot(): cannot open the form %s", kSlotForm);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(static_cast<int>(TXT_CHOOSE));
  const int w = d2_GetFormWindow(form, 1);
  char labels[2][128] = {};
  int buttons[2] = {-1, -1}, answers[2] = {0, 0}, n = 0;
  // A full kind keeps its button but gets answer 0, which disables the button below and makes the
  // click loop pass over it.
  auto offer = [&](bool open, int text, int full, int answer) {
    if (open) io_TextToBuffer(labels[n], text, static_cast<int32_t>(OB_LAGER_SLOT_PRICE));
    else io_TextToBuffer(labels[n], full);
    answers[n] = open ? answer : 0;
    ++n;
  };
  if (storage->ObjProt == OBJ_GENERAL_STORE) {
    offer(a < max_first(g, storage), TXT_NEW_ONE, TXT_SECOND_FULL, 1);
  } else {
    offer(a < max_first(g, storage), TXT_NEW_FIRST, TXT_FIRST_FULL, 1);
    offer(b < max_second(g, storage), TXT_NEW_SECOND, TXT_SECOND_FULL, 2);
  }
  const char* captions[2] = {labels[0], labels[1]};
  if (w >= 0) sv_CreateButtonRow(w, 8, buttons, n, captions);
  for (int i = 0; i < n; ++i)
    if (buttons[i] >= 0 && !answers[i]) d2_EnableObject(buttons[i], 0);
  d2_SetForm(form, 2);
  io_Text(static_cast<int>(TXT_CANCEL));
  int result = 0;
  while (MASTER(slot_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    for (int i = 0; i < n; ++i)
      if (buttons[i] >= 0 && answers[i] && d2_Clicked != -1 && d2_HoverObject == buttons[i]) {
        result = answers[i];
        sv_MasterLeave = 1;
      }
  }
  d2_CloseForm(form);
  return result;
}

// Runs the panel until the player leaves; orders are placed from inside the loop. Returns 1 only
// when sv_CheckGebBlocked() stops it, and 0 otherwise, also without a storage or form.
int ob_LagerOptionen(GebaeudeInst* g) {
  if (!g) return 0;   // the loop's own entry on the frame stack
  if (sv_CheckGebBlocked(g)) return 1;
  ObjektInst* storage = find_storage(g);
  if (!storage) return 0;
  // Opens the event. Each way out after this point has to send the closing call with 1, including
  // the form failure.
  FTOnEvent(EVT_STORAGE, g, 0, 0);
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("ob_LagerOptionen(): cannot open the form %s", kForm);
    FTOnEvent(EVT_STORAGE, nullptr, 1, 0);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, WIN_TITLE);
  io_Text(static_cast<int>(TXT_TITLE));
  const int frame = d2_GetFormWindow(form, 0);
  const int header = d2_FindBank("_RAHMEN_STANDARD");
  if (frame >= 0 && header >= 0) d2_AddObject(14, 8, header, frame);
  int buttons[2] = {-1, -1};
  const int bw = d2_GetFormWindow(form, WIN_BUTTONS);
  const char* captions[2] = {txt_Get(TXT_BTN_SLOT), txt_Get(TXT_BTN_LEVEL)};
  if (bw >= 0) sv_CreateButtonRow(bw, 6, buttons, 2, captions);
  const bool tutorial = (GameModeFlags & MODE_TUTORIAL) != 0;
  if (tutorial && buttons[1] >= 0) d2_EnableObject(buttons[1], 0);
  init_ResetHandelListen();
  d2_SetMouseCursor(0, 0);
  const int info = d2_GetFormWindow(form, WIN_INFO);
  bool finished = false;
  char shown[1024] = "";
  while (MASTER(lager_loop, MF_SET_PANEL)) {
    // Actions can finish and commands can arrive while the panel is open, so the counts are read
    // anew in each frame.
    const Running r = running(g);
    const int first = storage->Werte[0], second = storage->Werte[1], level = storage->Menge;
    const bool general = storage->ObjProt == OBJ_GENERAL_STORE;
    const int m1 = max_first(g, storage), m2 = max_second(g, storage);
    // The options as text, written again only when they change.
    char text[1024];
    char part[256];
    text[0] = 0;
    auto add = [&](const char* s) { strncat(text, s, sizeof text - strlen(text) - 1); };
    if (general) {
      io_TextToBuffer(part, static_cast<int>(TXT_SLOTS), first, m1);
      add(part);
      io_TextToBuffer(part, static_cast<int>(TXT_PRICE_ONE), static_cast<int32_t>(OB_LAGER_SLOT_PRICE));
      add(part);
      if (r.pending_first) io_TextToBuffer(part, static_cast<int>(TXT_PENDING_ONE), r.pending_first);
      else io_TextToBuffer(part, static_cast<int>(TXT_NONE_PENDING));   // 259 names level 0 too
      add(part);
    } else {
      io_TextToBuffer(part, static_cast<int>(TXT_FIRST), first, m1);
      add(part);
      io_TextToBuffer(part, static_cast<int>(TXT_PRICE), static_cast<int32_t>(OB_LAGER_SLOT_PRICE));
      add(part);
      if (r.pending_first) io_TextToBuffer(part, static_cast<int>(TXT_PENDING), r.pending_first);
      else io_TextToBuffer(part, static_cast<int>(TXT_NONE_PENDING));
      add(part);
      io_TextToBuffer(part, static_cast<int>(TXT_SECOND), second, m2);
      add(part);
      io_TextToBuffer(part, static_cast<int>(TXT_PRICE), static_cast<int32_t>(OB_LAGER_SLOT_PRICE));
      add(part);
      if (r.pending_second) io_TextToBuffer(part, static_cast<int>(TXT_PENDING), r.pending_second);
      else io_TextToBuffer(part, static_cast<int>(TXT_NONE_PENDING));
      add(part);
    }
    // The level selects its name by offset, clamped to 0..3: level 2 gives text 261, level 5 still
    // gives 262.
    io_TextToBuffer(part, static_cast<int>(TXT_LEVEL), static_cast<int>(TXT_LEVEL_NAMES) + (level < 0 ? 0 : level > 3 ? 3 : level),
                    static_cast<int32_t>(OB_LAGER_LEVEL_PRICE));
    add(part);
    // shown is as large as text, so the copy is complete and an unchanged text compares equal in
    // the next frame.
    if (info >= 0 && strcmp(text, shown)) {
      d2_ClearWindow(info, 0);
      d2_SetForm(form, WIN_INFO);
      io_Text(io_Literal(text));
      snprintf(shown, sizeof shown, "%s", text);
    }
    // Pending slots count as built: 4 built and 1 pending of 6 leave room for one more order. For
    // a stock, room in either kind is enough.
    const bool slot_free = general ? first + r.pending_first < m1 : (first + r.pending_first < m1 || second + r.pending_second < m2);
    if (!finished && level > 2 && !slot_free) {
      // Everything is built: the buttons go and the panel says so.
      finished = true;
      if (buttons[1] >= 0) d2_ShowObject(buttons[1], 0);
      if (buttons[0] >= 0) d2_ShowObject(buttons[0], 0);
      d2_SetForm(form, WIN_BUTTONS);
      io_Text(static_cast<int>(TXT_ALL_DONE));
    }
    if (!finished) {
      if (buttons[0] >= 0) d2_EnableObject(buttons[0], slot_free ? 1 : 0);
      if (buttons[1] >= 0) {
        // One level step runs at a time, and level 3 is the last. The click test below repeats
        // these conditions, so both must be changed together.
        d2_EnableObject(buttons[1], !tutorial && level <= 2 && r.level < 0 ? 1 : 0);
        d2_SetButtonTxt(buttons[1], txt_Get(r.level >= 0 ? TXT_BTN_RUNNING : TXT_BTN_LEVEL));
      }
    }
    if (storage->ObjProt == OBJ_GENERAL_STORE) {
      lc_InitSlotRaster3(g, storage);
      lc_DrawSlotRaster3(form, WIN_GRID, 1, g);
    } else {
      lc_InitSlotRaster(g, storage);
      lc_DrawSlotRaster(form, WIN_GRID, 0, g);
    }
    if (di_Buttons[DI_RCLICK] && FTIsInputAllowed()) {
      sv_MasterLeave = 1;
      continue;
    }
    if (finished || d2_Clicked == -1) continue;
    if (buttons[0] >= 0 && d2_HoverObject == buttons[0] && slot_free) {
      const int answer = ob_LagerNeuerSlot(storage, g, first + r.pending_first, second + r.pending_second);
      // The word and the amounts must agree: word 1 with 1, 0 for the first kind, word 2 with 0, 1
      // for the second. An id of -1 makes order() start a new action.
      if (answer == 1) order(g, storage, HE_SLOTS, OB_LAGER_SLOT_PRICE, r.first, 1, 1, 0);
      if (answer == 2) order(g, storage, HE_SLOTS, OB_LAGER_SLOT_PRICE, r.second, 2, 0, 1);
    } else if (buttons[1] >= 0 && d2_HoverObject == buttons[1] && !tutorial && level <= 2 && r.level < 0) {
      PlayerRecord* p = current_player();
      // Cash is tested before the question is put and again in order(), as it may change while the
      // box is open.
      if (!p || !sv_CheckCash(p, OB_LAGER_LEVEL_PRICE, gm_CurrentTown)) continue;
      char q[256];
      io_TextToBuffer(q, static_cast<int>(TXT_LEVEL_CONFIRM), static_cast<int32_t>(OB_LAGER_LEVEL_PRICE));
      // r.level is below 0 in this branch, so a level order starts a new action and does not raise
      // a running one.
      if (sv_QuestionBox(io_Literal(q), BOX_CONFIRM)) order(g, storage, HE_LEVEL, OB_LAGER_LEVEL_PRICE, r.level, 1, 1, 0);
    }
  }
  sv_RestoreCamera();
  d2_CloseForm(form);
  init_ResetHandelListen();
  FTOnEvent(EVT_STORAGE, nullptr, 1, 0);
  return 0;
}
