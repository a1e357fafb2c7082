// The places without rooms of their own: the outside sites (forestry,
// quarry, mine), the robbers' camp and the trading post. Entering one shows
// its location scene, where the player works the contact dummies directly;
// a few contacts are scenes of their own (an upgrade board, books, an ore
// vein, the information table) shown as rooms of the building, from which
// the player comes back to the location.
#include "lc_objekt.h"

#include <strings.h>

#include "buch.h"
#include "ch.h"
#include "ch_walk.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3e.h"
#include "err.h"
#include "evt.h"
#include "ft.h"
#include "gm.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_plants.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_town.h"
#include "lc_universe.h"
#include "lc_upgrade.h"
#include "main.h"
#include "main_later.h"
#include "ob_handel.h"
#include "ob_site.h"
#include "snd.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_room.h"
#include "sv_view.h"

namespace {

// Runs the screen of a place that has no rooms of its own. lc_HandleObjektLocation switches to the
// building's scene, hands control to the handler for that kind of place and undoes the switch once
// the handler's loop ends. The loop binds the contacts from a static table frame by frame, opens
// the one that was clicked and lets lc_UpdateObjektLocation start contact scenes. Such a scene
// runs nested inside the location's frame and puts the location's state back before it returns.
// The nested steps learn what is shown from lc_CurObjektGebaeude and lc_CurRaum, so both must be
// right before a handler starts.
enum {
  ACCESS_ROOM = 0x4000,
  KIND_ROOM = 2, KIND_LOCATION_ROOM = 6,
  PROT_FORESTRY = 30, PROT_QUARRY = 31, PROT_MINE = 32, PROT_CAMP = 39, PROT_TRADING_POST = 71,
  PROT_TARGET = 52, PROT_STRAW = 53,
  UPGRADE_CONTACT = 44,
  EVENT_MINE_ENTERED = 27, EVENT_MINE_LEFT = 28,
};

// The action behind a contact, turned into a call by open_contact. Several rows may share a value:
// the camp's regeneration contact and its two training objects all carry W_TRAINING.
// W_STORAGE_NO_LIST opens the same dialog as W_STORAGE.
enum What {
  W_NONE, W_STORAGE, W_STORAGE_NO_LIST, W_PRODUCTION, W_MINING, W_SEARCH, W_FEAST, W_TRANSPORT, W_TRAINING,
  W_EQUIPMENT, W_AMBUSH, W_ATTACK, W_PROTECTION, W_SPY, W_RAID, W_FAR_PURCHASE, W_SALE, W_CERTIFICATE, W_BOOK,
  W_MERCENARY_BOOK, W_INFORMATION,
};

// A contact: the dummy its text is bound to, the text and cursor style,
// the access bit it needs (0 always) and the training object the building
// must hold for it (0 none).
struct Contact {
  // A null dummy ends a table, which is why each table closes with an empty row. A loop over a
  // table without that row would run past its end.
  const char* dummy;
  int text;
  int style;
  int32_t bit;
  int needs;
  // Holds a What value. A row's position matters too: out[i] of lc_RegisterLocationContacts
  // belongs to row i, and contacts_step uses the same index to find the action.
  int what;
};

constexpr int WORK = LC_ACCESS_WORK, MANAGE = LC_ACCESS_MANAGE;

const Contact kForestry[] = {
    {"contact_LAGER", 7000, 14, WORK, 0, W_STORAGE},
    {"contact_PRODUKTION_HOLZ", 7102, 19, WORK, 0, W_PRODUCTION},
    {"contact_GELAGE", 6998, 22, WORK, 0, W_FEAST},
    {"contact_TRANSPORT", 7004, 21, WORK, 0, W_TRANSPORT},
    // The forestry trains its men without a dummy of its own.
    {"ob_ZIELSCHEIBE", 5721, 12, WORK, 0, W_TRAINING},
    {"ob_STROHPUPPE", 5722, 12, WORK, 0, W_TRAINING},
    {},
};
const Contact kQuarry[] = {
    {"contact_LAGER", 7000, 14, WORK, 0, W_STORAGE},
    {"contact_ABBAU", 7070, 10, WORK, 0, W_MINING},
    {"contact_SUCHEN_STEIN", 7082, 22, WORK, 0, W_SEARCH},
    {"contact_PRODUKTION", 7002, 19, WORK, 0, W_PRODUCTION},
    {"contact_TRANSPORT", 7004, 21, WORK, 0, W_TRANSPORT},
    {"contact_GELAGE", 6998, 22, WORK, 0, W_FEAST},
    {"ob_STROHPUPPE", 5722, 23, WORK, PROT_STRAW, W_TRAINING},
    {"ob_ZIELSCHEIBE", 5721, 23, WORK, PROT_TARGET, W_TRAINING},
    {},
};
// The mine has no row for searching or digging. Those two actions are in kOreVein, the table of
// contact scene 55, so they are reached through that scene.
const Contact kMine[] = {
    {"contact_PRODUKTION_METALL", 7002, 19, WORK, 0, W_PRODUCTION},
    {"contact_TRANSPORT", 7004, 21, WORK, 0, W_TRANSPORT},
    {"contact_LAGER", 7000, 14, WORK, 0, W_STORAGE_NO_LIST},
    {"contact_GELAGE", 6998, 22, WORK, 0, W_FEAST},
    {"ob_STROHPUPPE", 5722, 23, WORK, PROT_STRAW, W_TRAINING},
    {"ob_ZIELSCHEIBE", 5721, 23, WORK, PROT_TARGET, W_TRAINING},
    {},
};
// Rows 0 to 8 need the work bit and rows 9 to 11 the management bit. A player holding just 0x200
// therefore gets no storage, feast or transport here, while at the forestry, quarry and mine the
// work bit opens those as well.
const Contact kCamp[] = {
    {"contact_AUSRUESTEN", 7010, 13, WORK, 0, W_EQUIPMENT},
    {"contact_AUF_LAUER_LEGEN", 7008, 21, WORK, 0, W_AMBUSH},
    {"contact_ANGRIFF", 7006, 23, WORK, 0, W_ATTACK},
    {"ob_STROHPUPPE", 5722, 23, WORK, PROT_STRAW, W_TRAINING},
    {"ob_ZIELSCHEIBE", 5721, 23, WORK, PROT_TARGET, W_TRAINING},
    {"contact_SCHUTZGELD_ERPRESSEN", 7032, 23, WORK, 0, W_PROTECTION},
    {"contact_GEBAEUDE_AUSSPIONIEREN", 7020, 23, WORK, 0, W_SPY},
    {"contact_RAUBUEBERFALL", 5784, 23, WORK, 0, W_RAID},
    {"contact_REGENERATION", 7030, 23, WORK, 0, W_TRAINING},
    {"contact_LAGER", 7000, 14, MANAGE, 0, W_STORAGE},
    {"contact_GELAGE", 6998, 14, MANAGE, 0, W_FEAST},
    // The camp's transport dummy carries no prefix.
    {"TRANSPORT", 7004, 21, MANAGE, 0, W_TRANSPORT},
    {},
};
// Both rows carry bit 0, so they are registered whatever rights the player has in the building.
const Contact kTradingPost[] = {
    {"FERNEINKAUF", 7038, 16, 0, 0, W_FAR_PURCHASE},
    {"VERKAUF", 7046, 16, 0, 0, W_SALE},
    {},
};

const Contact kBooks[] = {
    {"ob_MEISTERBRIEF", 2369, 12, 0, 0, W_CERTIFICATE},
    {"ob_PERSONALBUCH", 2251, 12, 0, 0, W_BOOK},
    {},
};
const Contact kMercenaryBook[] = {
    {"ob_SOELDNERBUCH", 136, 12, WORK, 0, W_MERCENARY_BOOK},
    {"ub_STAENDER_WAFFEN", 7010, 13, WORK, 0, W_EQUIPMENT},
    {},
};
const Contact kOreVein[] = {
    {"contact_SUCHEN_ERZ", 7080, 22, WORK, 0, W_SEARCH},
    {"contact_ABBAUEN", 7070, 10, WORK, 0, W_MINING},
    {},
};
const Contact kInformation[] = {
    {"contact_INFORMATION", 2333, 12, 0, 0, W_INFORMATION},
    {"ob_MEISTERBRIEF", 2369, 12, 0, 0, W_CERTIFICATE},
    {"ob_PERSONALBUCH", 2251, 12, 0, 0, W_BOOK},
    {},
};

const Contact* contacts_of_location(int prot) {
  switch (prot) {
    case PROT_FORESTRY: return kForestry;
    case PROT_QUARRY: return kQuarry;
    case PROT_MINE: return kMine;
    case PROT_CAMP: return kCamp;
    case PROT_TRADING_POST: return kTradingPost;
    default: return nullptr;
  }
}
// Keyed by the prototype of the contact, not of the building. The upgrade boards, 44 and 265, have
// no table because lc_HandleUpgradeContact looks for its object by name.
const Contact* contacts_of_scene(int prot) {
  switch (prot) {
    case 45: return kBooks;
    case 51: return kMercenaryBook;
    case 55: return kOreVein;
    case 263: return kInformation;
    default: return nullptr;
  }
}

// Falls back to GM_NO_SLOT when the current player index is out of range, so the rights checks can
// be called without a valid player and gm_Players is not read outside its bounds.
uint16_t my_slot() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return static_cast<uint16_t>(GM_NO_SLOT);
  return gm_Players[main_CurPlayer].Slot;
}

