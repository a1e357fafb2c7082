// The upgrade dialog: the tree of a room's upgrades (laid out and refreshed
// by the game model), priced in money or in action points; a click on an
// upgrade that is not there yet asks the player, pays and starts the action
// that installs it, a click on one that is there visits its contact.
#include "lc_upgrade.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "ob.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_master.h"

namespace {

enum {
  ACTION_UPGRADES = 512,            // the tutorial's permission bit of the dialog
  EVT_DIALOG = 17, EVT_BOUGHT = 43,
  TXT_NOTHING = 30, TXT_EFFECTS = 5118, TXT_ASK_MONEY = 26, TXT_ASK_POINTS = 27, TXT_ASK_TOWN = 28,
  TXT_NO_POINTS = 116, TXT_NAME_FIRST = 2151,
  CLICK_FIRST = 206, PROT_LAST = 730,
  OBJ_TREASURY = 277, WIN_EFFECTS = 4, KIND_NEW_OBJECT = 6,
  // The family's upgrade spending, the total the computer masters' upgrades
  // raise too.
  DYN_UPGRADES = 18 + 84,
};
const char kForm[] = "techtree\\TechTree";

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

ObjektInst* contact_object(GebaeudeInst* g, int room_type) {
  return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, room_type);
}

bool installed(GebaeudeInst* g, ObjektInst* contact, int prot) {
  return contact ? gm_FindFirstObjekt(gm_ListOf(contact), 1, GM_OK_PROT, prot) != nullptr
                 : gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, prot) != nullptr;
}

// Whether the object under the pointer is one of the tree's node icons.
bool pointer_on_node() {
  if (d2_HoverObject < 0) return false;
  for (int i = 0; i < gm_TechNodeCount; i++)
    if (gm_TechNodes[i].objects[2] == d2_HoverObject) return true;
  return false;
}

}  // namespace

HandlungRequest lc_UpgradeRequest(GebaeudeInst* g, ObjektInst* contact, int prot, int32_t owner_id) {
  HandlungRequest req{};
  const ObjektProt* op = gm_ObjProt(prot);
  req.Owner = owner_id;
  req.Target = g->GebID;
  req.Start = gm_Now;
  req.Flags = 1;
  if (op && op->Kind == KIND_NEW_OBJECT) {
    req.Typ = HE_OBJEKT_BAUEN;
    int32_t data[3] = {g->GebID, owner_id, prot};
    memcpy(req.Daten, data, sizeof data);
  } else {
    req.Typ = HE_UPGRADE_DUMMY;
    uint16_t p16 = static_cast<uint16_t>(prot);
    int32_t room = contact ? contact->ObjID : -1;
    memcpy(req.Daten, &p16, sizeof p16);
    memcpy(req.Daten + 4, &room, sizeof room);
  }
  return req;
}

namespace {

// Runs frames until the request's slot is settled: its state.
int await(int slot) {
  if (slot < 0) return CM_FAILED;   // never posted: nothing to wait for
  while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_PANEL_NOKEYS)) {
  }
  return cm_GetRequestState(slot);
}

void upgrade_loop() { lc_HandleUpgrade(nullptr, 0); }

// Raises the paying family's upgrade spending by a field patch.
void add_upgrade_total(const PlayerRecord* payer, int32_t amount) {
  Dynastie* d = payer ? gm_GetDynasty(payer) : nullptr;
  if (!d || amount == 0) return;
  if (!cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) || cm_AddFieldIncrement(4, 1, DYN_UPGRADES, &amount) ||
      cm_RequestAddFields() < 0)
    err_Messagef("lc_HandleUpgrade(): the family's upgrade total could not be sent");
}

}  // namespace

