// Courting: the candidates, the steps a courting needs, the partner check,
// the confirmation that posts the courting action and the gift step of a
// running courting. The action's changes go out as command 29 and the gift's
// price as a money command; the reactions draw on this machine's generator.
#include "ob_werbung.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "am.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_card.h"
#include "ob_priv.h"
#include "prv.h"
#include "sv_box.h"
#include "sv_master.h"
#include "tb.h"

namespace {

constexpr int TXT_LIST_TITLE = 6380, TXT_CARD_STEPS = 6381, TXT_CONFIRM = 6382, TXT_RUNNING = 6384,
              TXT_DIALOG_TITLE = 6396, TXT_GIFT_WAITS = 6397, TXT_GIFT_OFFER = 6398, TXT_NO_GIFT = 6401,
              TXT_GIFT_MESSAGE = 6402, TXT_NO_GIFT_MESSAGE = 6403, TXT_GIFT_NAME = 6426, TXT_ANSWERED = 6458;
constexpr int PRIV_HALF_STEPS = 16, FLAGS_LOCAL = 2, LIST_STARTED = 146, WAIT_STEPS = 600;
constexpr uint32_t SUITOR_MALE = 0x540A, SUITOR_FEMALE = 0x5409;

// Ids of zero or below count as nobody, so an unset parent or partner gives null without a lookup.
PlayerRecord* by_id(int32_t id) { return id > 0 ? gm_GetPlayerById(id) : nullptr; }
bool alive(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT && p->Alive; }

// The first courting whose courting person is the user.
Handlung* courting_of(const PlayerRecord* user) {
  // Handlungen_LAST is used as an inclusive index; the clamp keeps the scan inside the pool.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    Handlung& h = Handlungen[i];
    // Actions in a negative state are passed over. The pointer returned leads into the pool
    // itself, so writing to its Data changes this machine's action at once.
    if (h.Typ == HE_WERBUNG && h.State >= 0 && he_GetI32(h.Data, OB_WB_SUITOR) == user->PlayerID) return &h;
  }
  return nullptr;
}

// Runs network steps until the request has an answer, a bounded number of
// them; 1 when it was done.
int wait_request(int slot, const char* who) {
  // A negative slot means the request was never queued, so there is nothing to wait for and the
  // answer is failure.
  if (slot < 0) return 0;
  int i = 0;
  for (; cm_GetRequestState(slot) == CM_PENDING && i < WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
  if (cm_GetRequestState(slot) == CM_PENDING) {
    err_Messagef("%s: the courting request had no answer in time", who);
    return 0;
  }
  // An answer other than CM_DONE counts as failure, so callers need only test for nonzero.
  return cm_GetRequestState(slot) == CM_DONE;
}

// Queues a new courting and returns its request slot without waiting; a negative slot means it was
// not posted. The user is both Owner and Target, and the courted person stands only in the type
// data.
int post_courting(const PlayerRecord* user, int32_t target_id) {
  HandlungRequest r;
  // Whatever is not set below goes out as zero, including the bytes for steps done, gift pending
  // and answered.
  memset(&r, 0, sizeof r);
  r.Typ = HE_WERBUNG;
  r.Owner = user->PlayerID;
  r.Target = user->PlayerID;
  r.Start = gm_Now;
  r.Flags = FLAGS_LOCAL;
  he_SetI32(r.Daten, OB_WB_SUITOR, user->PlayerID);
  he_SetI32(r.Daten, OB_WB_COURTED, target_id);
  return cm_RequestCreateHE(&r);
}

// The action goes out again in state 0 with its changed data; the request
// is kept as the action's pending one.
void resend(Handlung* h) {
  // Only the state and the id are passed here, so callers must write their changes into the action
  // before calling.
  const int slot = cm_RequestSetHE(0, h->Id);
  h->PendingRequest = slot;
}

// Passes a failed io_Text on as -1, which the dialog treats as a button that does not exist.
int text_object(int form, int window, int first) { return first >= 0 ? d2_GetWindowObject(form, window, first) : -1; }

// These three give MASTER a plain function for each panel. The null arguments make the panel
// function return at its first test, so no second form is opened.
void list_loop() { ob_WerbungListe(nullptr); }
void start_loop() { ob_WerbungStart(nullptr, nullptr); }
void dialog_loop() { ob_PrivWerbung(nullptr, nullptr); }

}  // namespace