bool holds(GebaeudeInst* g, int prot) {
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}

// The dummy's name is passed on to the two books alone; the other actions need just the building.
// An unknown action does nothing.
void open_contact(int what, GebaeudeInst* g, const char* dummy) {
  switch (what) {
    case W_STORAGE:
    case W_STORAGE_NO_LIST: ob_LagerOptionen(g); break;
    case W_PRODUCTION: lc_HandleOrtProduktion(g); break;
    case W_MINING: lc_HandleAbbau(g); break;
    case W_SEARCH: lc_HandleVorkommenSuche(g); break;
    case W_FEAST: ob_Gelage(g); break;
    case W_TRANSPORT: ob_HandelEinkauf(g); break;
    case W_TRAINING: ob_Training(g); break;
    case W_EQUIPMENT: ob_ThiefEquipment(g); break;
    case W_AMBUSH: lc_StartLauern(g); break;
    case W_ATTACK: lc_StartAngriff(g); break;
    case W_PROTECTION: lc_StartSchutzgeld(g); break;
    case W_SPY: lc_StartSpionageGebaeude(g); break;
    case W_RAID: lc_StartRaubzug(g); break;
    case W_FAR_PURCHASE: ob_Handel(g, 4); break;
    case W_SALE: ob_Handel(g, 2); break;
    case W_CERTIFICATE: ob_Meisterbrief(g); break;
    case W_BOOK: buch_Personalbuch(g, dummy); break;
    case W_MERCENARY_BOOK: buch_Soeldnerbuch(g, dummy); break;
    case W_INFORMATION: lc_DiebeInformationen(g); break;
    default: break;
  }
}

