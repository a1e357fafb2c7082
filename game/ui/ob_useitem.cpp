// Using an item: the checks, the effects of the 32 usable items, the mark
// of a used effect, a lasting item kept running or an instant one consumed,
// the crime of the item's law and the result told to a human user. Every
// change of shared state goes out as a command or an action request; the
// draws of a use come from a generator of its own, since a use runs on the
// user's machine alone.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "msg.h"
#include "ob_filter.h"
#include "ob_gebaeude.h"
#include "ob_items.h"
#include "ob_landkarte.h"
#include "ob_card.h"
#include "ob_need_map.h"
#include "sv_hover.h"
#include "tb.h"

namespace {

// Carries one use of an item from check to result. ob_UseItem finds the item's row, refuses what
// may not be used, and hands the ItemUse record to the row's handler, one of the ob_Item functions
// below. A handler gets its targets from dialogs for the local player and from the record for
// others, and returns 0 before sending anything if a target is missing. Only after a nonzero
// return does ob_UseItem set the effect's mark, start the countdown or consume the item, and book
// the crime. The success and reported fields tell it whether the common notice is still due.
constexpr int KIND_LOCAL = 6, KIND_REMOTE = 7, GM_KINDS = 10,
  // Record offsets that travel in the commands of the effects.
  OFF_USED = 488, OFF_ILLNESS = 44, OFF_VITALITY_END = 28, OFF_WEAPON_LOSS = 453, OFF_GEB_FLAGS = 90,
  // The item object's fields.
  OFF_REMAINING = 28, OFF_USE_BYTE = 32, OFF_ACTIVE = 33, OFF_BOUND = 37, OFF_COUNT_ROUND = 45,
  OFF_COUNT_HOUR = 49, OFF_COUNT_MINUTE = 51, OFF_COUNT_SECOND = 55,
  GEB_FLAG_CLEARED = 0x20,
  // Action types the effects create or end.
  HE_OBJEKT_EFFEKT = 118, HE_GEB_RAEUMEN = 119, HE_MARKER = 130,
  // Texts.
  TXT_CHOOSE_OWN_BUILDING = 152, TXT_CHOOSE_OTHER_BUILDING = 151, TXT_CHOOSE_PERSON = 153,
  TXT_CHOOSE_TALENT = 154, TXT_CHOOSE_SECOND = 155, TXT_RESULT = 3245, TXT_AFFECTION = 3246,
  TXT_DISCORD_FIRST = 3247, TXT_DISCORD_SECOND = 3248, TXT_SLANDER_TARGET = 3249, TXT_SLANDER_PICK = 3250,
  TXT_QUARREL = 3251, TXT_ADMIRER = 3252, TXT_VITALITY_FAILED = 3253, TXT_INFECTED = 3254, TXT_CLEARED = 3255,
  TXT_MARKER_381 = 3259, TXT_MARKER_379 = 3261, TXT_EFFECTS = 2582, TXT_TALENTS = 4819,
  PROT_VITALITY = 373, PROT_INFECT = 375, PROT_CLEAR = 376, PROT_MARKER_FIRST = 379, PROT_MARKER_SECOND = 381;
// The building types an item may be used on (bit n = type n).
constexpr uint32_t kWeaponCareTypes = 0x90010, kInfectTypes = 0x4, kClearTypes = 0x744300;
// Person choosers: adults in their buildings' persons list.
constexpr uint32_t kChooserTypes = 0x7FDFBB6;

// The generator of the uses: a use runs on one machine, so its draws must
// leave the shared one where it was.
uint32_t s_seed = 0x5D1B2F3Bu;
// False until the first draw, which mixes a local random number into the fixed start value, so
// that the sequence differs between runs.
bool s_seeded;
// Saves the shared seed, runs f on s_seed, stores where f left it and puts the shared seed back. f
// must return a value. It must not call own_draw itself: the inner call would start from the same
// s_seed, repeat the outer draws and then have its progress overwritten.
template <class F>
auto own_draw(F f) {
  if (!s_seeded) {
    s_seed ^= static_cast<uint32_t>(LocalRandomNext()) << 8;
    s_seeded = true;
  }
  const uint32_t keep = RandomGetSeed();
  RandomSeed(s_seed);
  auto r = f();
  s_seed = RandomGetSeed();
  RandomSeed(keep);
  return r;
}
int draw_int(int n) { return own_draw([n] { return RandomInt(n); }); }
float draw_float() { return own_draw([] { return gm_RandFloat(); }); }

// Wider than chooses: a remote player is told things by message box, but his targets are read from
// the record.
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }
// A user who chooses his targets in the dialogs, not through the record.
bool chooses(const PlayerRecord* p) { return p && p->Kind == KIND_LOCAL; }

