// The town guard house: from the guard room the player sends his selected
// guards on a town patrol, a countryside patrol or an inspection; the
// armoury raids hideouts and camps, spies and reads the spy reports; the
// training room trains. Every job is an action posted by command 28.
#include <cstdio>
#include <cstring>

#include "buch.h"
#include "cm.h"
#include "d2_ui.h"
#include "d3.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_diebe.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "lc_wache.h"
#include "main_later.h"
#include "ob_filter.h"
#include "ob_handel.h"
#include "ob_landkarte.h"
#include "ob_site.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "tb.h"
#include "sv_view.h"

namespace {

// WORK is a bit of the mask lc_Access returns and NO_INSPECTION a bit of a building's Flags; the
// other values are plain ids, so those two are tested with & and the rest are compared or passed
// on.
enum {
  WORK = 0x200,
  PROT_CASH = 327, PROT_CASH_SECRET = 328,
  HE_STREIFE = 67, HE_RAZZIA = 68, HE_BETRIEBS_PRUEFUNG = 100, HE_UMLAND_PATROL = 101,
  TXT_NOBODY = 5748, NO_INSPECTION = 0x8,
};

// The house and room the orders start from. The map's callback gets only the target, so these
// carry the rest; they are set just before ob_ChooseOnLandkarte and cleared right after it. While
// s_house is null the Ziel functions return without asking or posting.
GebaeudeInst* s_house;
ObjektInst* s_room;

bool work(GebaeudeInst*) { return (lc_Access() & WORK) != 0; }
bool holds(GebaeudeInst* g, int prot) {
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}
void dialog_loop() {}

// The frame of the target dialogs: somebody selected, then the question.
template <class... A>
bool ask(int text, A... a) {
  // The selection is read here only to refuse an empty one before a form opens. The request
  // builders read it again after the question, which is why their callers test for 0 once more.
  int32_t ids[8];
  if (lc_SelectedPersons(ids, 8) == 0) {
    sv_MessageBox(TXT_NOBODY, 1);
    return false;
  }
  const int form = lc_OpenForm("LOCATIONS\\STADTWACHE\\STANDARD", "lc_Wache");
  if (form < 0) return false;
  d2_SetForm(form, 1);
  const int first = io_Text(text, a...);
  // Only an answer of 1 counts as yes; a form that did not open has already returned false, so the
  // job is dropped in both cases.
  return lc_AskForm(form, dialog_loop, 1, first, 2) == 1;
}

// Runs after the request went out: the worker's spoken comment, then the leave value 2, where the
// simple dialogs of this program use 1.
void posted() {
  snd_WorkerCommandComment();
  sv_MasterLeave = 2;
}

PlayerRecord* me_or_null() { return lc_Me(); }

}  // namespace

// ------------------------------------------------------------ requests

int lc_WacheStreifeRequest(const GebaeudeInst* house, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r) {
  // Data layout: target building at byte 0, the house at 4, four person ids at 24, 28, 32 and 36.
  // Bytes 8 to 23 are not set here.
  lc_Request(r, HE_STREIFE, me->PlayerID, 0, 2);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, house->GebID);
  int32_t ids[4];
  const int all = lc_SelectedPersons(ids, 4);
  for (int i = 0; i < 4; ++i) he_SetI32(r->Daten, 24 + 4 * i, ids[i]);
  // The result is capped at the four ids the request has room for, so a selection of six gives 4
  // and an empty one 0.
  return all < 4 ? all : 4;
}
int lc_WacheRazziaRequest(const GebaeudeInst* house, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r) {
  lc_Request(r, HE_RAZZIA, me->PlayerID, 0, 2);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, house->GebID);
  // The two buildings take bytes 0 to 7, and lc_FillParticipants enters the persons with a limit
  // of 6. Its result is the count that decides whether the caller posts.
  return lc_FillParticipants(r, 6);
}
int lc_WacheUmlandRequest(const GebaeudeInst* house, const ObjektInst* room, const char* post, const PlayerRecord* me,
                          HandlungRequest* r) {
  lc_Request(r, HE_UMLAND_PATROL, me->PlayerID, house->GebID, 2);
  // The post's name keeps its end inside its 32 bytes.
  snprintf(reinterpret_cast<char*>(r->Daten), 32, "%s", post ? post : "");
  // The name field takes bytes 0 to 31, so the house id starts at 32 and the room id at 36. A
  // missing room is written as -1, not 0.
  he_SetI32(r->Daten, 32, house->GebID);
  he_SetI32(r->Daten, 36, room ? room->ObjID : -1);
  return lc_FillParticipants(r, 6);
}
int lc_WachePruefungRequest(const GebaeudeInst* house, const ObjektInst* room, const GebaeudeInst* b,
                            const PlayerRecord* me, HandlungRequest* r) {
  lc_Request(r, HE_BETRIEBS_PRUEFUNG, me->PlayerID, house->GebID, 1);
  int32_t ids[8];
  const int all = lc_SelectedPersons(ids, 8);
  // One inspector goes, the first of the selection, but the full count is returned so that the
  // caller can tell the player about the others.
  he_SetI32(r->Daten, 0, ids[0]);
  he_SetI32(r->Daten, 4, b->GebID);
  he_SetI32(r->Daten, 8, house->GebID);
  he_SetI32(r->Daten, 12, room ? room->ObjID : -1);
  return all;
}
const char* lc_WacheKassenDummy(GebaeudeInst* g) {
  if (holds(g, PROT_CASH)) return "ob_ZOLLKASSE";
  if (holds(g, PROT_CASH_SECRET)) return "ob_ZOLLKASSE_MIT_GEHEIMFACH";
  return nullptr;
}