// Location prototypes are tried first, and scene tells the caller which group matched. For 31 the
// result is kQuarry with scene false, for 45 it is kBooks with scene true. An unknown prototype
// gives null with scene true, so the table has to be tested before the flag means anything.
const Contact* contacts_of(int prot, bool* scene) {
  *scene = false;
  if (const Contact* t = contacts_of_location(prot)) return t;
  *scene = true;
  return contacts_of_scene(prot);
}

// Binds the texts of a place's contacts for this frame and opens the first
// one whose object was clicked (in the order of the table).
void contacts_step(int prot, GebaeudeInst* g, int32_t access) {
  d3_Object* objects[LC_MAX_CONTACTS] = {};
  // Registration must run in every frame, clicked or not, because the texts are bound per frame.
  // That is why the test for a click comes after it.
  const int n = lc_RegisterLocationContacts(g, prot, access, objects);
  bool scene = false;
  const Contact* table = contacts_of(prot, &scene);
  if (!sv_ClickedObject || !table) return;
  for (int i = 0; i < n; ++i) {
    if (!objects[i] || objects[i] != sv_ClickedObject) continue;
    // The click is consumed before the dialog opens, so the same click cannot open a second
    // contact once the dialog returns.
    sv_ClickedObject = nullptr;
    open_contact(table[i].what, g, table[i].dummy);
    return;
  }
}