// A person told: a message box action to that person, which reaches only
// human players.
template <class... A>
void tell(const PlayerRecord* to, int box_flags, int text, A... a) {
  // Also covers a null person, which ob_ItemClearBuilding relies on when the building has no
  // occupant.
  if (!human(to)) return;
  // The buffer is shared, so it is filled and handed on at once, with nothing in between that
  // could write to it.
  he_MsgBuffer[0] = 0;
  io_TextToBuffer(he_MsgBuffer, text, a...);
  he_MessageBox(to->PlayerID, -1, he_MsgBuffer, box_flags, he_MessageIcon, nullptr);
}

// Shows the text in ob_NotizPanel, which runs its own loop, so the caller goes on only once the
// player has left the panel.
template <class... A>
void notice(int text, A... a) {
  char buffer[1024] = "";
  io_TextToBuffer(buffer, text, a...);
  ob_NotizPanel(buffer);
}

// The common starting filter. Everything not set here is zero, and handlers with narrower needs
// change their own copy.
PersonFilter person_filter() {
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.Conditions = OB_F_ADULT;
  f.OccupantMode = 6;
  f.TypeMask = kChooserTypes;
  return f;
}

// The record uses -1 for no target; an id that no longer belongs to anybody is up to
// gm_GetPlayerById.
PlayerRecord* by_id(int32_t id) { return id == -1 ? nullptr : gm_GetPlayerById(id); }

// The person a handler acts on: chosen by a human user, read from the
// record for a computer user; null when cancelled or missing.
PlayerRecord* first_person(const PlayerRecord* user, const ItemUse* use, const PersonFilter& f, int title) {
  if (chooses(user)) return ob_ChoosePerson(&f, title, 0, nullptr);
  return by_id(use->target1);
}

// The dialog leaves the first person out, but a target read from the record is not compared with
// him, so callers still test b == a.
PlayerRecord* second_person(const PlayerRecord* user, const ItemUse* use, const PlayerRecord* first) {
  if (!chooses(user)) return by_id(use->target2);
  PersonFilter f = person_filter();
  f.Options = OB_FO_EXCLUDED_OCCUPANTS | OB_FO_EXCLUDED_PERSONS;
  // Unused entries need 0xFFFF because the zero left by person_filter would name slot 0, a real
  // person.
  for (uint16_t& e : f.Excluded) e = 0xFFFF;
  f.Excluded[0] = first->Slot;
  return ob_ChoosePerson(&f, TXT_CHOOSE_SECOND, 0, nullptr);
}

// The record's target1 is a building id for these items and a person id for others. The title,
// mode and types shape only the dialog; they play no part when the id comes from the record.
GebaeudeInst* building(const PlayerRecord* user, const ItemUse* use, int title, int occupant_mode, uint32_t types) {
  if (!chooses(user)) return use->target1 == -1 ? nullptr : gm_GetGebaeudeById(use->target1);
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.ShowAll = 1;
  f.Conditions = 0xFFFFFFFFu;
  f.OccupantMode = static_cast<uint8_t>(occupant_mode);
  f.TypeMask = types;
  return ob_ChooseOnLandkarte(OB_LK_BUILDING, &f, title, nullptr, 0);
}

int32_t item_prot(const ItemUse* use) { return use && use->item ? use->item->ObjProt : 0; }

// One call covers one ordered pair; effects meant to work both ways, as in ob_ItemDiscord, call it
// twice with the persons swapped.
void opinion(const PlayerRecord* of, const PlayerRecord* about, int delta) {
  cm_RequestChangeOpinion(of->PlayerID, about->PlayerID, delta, 1);
}