// ------------------------------------------------------------- rules
float ob_WerbungWealthTerm(int32_t suitor_wealth, int32_t W) {
  if (suitor_wealth > W) return 1.0f;
  // Nobody to compare with: the target brings nothing, so wealth does not
  // lengthen the courting.
  if (W <= 0) return 1.0f;
  // Here W is above zero and the suitor has no more than W. The term grows with the gap: 400
  // against 1000 gives 600 / 1000 * 5 + 1 = 4, equal wealth gives 1 and a suitor with nothing
  // gives 6.
  return static_cast<float>(W - suitor_wealth) / static_cast<float>(W) * 5.0f + 1.0f;
}

// Full sympathy of 100 gives 1, 60 gives 3 and 0 gives 6.
float ob_WerbungSympathyTerm(float sympathy) { return (100.0f - sympathy) * 0.05f + 1.0f; }

float ob_WerbungAgeTerm(float age) {
  // Ages outside 15 to 30 count as the nearer limit. The term falls with age, from 1 at 15 to -3
  // at 30, so it can take steps off the sum.
  const float a = age < 15.0f ? 15.0f : age > 30.0f ? 30.0f : age;
  return (1.0f - a * 0.06666667f) * 4.0f + 1.0f;
}

float ob_WerbungSum(const ob_WerbungTerms* t) {
  float sum = ob_WerbungWealthTerm(t->suitor_wealth, t->W) + ob_WerbungSympathyTerm(t->sympathy) +
              ob_WerbungAgeTerm(t->age);
  // The factor is 1/252, so a talent value of 252 adds one step.
  for (int i = 0; i < 5; i++) sum += t->talents[i] * 0.003968254f;
  // The halving covers the whole sum and comes before the limits: 12 becomes 6, while 3 becomes
  // 1.5 and is then raised to the minimum of 2.
  if (t->privilege) sum *= 0.5f;
  return sum;
}

int ob_WerbungSteps(float sum) {
  // The limits are tested before the cast, so very large sums never reach it. Between them the
  // fraction is dropped: 7.9 gives 7 steps.
  if (sum <= static_cast<float>(OB_WERBUNG_MIN_STEPS)) return OB_WERBUNG_MIN_STEPS;
  if (sum >= static_cast<float>(OB_WERBUNG_MAX_STEPS)) return OB_WERBUNG_MAX_STEPS;
  return static_cast<int>(sum);
}

int ob_WerbungChance(int32_t suitor_id, int32_t target_id) {
  PlayerRecord* S = by_id(suitor_id);
  PlayerRecord* T = by_id(target_id);
  if (!S || !T) return 0;
  ob_WerbungTerms t{};
  int32_t W = gm_GetPlayerWealth(T->Slot);
  if (W < 0) W = 0;
  // With 300 for the target, 1000 for the father and 400 for the mother, W is the largest of 300,
  // 500 and 200, so 500. A parent without a record is skipped.
  for (int32_t parent : {T->Father, T->Mother}) {
    const PlayerRecord* q = by_id(parent);
    if (!q) continue;
    const int32_t half = gm_GetPlayerWealth(q->Slot) / 2;
    if (half > W) W = half;
  }
  t.W = W;
  t.suitor_wealth = gm_GetPlayerWealth(S->Slot);
  t.sympathy = gm_GetSympathy(S->Slot, T->Slot, 1);
  t.age = gm_GetPlayerAge(T->Slot);
  memcpy(t.talents, T->Talente, 5);
  t.privilege = ai_HasPrivileg(S, PRIV_HALF_STEPS);
  return ob_WerbungSteps(ob_WerbungSum(&t));
}