// The shown building's rights of the current player (a contact scene is
// judged as the room it is).
int32_t access_here(GebaeudeInst* g) {
  // lc_CurRaum decides what is judged. lc_HandleObjektContacts sets it to the contact before its
  // handler runs and clears it afterwards, so the location's own loop asks with a null room.
  return gm_GetGebaeudeAccessFlags(my_slot(), g, lc_CurRaum, nullptr);
}

// The outside view shows the location again after a contact scene.
void set_location_up_again(GebaeudeInst* B) {
  ObjektInst* L = lc_OutsideView(B);
  // The contact scene has set the room details and contacts up for itself, so both are redone for
  // the main room. The depth is taken without the +1 used on entry, because this runs inside a
  // frame of the location's loop, not ahead of its first one.
  init_SetupRaumDetails(B, LC_MAIN_ROOM);
  init_SetupRaumKontakte(B, L);
  lc_RaumMasterDepth = sv_MasterDepth;
}

// The loop shared by the location handlers. self is the calling handler, passed to MASTER with
// each frame, and the loop lasts until MASTER returns false. Contacts are handled before
// lc_UpdateObjektLocation, so a dialog opened by a click has finished before a contact scene can
// start.
void run_location(GebaeudeInst* B, sv_LoopFn self) {
  const bool forestry = B->Prot == PROT_FORESTRY;
  sv_ReleaseStatusTexts();
  while (MASTER(self, MF_SET_TOWN)) {
    contacts_step(B->Prot, B, access_here(B));
    if (forestry) {
      ob_HandleErnte(B, gm_GetPlantMap(B));
      // The button is tested against -1 on its own, since a missing button would otherwise match a
      // hover value of -1.
      if (d2_Clicked != -1 && ob_BepflanzungButton != -1 && d2_HoverObject == ob_BepflanzungButton)
        ob_HandleBepflanzung(B);
    }
    lc_UpdateObjektLocation();
  }
}

// The town's sky while it is shown or set aside.
void* town_sky() { return d3_CurUniverse == 0 ? d3_CurSky : d3_Universes[0].Sky; }

// Drops the pointer without destroying the sky, which the town still uses. If U is the selected
// universe, d3_CurSky holds the same pointer and is cleared with it.
void release_universe_sky(int U) {
  if (U < 0 || U >= D3_UNIVERSES) return;
  d3_Universes[U].Sky = nullptr;
  if (d3_CurUniverse == U) d3_CurSky = nullptr;
}

}  // namespace

ObjektInst* lc_OutsideView(GebaeudeInst* g) {
  if (!g) return nullptr;
  if (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, int(LC_MAIN_ROOM))) return o;
  // Without an object of prototype LC_MAIN_ROOM the first one of kind KIND_ROOM stands in, so the
  // order of the building's list decides the result.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == KIND_ROOM) return o;
  return nullptr;
}

int lc_RegisterLocationContacts(GebaeudeInst* g, int prot, int32_t access, d3_Object* out[LC_MAX_CONTACTS]) {
  bool scene = false;
  const Contact* table = contacts_of(prot, &scene);
  int n = 0;
  if (!table) return 0;
  // The index advances for skipped rows as well, which keeps out[] aligned with the table. With
  // access 0x200 at the camp, rows 9 to 11 stay null and the result is still 12.
  for (const Contact* c = table; c->dummy && n < LC_MAX_CONTACTS; ++c, ++n) {
    out[n] = nullptr;
    if (c->bit && !(access & c->bit)) continue;
    // The object is looked up anew at each call, so a training contact appears as soon as the
    // building holds what it needs. A camp without an object of prototype 53 leaves out[3] null.
    if (!scene && c->needs && prot != PROT_FORESTRY && !holds(g, c->needs)) continue;
    out[n] = RegisterStatusText(c->dummy, c->text, c->style);
  }
  return n;
}

// ------------------------------------------------------------ location loop