// An action request of the effect of an item on a building.
void effect_request(const PlayerRecord* user, const GebaeudeInst* g, int prot) {
  HandlungRequest r;
  // Zeroed first so that data bytes not set below go out as 0. The building's id takes four bytes
  // at offset 0, the item's number two bytes at offset 22.
  memset(&r, 0, sizeof r);
  r.Typ = HE_OBJEKT_EFFEKT;
  r.Owner = user->PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = 10;
  he_SetI32(r.Daten, 0, g->GebID);
  const uint16_t p = static_cast<uint16_t>(prot);
  memcpy(r.Daten + 22, &p, 2);
  cm_RequestCreateHE(&r);
}

// Binds the item to the building it was used on (a field patch).
void bind(const ItemUse* use, const GebaeudeInst* g) {
  const int32_t id = g->GebID;
  // cm_AddFieldSet returns 0 on success, hence the negation; the request goes out only if the
  // patch was opened and the field accepted.
  if (cm_BeginFieldPatch(use->item, use->item->ObjID) && !cm_AddFieldSet(4, 1, OFF_BOUND, &id))
    cm_RequestSetFields();
}

// The five talents in an order of this use's own draws.
void shuffled_talents(int32_t order[5]) {
  for (int i = 0; i < 5; ++i) order[i] = i;
  // Swaps each place, from the last down, with a drawn one at or below it, so each order is
  // equally likely if the draws are even.
  for (int i = 4; i > 0; --i) {
    const int j = draw_int(i + 1);
    const int32_t t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

// Raises up to count different talents and returns 1 even if none could rise, so the use still
// counts. count may be at most 2, the size of raised.
int raise_talents(PlayerRecord* user, ItemUse* use, int count) {
  int32_t order[5];
  shuffled_talents(order);
  int raised[2] = {-1, -1}, n = 0;
  // A talent at 252 is passed over, as is one that ob_RaiseTalent refuses, and the next in the
  // shuffled order is tried instead.
  for (int i = 0; i < 5 && n < count; ++i)
    if (user->Talente[order[i]] < 252 && ob_RaiseTalent(user, order[i])) raised[n++] = order[i];
  if (chooses(user)) {
    cm_RequestUpdateTalentDeko(user->PlayerID);
    // Effect texts lie two apart by item number: item 373 gives 2582 + 746 = 3328.
    const int effect = TXT_EFFECTS + 2 * item_prot(use);
    if (count == 1)
      notice(TXT_RESULT, effect, raised[0] >= 0 ? TXT_TALENTS + raised[0] : 0);
    else
      notice(TXT_RESULT, effect, raised[1] >= 0 ? TXT_TALENTS + raised[1] : 0,
             raised[0] >= 0 ? TXT_TALENTS + raised[0] : 0);
    // Keeps ob_UseItem from showing its common notice after this one.
    use->reported = 1;
  }
  return 1;
}

// Leaves out empty slots, kinds from GM_KINDS up, the user, the target if there is one, and
// anybody among the first n picks.
bool is_candidate(const PlayerRecord& p, const PlayerRecord* user, const PlayerRecord* target, const int* picked,
                  int n) {
  if (p.Slot == GM_NO_SLOT || p.Kind >= GM_KINDS) return false;
  if (&p == user || (target && &p == target)) return false;
  for (int i = 0; i < n; ++i)
    if (picked[i] == p.Slot) return false;
  return true;
}

// The slot of a person's name in a text, or a name left empty.
int name_of(int slot) { return slot >= 0 ? slot : -2; }

}  // namespace

// ------------------------------------------------------------ permission

int ob_CanUseItem(const PlayerRecord* p, int prot) {
  if (!p) return 0;
  // Without a workplace nothing can be used, not even in combat tests, which lift only the rule on
  // building types.
  const GebaeudeInst* work = gm_GetWorkplace(p);
  if (!work) return 0;
  if (main_TestCombat) return 1;
  const int type = gm_GebTyp(work);
  // Six items are tied to one type of workplace; the others are allowed at any.
  switch (prot) {
    case 370: case 372: return type == 4;
    case 344: case 352: return type == 19;
    case 366: case 374: return type == 16;
    default: return 1;
  }
}

// ------------------------------------------------------------ the use

int ob_UseItem(PlayerRecord* user, ItemUse* use) {
  if (!user) return OB_USE_NO_USER;
  if (!use) return OB_USE_NO_RECORD;
  // Cleared on each use, since a record used before could still carry the mark and suppress the
  // notice.
  use->reported = 0;
  if (!use->item) return OB_USE_NO_ITEM;
  const int prot = use->item->ObjProt;
  const UsableItemRow* row = ob_FindItemRow(prot, nullptr);
  if (!row) return OB_USE_NOT_USABLE;
  // Only rows with an effect bit are limited this way; a row with 0 there can be used again and
  // again.
  if (row->effect_bit && (static_cast<uint32_t>(user->UiState2) & row->effect_bit)) return OB_USE_USED_BEFORE;

  // An item whose effect is an action nobody carries out yet is kept.
  const int needs = prot == PROT_INFECT || prot == PROT_CLEAR ? HE_OBJEKT_EFFEKT
                    : prot == PROT_MARKER_FIRST || prot == PROT_MARKER_SECOND ? HE_MARKER
                                                                              : -1;
  // The local player is checked through ob_ActionNotBuilt, others through he_TypeNotBuilt. Leaving
  // here costs nothing, as no request has gone out yet.
  if (needs != -1 && (chooses(user) ? ob_ActionNotBuilt(needs, "ob_UseItem") : he_TypeNotBuilt(needs))) return 0;
  // Clearing a building posts two actions, so the second type has to be available as well.
  if (prot == PROT_CLEAR && he_TypeNotBuilt(HE_GEB_RAEUMEN) &&
      (chooses(user) ? ob_ActionNotBuilt(HE_GEB_RAEUMEN, "ob_UseItem") : true))
    return 0;
  // About one use in three of the vitality potion takes.
  use->success = prot == PROT_VITALITY ? (draw_float() >= 0.66f ? 1 : 0) : 1;
  // A row without a handler counts as a completed use.
  int result = 1;
  if (row->handler) {
    result = row->handler(user, use);
    // Cancelled or without a valid target: the item is neither marked nor consumed, and no crime
    // is booked.
    if (result == 0) return 0;
  }
  FTOnEvent(FT_EVT_USE_ITEM, nullptr, prot, 0);
  // The last two arguments are the bits to set and the bits to clear; ob_ItemCure uses the same
  // call the other way round.
  if (row->effect_bit) cm_RequestSetFieldBits(user->PlayerID, OFF_USED, 4, static_cast<int32_t>(row->effect_bit), 0);
  if (row->minutes > 0) {
    // Kept in the inventory while it runs; the expiry counts it down.
    const int32_t minutes = row->minutes, one = 1, round = gm_Now.round, minute = gm_Now.minute,
                  second = gm_Now.second;
    const uint8_t used = 1;
    const uint16_t hour = gm_Now.hour;
    // The duration and the starting time travel in one patch, sent only if every field was
    // accepted. The sizes must match the variables: the hour is two bytes, the use mark one, the
    // rest four.
    if (cm_BeginFieldPatch(use->item, use->item->ObjID) && !cm_AddFieldSet(4, 1, OFF_REMAINING, &minutes) &&
        !cm_AddFieldSet(1, 1, OFF_USE_BYTE, &used) && !cm_AddFieldSet(4, 1, OFF_ACTIVE, &one) &&
        !cm_AddFieldSet(4, 1, OFF_COUNT_ROUND, &round) && !cm_AddFieldSet(2, 1, OFF_COUNT_HOUR, &hour) &&
        !cm_AddFieldSet(4, 1, OFF_COUNT_MINUTE, &minute) && !cm_AddFieldSet(4, 1, OFF_COUNT_SECOND, &second))
      cm_RequestSetFields();
  } else {
    // An item without a duration is used up by giving away one piece of it.
    cm_RequestSellObjekt(-1, user->PlayerID, prot, 1, gm_CurrentTown, 0);
  }
  // A law of -1 means that the use is no crime. A user without a residence is booked with building
  // -1.
  if (row->law != -1) {
    const GebaeudeInst* home = gm_GetResidence(user);
    gs_CommitStraftat(row->law, 1, user->PlayerID, -1, home ? home->GebID : -1);
  }
  // Handlers that showed their own text set reported, and a failed use has no success to announce,
  // so neither gets this notice.
  if (chooses(user) && !use->reported && use->success == 1)
    notice(TXT_RESULT, TXT_EFFECTS + 2 * prot);
  return result;
}

// ------------------------------------------------------------ the effects

int ob_ItemPamphletGuard(PlayerRecord* user, ItemUse*) {
  // Collected first: the walk's state is shared.
  int32_t ids[64], authors[64];
  // At most 64 pamphlets aimed at the user are gathered in one use; further ones are left as they
  // are.
  int n = 0;
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_PAMPHLET, &v); ok && n < 64; ok = he_NextOfType(&v))
    if (v.data && he_GetI32(v.data, 16) == user->PlayerID) {
      ids[n] = v.id;
      authors[n++] = v.owner_id;
    }
  for (int i = 0; i < n; ++i) {
    msg_PamphletAbgewehrtNachricht(user, by_id(authors[i]));
    cm_RequestSetHE(-1, ids[i]);
  }
  return 1;
}

