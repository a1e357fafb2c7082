// Carts of a building: buying a new one, selling them, sending one on a
// transport and ending its transport. Purchases and sales are money moves
// and object commands grouped with their payment; a transport is an action
// that command 28 creates on every machine.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_handel.h"
#include "sv_box.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "txt.h"

namespace {

enum {
  HE_MSGBOX = 17,
  TXT_NEW_CART_INFO = 213, TXT_NEW_CART_CONFIRM = 214, TXT_NEW_CART_BUY = 215, TXT_NEW_CART_BUTTON = 216,
  TXT_SELL_CONFIRM = 217, TXT_FOURTH_CART = 238, TXT_CART_NAMES = 2767, TXT_OBJ_NAME = 2151,
  BOX_CONFIRM = 257, EVT_SEND = 36,
  WIN_PICTURES = 1, WIN_INFO = 2, WIN_BUY = 3,
  // The family's investment total: its 21st int32 word of the totals.
  DYN_INVESTMENT = 18 + 80,
};
const int kCartProts[3] = {OBJ_CART_SMALL, OBJ_CART_MIDDLE, OBJ_CART_BIG};
const char kNewCartForm[] = "Handel\\Handel_Transport_neuer_Karren";

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

int32_t cart_value(int prot, int condition) {
  return static_cast<int32_t>(eval_ObjektPreis2Credits(prot, condition));
}

// Adds to the family's investment total by a field patch, so that every
// machine counts it (the request joins the group its caller has open).
void add_investment(const PlayerRecord* p, int32_t amount) {
  Dynastie* d = p ? gm_GetDynasty(p) : nullptr;
  if (!d || amount == 0) return;
  if (cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, DYN_INVESTMENT, &amount))
    cm_RequestAddFields();
}

void new_cart_loop() { ob_NeuerKarren(nullptr); }

}  // namespace

int ob_KarrenIconOffsets(int cart_prot, int out[3]) {
  switch (cart_prot) {
    case OBJ_CART_SMALL: out[0] = 81; return 1;
    case OBJ_CART_MIDDLE: out[0] = 48; out[1] = 113; return 2;
    case OBJ_CART_BIG: out[0] = 17; out[1] = 82; out[2] = 147; return 3;
    default: return 0;
  }
}

int32_t ob_KarrenRepairPrice(const int* prots, const int* conditions, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    const int damage = conditions[i] >= 100 ? 0 : 100 - (conditions[i] < 0 ? 0 : conditions[i]);
    sum = static_cast<float>(static_cast<int32_t>(sum + eval_ObjektPreis2Credits(prots[i], 100) * 0.008f * damage));
  }
  return static_cast<int32_t>(sum);
}

int ob_KarrenRepairMinutes(const int* conditions, int n) {
  int worst = 0;
  for (int i = 0; i < n; ++i) {
    const int damage = conditions[i] >= 100 ? 0 : 100 - (conditions[i] < 0 ? 0 : conditions[i]);
    if (damage > worst) worst = damage;
  }
  return 4 * worst;
}

int32_t ob_KarrenSaleValue(const int* prots, const int* conditions, int n) {
  int64_t v = 0;
  for (int i = 0; i < n; ++i) v += cart_value(prots[i], conditions[i]);
  return static_cast<int32_t>(0.4 * static_cast<double>(v));
}

void ob_EndKarrenMessages(const ObjektInst* cart) {
  if (!cart) return;
  // Collected first: the walk's state is shared and the requests must not
  // run inside it.
  int32_t ids[64];
  int n = 0;
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_MSGBOX, &v); ok && n < 64; ok = he_NextOfType(&v))
    if (v.target == cart->ObjID) ids[n++] = v.id;
  for (int i = 0; i < n; ++i) cm_RequestSetHE(-1, ids[i]);
}

