// The deposition and law privileges: the computer office holder's direct
// paths check the request, post their commands and answer with result bits
// (16 done, 32 refused for lack of points or target, 96 a request that does
// not fit); the player chooses the holder to depose on the office group
// panel, and the law's new value on its dialog.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "amt.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "io.h"
#include "ob_amt.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "sv_box.h"
#include "sv_master.h"

namespace {
// Carries out two office privileges, deposing a holder and changing a law, each with a dialog for
// a human and a direct path for a computer player. Both paths check the request first and only
// then post commands; the game records are not written here directly. In mode 4 the used-mark goes
// on the blackmailed victim, while the action points for a law come from the user. The dialog
// paths wait for a posted command before going on, the direct paths return at once.
enum { KIND_HUMAN = 6, LAW_POINTS = 2, DONE = 16, REFUSED = 32, NOT_FITTING = 96 };
constexpr int k_flags = offsetof(PlayerRecord, Flags456);
// The office holder whose privilege is used: the blackmailed person in
// mode 4, else the user.
PlayerRecord* office_holder(PlayerRecord* p, const PrivRequest* r) {
  return r->mode == PRV_USE_VICTIM && r->victim ? r->victim : p;
}
constexpr int TXT_DEPOSE_TITLE = 6561, TXT_DEPOSE_SECOND = 6562, TXT_DEPOSE_FREE = 6563, TXT_DEPOSED = 6564;
constexpr int TXT_LAW_HEAD = 6079, TXT_LAW_NUMBER = 4109, TXT_LAW_NUMBER_UNIT = 4112, TXT_LAW_CHOICE = 4119,
              TXT_LAW_SWITCH = 4128, TXT_LAW_FAITH = 4134, TXT_LAW_VALUE = 4110, TXT_LAW_SAME = 4111;
// First text of the value names, indexed by the law's kind, with the value added: kind 1 with
// value 2 gives 4122 + 2 = 4124. Kind 0 has no names because its value is printed as a number.
constexpr int VALUE_TEXT[4] = {0, 4122, 4131, 4137};

// The deposition's commands in one group: the holder resigns, the used-mark
// goes on the office holder and the deposed person thinks less of the user.
int post_deposition(PlayerRecord* p, PlayerRecord* holder, PlayerRecord* target, int opinion, int* mark) {
  cm_RequestGroupBegin("absetzen");
  amt_RequestResign(target, p);
  // The number of this request is handed back through mark, so that the dialog path can wait for
  // it; the direct path passes null.
  const int m = cm_RequestSetFieldBits(holder->PlayerID, k_flags, 4, static_cast<int32_t>(PRV_F_DEPOSITION_USED), 0);
  cm_RequestChangeOpinion(target->PlayerID, p->PlayerID, opinion, GM_OPINION_REMEMBER);
  const int ok = cm_RequestGroupEnd("absetzen");
  if (mark) *mark = m;
  return ok;
}

void law_loop() {}
void message(const char* text) { sv_MessageBox(reinterpret_cast<intptr_t>(text), 0); }

// The value a law's dialog offers for the chosen field value: the number
// itself, or for a switch the other value.
int32_t law_choice_text(const Gesetz& law, int32_t v) {
  return law.kind == 0 ? 0 : VALUE_TEXT[law.kind & 3] + v;
}
}  // namespace

// Kind 2 is a switch between 0 and 1, so the chosen value is ignored and the other one returned.
// Other kinds are bounded: with a range of 0 to 5 a choice of 9 becomes 5. A null law gives -1.
int32_t ob_PrivLawNewValue(const Gesetz* law, int32_t chosen) {
  if (!law) return -1;
  if (law->kind == 2) return 1 - law->value;
  if (chosen < law->min) chosen = law->min;
  if (chosen > law->max) chosen = law->max;
  return chosen;
}