int ob_ItemWeaponCare(PlayerRecord* user, ItemUse* use) {
  GebaeudeInst* g = building(user, use, TXT_CHOOSE_OWN_BUILDING, 4, kWeaponCareTypes);
  if (!g) return 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || gm_GetWorkplace(&p) != g) continue;
    // AiState is taken to begin at record offset 452, so this reads index 1, the same byte that
    // the patch below writes at offset 453.
    const uint8_t v = p.AiState[OFF_WEAPON_LOSS - 452];
    // Halves rounding up: 5 becomes 3 and 255 becomes 128. 0 and 1 stay as they are, and no patch
    // is sent for them.
    const uint8_t halved = static_cast<uint8_t>((v + 1) / 2);
    if (halved == v) continue;
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldSet(1, 1, OFF_WEAPON_LOSS, &halved)) cm_RequestSetFields();
  }
  return 1;
}

int ob_ItemTalent(PlayerRecord* user, ItemUse* use) {
  int talent = 0;
  // Each of the three items raises one fixed talent; any other number gives 0, so ob_UseItem would
  // keep the item.
  switch (item_prot(use)) {
    case 354: talent = 1; break;
    case 355: talent = 3; break;
    case 356: talent = 4; break;
    default: return 0;
  }
  PlayerRecord* who = chooses(user) ? ob_ChooseItemTarget(TXT_CHOOSE_TALENT, 0) : by_id(use->target1);
  if (!who) return 0;
  ob_RaiseTalent(who, talent);
  return 1;
}

