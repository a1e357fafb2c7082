// Uprising, riot and siege. The chronicle makes them on every machine; each
// machine moves their states by the clock alike, but only the driving
// machine draws and posts what they change (offices, opinions, vitality,
// money, boxes), so that nothing is done once per machine.
#include "he_unrest.h"

#include <cstring>

#include "amt.h"
#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "gm_later.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"

namespace {

enum { kKindLocal = 6, kKindRemote = 7, kKindTown = 3, kMaxSlots = 6 };
enum { kSeverity = 0, kGroups = 4 };
enum { kAsked = 0, kConfirmAction = 4, kDeadline = 8 };
enum { kHelper = 0, kConfirmed = 4 };
enum { kSiegeTalent = 3 };
constexpr const char* kBoxForm = "Berufe\\Messagebox_Meisterpruefung";

bool human(const PlayerRecord* p) { return p && (p->Kind == kKindLocal || p->Kind == kKindRemote); }
bool driver(const Handlung* h) { return he_Drives(h); }
const char* town_name() { return io_Game.town_name ? io_Game.town_name() : ""; }
void in_hours(Handlung* h, int hours) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, 0, 0);
}
float siege_talent(float t) { return t < 0.1f ? 0.1f : t > 1.0f ? 1.0f : t; }

// One office group's turn of an uprising (severity non-zero) or a riot.
void turn_against_group(Handlung* h, int group) {
  const bool uprising = he_GetI32(h->Data, kSeverity) != 0;
  OfficeSlot slots[kMaxSlots];
  const int n = amt_ListSlotsByGroup(group, kMaxSlots, slots);
  for (int i = 0; i < n && i < kMaxSlots; ++i) {
    PlayerRecord* holder = slots[i].holder >= 0 ? gm_GetPlayerById(slots[i].holder) : nullptr;
    amt_OfficeType type;
    if (!holder || !amt_GetOfficeTypeInfo(slots[i].type, &type)) continue;
    const int level = type.level;
    if (he_GetI32(h->Data, kSeverity) == 1 && (level == 9 || level == 6) && sim_DriverRandom(3) != 0)
      amt_RequestAmt(slots[i].index, nullptr, nullptr, 4, 255);
    if (holder->Kind == kKindTown) continue;
    int changed = 0;
    for (int k = 0; k < GM_PLAYERS; ++k) {
      const PlayerRecord& p = gm_Players[k];
      if (p.Slot == GM_NO_SLOT || &p == holder) continue;
      const GebaeudeInst* work = gm_GetWorkplace(&p);
      if (!work || work->Occupant != holder->Slot) continue;
      const int32_t delta = -sim_DriverRandom(3 * level) - 3 * level;
      if (cm_RequestChangeOpinion(holder->PlayerID, p.PlayerID, delta, 1) >= 0) ++changed;
    }
    if (changed && human(holder)) {
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(uprising ? HE_TXT_UPRISING_HOLDER : HE_TXT_RIOT_HOLDER),
                      static_cast<int>(holder->Slot));
      he_MessageBox(holder->PlayerID, -1, he_MsgBuffer, HE_MB_BIG, he_MessageIcon, nullptr);
    }
  }
}

}  // namespace

int32_t he_SiegeVitalityLoss(float vitality, float talent) {
  if (vitality <= 0) return 0;
  return static_cast<int32_t>(vitality * (1.0f - siege_talent(talent)) * 0.5f);
}

int32_t he_SiegeReward(int64_t wealth, float talent) {
  if (wealth <= 0) return 0;
  const double v = static_cast<double>(wealth) * siege_talent(talent) * 0.06;
  return v >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// ------------------------------------------------------------- uprising

void he_AllocEvtAufstand(Handlung* h) {
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, 9, 0, 0);
  h->State = HE_UNREST_START_STATE;
  if (!driver(h)) return;
  // The order of the groups is drawn where the uprising is driven and goes
  // to the other machines with its state: the shared generator is not
  // drawn on one machine alone.
  int32_t order[HE_UNREST_GROUPS];
  for (int i = 0; i < HE_UNREST_GROUPS; ++i) order[i] = i + 1;
  for (int swaps = HE_UNREST_GROUPS / 2 + HE_UNREST_GROUPS / 4; swaps > 0;) {
    const int a = sim_DriverRandom(HE_UNREST_GROUPS), b = sim_DriverRandom(HE_UNREST_GROUPS);
    if (a == b) continue;
    const int32_t t = order[a];
    order[a] = order[b];
    order[b] = t;
    --swaps;
  }
  for (int i = 0; i < HE_UNREST_GROUPS; ++i) he_SetI32(h->Data, kGroups + 4 * i, order[i]);
  he_SendState(h, HE_UNREST_START_STATE);
}

void he_RunEvtAufstand(Handlung* h) {
  const bool uprising = he_GetI32(h->Data, kSeverity) != 0;
  if (h->State == HE_UNREST_START_STATE) {
    if (driver(h)) {
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(uprising ? HE_TXT_UPRISING : HE_TXT_RIOT), town_name());
      for (int k = 0; k < GM_PLAYERS; ++k)
        if (gm_Players[k].Slot != GM_NO_SLOT && human(&gm_Players[k]))
          he_MessageBox(gm_Players[k].PlayerID, -1, he_MsgBuffer, HE_MB_HISTORY, he_MessageIcon, nullptr);
    }
    h->State = 0;
  } else if (h->State >= 0 && h->State < HE_UNREST_GROUPS) {
    const int group = he_GetI32(h->Data, kGroups + 4 * h->State);
    // A group from a peer or a savegame outside 1..6 turns nobody.
    if (driver(h) && group >= 1 && group <= HE_UNREST_GROUPS) turn_against_group(h, group);
    ++h->State;
  } else {
    he_Free(h);
    return;
  }
  in_hours(h, 1);
}