// The law's dialog: 128 changed, 0 cancelled or refused.
static int ob_PrivGesetzDialog(PlayerRecord* p, PrivRequest* r) {
  Gesetz law;
  if (!gs_GetGesetz(r->param1, &law)) return NOT_FITTING;
  const int form = d2_LoadForm(0, 0, "privillegien\\gesetz");
  if (form <= 0) {
    err_Message("ob_PrivGesetz(): the form \"privillegien\\gesetz\" cannot be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  // Each law owns a block of five text ids; the first is its name, so index 3 starts 15 ids after
  // the base.
  const int name = GS_LAW_TEXT + 5 * law.index;
  char text[1024], line[512];
  io_TextToBuffer(text, TXT_LAW_HEAD);
  switch (law.kind) {
    case 0:
      // Language 2 puts the unit before the name, so the two arguments change places.
      if (io_Language == 2) io_TextToBuffer(line, TXT_LAW_NUMBER, TXT_LAW_NUMBER_UNIT, name);
      else io_TextToBuffer(line, TXT_LAW_NUMBER, name, TXT_LAW_NUMBER_UNIT);
      break;
    case 1: io_TextToBuffer(line, TXT_LAW_CHOICE, name, VALUE_TEXT[1], VALUE_TEXT[1] + law.value); break;
    // The dialog names the value the switch would take, not the present one: value 0 names text
    // 4132 and value 1 names 4131.
    case 2: io_TextToBuffer(line, TXT_LAW_SWITCH, name, name, VALUE_TEXT[2] + 1 - law.value); break;
    default: io_TextToBuffer(line, TXT_LAW_FAITH, VALUE_TEXT[3], VALUE_TEXT[3] + law.value); break;
  }
  // The bound is the room left in text less one byte for the terminator, which strncat adds on top
  // of the count.
  strncat(text, line, sizeof text - strlen(text) - 1);
  io_Text("%s", text);
  const int win = d2_GetFormWindow(form, 1);
  int field = -1, label = -1;
  if (law.kind != 2 && win >= 0) {
    // The slider gets a range of at least one step even if the law allows a single value. For a
    // law fixed at 3 it runs from 3 to 4, but a choice of 4 is bounded back to 3 and then counts
    // as no change.
    const int32_t top = law.max > law.min ? law.max : law.min + 1;
    field = d2_OpenSlider(d2_Windows[win].width / 2 - 100, d2_Windows[win].height - 70, 200, law.min, top, 1090,
                          D2_SL_FIELD, win);
    if (field >= 0) d2_SetValue(field, law.min, top, law.value);
    io_TextToBuffer(line, TXT_LAW_SAME);
    d2_SetForm(form, 1);
    label = ob_TextCentered(line, d2_Windows[win].width / 2, d2_Windows[win].height - 100, 300, 68);
  }
  // The label starts with the text for an unchanged law, which matches this start value. It is
  // rewritten only when the slider's value differs from the one last shown.
  int32_t shown = law.value;
  int result = 0;
  while (MASTER(law_loop, MF_SET_PANEL)) {
    const int32_t chosen = field >= 0 ? static_cast<int32_t>(d2_GetValue(field)) : law.value;
    // The chosen value named each pass; the accept takes only a change.
    if (label >= 0 && chosen != shown) {
      shown = chosen;
      if (chosen == law.value) io_TextToBuffer(line, TXT_LAW_SAME);
      else if (law.kind == 0) io_TextToBuffer(line, TXT_LAW_VALUE, chosen);
      else io_TextToBuffer(line, "%s", law_choice_text(law, chosen));
      d2_SetTxt(label, line);
    }
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    const int32_t value = ob_PrivLawNewValue(&law, chosen);
    // An accept without a change keeps the dialog open and is sorted out before the action points
    // are checked.
    if (value == law.value || value < law.min || value > law.max) continue;
    if (!sv_CheckActionPoints(p, LAW_POINTS)) continue;
    // The law, its cost and the used-mark go out as one group, so they belong together as a single
    // step.
    cm_RequestGroupBegin("gesetz");
    const int at = gs_RequestSetGesetz(p, law.index, value);
    cm_RequestAddActionPoints(p->PlayerID, -LAW_POINTS);
    const uint32_t used = r->law_number == 1 ? PRV_F_LAW1_USED : PRV_F_LAW2_USED;
    cm_RequestSetFieldBits(office_holder(p, r)->PlayerID, k_flags, 4, static_cast<int32_t>(used), 0);
    cm_RequestGroupEnd("gesetz");
    ob_PrivAwait(at, OB_PRV_WAIT_MS);
    result = 128;
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  return result;
}

int ob_PrivAbsetzungBeantragen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return NOT_FITTING;
  PlayerRecord* holder = office_holder(p, r);
  amt_OfficeType own;
  if (!amt_GetOfficeTypeInfo(holder->Amt, &own) || own.id == 0) return NOT_FITTING;
  if (p->Kind == KIND_HUMAN) {
    PersonFilter f;
    memset(&f, 0, sizeof f);
    f.Conditions = OB_F_ADULT;
    f.Options = 3;
    // The entries are slot numbers and 0 is a possible slot, so the zeros left by memset would
    // name a person. 0xFFFF marks an entry as free.
    for (uint16_t& e : f.Excluded) e = 0xFFFF;
    f.Excluded[0] = p->Slot;
    // The blackmailed holder is taken out of the choice as well as the user, since the deposition
    // is made with that holder's own office.
    if (r->mode == PRV_USE_VICTIM && r->victim) f.Excluded[1] = r->victim->Slot;
    PlayerRecord* target = ob_AmtPanel(own.group, &f, TXT_DEPOSE_TITLE, TXT_DEPOSE_SECOND, nullptr);
    if (!target) return REFUSED;
    if (target->Amt == 0) return NOT_FITTING;
    amt_OfficeType type{};
    OfficeSlot seat{};
    char text[512];
    // The chosen person's seat must be held at this moment; otherwise a message says so and
    // nothing is posted.
    if (amt_GetOfficeOf(target, &type, &seat) && seat.state == AMT_HELD) {
      int mark = -1;
      if (post_deposition(p, holder, target, -20, &mark) >= 0) {
        ob_PrivAwait(mark, OB_PRV_WAIT_MS);
        io_TextToBuffer(text, TXT_DEPOSED, static_cast<int>(target->Slot), static_cast<int>(target->Slot));
        message(text);
      }
      return 144;
    }
    io_TextToBuffer(text, TXT_DEPOSE_FREE, static_cast<int>(target->Slot));
    message(text);
    return REFUSED;
  }
  PlayerRecord* target = r->target == -1 ? nullptr : gm_GetPlayerById(r->target);
  if (!target || target->Slot == GM_NO_SLOT || !target->Alive) return REFUSED;
  // The panel offers a human the office group of the holder. The direct path has no panel, so it
  // compares the groups itself.
  if (target->Amt == 0 || amt_GetOfficeGroup(target->Amt) != own.group) return NOT_FITTING;
  // The deposed person's opinion falls by 40 here, against 20 on the dialog path.
  post_deposition(p, holder, target, -40, nullptr);
  return DONE;
}

int ob_PrivGesetz(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r || (r->law_number != 1 && r->law_number != 2)) return NOT_FITTING;
  if (p->Kind == KIND_HUMAN) return ob_PrivGesetzDialog(p, r);
  if (p->APLeft < LAW_POINTS) return REFUSED;
  Gesetz law;
  if (!gs_GetGesetz(r->param1, &law)) return NOT_FITTING;
  // A value outside the law's range is rejected here and not moved to the nearest bound as in the
  // dialog. A value equal to the present one is rejected too, so no points are spent on it.
  if (r->param2 < law.min || r->param2 > law.max || r->param2 == law.value) return NOT_FITTING;
  // The law is requested before the points are taken, so a request that fails at once costs
  // nothing.
  if (gs_RequestSetGesetz(p, r->param1, r->param2) < 0) return REFUSED;
  cm_RequestAddActionPoints(p->PlayerID, -LAW_POINTS);
  const uint32_t used = r->law_number == 1 ? PRV_F_LAW1_USED : PRV_F_LAW2_USED;
  cm_RequestSetFieldBits(office_holder(p, r)->PlayerID, k_flags, 4, static_cast<int32_t>(used), 0);
  return 0;
}