int ob_ItemAffection(PlayerRecord* user, ItemUse* use) {
  PersonFilter f = person_filter();
  f.ShowAll = 1;
  // Takes the flag against the user's own sex, so the dialog offers only the other one.
  f.Conditions = user->Sex ? (OB_F_ADULT | OB_F_NOT_SEX1) : (OB_F_ADULT | OB_F_NOT_SEX0);
  PlayerRecord* target = first_person(user, use, f, TXT_CHOOSE_PERSON);
  if (!target) return 0;
  opinion(user, target, 25);
  tell(target, 0, TXT_AFFECTION, int(user->Slot));
  return 1;
}

int ob_ItemDiscord(PlayerRecord* user, ItemUse* use) {
  PlayerRecord* a = first_person(user, use, person_filter(), TXT_CHOOSE_PERSON);
  if (!a) return 0;
  PlayerRecord* b = second_person(user, use, a);
  // Needed for targets read from the record, which may name the same person twice.
  if (!b || b == a) return 0;
  opinion(a, b, -40);
  opinion(b, a, -40);
  tell(a, HE_MB_BIG, TXT_DISCORD_FIRST, int(b->Slot));
  tell(b, HE_MB_BIG, TXT_DISCORD_SECOND, int(a->Slot), int(a->Slot));
  return 1;
}

int ob_ItemOneTalent(PlayerRecord* user, ItemUse* use) { return raise_talents(user, use, 1); }
int ob_ItemTwoTalents(PlayerRecord* user, ItemUse* use) { return raise_talents(user, use, 2); }