void lc_HandleObjektLocation(GebaeudeInst* B) {
  // Runs the whole visit and returns when the player leaves. The early returns sit before any
  // shared state is changed. From the change of lc_RaumMasterDepth on, all paths run through the
  // cleanup at the end, including those where no scene could be shown.
  if (!B) return;
  if (!lc_CheckZutritt(B)) {
    // A refused visit also cancels a pending quick jump, which would otherwise stay active with
    // nobody to carry it out.
    QuickJump.Active = 0;
    return;
  }
  ObjektInst* L = lc_OutsideView(B);
  if (!L) {
    err_Messagef("lc_HandleObjektLocation(): building %i holds no outside view", int(B->GebID));
    QuickJump.Active = 0;
    return;
  }
  // One deeper than now, because the handler's loop has not entered its first frame yet.
  lc_RaumMasterDepth = sv_MasterDepth + 1;
  const int main_view = sv_MainViewLevel;
  sv_MainViewLevel = lc_RaumMasterDepth;
  const int saved_universe = d3_CurUniverse;
  const sv_CameraPose saved_pose = sv_StoredCameraPose;
  sv_ResetGebHover(-1);
  sv_ResetHover();
  ch_SetStepSampleName("normal_s");

  int U = init_GetGebaeudeUniverse(B);
  int32_t enter_script = -1;
  bool shown = false, shared_sky = false;
  if (U != 0) {
    snd_LoadCommentBanks(B);
    // A reserved universe counts as not loaded, just like LC_NO_UNIVERSE, and takes the loading
    // path below.
    const bool pending = U >= 0 && U < D3_UNIVERSES && d3_Universes[U].Reserved;
    if (U == LC_NO_UNIVERSE || pending) {
      d2_CursorHidden = 1;
      MASTER(nullptr, MF_SET_LOADING);
      MASTER(nullptr, MF_SET_LOADING);
      init_LoadGebaeudeScene(B->Prot);
      d2_CursorHidden = 0;
      // Loading changes which universe belongs to this building type, so the entry is read again.
      // If it is still no valid index, the range check below leads to the error message.
      U = init_BuildingEntry(B->Prot);
    }
    if (U > 0 && U < D3_UNIVERSES) {
      lc_CurObjektGebaeude = B;
      evt_CurLocation = B->GebID;
      ch_ShownBuilding = B->GebID;
      ch_ShownRoom = L->ObjID;
      sv_CurGebaeude = B->GebID;
      sv_CurRaum = L->ObjID;
      B->Hauptraum = LC_MAIN_ROOM;
      // Universe 0 is left without releasing its device objects. In keeping with that, the way
      // back to the town selects it without restoring them.
      if (d3_CurUniverse != 0) d3_ReleaseDeviceObjects(3);
      // The location is outdoors under the town's sky, shared after its
      // scene was loaded (a load would have taken the sky with the old
      // contents) and handed back when the location is left.
      shared_sky = !d3_Universes[U].Sky;
      if (shared_sky) d3_Universes[U].Sky = town_sky();
      d3_SelectUniverse(U);
      d3_RestoreDeviceObjects(3);
      init_SetupRaumDetails(B, L->ObjProt);
      init_SetupRaumKontakte(B, L);
      // The marker is reset so that the value read after the event belongs to this event: -1 means
      // that entering started no script. The id is kept because the handler's run may overwrite
      // the marker.
      evt_LastEventScript = -1;
      d3e_FireSceneEvent(D3E_SCENE_ENTER);
      enter_script = evt_LastEventScript;
      const uint16_t me = my_slot();
      // A visitor gets the visitor's camera pose, except at buildings of type 28, where visitor
      // and occupant both begin at the start camera.
      if (B->Occupant != me) {
        const int typ = gm_GebTyp(B);
        if (typ == 28) lc_CameraToStart(U);
        else lc_CameraToVisitorPose();
      } else {
        lc_CameraToStart(U);
      }
      // The start pose becomes the stored pose of this visit. The town's own pose waits in
      // saved_pose until the end.
      if (d3_ActiveCamera) {
        for (int i = 0; i < 3; ++i) {
          sv_StoredCameraPose.Position[i] = d3_ActiveCamera->Position[i];
          sv_StoredCameraPose.Rotation[i] = d3_ActiveCamera->Rotation[i];
        }
      }
      sv_RoomPan[0] = sv_RoomPan[1] = 0;
      shown = true;
    } else {
      err_Messagef("lc_HandleObjektLocation(): the scene of building type %i cannot be shown", int(B->Prot));
    }
  } else {
    // A location the town's own universe shows has no scene to switch to:
    // it is refused rather than shown half set up.
    err_Messagef("lc_HandleObjektLocation(): building type %i has no scene of its own", int(B->Prot));
  }

  if (shown) {
    switch (B->Prot) {
      case PROT_FORESTRY:
        lc_HandleForst(B);
        pfl_HidePlots(gm_GetPlantMap(B));
        break;
      case PROT_QUARRY: lc_HandleSteinbruch(B); break;
      case PROT_MINE: lc_HandleBergwerk(B); break;
      case PROT_CAMP: lc_HandleRaeuberlager(B); break;
      case PROT_TRADING_POST: lc_HandleKontor(B); break;
      default: lc_HandleRaumDefault(B, nullptr); break;
    }
  } else {
    QuickJump.Active = 0;
  }

  if (shared_sky) release_universe_sky(U);
  sv_ResetGebHover(-1);
  sv_ResetHover();
  sv_RoomPan[0] = sv_RoomPan[1] = 0;
  if (shown) {
    if (enter_script > 0)
      if (evt_t* s = evt_GetScript(enter_script)) {
        // The player can leave while the entry script still runs. It is stopped and waited for
        // before the exit event fires, so the two scripts do not overlap.
        evt_StopScript(s);
        sv_WaitScript(enter_script);
      }
    evt_LastEventScript = -1;
    d3e_FireSceneEvent(D3E_SCENE_EXIT);
    if (evt_LastEventScript != -1) sv_WaitScript(evt_LastEventScript);
  }
  if (U != 0) snd_FreeCommentBanks();
  if (shown) {
    init_VerlasseRaum();
    d3_ReleaseDeviceObjects(3);
  }
  d3_SelectUniverse(saved_universe);
  sv_ForgetSelectedPerson();
  // From here on lc_UpdateObjektLocation and lc_HandleObjektContacts return at once, since no
  // location is shown.
  lc_CurObjektGebaeude = nullptr;
  lc_CurRaum = nullptr;
  evt_CurLocation = 0;
  ch_ShownBuilding = -1;
  ch_ShownRoom = -1;
  sv_CurGebaeude = -1;
  sv_CurRaum = -1;
  sv_MainViewLevel = main_view;
  init_UpdateStadtCamera();
  // Restored after init_UpdateStadtCamera, so the pose saved on entry is the one that remains.
  sv_StoredCameraPose = saved_pose;
}