int ob_CheckWerbungPartners(int32_t a, int32_t b) {
  const PlayerRecord* A = by_id(a);
  const PlayerRecord* B = by_id(b);
  if (!A || !B) return -1024;
  if (!A->Alive) return -1025;
  if (!B->Alive) return -1026;
  // A Spouse of -1 means none, and two people already promised to each other pass. B is tested
  // first, so when both are promised elsewhere the result is -1027.
  if (B->Spouse != -1 && B->Spouse != a) return -1027;
  if (A->Spouse != -1 && A->Spouse != b) return -1028;
  const int d = gm_GetAmtLevel(A->Slot, false) - gm_GetAmtLevel(B->Slot, false);
  // Levels 7 and 3 pass with a difference of 4; 7 and 2 do not.
  return d > -5 && d < 5 ? 1 : 0;
}

// The list must have room for OB_WERBUNG_CANDIDATES ids; only the entries below the returned count
// are written.
int ob_WerbungKandidaten(PlayerRecord* suitor, int32_t* list) {
  if (!suitor || !list) return 0;
  uint16_t slots[OB_WERBUNG_CANDIDATES];
  // The search starts at a drawn place; the draw must not move the
  // computer players' generator, which runs alike on every machine.
  const uint32_t seed = ai_RandomSeedValue();
  // The temporary seed comes from the local generator, so drawing it leaves the shared one alone
  // too.
  ai_SeedRandom(static_cast<uint32_t>(LocalRandomInt(0x7FFF)));
  const int n = amt_FindPeerTargets(suitor, OB_WERBUNG_CANDIDATES, suitor->Sex == 0 ? SUITOR_MALE : SUITOR_FEMALE,
                                    30.0f, 100.0f, slots);
  ai_SeedRandom(seed);
  // Counted apart from i, so a slot without a record leaves no gap in the list.
  int k = 0;
  for (int i = 0; i < n && i < OB_WERBUNG_CANDIDATES; i++) {
    const PlayerRecord* q = gm_GetPlayerBySlot(slots[i]);
    if (q) list[k++] = q->PlayerID;
  }
  return k;
}

// One step for about every three levels the gift lies above the title, rounded: a difference of 1
// gives 0, 2 gives 1, 5 gives 2 and 8 gives 3. A gift below the title gains nothing. The result
// must stay within 0..3, because ob_PrivWerbung indexes its reaction tables with it.
int ob_WerbungGiftSteps(int gift_kind, int title_level) {
  const float d = static_cast<float>(gift_kind - title_level) / 9.0f;
  const int p = static_cast<int>((d > 0 ? d : 0.0f) * 3.0f + 0.5f);
  return p <= 0 ? 0 : p >= 3 ? 3 : p;
}