// Fills out with up to three different slots, -1 where none was found. For slander each pick must
// hold an Amt or a Zunft. Admirers must be of the other sex, and only the first needs one of the
// two.
void ob_PickThree(const PlayerRecord* user, const PlayerRecord* target, bool admirers, int out[3]) {
  static const int kSteps[3] = {1, 7, 13};
  out[0] = out[1] = out[2] = -1;
  int picked[3];
  int n = 0;
  for (int k = 0; k < 3; ++k) {
    int slot = draw_int(GM_PLAYERS);
    // Starts at a drawn slot and moves on by 1, 7 or 13, depending on the pick: the second tries
    // s, s + 7, s + 14 and so on, wrapping at GM_PLAYERS. It gives up after GM_PLAYERS tries, so
    // the search ends even when nobody fits.
    for (int tries = 0; tries < GM_PLAYERS; ++tries, slot = (slot + kSteps[k]) % GM_PLAYERS) {
      const PlayerRecord& p = gm_Players[slot];
      if (!is_candidate(p, user, admirers ? nullptr : target, picked, n)) continue;
      const bool office = p.Amt != 0 || p.Zunft != 0;
      if (admirers) {
        if (p.Sex == user->Sex) continue;
        if (k == 0 && !office) continue;
      } else if (!office) {
        continue;
      }
      out[k] = slot;
      // Kept apart from out because out may have gaps, while is_candidate reads the first n
      // entries without looking for -1.
      picked[n++] = slot;
      break;
    }
  }
}

int ob_ItemSlander(PlayerRecord* user, ItemUse* use) {
  PlayerRecord* target = first_person(user, use, person_filter(), TXT_CHOOSE_PERSON);
  if (!target) return 0;
  int three[3];
  ob_PickThree(user, target, false, three);
  for (int s : three) {
    // Fewer than three may have been found; name_of leaves the missing names empty in the texts
    // below.
    if (s < 0) continue;
    opinion(target, &gm_Players[s], -20);
    tell(&gm_Players[s], 0, TXT_SLANDER_PICK, int(target->Slot));
  }
  tell(target, HE_MB_BIG, TXT_SLANDER_TARGET, name_of(three[0]), name_of(three[1]), name_of(three[2]));
  if (chooses(user)) {
    notice(TXT_RESULT, TXT_EFFECTS + 2 * item_prot(use), name_of(three[0]), name_of(three[1]), name_of(three[2]));
    use->reported = 1;
  }
  return 1;
}

// Needs no target, so it cannot be cancelled and always counts as a use.
int ob_ItemAdmirers(PlayerRecord* user, ItemUse* use) {
  int three[3];
  ob_PickThree(user, nullptr, true, three);
  for (int s : three) {
    if (s < 0) continue;
    opinion(user, &gm_Players[s], 20);
    tell(&gm_Players[s], 0, TXT_ADMIRER, int(user->Slot));
  }
  if (chooses(user)) {
    notice(TXT_RESULT, TXT_EFFECTS + 2 * item_prot(use), name_of(three[0]), name_of(three[1]), name_of(three[2]));
    use->reported = 1;
  }
  return 1;
}

int ob_ItemQuarrel(PlayerRecord* user, ItemUse* use) {
  PlayerRecord* a = first_person(user, use, person_filter(), TXT_CHOOSE_PERSON);
  if (!a) return 0;
  PlayerRecord* b = second_person(user, use, a);
  if (!b || b == a) return 0;
  opinion(a, b, -25);
  opinion(b, a, -25);
  tell(a, 0, TXT_QUARREL, int(b->Slot));
  tell(b, 0, TXT_QUARREL, int(a->Slot));
  return 1;
}

int ob_ItemActionPoints(PlayerRecord* user, ItemUse*) {
  cm_RequestAddActionPoints(user->PlayerID, 2);
  return 1;
}

int ob_ItemVitality(PlayerRecord* user, ItemUse* use) {
  // The draw was made in ob_UseItem before this call. A failed potion still returns 1 and is
  // therefore used up.
  if (use->success == 1) {
    // Adds a tenth of the maximum: with VitMax 80 the field grows by 8.
    cm_RequestAddFieldFloat(user->PlayerID, OFF_VITALITY_END, user->VitMax * 0.1f);
  } else if (chooses(user)) {
    notice(TXT_VITALITY_FAILED);
    use->reported = 1;
  }
  return 1;
}