// ------------------------------------------------------------ contact scenes

void lc_HandleObjektContacts(ObjektInst* C) {
  GebaeudeInst* B = lc_CurObjektGebaeude;
  if (!B || !C) return;
  const int saved_universe = d3_CurUniverse;
  const sv_CameraPose saved_pose = sv_StoredCameraPose;
  const float saved_pan[2] = {sv_RoomPan[0], sv_RoomPan[1]};
  lc_CurRaum = C;
  evt_CurLocation = C->ObjID;
  ch_ShownRoom = C->ObjID;
  sv_CurRaum = C->ObjID;
  lc_RaumMasterDepth = sv_MasterDepth + 1;
  sv_ResetGebHover(-1);
  sv_ResetHover();

  int32_t enter_script = -1;
  int U = init_RoomEntry(C->ObjProt);
  bool own_scene = false;
  // LC_NO_INTERIOR means that the contact has no scene: its handler then runs over the location's
  // picture and nothing is switched. A contact whose scene fails to load gets no handler, but the
  // state is still put back below.
  if (U != LC_NO_INTERIOR) {
    const bool pending = U >= 0 && U < D3_UNIVERSES && d3_Universes[U].Reserved;
    if (U == LC_NO_UNIVERSE || pending) {
      d2_CursorHidden = 1;
      init_LoadObjektScene(C->ObjProt);
      d2_CursorHidden = 0;
      U = init_RoomEntry(C->ObjProt);
    }
    if (U > 0 && U < D3_UNIVERSES) {
      own_scene = true;
      B->Hauptraum = C->ObjProt;
      d3_ReleaseDeviceObjects(3);
      d3_SelectUniverse(U);
      d3_RestoreDeviceObjects(3);
      init_SetupRaumDetails(B, C->ObjProt);
      init_SetupRaumKontakte(B, C);
      evt_LastEventScript = -1;
      d3e_FireSceneEvent(D3E_SCENE_ENTER);
      lc_CameraToStart(U);
      enter_script = evt_LastEventScript;
      if (d3_ActiveCamera)
        for (int i = 0; i < 3; ++i) {
          sv_StoredCameraPose.Position[i] = d3_ActiveCamera->Position[i];
          sv_StoredCameraPose.Rotation[i] = d3_ActiveCamera->Rotation[i];
        }
      sv_RoomPan[0] = sv_RoomPan[1] = 0;
    } else {
      err_Messagef("lc_HandleObjektContacts(): the scene of contact type %i cannot be shown", int(C->ObjProt));
    }
  }
  if (own_scene || U == LC_NO_INTERIOR) {
    B->Hauptraum = C->ObjProt;
    lc_StadtAmbiente = 0;
    switch (C->ObjProt) {
      case 44:
      case 265: lc_HandleUpgradeContact(B); break;
      case 45: lc_HandlePersonalContact(B); break;
      case 51: lc_HandleSoeldnerContact(B); break;
      case 55: lc_HandleErzContact(B); break;
      case 263: lc_HandleInformationContact(B); break;
      default: lc_HandleRaumDefault(B, C); break;
    }
    lc_StadtAmbiente = 1;
  }

  sv_ResetGebHover(-1);
  sv_ResetHover();
  sv_ReleaseStatusTexts();
  sv_ForgetSelectedPerson();
  // The way out mirrors the way in and is taken just when a scene was switched to. Unlike the
  // return to the town, the location's device objects were released on entry and must be restored
  // here.
  if (own_scene) {
    if (enter_script > 0)
      if (evt_t* s = evt_GetScript(enter_script)) {
        evt_StopScript(s);
        sv_WaitScript(enter_script);
      }
    evt_LastEventScript = -1;
    d3e_FireSceneEvent(D3E_SCENE_EXIT);
    if (evt_LastEventScript != -1) sv_WaitScript(evt_LastEventScript);
    d3_ReleaseDeviceObjects(3);
    d3_SelectUniverse(saved_universe);
    d3_RestoreDeviceObjects(3);
  }
  lc_CurRaum = nullptr;
  B->Hauptraum = LC_MAIN_ROOM;
  evt_CurLocation = 0;
  ch_ShownBuilding = B->GebID;
  ObjektInst* L = lc_OutsideView(B);
  ch_ShownRoom = L ? L->ObjID : -1;
  sv_CurRaum = L ? L->ObjID : -1;
  lc_RaumMasterDepth = sv_MasterDepth;
  sv_RoomPan[0] = saved_pan[0];
  sv_RoomPan[1] = saved_pan[1];
  sv_StoredCameraPose = saved_pose;
}