// ---------------------------------------------------------- confirmation

void he_AllocBestaetigungMsg(Handlung* h) {
  in_hours(h, 2);
  h->State = 0;
}

void he_RunBestaetigungMsg(Handlung* h) {
  if (h->State < 0) {
    he_EventBarDetach(h);
    he_Free(h);
    return;
  }
  PlayerRecord* asked = gm_GetPlayerById(h->OwnerId);
  if (h->State == 0) {
    if (!h->BarSlot && (he_EventBarAttach(h, 0, 0, kBoxForm, he_MessageIcon) != 0 || !h->BarSlot)) {
      he_Free(h);
      return;
    }
    const he_BarSlot* s = he_BarSlotOf(h);
    if (s && s->form >= 0) {
      d2_CenterForm(s->form);
      if (d2_SetForm(s->form, 0) > 0) {
        io_Text("$C");
        io_Text(static_cast<int>(HE_TXT_SIEGE_QUESTION), town_name(), asked ? static_cast<int>(asked->Slot) : -1);
      }
    }
    h->State = 1;
    return;
  }
  he_BarSlot* s = he_BarSlotOf(h);
  if (!s) {
    h->State = 0;
    return;
  }
  bool done = gm_CompareTime(&gm_Now, &h->Next) >= 0;
  if (!done) {
    const int c = he_BoxSvc.clicked_control && s->form >= 0 ? he_BoxSvc.clicked_control(s->form) : -1;
    if (c == HE_MB_CANCEL_BUTTON) done = true;
    if (c == HE_MB_TEXT_BUTTON) {
      done = true;
      // Only a siege of this dialog's own owner takes the answer: the id
      // in the data came with the command and may name any action.
      Handlung* siege = he_FindById(he_GetI32(h->Data, kConfirmAction));
      if (siege && siege->Typ == HE_EVT_BELAGERUNG && siege->OwnerSlot == h->OwnerSlot)
        he_SetI32(siege->Data, kConfirmed, 1);
    }
  }
  if (done) {
    he_EventBarDetach(h);
    he_Free(h);
  }
}

// ------------------------------------------------------------------ siege

void he_AllocEvtBelagerung(Handlung* h) {
  h->State = 0;
  h->Next = gm_Now;
  // The hour and minute are drawn by the machine that makes the siege and
  // reach the others with its state.
  if (driver(h)) {
    // Drawn one by one: the order of a call's arguments is each compiler's own.
    const int minute = 15 * sim_DriverRandom(4);
    const int hour = 9 + sim_DriverRandom(3);
    gm_SetTimeOfDay(&h->Next, hour, minute, 0);
    he_SendState(h, 0);
  } else {
    gm_SetTimeOfDay(&h->Next, 9, 0, 0);
  }
  he_SetI32(h->Data, kConfirmed, 0);
}

void he_RunEvtBelagerung(Handlung* h) {
  PlayerRecord* helper = gm_GetPlayerById(he_GetI32(h->Data, kHelper));
  if (h->State == 0) {
    if (driver(h) && helper) {
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_BESTAETIGUNG_MSG;
      r.Owner = helper->PlayerID;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
      for (int32_t& t : r.Teilnehmer) t = -1;
      he_SetI32(r.Daten, kAsked, helper->PlayerID);
      he_SetI32(r.Daten, kConfirmAction, h->Id);
      GameTime deadline = gm_Now;
      gm_AddTime(&deadline, 2, 0, 0);
      memcpy(r.Daten + kDeadline, &deadline, sizeof deadline);
      cm_RequestCreateHE(&r);
    }
    h->State = 1;
    in_hours(h, 8);
    return;
  }
  // The answer is given on the helper's machine (his dialog is a personal
  // action there); that machine does what it brings, for everybody.
  const int me = he_Svc.current_player ? he_Svc.current_player() : -1;
  if (h->State == 1 && helper && human(helper) && me == helper->Slot) {
    if (he_GetI32(h->Data, kConfirmed) == 1) {
      const float t = gm_GetPlayerTalent(helper, kSiegeTalent);
      const int32_t loss = he_SiegeVitalityLoss(sim_GetVitality(helper), t);
      if (loss > 0) sim_ChangeVitality(helper->Slot, -loss);
      const int32_t reward = he_SiegeReward(gm_GetPlayerWealth(helper->Slot), t);
      if (reward > 0) cm_RequestMoveWare(helper->PlayerID, -1, gm_CurrentTown, reward);
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(HE_TXT_SIEGE_REWARD), reward);
    } else {
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(HE_TXT_SIEGE_DECLINED));
    }
    he_MessageBox(helper->PlayerID, -1, he_MsgBuffer, HE_MB_HISTORY, he_MessageIcon, nullptr);
  }
  he_Free(h);
}