// ------------------------------------------------------------ jobs

void lc_WacheStreifeZiel(GebaeudeInst* b) {
  PlayerRecord* me = me_or_null();
  // The tests run left to right, so the question is put only when the house, the target and the
  // player are there, and a "no" ends the job before a request is built.
  if (!s_house || !b || !me || !ask(5759)) return;
  HandlungRequest r;
  // A count of 0 means the selection has become empty since the question; nothing is posted and
  // the map dialog is not told to leave.
  if (lc_WacheStreifeRequest(s_house, b, me, &r) == 0) return;
  cm_RequestCreateHE(&r);
  posted();
}
void lc_WacheRazziaZiel(GebaeudeInst* b) {
  PlayerRecord* me = me_or_null();
  if (!s_house || !b || !me || !ask(5763, b)) return;
  HandlungRequest r;
  int32_t ids[8];
  // Counted separately with room for 8, because the request's own count is made with the limit of
  // 6 and could not show that more were selected. With 7 selected, the raid is posted and message
  // 5639 names the limit 6.
  const int selected = lc_SelectedPersons(ids, 8);
  if (lc_WacheRazziaRequest(s_house, b, me, &r) == 0) return;
  cm_RequestCreateHE(&r);
  if (selected > 6) lc_Message(5639, 6);
  posted();
}
void lc_WacheUmlandZiel(const char* post) {
  PlayerRecord* me = me_or_null();
  if (!s_house || !post || !me || !ask(5766)) return;
  HandlungRequest r;
  if (lc_WacheUmlandRequest(s_house, s_room, post, me, &r) == 0) return;
  cm_RequestCreateHE(&r);
  posted();
}
void lc_WachePruefungZiel(GebaeudeInst* b) {
  PlayerRecord* me = me_or_null();
  if (!s_house || !b || !me) return;
  // Tested before the question, so a building with this flag gives message 7354 and the player is
  // never asked to confirm.
  if (b->Flags & NO_INSPECTION) {
    sv_MessageBox(7354, 1);
    return;
  }
  if (!ask(5769, b)) return;
  HandlungRequest r;
  const int selected = lc_WachePruefungRequest(s_house, s_room, b, me, &r);
  if (selected == 0) return;
  cm_RequestCreateHE(&r);
  // Shown after the request is posted: with three selected the first one goes, and the text only
  // informs.
  if (selected > 1) sv_MessageBox(5770, 4);
  posted();
}

namespace {

// Shared path of the town patrol and the raid: builds the map's filter, stores house and room, and
// lets the map hand the chosen building to the callback. The callback works while
// ob_ChooseOnLandkarte is still running, so clearing the two pointers earlier would make it return
// at once.
void choose(GebaeudeInst* g, ObjektInst* room, uint32_t conditions, int occupant, uint32_t mask, int title,
            ob_LandkarteFn callback) {
  if (!g || sv_CheckGebBlocked(g)) return;
  PersonFilter f{};
  f.Conditions = conditions;
  f.OccupantMode = static_cast<uint8_t>(occupant);
  f.TypeMask = mask;
  s_house = g;
  s_room = room;
  ob_ChooseOnLandkarte(1, &f, title, callback, 0);
  s_house = nullptr;
  s_room = nullptr;
}

}  // namespace