// The contact scene clicked in this frame: an object of the shown building
// that is a room of its own.
static ObjektInst* clicked_contact(GebaeudeInst* B) {
  ObjektInst* o = sv_Hover.clicked_objekt;
  if (!o || sv_Hover.clicked_person) return nullptr;
  const int kind = gm_ObjKind(o->ObjProt);
  if (kind != KIND_ROOM && kind != KIND_LOCATION_ROOM) return nullptr;
  if (o->ObjProt == LC_MAIN_ROOM) return nullptr;
  // The clicked object may belong to something else in view, so it counts only if it is found in
  // this building's own list.
  for (ObjektInst* r = gm_ListFirst(gm_ListOf(B)); r; r = gm_NextObjekt(r))
    if (r == o) return o;
  return nullptr;
}

// Checks three sources in turn: a clicked gate, a quick jump into this building and a clicked
// contact object. Each one runs its scene to the end inside this call and then sets the location
// up again. The request is cleared before the scene starts, so the nested loop does not meet it
// again.
void lc_UpdateObjektLocation() {
  GebaeudeInst* B = lc_CurObjektGebaeude;
  if (!B) return;
  if (ObjektInst* gate = sv_ClickedRaumObjekt) {
    const int kind = gm_ObjKind(gate->ObjProt);
    if ((kind == KIND_LOCATION_ROOM || kind == KIND_ROOM) &&
        (gm_GetGebaeudeAccessFlags(my_slot(), B, gate, nullptr) & ACCESS_ROOM)) {
      sv_ClickedRaumObjekt = nullptr;
      lc_HandleObjektContacts(gate);
      set_location_up_again(B);
    }
  }
  if (QuickJump.Active && QuickJump.Raum && QuickJump.Gebaeude == B) {
    ObjektInst* L = lc_OutsideView(B);
    // A jump to the outside view itself has already arrived, so the request is just cleared. Any
    // other room is opened as a contact scene.
    if (QuickJump.Raum != L) {
      ObjektInst* R = QuickJump.Raum;
      QuickJump.Active = 0;
      lc_HandleObjektContacts(R);
      set_location_up_again(B);
    } else {
      QuickJump.Active = 0;
      QuickJump.Raum = nullptr;
      QuickJump.Gebaeude = nullptr;
    }
  }
  if (ObjektInst* C = clicked_contact(B)) {
    sv_Hover.clicked_objekt = nullptr;
    lc_HandleObjektContacts(C);
    set_location_up_again(B);
  }
  if (B->Prot == PROT_FORESTRY || B->Prot == PROT_QUARRY || B->Prot == PROT_MINE) lc_HandleEinkaufContact(B);
}

