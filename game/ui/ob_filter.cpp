// The choosers' person and building tests. The computer players' target
// searches run them over every slot, so they read the records directly and
// stop at the first test that fails.
#include "ob_filter.h"

#include <cstdlib>

#include "ai.h"
#include "gm.h"
#include "gm_records.h"
#include "gm_relations.h"
#include "sim.h"

namespace {

// Decides whether a person or a building passes a PersonFilter. A person goes through the fixed
// checks on the slot, then the condition bits, the role group, the sympathy range and the
// office-level distance, and the first refusal ends the test. A building goes through the type
// mask and then the occupant mode, which both building tests share. The code reads the game's
// records by slot and changes none of them, so it can run in a loop over all slots.
bool IsPlayerKind(int kind) { return kind >= 5 && kind <= 7; }
bool HoldsOffice(const PlayerRecord& p) { return p.Amt != 0 || p.Zunft != 0; }
// One record naming the other is enough. The -1 checks keep an unset spouse from matching a record
// whose id is -1.
bool Married(const PlayerRecord& a, const PlayerRecord& b) {
  return (a.Spouse != -1 && a.Spouse == b.PlayerID) || (b.Spouse != -1 && b.Spouse == a.PlayerID);
}
// A dead spouse, or an id that finds no record, counts as none, so a widowed person passes
// OB_F_UNMARRIED.
bool HasLivingSpouse(const PlayerRecord& p) {
  if (p.Spouse == -1) return false;
  const PlayerRecord* s = gm_GetPlayerById(p.Spouse);
  return s && s->Alive;
}
bool Excluded(const PersonFilter* f, int slot) {
  for (uint16_t e : f->Excluded)
    if (e != 0xFFFF && e == slot) return true;
  return false;
}

// The condition bits 0..17; false at the first that does not hold.
bool Conditions(uint32_t c, int viewer, const PlayerRecord* v, const PlayerRecord& p, int slot) {
  if ((c & OB_F_NOT_SEX1) && p.Sex == 1) return false;
  if ((c & OB_F_NOT_SEX0) && p.Sex == 0) return false;
  // Without a viewer, OB_F_FAMILY refuses everybody and OB_F_OTHER_FAMILY refuses nobody.
  if (c & (OB_F_FAMILY | OB_F_OTHER_FAMILY)) {
    // Without a viewer nobody is of its family.
    const bool own = v && (p.Family == v->Family || Married(p, *v));
    if ((c & OB_F_FAMILY) && !own) return false;
    if ((c & OB_F_OTHER_FAMILY) && own) return false;
  }
  if ((c & OB_F_TOWNSFOLK_WORKER) && (p.Kind != 0 || p.ArbeiterKlasse == 0)) return false;
  if ((c & OB_F_NO_FLAG30) && (p.Flags456 & (1u << 30))) return false;
  if ((c & OB_F_MASTER_NPC) && p.Kind != 1) return false;
  if ((c & OB_F_FIELD) && p.Flags484 == 0) return false;
  if ((c & OB_F_PLAYER_OR_OFFICE) && !IsPlayerKind(p.Kind) && !HoldsOffice(p)) return false;
  if (c & (OB_F_CHILD | OB_F_ADULT)) {
    const bool child = sim_IsChild(slot);
    if ((c & OB_F_CHILD) && !child) return false;
    if ((c & OB_F_ADULT) && child) return false;
  }
  if ((c & OB_F_OFFICE) && !HoldsOffice(p)) return false;
  if ((c & OB_F_UNMARRIED) && HasLivingSpouse(p)) return false;
  if ((c & OB_F_NO_FIGURE) && p.Figur != 0) return false;
  if ((c & OB_F_NOT_PLAYER) && IsPlayerKind(p.Kind)) return false;
  if ((c & OB_F_PLAYER) && !IsPlayerKind(p.Kind)) return false;
  if ((c & OB_F_RESIDENCE) && p.Wohnung == 0) return false;
  if ((c & OB_F_NO_FLAG23) && (p.Flags456 & (1u << 23))) return false;
  (void)viewer;
  return true;
}

// Unlike the condition bits, one matching role is enough, and an empty group passes.
bool Roles(uint32_t c, const PlayerRecord& p) {
  if (!(c & OB_F_ROLES)) return true;
  if ((c & OB_F_ROLE_HUMAN) && (p.Kind == 6 || p.Kind == 7)) return true;
  if ((c & OB_F_ROLE_FAMILY_HEAD) && p.Kind == 5) return true;
  if ((c & OB_F_ROLE_AI_MASTER) && p.Kind != 5 && ai_IsAIMeister(&p)) return true;
  if ((c & OB_F_ROLE_TOWNSFOLK) && p.Kind == 0) return true;
  return false;
}

// With distance 3, levels 2 and 5 pass and levels 2 and 6 fail. A missing viewer counts as level
// 0.
bool Level(uint32_t c, int viewer, const PlayerRecord* v, const PlayerRecord& p, int slot) {
  if (!(c & OB_F_LEVEL)) return true;
  if (v && IsPlayerKind(v->Kind) && IsPlayerKind(p.Kind)) return true;
  const int d = (int)((c & OB_F_LEVEL_MASK) >> OB_F_LEVEL_SHIFT);
  const int lv = v ? gm_GetAmtLevel(viewer, false) : 0;
  return std::abs(lv - gm_GetAmtLevel(slot, false)) <= d;
}

const PlayerRecord* Occupant(const GebaeudeInst* g) {
  return g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

// The common part of both building tests; type_ok already says whether the
// type mask admits the building.
int Building(int viewer, const PersonFilter* f, const GebaeudeInst* g) {
  // An occupant slot that finds no person is treated as empty, so the modes below need to know
  // just -1 or a slot.
  const int occ = g->Occupant == GM_NO_SLOT || !Occupant(g) ? -1 : g->Occupant;
  // Mode 1 wants an empty building, 2 an occupied one, 3 an empty one or the viewer's, 4 the
  // viewer's, 5 any but the viewer's, 6 somebody else's, and 7 is mode 6 without the buildings of
  // gm_StadtHerr. An unknown mode refuses.
  switch (f->OccupantMode) {
    case 0: break;
    case 1: if (occ != -1) return 0; break;
    case 2: if (occ == -1) return 0; break;
    case 3: if (occ != -1 && occ != viewer) return 0; break;
    case 4: if (occ == -1 || occ != viewer) return 0; break;
    case 5: if (occ != -1 && occ == viewer) return 0; break;
    case 6: if (occ == -1 || occ == viewer) return 0; break;
    case 7: {
      if (occ == -1 || occ == viewer) return 0;
      const PlayerRecord* o = Occupant(g);
      if (o && gm_StadtHerr != -1 && o->PlayerID == gm_StadtHerr) return 0;
      break;
    }
    default: return 0;
  }
  if ((f->Options & OB_FO_EXCLUDED_OCCUPANTS) && occ != -1 && Excluded(f, occ)) return 0;
  return 1;
}

// The two option bits are stripped first, so a mask of 0x80000000 admits every type while
// 0x80000010 admits type 4 alone. The range check keeps the shift valid.
bool TypeAdmitted(const PersonFilter* f, const GebaeudeInst* g) {
  const uint32_t types = f->TypeMask & ~(OB_MASK_NOT_HIDDEN | OB_MASK_NO_TOWN);
  if (!types) return true;
  const int t = gm_GebTyp(g);
  return t >= 0 && t < 30 && (types & (1u << t));
}

}  // namespace

int ob_IsPersonSelectable(int viewer, int candidate, const PersonFilter* filter) {
  if (viewer == candidate || candidate < 0 || candidate >= GM_PLAYERS) return 0;
  const PlayerRecord& p = gm_Players[candidate];
  if (p.Slot == GM_NO_SLOT || p.Kerker != 0) return 0;
  if (gm_StadtHerr != -1 && p.PlayerID == gm_StadtHerr) return 0;
  // This exit comes before the excluded slots, sympathy and level, so those need at least one
  // condition bit to count.
  if (!filter || filter->Conditions == 0) return 1;
  if (p.Kind >= 10) return 0;
  if ((filter->Options & OB_FO_EXCLUDED_PERSONS) && Excluded(filter, candidate)) return 0;
  const PlayerRecord* v = viewer >= 0 && viewer < GM_PLAYERS && gm_Players[viewer].Slot != GM_NO_SLOT
                              ? &gm_Players[viewer] : nullptr;
  const uint32_t c = filter->Conditions;
  if (!Conditions(c, viewer, v, p, candidate)) return 0;
  if (!Roles(c, p)) return 0;
  if (filter->SympathyOn) {
    // Without a viewer the sympathy is 0, which passes if the range includes 0.
    const float s = v ? gm_GetSympathy(viewer, candidate, 1) : 0.0f;
    if (s < filter->SympathyMin || s > filter->SympathyMax) return 0;
  }
  if (!Level(c, viewer, v, p, candidate)) return 0;
  return 1;
}

uint32_t ob_GetPersonFilterMask(const PlayerRecord*, int flag, int d) {
  if (flag == 1) return 0;
  // The added 0x20 lands on OB_F_LEVEL after the shift. Distance 33 wraps to 1, as five bits are
  // kept.
  return ((uint32_t)(d & 0x1F) | 0x20u) << OB_F_LEVEL_SHIFT;
}

int ob_FilterObject(const PlayerRecord* viewer, const PersonFilter* f, const GebaeudeInst* g) {
  if (!f) return 1;
  if (!g || !g->Prot || !viewer) return 0;
  // An empty type mask with mode 0 passes before the excluded occupants are looked at.
  if (f->TypeMask == 0 && f->OccupantMode == 0) return 1;
  if ((f->TypeMask & OB_MASK_NOT_HIDDEN) && ((g->Flags & 1) || !g->SceneObj)) return 0;
  if (!TypeAdmitted(f, g)) return 0;
  return Building(viewer->Slot, f, g);
}

int ob_FilterMapBuilding(int viewer, const PersonFilter* f, const GebaeudeInst* g) {
  if (!f) return 1;
  if (!g || !g->Prot || viewer < 0 || viewer >= GM_PLAYERS || gm_Players[viewer].Slot == GM_NO_SLOT) return 0;
  if (f->TypeMask == 0 && f->OccupantMode == 0) return 1;
  if ((f->TypeMask & OB_MASK_NOT_HIDDEN) && (g->Flags & 1)) return 0;
  if (f->TypeMask & OB_MASK_NO_TOWN) {
    const int t = gm_GebTyp(g);
    // Type 15 has its bit in OB_TOWN_TYPES and is refused; type 4 has not and goes on to the type
    // mask.
    if (t >= 0 && t < 32 && (OB_TOWN_TYPES & (1u << t))) return 0;
  }
  if (!TypeAdmitted(f, g)) return 0;
  return Building(viewer, f, g);
}