void lc_WacheStreife(GebaeudeInst* g, ObjektInst* room) { choose(g, room, 1024, 2, 0, 5758, lc_WacheStreifeZiel); }
void lc_WacheRazzia(GebaeudeInst* g, ObjektInst* room) { choose(g, room, 1024, 7, 65552, 5762, lc_WacheRazziaZiel); }
void lc_WachePruefung(GebaeudeInst* g, ObjektInst* room) {
  // The inspection's filter shows all buildings of the owners it names.
  if (!g || sv_CheckGebBlocked(g)) return;
  // Not done through choose(), which has no way to set ShowAll. Conditions stays 0 here, where the
  // patrol and the raid pass 1024.
  PersonFilter f{};
  f.ShowAll = 1;
  f.OccupantMode = 6;
  f.TypeMask = 7619328;
  s_house = g;
  s_room = room;
  ob_ChooseOnLandkarte(1, &f, 5768, lc_WachePruefungZiel, 0);
  s_house = nullptr;
  s_room = nullptr;
}
void lc_WacheUmland(GebaeudeInst* g, ObjektInst* room) {
  if (!g || sv_CheckGebBlocked(g)) return;
  s_house = g;
  s_room = room;
  // The ambush mode gets neither filter nor callback; the pick is read from ob_LandkarteChoice
  // afterwards. The kind is compared first, so a choice of another kind or one without a place
  // posts nothing. s_house must still be set at that point, since lc_WacheUmlandZiel needs it.
  ob_ChooseOnLandkarte(OB_LK_AMBUSH, nullptr, 5765, nullptr, 0);
  if (ob_LandkarteChoice.kind == OB_LK_AMBUSH && ob_LandkarteChoice.place)
    lc_WacheUmlandZiel(ob_LandkarteChoice.place->Name);
  s_house = nullptr;
  s_room = nullptr;
}

// ------------------------------------------------------------ rooms

namespace {
void open_book(GebaeudeInst* g, ObjektInst*) { buch_Personalbuch(g, "ob_PERSONALBUCH"); }
void open_training(GebaeudeInst* g, ObjektInst*) { ob_Training(g); }

// Rows are dummy, text, style, the test for showing the contact, and the function a click runs.
// The cash box must stay in the last row: lc_HandleWacheHauptraum overwrites index 4 by number.
const lc_RoomContact kGuardRoom[] = {
    {"contact_PATROL", 5757, 22, work, lc_WacheStreife},
    {"ob_WACHPLAN", 5764, 22, work, lc_WacheUmland},
    {"ob_PERSONALBUCH", 2251, 12, work, open_book},
    {"ob_MEISTERBRIEF", 2369, 22, work, [](GebaeudeInst* g, ObjektInst*) { ob_Meisterbrief(g); }},
    // The cash box's dummy is the one of the box the house holds.
    {"ob_ZOLLKASSE", 5767, 22, nullptr, lc_WachePruefung},
};
const lc_RoomContact kArmoury[] = {
    {"contact_LAGER", 7000, 14, work, [](GebaeudeInst* g, ObjektInst*) { ob_LagerOptionen(g); }},
    {"contact_AUSRUESTEN", 7010, 13, work, [](GebaeudeInst* g, ObjektInst*) { ob_ThiefEquipment(g); }},
    {"contact_RAZZIA", 7028, 22, work, lc_WacheRazzia},
    {"contact_GEBAEUDE_AUSSPIONIEREN", 7020, 23, work, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeSpionage(g); }},
    {"ub_INFORMATIONSPERGAMENT", 139, 12, work, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeInformationen(g); }},
    {"contact_TRANSPORT", 7004, 21, work, [](GebaeudeInst* g, ObjektInst*) { ob_HandelEinkauf(g); }},
};
// The three contacts differ in place and text only; each opens the same training dialog.
const lc_RoomContact kTraining[] = {
    {"ob_ZIELSCHEIBE", 5721, 12, work, open_training},
    {"contact_NACHT", 5722, 12, work, open_training},
    {"contact_REGENERATION", 7030, 23, work, open_training},
};

}  // namespace

void lc_HandleWacheHauptraum(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // The table's last row takes the dummy of the house's cash box.
  lc_RoomContact contacts[5];
  // A local copy, because the cash box row depends on the house entered and the table is shared
  // and constant. The array size, the table's rows and the count given to lc_RunRoom must stay 5
  // together.
  memcpy(contacts, kGuardRoom, sizeof contacts);
  const char* cash = lc_WacheKassenDummy(g);
  contacts[4].dummy = cash ? cash : "ob_ZOLLKASSE";
  // With a box the contact needs the work right like the others; without one the test answers
  // false, and the dummy name is only a filler.
  contacts[4].shown = cash ? work : [](GebaeudeInst*) { return false; };
  lc_RunRoom(g, room, lc_HandleWacheHauptraum, contacts, 5);
}
void lc_HandleWacheArsenal(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The count is written by hand: a row added to kArmoury needs this 6 raised too, and the 3 of
  // the training room works the same way.
  lc_RunRoom(g, room, lc_HandleWacheArsenal, kArmoury, 6);
}
void lc_HandleWacheTraining(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleWacheTraining, kTraining, 3);
}