void ob_CancelKarrenHandlung(ObjektInst* cart) {
  if (!cart) return;
  he_ActionView v;
  int32_t found = -1;
  for (bool ok = he_FirstOfType(HE_TRANSPORT, &v); ok; ok = he_NextOfType(&v))
    if (v.data && he_GetI32(v.data, 0) == cart->ObjID) {
      found = v.id;
      break;
    }
  if (found != -1) cm_RequestSetHE(-1, found);
}

int32_t ob_SendKarrenBefehl(int slot, ObjektInst* cart, GebaeudeInst* source, GebaeudeInst* destination) {
  if (!cart || !source || !destination || slot < 0 || slot >= GM_PLAYERS) return 0;
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0;
  ob_EndKarrenMessages(cart);
  if (!FTCheckAction(EVT_SEND, destination, 0, 0)) return 0;
  HandlungRequest r{};
  r.Typ = HE_TRANSPORT;
  r.Owner = p->PlayerID;
  r.Target = -1;
  r.Flags = 2;
  r.Start = gm_Now;
  gm_AddTime(&r.Start, 0, 0, 1);
  he_SetI32(r.Daten, 0, cart->ObjID);
  he_SetI32(r.Daten, 4, source->GebID);
  he_SetI32(r.Daten, 8, destination->GebID);
  const int level = cart->Werte[OB_KARREN_ESCORT];
  r.Daten[32] = static_cast<uint8_t>(level);
  int32_t price = 0;
  if (level > 0) {
    gm_CargoSummary s;
    gm_GetCargoSummary(cart, &s);
    price = gm_GetEskorteKosten(static_cast<int32_t>(s.value), level);
  }
  // The escort is paid with the order: both happen or neither.
  const bool grouped = price > 0;
  if (grouped) cm_RequestGroupBegin("transport");
  const int req = cm_RequestCreateHE(&r);
  if (grouped) {
    cm_RequestForceMoveWare(-1, p->PlayerID, gm_CurrentTown, price);
    cm_RequestGroupEnd("transport");
  }
  if (req < 0) return 0;
  if (slot == main_CurPlayer) FTOnEvent(EVT_SEND, destination, 0, 0);
  return price;
}

void ob_KarrenVerkaufen(GebaeudeInst*, int n, ObjektInst* const* carts) {
  if (n < 1 || n > OB_KARREN_SELL_MAX || !carts) return;
  PlayerRecord* p = current_player();
  if (!p) return;
  int prots[OB_KARREN_SELL_MAX], cond[OB_KARREN_SELL_MAX];
  for (int i = 0; i < n; ++i) {
    if (!carts[i]) return;
    prots[i] = carts[i]->ObjProt;
    cond[i] = carts[i]->Zustand;
  }
  const int32_t price = ob_KarrenSaleValue(prots, cond, n);
  const int name = n == 1 ? TXT_OBJ_NAME + 2 * prots[0] : TXT_CART_NAMES;
  char text[512] = "";
  // German puts the price first; the other languages take the English
  // order (a box left empty in Italian and Spanish would sell blind).
  if (io_GetLanguage() == IO_GERMAN) io_TextToBuffer(text, static_cast<int>(TXT_SELL_CONFIRM), price, n, name);
  else io_TextToBuffer(text, static_cast<int>(TXT_SELL_CONFIRM), n, name, price);
  if (!sv_QuestionBox(io_Literal(text), BOX_CONFIRM)) return;
  // The carts leave the model and the money comes in, in one group, on
  // every machine.
  cm_RequestGroupBegin("karren_verkauf");
  for (int i = 0; i < n; ++i) cm_RequestRemoveItem(carts[i]->ObjID);
  cm_RequestMoveWare(p->PlayerID, -1, gm_CurrentTown, price);
  cm_RequestGroupEnd("karren_verkauf");
}