bool lc_BuyUpgrade(GebaeudeInst* g, ObjektInst* contact, int prot, int (*ask)(intptr_t text, int flags)) {
  if (!g) return false;
  PlayerRecord* me = current_player();
  const ObjektProt* op = gm_ObjProt(prot);
  PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
  if (!me || !op) return false;
  const int32_t owner_id = occupant ? occupant->PlayerID : me->PlayerID;
  HandlungRequest req = lc_UpgradeRequest(g, contact, prot, owner_id);
  // An action without its handlers would take the price and install
  // nothing: refused before anything is paid.
  if (he_TypeNotBuilt(req.Typ)) {
    err_Messagef("lc_HandleUpgrade(): the action that installs %s is not built yet", op->Name);
    return false;
  }
  char question[512];
  if (op->NoBuy == 0) {
    const int32_t price = lc_UpgradePrice(prot, main_Difficulty);
    const bool town = occupant && occupant->PlayerID == gm_StadtHerr;
    // The account that is checked is the one that pays: the occupant's
    // purse, or the treasury that pays the town's upgrades.
    ObjektInst* treasury = town ? gm_GetUpgradeTreasury(g) : nullptr;
    if (town) {
      if (!treasury || !sv_CheckCashIn(treasury, gm_ListOf(treasury), price, gm_CurrentTown)) return false;
    } else if (!sv_CheckCash(occupant ? occupant : me, price, gm_CurrentTown)) {
      return false;
    }
    io_TextToBuffer(question, static_cast<int>(town ? TXT_ASK_TOWN : TXT_ASK_MONEY), price, g, static_cast<int>(TXT_NAME_FIRST) + 2 * prot);
    if (!ask(io_Literal(question), 1)) return false;
    FTOnEvent(EVT_BOUGHT, g, 0, prot);
    cm_RequestGroupBegin("upgrade");
    if (town) cm_RequestForceMoveWare(-1, treasury->ObjID, gm_CurrentTown, price);
    else cm_RequestMoveWare(-1, owner_id, gm_CurrentTown, price);
    const int slot = cm_RequestCreateHE(&req);
    cm_RequestGroupEnd("upgrade");
    if (await(slot) != CM_DONE) {
      err_Messagef("lc_HandleUpgrade(): the upgrade %s was refused", op->Name);
      return true;
    }
    // Counted once the group was paid, by command, so that the family
    // record is the same on every machine; the town's upgrades are no
    // family's spending.
    if (!town) add_upgrade_total(occupant ? occupant : me, price);
    return true;
  }
  // The byte that keeps computer masters from buying an object is an
  // upgrade's price in action points.
  const int points = op->NoBuy;
  io_TextToBuffer(question, static_cast<int>(TXT_ASK_POINTS), points, g, static_cast<int>(TXT_NAME_FIRST) + 2 * prot);
  if (!ask(io_Literal(question), 1)) return false;
  if (points > me->APLeft) {
    char text[256];
    io_TextToBuffer(text, static_cast<int>(TXT_NO_POINTS), points);
    sv_MessageBox(io_Literal(text), 1);
    return false;
  }
  cm_RequestGroupBegin("upgrade");
  cm_RequestAddActionPoints(me->PlayerID, -points);
  const int slot = cm_RequestCreateHE(&req);
  cm_RequestGroupEnd("upgrade");
  if (await(slot) != CM_DONE) err_Messagef("lc_HandleUpgrade(): the upgrade %s was refused", op->Name);
  return true;
}

int lc_UpgradePrice(int obj_prot, int difficulty) {
  const int base = static_cast<int>(eval_ObjektPreis2Credits(obj_prot, 100));
  return static_cast<int>(base * (difficulty * 0.25 + 0.5));
}

int lc_UpgradeOfClick(int clicked) {
  // 206 + 731 would name a prototype past the end of the table.
  if (clicked < CLICK_FIRST || clicked > CLICK_FIRST + PROT_LAST) return -1;
  return clicked - CLICK_FIRST;
}

void lc_HandleUpgrade(GebaeudeInst* g, int room_type) {
  if (!g) return;   // the loop's own entry on the frame stack
  const bool shown = g == lc_CurGebaeude;
  if (shown) {
    if (!FTIsActionAllowed(ACTION_UPGRADES)) return;
    FTOnEvent(EVT_DIALOG, g, 0, room_type);
  }
  ObjektInst* contact = contact_object(g, room_type);
  const int form = gm_OpenTechTree(kForm, g, contact);
  if (form < 0) {
    sv_MessageBox(TXT_NOTHING, 1);
    return;
  }
  d2_CenterForm(form);
  d2_SetForm(form, WIN_EFFECTS);
  const int first = io_Text(static_cast<int>(TXT_EFFECTS));
  const int effects = first >= 0 ? d2_GetWindowObject(form, WIN_EFFECTS, first) : -1;
  sv_SetHudMoneySource(g);

  while (MASTER(upgrade_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (effects >= 0 && d2_Clicked >= 0 && d2_HoverObject == effects) {
      ob_TechtreeAuswirkungen(g);
      continue;
    }
    const int prot = lc_UpgradeOfClick(d2_Clicked);
    if (prot < 0 || !pointer_on_node()) continue;
    if (!FTCheckAction(EVT_BOUGHT, g, 0, prot)) continue;
    if (installed(g, contact, prot)) {
      if (lc_CurObjektGebaeude && contact) {
        const ObjektProt* op = gm_ObjProt(prot);
        char name[64];
        snprintf(name, sizeof name, "ob_%s", op ? op->Name : "");
        for (char* c = name + 3; *c; c++) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
        sv_EnterGebaeude(g, contact->ObjID, name);
      }
      continue;
    }
    if (lc_BuyUpgrade(g, contact, prot, sv_QuestionBox)) gm_UpdateTechTree(g, contact);
  }
  gm_CloseTechTree();
  sv_Hud.money_source = 0;   // the player's own money again
  if (shown) FTOnEvent(EVT_DIALOG, g, 1, room_type);
}