int ob_ItemInfect(PlayerRecord* user, ItemUse* use) {
  GebaeudeInst* g = building(user, use, TXT_CHOOSE_OTHER_BUILDING, 6, kInfectTypes);
  if (!g) return 0;
  PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
  // An empty building is refused before the first request, so the item is kept.
  if (!occupant) return 0;
  effect_request(user, g, PROT_INFECT);
  bind(use, g);
  // The illness is drawn here and sent as the occupant's new illness word.
  own_draw([occupant] { return gm_InfectRandomKrankheit(occupant, nullptr, nullptr); });
  tell(occupant, 0, TXT_INFECTED);
  return 1;
}

int ob_ItemClearBuilding(PlayerRecord* user, ItemUse* use) {
  GebaeudeInst* g = building(user, use, TXT_CHOOSE_OWN_BUILDING, 6, kClearTypes);
  if (!g) return 0;
  // Two separate actions: the item's effect on the building, then the clearing itself in the
  // request below.
  effect_request(user, g, PROT_CLEAR);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_GEB_RAEUMEN;
  r.Owner = user->PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = 1;
  he_SetI32(r.Daten, 0, g->GebID);
  cm_RequestCreateHE(&r);
  bind(use, g);
  cm_RequestSetFieldBits(g->GebID, OFF_GEB_FLAGS, 2, GEB_FLAG_CLEARED, 0);
  // The occupant may be null here; tell then does nothing.
  tell(gm_GetPlayerBySlot(g->Occupant), 0, TXT_CLEARED, static_cast<const void*>(g));
  return 1;
}

int ob_ItemMarker(PlayerRecord* user, ItemUse* use) {
  // Items 379 and 381 share this handler and differ in the first two data bytes, the second rate
  // and the text.
  const bool first_form = item_prot(use) == PROT_MARKER_FIRST;
  PlayerRecord* target = first_person(user, use, person_filter(), TXT_CHOOSE_PERSON);
  if (!target) return 0;
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_MARKER;
  // The action belongs to the person it is used on, not to the user.
  r.Owner = target->PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = 2;
  r.Daten[0] = first_form ? 3 : 0;
  r.Daten[1] = first_form ? 2 : 4;
  const float a = -1.0f / 6.0f, b = first_form ? -1.0f / 6.0f : -1.0f / 3.0f;
  // The rates are copied as raw four-byte floats, so the reader must take them from offsets 4 and
  // 8 in the same form.
  memcpy(r.Daten + 4, &a, 4);
  memcpy(r.Daten + 8, &b, 4);
  he_SetI32(r.Daten, 12, 24);
  cm_RequestCreateHE(&r);
  tell(target, 0, first_form ? TXT_MARKER_379 : TXT_MARKER_381);
  return 1;
}

// Returns the curable bits of the first group in which the illness word has any bit, so one use
// treats one group. 0x20 lies in 0xF0 and gives 0x30. 0x8 gives 0x7, which does not contain it:
// that stage cannot be cured.
uint32_t ob_CureMask(uint32_t illness) {
  static const uint32_t kGroups[9][2] = {
      {0xF, 0x7},         {0xF0, 0x30},       {0xF00, 0x300},       {0x3000, 0x1000},      {0x1C000, 0xC000},
      {0xE0000, 0x20000}, {0x700000, 0x100000}, {0x1800000, 0x800000}, {0x1E000000, 0x6000000},
  };
  for (const auto& g : kGroups)
    if (illness & g[0]) return g[1];
  return 0;
}

int ob_ItemCure(PlayerRecord* user, ItemUse*) {
  const uint32_t clear = ob_CureMask(user->Krankheiten);
  // Nothing is sent if the illness has none of the curable bits, yet the use still counts.
  if (clear && (user->Krankheiten & clear))
    cm_RequestSetFieldBits(user->PlayerID, OFF_ILLNESS, 4, 0, static_cast<int32_t>(clear));
  return 1;
}

// For items without an immediate effect: the nonzero return lets ob_UseItem do its marking, timing
// or consuming.
int ob_ItemDummy(PlayerRecord*, ItemUse*) { return 1; }