// ------------------------------------------------------------ location handlers

void lc_HandleForst(GebaeudeInst* B) {
  if (!B) return;   // the loop's own entry on the frame stack
  run_location(B, reinterpret_cast<sv_LoopFn>(lc_HandleForst));
}
void lc_HandleSteinbruch(GebaeudeInst* B) {
  if (!B) return;
  run_location(B, reinterpret_cast<sv_LoopFn>(lc_HandleSteinbruch));
}
void lc_HandleBergwerk(GebaeudeInst* B) {
  if (!B) return;
  // The two events enclose the loop, so the second one fires after the mine's last frame, however
  // long the visit lasts.
  FTOnEvent(EVENT_MINE_ENTERED, B, 0, 0);
  run_location(B, reinterpret_cast<sv_LoopFn>(lc_HandleBergwerk));
  FTOnEvent(EVENT_MINE_LEFT, B, 0, 0);
}
void lc_HandleRaeuberlager(GebaeudeInst* B) {
  if (!B) return;
  run_location(B, reinterpret_cast<sv_LoopFn>(lc_HandleRaeuberlager));
}
void lc_HandleKontor(GebaeudeInst* B) {
  if (!B) return;
  run_location(B, reinterpret_cast<sv_LoopFn>(lc_HandleKontor));
}

// ------------------------------------------------------------ contact handlers

namespace {
// prot is the contact's prototype. Passing the building's instead would pick the table of the
// location behind the scene.
void run_contact_scene(GebaeudeInst* B, sv_LoopFn self, int prot) {
  sv_ReleaseStatusTexts();
  while (MASTER(self, MF_SET_TOWN)) contacts_step(prot, B, access_here(B));
}
}  // namespace

void lc_HandleUpgradeContact(GebaeudeInst* B) {
  if (!B) return;
  sv_ReleaseStatusTexts();
  while (MASTER(reinterpret_cast<sv_LoopFn>(lc_HandleUpgradeContact), MF_SET_TOWN)) {
    d3_Object* o = sv_ClickedObject;
    // This scene binds no status texts and compares the clicked object's name without regard to
    // case. The click is consumed before the dialog, and clicks on other objects are left as they
    // are.
    if (o && strcasecmp(o->Name, "UPGRADE") == 0) {
      sv_ClickedObject = nullptr;
      // Both boards open the dialog of the one contact type.
      lc_HandleUpgrade(B, UPGRADE_CONTACT);
    }
  }
}
void lc_HandlePersonalContact(GebaeudeInst* B) {
  if (!B) return;
  run_contact_scene(B, reinterpret_cast<sv_LoopFn>(lc_HandlePersonalContact), 45);
}
void lc_HandleSoeldnerContact(GebaeudeInst* B) {
  if (!B) return;
  run_contact_scene(B, reinterpret_cast<sv_LoopFn>(lc_HandleSoeldnerContact), 51);
}
void lc_HandleErzContact(GebaeudeInst* B) {
  if (!B) return;
  run_contact_scene(B, reinterpret_cast<sv_LoopFn>(lc_HandleErzContact), 55);
}
void lc_HandleInformationContact(GebaeudeInst* B) {
  if (!B) return;
  run_contact_scene(B, reinterpret_cast<sv_LoopFn>(lc_HandleInformationContact), 263);
}