void ob_NeuerKarren(GebaeudeInst* g) {
  if (!g) return;   // the loop's own entry on the frame stack
  PlayerRecord* p = current_player();
  if (!p) return;
  ObjektInst* have[OB_KARREN_MAX];
  if (gm_GetPlayerKarren(g, have) >= OB_KARREN_MAX) {
    char text[256];
    io_TextToBuffer(text, static_cast<int>(TXT_FOURTH_CART), static_cast<int>(OB_KARREN_MAX));
    sv_MessageBox(io_Literal(text), 0);
    return;
  }
  const int form = d2_LoadForm(0, 0, kNewCartForm);
  if (form <= 0) {
    err_Messagef("ob_NeuerKarren(): cannot open the form %s", kNewCartForm);
    return;
  }
  d2_CenterForm(form);
  d2_SetForm(form, WIN_INFO);
  io_Text(static_cast<int>(TXT_NEW_CART_INFO));
  const int frame = d2_GetFormWindow(form, 0);
  const int header = d2_FindBank("_RAHMEN_STANDARD");
  if (frame >= 0 && header >= 0) d2_AddObject(14, 8, header, frame);
  int pictures[3] = {-1, -1, -1};
  const int radio = d2_CreateRadioGroup(0);
  // A click chooses a cart, not the pointer passing over it.
  if (radio >= 0) d2_RadioGroups[radio].flags |= 1;
  for (int i = 0; i < 3; ++i) {
    pictures[i] = d2_GetWindowObject(form, WIN_PICTURES, i);
    if (pictures[i] >= 0 && radio >= 0) d2_AddRadioButton(radio, pictures[i]);
  }
  if (radio >= 0) d2_SetRadioGroup(radio, 0);
  // The buy button carries text 216 until the first frame names the
  // chosen cart and its price in it.
  const int buy_window = d2_GetFormWindow(form, WIN_BUY);
  int buy = -1;
  if (buy_window >= 0) {
    const char* caption = txt_Get(TXT_NEW_CART_BUTTON);
    sv_CreateButtonRow(buy_window, 8, &buy, 1, &caption);
  }
  int chosen = 0, shown = -1;
  while (MASTER(new_cart_loop, MF_SET_PANEL)) {
    if (radio >= 0) {
      d2_UpdateRadioGroup(radio);
      const int r = d2_GetRadioGroup(radio);
      if (r >= 0 && r < 3) chosen = r;
    }
    const int prot = kCartProts[chosen];
    const int32_t price = cart_value(prot, 100);
    if (chosen != shown && buy >= 0) {
      char label[128];
      io_TextToBuffer(label, static_cast<int>(TXT_NEW_CART_BUY), static_cast<int>(TXT_CART_NAMES) + 2 * chosen, price);
      d2_SetButtonTxt(buy, label);
      // Centred in its window at its new width.
      const int tw = d2_GetTextWidth(label, d2_Windows[buy_window].font) + 32;
      d2_SetObjectWidth(buy, tw);
      d2_SetObjectPos(d2_Windows[buy_window].x + (d2_Windows[buy_window].width - tw) / 2, d2_Objects[buy].y, buy);
      shown = chosen;
    }
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (buy < 0 || d2_Clicked == -1 || d2_HoverObject != buy) continue;
    if (!sv_CheckCash(p, price, gm_CurrentTown)) continue;
    char text[512] = "";
    const int name = TXT_CART_NAMES + 2 * chosen;
    if (io_GetLanguage() == IO_GERMAN) io_TextToBuffer(text, static_cast<int>(TXT_NEW_CART_CONFIRM), price, name);
    else io_TextToBuffer(text, static_cast<int>(TXT_NEW_CART_CONFIRM), name, price);
    if (!sv_QuestionBox(io_Literal(text), BOX_CONFIRM)) continue;
    // The payment is checked by its command and the cart made in the same
    // group: a purse emptied meanwhile buys nothing.
    cm_RequestGroupBegin("neuer_karren");
    cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, price);
    add_investment(p, price);
    cm_RequestSellObjekt(g->GebID, -1, prot, 1, gm_CurrentTown, 0);
    cm_RequestGroupEnd("neuer_karren");
    sv_MasterLeave = 1;
  }
  if (radio >= 0) d2_KillRadioGroup(radio);
  d2_CloseForm(form);
}