// ------------------------------------------------------------- panels
int ob_WerbungStart(PlayerRecord* user, PlayerRecord* candidate) {
  if (!user || !candidate) return 0;
  const int form = d2_LoadForm(0, 0, "privillegien\\werbung2");
  if (form <= 0) {
    err_Message("ob_WerbungStart(): the form \"privillegien\\werbung2\" cannot be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_CONFIRM, int(candidate->Slot), ob_WerbungChance(user->PlayerID, candidate->PlayerID));
  int result = 0;
  while (MASTER(start_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    const int slot = post_courting(user, candidate->PlayerID);
    // Waiting here lets the result tell whether the courting was really created, not merely
    // queued. The panel closes either way.
    result = wait_request(slot, "ob_WerbungStart()");
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  // The candidates panel underneath reads the same click state, so a right click left over from
  // here could close it as well.
  d2_ResetInput();
  di_ClearButtons(17);
  return result;
}

int ob_WerbungListe(PlayerRecord* user) {
  if (!user) return 2;
  const int form = d2_LoadForm(0, 0, "privillegien\\werbung1");
  if (form <= 0) {
    err_Message("ob_WerbungListe(): the form \"privillegien\\werbung1\" cannot be loaded");
    return 2;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_LIST_TITLE);
  int32_t ids[OB_WERBUNG_CANDIDATES];
  const int n = ob_WerbungKandidaten(user, ids);
  PortraitCard cards[OB_WERBUNG_CANDIDATES];
  PlayerRecord* who[OB_WERBUNG_CANDIDATES];
  const int win = d2_GetFormWindow(form, 2);
  int w = OB_CARD_W, h = OB_CARD_H;
  // The card size is measured on a temporary object made from the button bank; without the bank or
  // the object the default size stays.
  const int e = d2_FindBank("_INFOPANEL_BUTTONS");
  if (e > 0) {
    const int o = d2_CreateObject(0, 0, e + 9);
    if (o >= 0) {
      w = d2_Objects[o].width;
      h = d2_Objects[o].height;
      d2_KillObject(o);
    }
  }
  d2_SetForm(form, 2);
  for (int i = 0; i < n && win >= 0; i++) {
    who[i] = by_id(ids[i]);
    ob_ClearPortraitCard(&cards[i]);
    cards[i].person = who[i];
    cards[i].clickable = 1;
    ob_FillPortraitCard(&cards[i]);
    // Three cards to a row, with the width left over spread between them. With a window 400 wide
    // and cards 100 wide, d is 100 and m is 0, so the columns start at 15, 150 and 285; card 4
    // lands at 150, 135.
    const int d = d2_Windows[win].width - 3 * w, m = (d % 4) / 2;
    const int x = d / 4 * (i % 3 + 1) + m + (i % 3) * (w + 10) - 10, y = 130 * (i / 3) + 5;
    ob_DrawPortraitCard(x, y, 67, &cards[i], 0);
    if (cards[i].frame >= 0) {
      d2_Objects[cards[i].frame].button = 1;
      d2_Objects[cards[i].frame].hoverable = 1;
      d2_Objects[cards[i].frame].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
    }
    char caption[128];
    io_TextToBuffer(caption, TXT_CARD_STEPS, ob_WerbungChance(user->PlayerID, ids[i]));
    ob_TextCentered(caption, x + w / 2, y + 28 + h + 12, OB_CARD_W, 67);
  }
  int result = 2;
  while (MASTER(list_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < n; i++) {
      if (cards[i].frame < 0 || cards[i].frame != d2_HoverObject || !who[i]) continue;
      // The list is disabled while the confirmation is open. If that is cancelled or fails, the
      // list is enabled again and the player may pick another candidate.
      d2_EnableForm(form, 0);
      if (ob_WerbungStart(user, who[i])) {
        result = LIST_STARTED;
        sv_MasterLeave = 1;
      }
      d2_EnableForm(form, 1);
      break;
    }
  }
  d2_CloseForm(form);
  return result;
}

int ob_PrivWerbung(PlayerRecord* user, PrivRequest* request) {
  if (!user) return 2;   // the loop's own entry on the frame stack
  Handlung* h = courting_of(user);
  // Any kind but 6 takes the direct path: no panel, the target comes from the request, and 16
  // means only that the courting was queued. A courting already running refuses a second one.
  if (user->Kind != 6) {
    if (h) return 32;
    const PlayerRecord* t = request ? by_id(request->target) : nullptr;
    if (!alive(t)) return 32;
    return post_courting(user, t->PlayerID) >= 0 ? 16 : 32;
  }
  if (!h) {
    ob_WerbungListe(user);
    return 2;
  }
  PlayerRecord* partner = by_id(he_GetI32(h->Data, OB_WB_COURTED));
  if (!partner) return 2;
  const int form = d2_LoadForm(0, 0, "privillegien\\werbung2");
  if (form <= 0) {
    err_Message("ob_PrivWerbung(): the form \"privillegien\\werbung2\" cannot be loaded");
    return 2;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_DIALOG_TITLE);
  // Both counts are read once on opening, and the gift step below reckons with these copies.
  const int done = h->Data[OB_WB_DONE], needed = h->Data[OB_WB_NEEDED];
  const int left = needed - done > 0 ? needed - done : 0;
  const bool gift = h->Data[OB_WB_GIFT_PENDING] == 1;
  // Entries 0 to 2 are the gifts and 3 is the refusal. An entry left at -1 can never match the
  // hovered object.
  int buttons[4] = {-1, -1, -1, -1};
  if (gift) {
    io_Text(TXT_GIFT_WAITS, int(partner->Slot), 93, left, 93);
    for (int k = 0; k < 3; k++) {
      // Prices lie four bytes apart, the kinds below one byte apart.
      const int32_t price = he_GetI32(h->Data, OB_WB_GIFT_PRICE + 4 * k);
      char name[128];
      io_TextToBuffer(name, TXT_GIFT_NAME + h->Data[OB_WB_GIFT_KIND + k]);
      buttons[k] = text_object(form, 1, io_Text(TXT_GIFT_OFFER + k, name, price));
    }
    buttons[3] = text_object(form, 1, io_Text(TXT_NO_GIFT));
  } else if (h->Data[OB_WB_ANSWERED] == 1) {
    io_Text(TXT_LIST_TITLE, int(partner->Slot));
    io_Text(TXT_ANSWERED, int(partner->Slot));
  } else {
    io_Text(TXT_RUNNING, int(user->Slot), int(partner->Slot), left, 93);
  }
  char message[512];
  message[0] = 0;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (!gift || d2_Clicked == -1 || d2_HoverObject < 0) continue;
    int k = 0;
    while (k < 4 && (buttons[k] < 0 || buttons[k] != d2_HoverObject)) k++;
    if (k == 4) continue;
    if (k == 3) {
      io_TextToBuffer(message, TXT_NO_GIFT_MESSAGE, int(partner->Slot));
      // Refusing costs nothing and leaves the steps done as they were; only the waiting offer is
      // cleared.
      h->Data[OB_WB_GIFT_PENDING] = 0;
      resend(h);
      sv_MasterLeave = 1;
      continue;
    }
    const int town = gm_CurrentTown;
    // The offer shows the stored price; the cash test and the payment both use this converted one.
    const int32_t price = gm_FromTownCurrency(he_GetI32(h->Data, OB_WB_GIFT_PRICE + 4 * k), town);
    // Without enough cash the dialog stays open and the offer still stands, since nothing has been
    // changed yet.
    if (!sv_CheckCash(user, price, town)) continue;
    const int gained = ob_WerbungGiftSteps(h->Data[OB_WB_GIFT_KIND + k], partner->Stand);
    static const int kFirst[4] = {6411, 6416, 6420, 6423}, kCount[4] = {5, 5, 4, 3};
    const int reaction = kFirst[gained] + LocalRandomInt(kCount[gained]);
    char react[256];
    io_TextToBuffer(react, reaction);
    io_TextToBuffer(message, TXT_GIFT_MESSAGE, int(partner->Slot), react);
    // The count is stored in one byte, so 254 + 3 is held at 255 instead of wrapping round to 1.
    const int now_done = done + gained > 255 ? 255 : done + gained;
    h->Data[OB_WB_DONE] = static_cast<uint8_t>(now_done);
    // Once the steps suffice, the action's next run is set anew from the current time: with 3 of 5
    // done, a gift worth 2 does it.
    if (now_done >= needed) {
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 1, 0);
    }
    h->Data[OB_WB_GIFT_PENDING] = 0;
    // The changed action and its price go out in one request group. Next, the step count and the
    // cleared offer must all be written before resend.
    cm_RequestGroupBegin("werbung_gift");
    resend(h);
    cm_RequestMoveWare(-1, user->PlayerID, town, price);
    cm_RequestGroupEnd("werbung_gift");
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  // Shown only after the form is closed; the text stays empty when the player left without
  // deciding, and then no box appears.
  if (message[0]) sv_MessageBox(reinterpret_cast<intptr_t>(message), 0);
  return 2;
}
