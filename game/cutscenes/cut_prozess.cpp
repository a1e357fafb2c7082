// The trial cutscene: the charges are read, the accused pleads, the
// plaintiff may demand torture and choose the instrument, the torturer his
// hand, the judge and the assessors vote, and on a guilty verdict the
// judge punishes. Each decision is made in a decision round on one machine
// and reaches every machine in its record; what a decision may say is
// checked against the phase's choices on every machine, and only the
// master's machine posts the fees, the punishment and the vitality lost.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai_decide.h"
#include "cut_sitzung.h"
#include "d3.h"
#include "he_pool.h"
#include "main_later.h"
#include "amt.h"
#include "cm.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "io.h"
#include "music.h"
#include "nt.h"
#include "snd.h"
#include "sv_control.h"
#include "tb.h"
#include "txt.h"

namespace {

// Places 0 to 5 index the entry's participants, TrialState.people and cut_Infos alike, and the
// loop from PLAINTIFF to ASSESSOR2 relies on this order, so a place cannot be renumbered alone.
enum {
  PLAINTIFF = 0, ACCUSED = 1, JUDGE = 2, ASSESSOR1 = 3, ASSESSOR2 = 4, TORTURER = 5,
  KIND_DEAD = 15, KIND_LOCAL = 6, KIND_REMOTE = 7, HE_ENTFUEHRUNG = 61, VOTE_TICKS = 1500,
  ID_CONFIRM = 1210, ID_CANCEL = 1155, PUNISHMENTS = 10, INSTRUMENTS = 7,
};
// TXT_INSTRUMENT is the base of a run with two ids per instrument, TXT_PUNISHMENT of one with
// three per punishment: instrument 4 reads text 2527 + 8 = 2535, punishment 2 reads 4450 + 6 =
// 4456.
constexpr int TXT_PLEA = 4330, TXT_DEMAND = 4345, TXT_CHOOSE = 4361, TXT_INSTRUMENT_LINE = 4362, TXT_HAND = 4369,
              TXT_VOTE = 4439, TXT_PUNISH = 4448, TXT_PUNISH_LINE = 4449, TXT_PUNISHMENT = 4450,
              TXT_INSTRUMENT = 2527;

// Indexed by the value of law 0. The middle entry, 1.0, is also the one used when that law cannot
// be read.
constexpr float kChargeFactor[5] = {1.4f, 1.2f, 1.0f, 0.8f, 0.6f};
constexpr int kPriceFactor[INSTRUMENTS] = {8, 10, 12, 15, 18, 21, 24};
// The instrument number indexes this table, kPriceFactor, kInstrumentText and kNames in
// cut_MainProzess, so all four must keep the same order.
const char* const kInstrumentScript[INSTRUMENTS] = {"streckbank.esc", "kaefig.esc", "eistropfer.esc",
                                                    "brandeisen.esc", "peitsche.esc", "stiefel.esc",
                                                    "dschraube.esc"};
// The first of five consecutive texts per instrument; a draw of cut_rnd(5) is added to it.
constexpr int kInstrumentText[INSTRUMENTS] = {4379, 4384, 4389, 4394, 4399, 4404, 4409};

// Null for an empty place, an unknown id or a record without a slot. Callers test the result for
// null instead of testing the id.
PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
int slot_of(const PlayerRecord* p) { return p ? static_cast<int>(p->Slot) : -1; }
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }
bool is_master(const CutsceneEntry* e) {
  const int32_t me = cut_LocalCharacter();
  return me != -1 && e->master == me;
}

// The decision fills bytes 0 to 3 of the record's data. Bytes 4 to 7 carry the accused's vitality
// in the plea round, so the two must not overlap.
int32_t decision_of(const CutInfo& c) {
  int32_t d;
  memcpy(&d, c.data, sizeof d);
  return d;
}
void set_decision(CutInfo* c, int32_t d) { memcpy(c->data, &d, sizeof d); }

// Tries the person's own model, then the appearance row of sex and profession, then the fallback.
// The copy is bounded by the field's size as well as by out, so a name that fills the whole field
// without a terminator is still read correctly.
void model_of(const PlayerRecord* p, char* out, int size, const char* fallback) {
  out[0] = 0;
  if (p && p->Model[0]) snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(sizeof p->Model), p->Model);
  else if (!p || !sim_FindAppearanceRow(p->Sex ? 1 : 0, p->Beruf, out, size, nullptr)) out[0] = 0;
  // The models are joined with spaces into one script argument string, where a space inside a name
  // would split it into two arguments.
  for (char* c = out; *c; ++c)
    if (*c == ' ') *c = '_';
  if (!out[0]) snprintf(out, static_cast<size_t>(size), "%s", fallback);
}

void script_path(char* out, size_t size, const char* name) { snprintf(out, size, "cutscenes\\prozess\\%s", name); }
// Starts the script and returns at once with its handle. A caller that needs it finished passes
// the handle to cut_WaitScript; otherwise it runs on beside the texts.
int run(const char* name, const char* args = nullptr) {
  char path[96];
  script_path(path, sizeof path, name);
  return cut_RunScriptArg(path, args);
}

// The text is either a text number or a string pointer cast to intptr_t, which is how the charge
// and punishment lines are passed.
template <class... A>
void say(int form, intptr_t text, A... a) {
  if (cut_NoDisplay || form <= 0 || !d2_SetForm(form, 0)) return;
  io_Text(text, a...);
  io_Text("$A");
}

// Judge and assessors each get a third, rounded down: a fee of 100 moves 33 to each and 1 stays
// with the payer. The share of a missing person is not paid out. Nothing here checks for the
// master, so callers must.
void pay_thirds(const CutsceneEntry* e, const PlayerRecord* payer, int32_t fee) {
  if (!payer || fee <= 0) return;
  for (int k : {JUDGE, ASSESSOR1, ASSESSOR2})
    if (PlayerRecord* r = person(e->participants[k]))
      cm_RequestForceMoveWare(r->PlayerID, payer->PlayerID, gm_CurrentTown, fee / 3);
}

// The punishment options of the verdict: p, p + 1, p + 2 within 0..9.
int options(const TrialState* t, int out[3]) {
  // A start of 8 gives 8 and 9 with a count of 2, and a start of 10 or more gives a count of 0,
  // which callers must expect. Both the judge's form and the check in cut_ProzessDecision build
  // their list here, so they agree as long as the state does.
  const int p = ai_TrialPunishmentFromEvidence(t);
  int n = 0;
  for (int k = 0; k < 3; ++k)
    if (p + k < PUNISHMENTS) out[n++] = p + k;
  return n;
}

// ------------------------------------------------------------ the forms

// A question with the two text buttons: confirm gives 1, cancel 0; the
// default when the bar runs out.
int ask_yes_no(const char* form_name, int fallback, intptr_t text, int a = -1, int b = -1, int c = -1) {
  if (cut_NoDisplay) return fallback;
  const int form = d2_LoadForm(0, 0, form_name);
  if (form <= 0) return fallback;
  d2_AlignFormScaled(form, 1);
  d2_SetForm(form, 0);
  io_Text(text, a, b, c);
  // The time bar goes into the form's second window when the layout has one, else into the first.
  const int window = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
  const int bar = d2_OpenSlider(250, 4, 300, 0, 100, d2_FindBank("_SLIDER"), 0x2 | 0x400 | 0x48, window);
  d2_ShowForm(form, 1);
  cut_TimeBar(bar, VOTE_TICKS, 1);
  int answer = fallback;
  bool over = false;
  // Besides a click, the loop ends when the bar runs out, the network fails or the frame call
  // returns false; in those cases the answer is still the fallback.
  while (!over && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
    if (d2_Clicked == ID_CONFIRM || d2_Clicked == ID_CANCEL) {
      answer = d2_Clicked == ID_CONFIRM ? 1 : 0;
      over = true;
    } else if (cut_TimeBar(bar, VOTE_TICKS, 0) == 0 || nt_Failed) {
      over = true;
    }
  }
  cut_TimeBarObject = -1;
  d2_CloseForm(form);
  return answer;
}

// Clickable lines: the index of the clicked one, or fallback.
int ask_lines(const char* form_name, int fallback, intptr_t title, int title_arg, const char* const* lines, int n,
              const bool* enabled) {
  // Callers use the result directly as an array index, so the fallback has to be a valid line
  // number even when no form can be shown.
  if (cut_NoDisplay) return fallback;
  const int form = d2_LoadForm(0, 0, form_name);
  if (form <= 0) return fallback;
  d2_AlignFormScaled(form, 1);
  d2_SetForm(form, 0);
  io_Text(title, title_arg);
  for (int i = 0; i < n; ++i) io_Text("%ia[%s]$A", lines[i]);
  const int window = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
  const int bar = d2_OpenSlider(250, 4, 300, 0, 100, d2_FindBank("_SLIDER"), 0x2 | 0x400 | 0x48, window);
  d2_ShowForm(form, 1);
  // The layout makes the line buttons when the window is drawn.
  cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT);
  // Has to come after the frame above: the window's values then hold the object number of each
  // line button, in the order the lines were written.
  const d2_Window& w = d2_Windows[d2_GetFormWindow(form, 0)];
  for (int i = 0; i < n && i < w.value_count; ++i)
    if (enabled && !enabled[i] && w.values[i] >= 0) d2_EnableObject(w.values[i], 0);
  cut_TimeBar(bar, VOTE_TICKS, 1);
  int answer = fallback;
  bool over = false;
  while (!over && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
    // Only clicks on this form count. The clicked object's number is looked up among the line
    // buttons, and a line that is not enabled is refused here too, not just greyed out.
    if (d2_Clicked != -1 && d2_ClickedObject && d2_ClickedForm == form) {
      const int o = static_cast<int>(d2_ClickedObject - d2_Objects);
      for (int i = 0; i < n && i < w.value_count; ++i)
        if (w.values[i] == o && (!enabled || enabled[i])) {
          answer = i;
          over = true;
        }
    }
    // The bar is polled only when no line was chosen, so a click in the last frame still wins over
    // the timeout.
    if (!over && (cut_TimeBar(bar, VOTE_TICKS, 0) == 0 || nt_Failed)) over = true;
  }
  cut_TimeBarObject = -1;
  d2_CloseForm(form);
  return answer;
}

// The three instruments offered to the plaintiff, drawn alike on every
// machine that asks (the plaintiff's machine alone asks).
void offered_instruments(int out[3]) {
  int32_t order[INSTRUMENTS];
  // Drawn on the plaintiff's machine alone: a sequence of its own.
  const uint32_t keep = RandomGetSeed();
  // The high half is drawn first (the operands of | come in no fixed order).
  const uint32_t high = static_cast<uint32_t>(LocalRandomNext()) << 16;
  RandomSeed(high | static_cast<uint32_t>(LocalRandomNext()));
  gm_ShuffleIndices(INSTRUMENTS, order);
  // Puts the generator back where it stood, so the shuffle leaves no trace in the sequence this
  // machine goes on with.
  RandomSeed(keep);
  for (int i = 0; i < 3; ++i) out[i] = order[i] >= 0 && order[i] < INSTRUMENTS ? order[i] : i;
}

// Which place decides in a phase.
bool decides(int phase, int place) {
  // The phases are 0 plea, 1 demand for torture, 2 instrument, 3 the torturer's hand, 4 vote and 5
  // punishment. Only the vote has several deciders in one round. An unknown phase has none.
  switch (phase) {
    case 0: return place == ACCUSED;
    case 1:
    case 2: return place == PLAINTIFF;
    case 3: return place == TORTURER;
    case 4: return place == JUDGE || place == ASSESSOR1 || place == ASSESSOR2;
    case 5: return place == JUDGE;
    default: return false;
  }
}

// Finds the place by the participant's id in the running cutscene. The id -1 never matches, so an
// empty record cannot be taken for an empty place.
int place_of(const CutInfo* info) {
  if (!cut_Current) return -1;
  for (int i = 0; i < cut_Current->count && i < CUT_PARTICIPANTS; ++i)
    if (cut_Current->participants[i] == info->participant && info->participant != -1) return i;
  return -1;
}

// Sent along with the plea so that every machine goes on with the figure from the accused's record
// instead of its own; cut_MainProzess reads it back from the same offset.
void write_plea_vitality(CutInfo* info, const TrialState* t) {
  const float v = sim_GetVitality(person(t->people[ACCUSED]));
  memcpy(info->data + 4, &v, sizeof v);
}

// The torturer's merciful hand wins him the accused's thanks.
void merciful(const TrialState* t) {
  // Called from the choice callbacks, where the decision is made, and not from cut_MainProzess,
  // which would send the request once per machine.
  const PlayerRecord* torturer = person(t->people[TORTURER]);
  const PlayerRecord* accused = person(t->people[ACCUSED]);
  if (torturer && accused) cm_RequestChangeOpinion(torturer->PlayerID, accused->PlayerID, 35, GM_OPINION_ADD);
}

}  // namespace

// ------------------------------------------------------------ choices

int cut_ChoiceProzess(CutInfo* info, void* arg) {
  if (!info || !arg) return 0;
  TrialState t;
  // The callback works on its own copy, so nothing it calls can alter the running trial through
  // arg.
  memcpy(&t, arg, sizeof t);
  // A place that does not decide in this phase keeps -1, and cut_ProzessDecision turns that into
  // the phase's default if the place is ever read.
  set_decision(info, -1);
  const int place = place_of(info);
  if (place < 0 || !decides(t.phase, place)) return 1;
  const PlayerRecord* plaintiff = person(t.people[PLAINTIFF]);
  const PlayerRecord* accused = person(t.people[ACCUSED]);
  int d = -1;
  switch (t.phase) {
    case 0:
      d = ask_yes_no("cutscenes\\prozess", 0, TXT_PLEA, slot_of(accused));
      write_plea_vitality(info, &t);
      break;
    case 1:
      d = ask_yes_no("cutscenes\\prozess", 0, TXT_DEMAND, slot_of(plaintiff), slot_of(accused));
      break;
    case 2: {
      int offer[3];
      offered_instruments(offer);
      // An index into the offer, not an instrument number: when the time runs out, one of the
      // three offered is taken at random.
      const int fallback = cut_rnd(3);
      // A missing person counts as no wealth. With 30000 and 10000 together, instrument 3 is
      // listed at 40000 / 2000 * 15 = 300.
      const double wealth = (plaintiff ? gm_GetPlayerWealth(plaintiff->Slot) : 0) +
                            static_cast<double>(accused ? gm_GetPlayerWealth(accused->Slot) : 0);
      char lines[3][96];
      const char* ptr[3];
      for (int i = 0; i < 3; ++i) {
        io_TextToBuffer(lines[i], TXT_INSTRUMENT_LINE, TXT_INSTRUMENT + 2 * offer[i],
                        static_cast<int>(wealth / 2000 * kPriceFactor[offer[i]]));
        ptr[i] = lines[i];
      }
      // The clicked line is a position in the offer and has to be mapped back to the instrument
      // number, which is what the record carries.
      d = offer[ask_lines("cutscenes\\folterwahl", fallback, TXT_CHOOSE, -1, ptr, 3, nullptr)];
      break;
    }
    case 3:
      d = ask_yes_no("cutscenes\\folterwahl", 0, TXT_HAND, t.people[TORTURER] == -1 ? -1 : slot_of(person(t.people[TORTURER])),
                     slot_of(accused), slot_of(accused));
      if (d == 1) merciful(&t);
      break;
    case 4:
      // The answer is turned round: confirming gives 0, a guilty vote, and cancelling gives 1, not
      // guilty. The fallback of 1 means that a judge or assessor who lets the time run out votes
      // guilty.
      d = ask_yes_no("cutscenes\\prozess", 1, TXT_VOTE, slot_of(person(info->participant))) ? 0 : 1;
      break;
    case 5: {
      int opt[3];
      const int n = options(&t, opt);
      char lines[3][96];
      const char* ptr[3];
      bool enabled[3];
      for (int i = 0; i < n; ++i) {
        io_TextToBuffer(lines[i], TXT_PUNISH_LINE, TXT_PUNISHMENT + 3 * opt[i]);
        ptr[i] = lines[i];
        enabled[i] = accused && gs_CheckStrafe(accused, opt[i]) == 0;
      }
      // The middle option is the default when there are at least two. It may be one the accused
      // cannot take; cut_ProzessDecision checks it again and picks another.
      const int fallback = n > 1 ? 1 : 0;
      d = n > 0 ? opt[ask_lines("cutscenes\\prozess", fallback, TXT_PUNISH, slot_of(person(info->participant)), ptr, n,
                                enabled)]
                : -1;
      break;
    }
    default:
      break;
  }
  set_decision(info, d);
  info->text[0] = 0;
  return 1;
}

int cut_AiProzess(CutInfo* info, void* arg) {
  if (!info || !arg) return 0;
  TrialState t;
  memcpy(&t, arg, sizeof t);
  set_decision(info, -1);
  const int place = place_of(info);
  // Returns before the seed is taken, so no path out of this function leaves the generator
  // reseeded.
  if (place < 0 || !decides(t.phase, place)) return 1;
  // The decisions of this machine alone draw from a sequence of its own.
  const uint32_t keep = RandomGetSeed();
  // The high half is drawn first (the operands of | come in no fixed order).
  const uint32_t high = static_cast<uint32_t>(LocalRandomNext()) << 16;
  RandomSeed(high | static_cast<uint32_t>(LocalRandomNext()));
  int d = -1;
  switch (t.phase) {
    case 0:
      d = ai_TrialVerdict(&t);
      write_plea_vitality(info, &t);
      break;
    case 1: d = ai_TrialCoinFlip(&t); break;
    case 2: d = ai_TrialRandomChoice(&t); break;
    case 3:
      d = ai_TrialVoteByFavour(&t);
      if (d == 1) merciful(&t);
      break;
    case 4: d = ai_TrialJudgeDecides(person(info->participant), &t); break;
    case 5: d = ai_TrialChoosePunishment(person(info->participant), &t); break;
    default: break;
  }
  RandomSeed(keep);
  set_decision(info, d);
  return 1;
}

// ------------------------------------------------------------ checks

int cut_ProzessDecision(const TrialState* t, int place) {
  // Reads what the round left in cut_Infos and judges it by t->phase, so it must be called before
  // the next round changes the phase. A value outside the phase's choices is replaced by a
  // default, not reported.
  if (!t || place < 0 || place >= CUT_INFOS) return -1;
  const int32_t d = decision_of(cut_Infos[place]);
  switch (t->phase) {
    case 0:
    case 1:
    case 3: return d == 0 || d == 1 ? d : 0;
    case 2: return d >= 0 && d < INSTRUMENTS ? d : 0;
    // A missing or invalid vote counts as not guilty, unlike a bar that runs out, which sends a
    // valid guilty vote.
    case 4: return d == 0 || d == 1 ? d : 1;
    case 5: {
      int opt[3];
      // With options 4, 5 and 6, a recorded 7 is refused: 5 is taken if the accused can take it,
      // else 4, else 6. If he can take none, the result is -1 and the trial ends without a
      // punishment.
      const int n = options(t, opt);
      const PlayerRecord* accused = person(t->people[ACCUSED]);
      for (int i = 0; i < n; ++i)
        if (d == opt[i] && accused && gs_CheckStrafe(accused, d) == 0) return d;
      // The phase's default, when the accused can take it; else the first
      // option he can.
      if (n > 1 && accused && gs_CheckStrafe(accused, opt[1]) == 0) return opt[1];
      for (int i = 0; i < n; ++i)
        if (accused && gs_CheckStrafe(accused, opt[i]) == 0) return opt[i];
      return -1;
    }
    default: return -1;
  }
}

// A vote of 1 means not guilty but a result of 1 means guilty: votes 1, 0, 1 add up to 2 and give
// 0, an acquittal, while a single 1 still convicts.
int cut_ProzessVerdict(int judge, int assessor1, int assessor2) { return judge + assessor1 + assessor2 >= 2 ? 0 : 1; }

// ------------------------------------------------------------ announcement

int cut_AnnounceProzess(CutsceneEntry* e) {
  if (!e) return 0;
  // The reason by place; both assessors share 4. Reasons 6 and 7 are set below for a captive,
  // whatever his place.
  static constexpr int kReason[6] = {1, 2, 3, 4, 4, 5};
  int reason = 0;
  const PlayerRecord* captive = nullptr;
  // The torturer is checked only when the entry has a sixth place; without one the trial can go
  // ahead.
  const int places = e->count >= 6 ? 6 : 5;
  // Stops at the first obstacle in place order, so only one reason is reported even if several
  // people are missing.
  for (int k = 0; k < places && !reason; ++k) {
    const PlayerRecord* p = person(e->participants[k]);
    if (!p || p->Kind == KIND_DEAD || !p->Alive) {
      reason = kReason[k];
    } else if (p->Kerker) {
      // A prisoner counts as kidnapped when an action of that type names him at offset 4 of its
      // data; this decides between reasons 6 and 7.
      bool kidnapped = false;
      for (int i = 0; i < HE_POOL && i <= Handlungen_LAST; ++i)
        kidnapped |= Handlungen[i].Typ == HE_ENTFUEHRUNG && he_GetI32(Handlungen[i].Data, 4) == p->PlayerID;
      reason = kidnapped ? 6 : 7;
      captive = p;
    }
  }
  char text[HE_MSG_BUFFER];
  const PlayerRecord* plaintiff = person(e->participants[PLAINTIFF]);
  const PlayerRecord* accused = person(e->participants[ACCUSED]);
  if (!reason) {
    static constexpr int kText[6] = {3635, 3636, 3637, 3638, 3638, 3640};
    for (int k = 0; k < places; ++k) {
      const PlayerRecord* p = person(e->participants[k]);
      if (!human(p)) continue;
      // Each side is told who the opponent is; the court is told both names.
      if (k == PLAINTIFF) io_TextToBuffer(text, kText[k], slot_of(accused));
      else if (k == ACCUSED) io_TextToBuffer(text, kText[k], slot_of(plaintiff));
      else io_TextToBuffer(text, kText[k], slot_of(plaintiff), slot_of(accused));
      const size_t n = strlen(text);
      snprintf(text + n, sizeof text - n, "%s", txt_Get(3642));
      cut_Announce(p->PlayerID, e, text, nullptr);
    }
    return 1;
  }
  // Reasons 1 to 5 give texts 3643 to 3647, 6 gives 3650 and 7 gives 3649. The last two name the
  // captive.
  const int id = reason <= 5 ? 3642 + reason : reason == 6 ? 3650 : 3649;
  if (captive) io_TextToBuffer(text, id, slot_of(captive));
  else io_TextToBuffer(text, id);
  // Goes through all participants, not just the places checked above. The captive himself gets no
  // message.
  for (int k = 0; k < e->count && k < CUT_PARTICIPANTS; ++k) {
    const PlayerRecord* p = person(e->participants[k]);
    if (human(p) && p != captive) he_MessageBox(p->PlayerID, -1, text, 0, 0, nullptr);
  }
  // The action whose offences the trial was about, the same field cut_MainProzess lists its
  // charges from. With the trial off, their state is set to 0.
  int32_t action;
  memcpy(&action, e->type_data, sizeof action);
  if (plaintiff) cm_RequestSetStraftatState(plaintiff->PlayerID, plaintiff->PlayerID, action, 0);
  return 0;
}

// ------------------------------------------------------------ main

namespace {

// What one run of the cutscene carries along. t is what the decision rounds receive, crimes holds
// indices into gs_Straftaten rather than offence ids, and banks lists what is unloaded at the end.
struct Trial {
  CutsceneEntry* e;
  TrialState t;
  int form;
  int crimes[GS_LIST];
  int ncrimes;
  sb_Bank* banks[12];
  int nbanks;
  music_Track* atmo;
};

sb_Bank* bank(Trial& tr, const char* file) {
  sb_Bank* b = cut_LoadVoiceBank(file, 1);
  if (b && tr.nbanks < 12) tr.banks[tr.nbanks++] = b;
  return b;
}
void voice(const PlayerRecord* speaker, sb_Bank* b, const char* sample, int variant, int pause = 0) {
  cut_QueueVoice(slot_of(speaker), b, sample, variant, pause);
}
// Sets the phase first, since the callbacks and cut_ProzessDecision both switch on it. The phase
// stays set afterwards, so the results can be read until the next round. The trial's form is
// hidden while the question forms are up.
void run_round(Trial& tr, int phase) {
  tr.t.phase = phase;
  cut_ShowForm(tr.form, 0);
  cut_ChoiceRound(tr.e, &tr.t);
  cut_ShowForm(tr.form, 1);
}
PlayerRecord* at(const Trial& tr, int place) { return person(tr.t.people[place]); }

}  // namespace

// Plays the trial from the opening to the sentence, with each decision round followed by a read of
// its checked result. The draws from cut_rnd are made even when nothing is displayed, so hiding
// the cutscene does not shift them; keep them out of display conditions.
int cut_MainProzess(CutsceneEntry* e) {
  if (!e) return 0;
  Trial tr{};
  tr.e = e;
  TrialState& t = tr.t;
  t.phase = 0;
  t.vitality = 1000.0f;
  t.ten = 10;
  for (int k = 0; k < 6; ++k) t.people[k] = k < e->count ? e->participants[k] : -1;
  int32_t action;
  memcpy(&action, e->type_data, sizeof action);
  tr.ncrimes = gs_ListStraftatenOfHE(action, tr.crimes);
  t.crimes = static_cast<uint8_t>(tr.ncrimes);
  tr.form = e->form;
  cut_ShowForm(tr.form, 0);
  // These checks return before the scene, music or any bank is loaded, so there is nothing to
  // release.
  for (int k = PLAINTIFF; k <= ASSESSOR2; ++k)
    if (!at(tr, k)) return 1;
  // A torturer who is named but gone matters only from three charges on, the same limit that
  // allows torture further down.
  if (t.people[TORTURER] != -1 && !at(tr, TORTURER) && tr.ncrimes >= 3) return 1;
  PlayerRecord* plaintiff = at(tr, PLAINTIFF);
  PlayerRecord* accused = at(tr, ACCUSED);
  PlayerRecord* judge = at(tr, JUDGE);
  PlayerRecord* torturer = at(tr, TORTURER);
  cut_FadeBlack();
  cut_LoadScene("Gericht.ed3");
  if (!cut_NoDisplay) tr.atmo = music_PlayAtmo("Athmos\\Athmo_sitzung.mp3", 64);
  cut_PlayMusic(cut_rnd(2) == 1 ? "cd2\\ArmerDelinquent.mp3" : "cd2\\ImKerker.mp3");
  t.court_fee = ai_CalcFineAmount(plaintiff, accused);

  // The court takes its places.
  char models[5][32], args[192];
  // The order in which the creating script takes its figures, which differs from the order of the
  // places.
  const int order[5] = {JUDGE, PLAINTIFF, ACCUSED, ASSESSOR1, ASSESSOR2};
  for (int i = 0; i < 5; ++i) model_of(at(tr, order[i]), models[i], sizeof models[i], "stallbursche_MANN");
  snprintf(args, sizeof args, "%s %s %s %s %s", models[0], models[1], models[2], models[3], models[4]);
  cut_WaitScript(run("prozess-create2.esc", args));
  for (const char* s : {"prozess-richter.esc", "prozess-beisitzer1.esc", "prozess-beisitzer2.esc"}) run(s, "2");
  cut_WaitScript(run("prozess-intro.esc"));
  run("prozess-richter-reden.esc");

  // The opening.
  cut_ShowForm(tr.form, 1);
  say(tr.form, 4287);
  cut_WaitSeconds(3);
  say(tr.form, 4288, slot_of(plaintiff), slot_of(accused), slot_of(plaintiff));
  cut_WaitSeconds(4);
  int script = run("prozess-klaeger.esc", "1");
  say(tr.form, 4295, slot_of(accused));
  cut_WaitSeconds(3);
  cut_WaitScript(script);

  // The charges, one a law; each crime weighs.
  sb_Bank* charges = bank(tr, "PROZESS_2_VORWURF_KOMMENTARE.sbf");
  Gesetz law0{};
  // An unreadable law 0 counts as 2, and the index is clamped to the table's five entries.
  const int v0 = gs_GetGesetz(0, &law0) ? law0.value : 2;
  const float factor = kChargeFactor[v0 < 0 ? 0 : v0 > 4 ? 4 : v0];
  bool read[GS_LIST] = {};
  // Each crime adds its law's severity times the factor: severities 3 and 5 with law 0 at value 0
  // give 8 * 1.4 = 11.2. A crime whose law cannot be read adds nothing.
  for (int i = 0; i < tr.ncrimes; ++i) {
    const Straftat& c = gs_Straftaten[tr.crimes[i]];
    Gesetz law{};
    if (gs_GetGesetz(c.law, &law)) t.weight += law.severity * factor;
  }
  // Crimes under the same law are read as one charge with a count. Laws 4, 7, 4 give a charge for
  // two crimes, then one for a single crime, and the third entry is skipped as already read.
  for (int i = 0; i < tr.ncrimes; ++i) {
    if (read[i]) continue;
    const Straftat& c = gs_Straftaten[tr.crimes[i]];
    int count = 0;
    for (int j = i; j < tr.ncrimes; ++j)
      if (!read[j] && gs_Straftaten[tr.crimes[j]].law == c.law) {
        read[j] = true;
        ++count;
      }
    script = run("prozess-klaeger.esc", "1");
    char line[256];
    gs_GetStraftatText(line, sizeof line, &c, count);
    say(tr.form, reinterpret_cast<intptr_t>("$C$Z"));
    say(tr.form, reinterpret_cast<intptr_t>(line));
    // One draw picks both the spoken sample and the written text, so that they match.
    const int r = cut_rnd(30);
    voice(plaintiff, charges, "_PROZESS_2_VORWURF_KOMMENTARE", r);
    say(tr.form, 4297, 4298 + r);
    cut_WaitSeconds(4);
    say(tr.form, reinterpret_cast<intptr_t>("$C"));
    cut_WaitScript(script);
  }

  // The plea.
  run("prozess-richter-reden.esc");
  say(tr.form, 4328, slot_of(accused), tr.ncrimes);
  cut_WaitSeconds(3);
  run("prozess-angeklagter.esc", "0");
  run_round(tr, 0);
  // The offences leave the list once the plea is made, whichever way it went. The request takes
  // their ids, not the table indices in tr.crimes; from here on only the number of crimes is used.
  if (is_master(e) && tr.ncrimes > 0) {
    int32_t ids[GS_LIST];
    for (int i = 0; i < tr.ncrimes; ++i) ids[i] = gs_Straftaten[tr.crimes[i]].st_id;
    gs_ClearStraftatenList(accused->PlayerID, tr.ncrimes, ids);
  }
  run("prozess-angeklagter.esc", "1");
  float reported;
  memcpy(&reported, cut_Infos[ACCUSED].data + 4, sizeof reported);
  // Falls back to this machine's own figure when the record holds no usable number.
  t.vitality = std::isfinite(reported) ? reported : sim_GetVitality(accused);
  const int a = cut_rnd(6);
  const bool guilty_plea = cut_ProzessDecision(&t, ACCUSED) == 1;
  bool torture_next = false;
  if (guilty_plea) {
    t.guilty_plea = 1;
    // The judge's sympathy for the accused lightens the case by 0.2 percent a point: at 50, a
    // weight of 20 drops to 18. A negative sympathy makes it heavier.
    t.weight -= gm_GetSympathy(accused->Slot, judge->Slot, 1) * t.weight * 0.002f;
    voice(accused, bank(tr, "PROZESS_3_SCHULDIG.sbf"), "_PROZESS_3_SCHULDIG", a);
    say(tr.form, 4331, slot_of(accused), 4332 + a);
  } else {
    voice(accused, bank(tr, "PROZESS_3_NICHT_SCHULDIG.sbf"), "_PROZESS_3_NICHT_SCHULDIG", a);
    say(tr.form, 4331, slot_of(accused), 4338 + a);
    // Torture can follow only a plea of not guilty, and needs a torturer and at least three
    // crimes.
    torture_next = torturer && tr.ncrimes > 2;
  }
  cut_WaitSeconds(2);
  for (const char* s : {"prozess-beisitzer1.esc", "prozess-beisitzer2.esc"}) run(s, "1");
  run("prozess-richter-reden.esc", "1");
  run("prozess-richter.esc", "");

  // The torture demand and the torture.
  bool tortured = false;
  if (torture_next) {
    t.torture_fee = ai_CalcSmallFineAmount(plaintiff, accused);
    say(tr.form, 4344, slot_of(plaintiff), slot_of(accused), t.torture_fee);
    cut_WaitSeconds(4);
    script = run("prozess-folter-1.esc");
    run_round(tr, 1);
    cut_WaitScript(script);
    if (cut_ProzessDecision(&t, PLAINTIFF) == 1) {
      const int x = cut_rnd(6), y = cut_rnd(6);
      voice(plaintiff, bank(tr, "PROZESS_4_FOLTER_1.sbf"), "_PROZESS_4_FOLTER_1", x, 50);
      voice(plaintiff, bank(tr, "PROZESS_4_FOLTER_2.sbf"), "_PROZESS_4_FOLTER_2", y, 300);
      say(tr.form, 4359, 4346 + x, 4352 + y);
      script = run("prozess-folter-3.esc");
      tortured = true;
    } else {
      script = run("prozess-folter-2.esc");
      say(tr.form, 4358);
    }
    cut_WaitSeconds(4);
    cut_WaitScript(script);
  }
  if (tortured) {
    // The plaintiff pays for the demand itself, before the instrument is chosen and whatever the
    // torture brings.
    if (is_master(e)) pay_thirds(e, plaintiff, t.torture_fee);
    script = run("prozess-klaeger.esc", "0");
    run_round(tr, 2);
    // Mask and cap keep the number within 0 to 6, the range of the instrument tables indexed
    // below.
    t.instrument = cut_ProzessDecision(&t, PLAINTIFF) & 0xF;
    if (t.instrument > 5) t.instrument = 6;
    t.severity = ai_TrialSeverity(&t);
    t.hand = 0;
    static const char* const kNames[INSTRUMENTS] = {"STRECKBANK", "HAENGENDER_KAEFIG", "EISWASSERTROPFER",
                                                     "ESSE_UND_BRANDEISEN", "NEUNSCHWAENZIGE_PEITSCHE",
                                                     "SPANISCHE_STIEFEL", "DAUMENSCHRAUBEN"};
    char file[96], sample[96];
    snprintf(file, sizeof file, "PROZESS_5_FOLTER2_%s.sbf", kNames[t.instrument]);
    snprintf(sample, sizeof sample, "_PROZESS_5_FOLTER2_%s", kNames[t.instrument]);
    sb_Bank* instrument_bank = bank(tr, file);
    sb_Bank* confess_bank = bank(tr, "PROZESS_5_FOLTER2_GESTEHEN.sbf");
    sb_Bank* more_bank = bank(tr, "PROZESS_5_FOLTER2_WEITER.sbf");
    sb_Bank* innocent_bank = bank(tr, "PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG.sbf");
    say(tr.form, 4363, slot_of(plaintiff), TXT_INSTRUMENT + 2 * t.instrument);
    cut_WaitSeconds(4);
    cut_ShowForm(tr.form, 0);
    cut_WaitSeconds(2);
    cut_WaitScript(script);
    run_round(tr, 3);
    // Has to be set before ai_TrialTortureResult receives the state; 1 is the merciful hand.
    t.hand = cut_ProzessDecision(&t, TORTURER);
    // The torture chamber.
    const int court = d3_CurUniverse;
    cut_LoadScene("ob_GEFAENGNIS_FOLTERKAMMER.ed3");
    char torturer_model[32];
    model_of(torturer, torturer_model, sizeof torturer_model, "handwerker_MANN");
    const size_t n = strlen(args);
    // args still holds the five models of the court, so the chamber gets the same figures with the
    // torturer added as the sixth.
    snprintf(args + n, sizeof args - n, " %s", torturer_model);
    cut_WaitScript(run("folter-create.esc", args));
    say(tr.form, 4370);
    cut_WaitSeconds(4);
    char path[96];
    snprintf(path, sizeof path, "cutscenes\\prozess\\folter\\%s", kInstrumentScript[t.instrument]);
    script = cut_RunScriptArg(path, nullptr);
    cut_WaitSeconds(5);
    const int g = cut_rnd(5);
    voice(plaintiff, instrument_bank, sample, g, 800);
    say(tr.form, 4378, kInstrumentText[t.instrument] + g);
    cut_WaitSeconds(5);
    ai_TrialTortureResult(&t);
    cut_WaitScript(script);
    if (t.confessed) {
      const int h = cut_rnd(10);
      voice(accused, confess_bank, "_PROZESS_5_FOLTER2_GESTEHEN", h, 0);
      voice(accused, more_bank, "_PROZESS_5_FOLTER2_WEITER", 0, 500);
      say(tr.form, 4418 + h);
      say(tr.form, 4414);
      cut_WaitSeconds(4);
    } else {
      const int h = cut_rnd(6);
      say(tr.form, 4372 + h);
      voice(accused, innocent_bank, "_PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG", h, 500);
      cut_WaitSeconds(5);
    }
    say(tr.form, t.confessed ? 4428 : 4429, slot_of(accused), slot_of(plaintiff));
    // A confession makes the case heavier and holding out makes it lighter: a weight of 20 becomes
    // 22 or 16.
    t.weight *= t.confessed ? 1.1f : 0.8f;
    cut_WaitSeconds(4);
    cut_WaitScript(run("folterexit.esc"));
    if (!cut_NoDisplay && court >= 0) d3_SelectUniverse(court);
  }
  for (const char* s : {"prozess-richter.esc", "prozess-beisitzer1.esc", "prozess-beisitzer2.esc"}) run(s, "1");
  if (tortured) {
    voice(judge, bank(tr, "PROZESS_6_FOLTERERGEBNIS.sbf"), "_PROZESS_6_FOLTERERGEBNIS", t.confessed ? 0 : 1);
    say(tr.form, 4430, slot_of(accused), t.confessed ? 4431 : 4432);
    cut_WaitSeconds(4);
  }

  // The vote.
  voice(judge, bank(tr, "PROZESS_6_ANKUENDIGUNG.sbf"), "_PROZESS_6_ANKUENDIGUNG", 0);
  say(tr.form, 4433);
  cut_WaitSeconds(4);
  run_round(tr, 4);
  sb_Bank* results = bank(tr, "PROZESS_6_ABSTIMMUNG_ERGEBNISSE.sbf");
  int not_guilty = 0;
  const struct {
    int place;
    const char* script;
  } voters[3] = {{JUDGE, "prozess-abstimmen-3.esc"}, {ASSESSOR1, "prozess-abstimmen-1.esc"},
                 {ASSESSOR2, "prozess-abstimmen-2.esc"}};
  for (const auto& v : voters) {
    if (t.people[v.place] == -1) continue;
    const int vote = cut_ProzessDecision(&t, v.place);
    run(v.script);
    say(tr.form, 4438, slot_of(at(tr, v.place)));
    cut_WaitSeconds(2);
    // Vote 0 reads text 4442 and plays one of samples 0 to 2; vote 1 reads 4443 and plays one of 3
    // to 5.
    say(tr.form, 4442 + vote);
    voice(at(tr, v.place), results, "_PROZESS_6_ABSTIMMUNG_ERGEBNISSE", cut_rnd(3) + 3 * vote);
    cut_WaitSeconds(2);
    not_guilty += vote;
  }
  const bool female_accused = accused->Sex == 1, female_plaintiff = plaintiff->Sex == 1;
  // The same majority as in cut_ProzessVerdict. After an acquittal the plaintiff bears the court
  // fee; after a conviction the accused does.
  if (not_guilty >= 2) {
    voice(judge, bank(tr, "PROZESS_7_NICHT_SCHULDIG.sbf"), "_PROZESS_7_NICHT_SCHULDIG", female_accused ? 1 : 0, 100);
    voice(judge, bank(tr, "PROZESS_8.sbf"), "_PROZESS_8", 2 + female_plaintiff, 200);
    say(tr.form, 4444, slot_of(accused));
    cut_WaitSeconds(4);
    say(tr.form, 4485, t.court_fee, slot_of(plaintiff));
    cut_WaitSeconds(3);
    if (is_master(e)) pay_thirds(e, plaintiff, t.court_fee);
  } else {
    run_round(tr, 5);
    const int p = cut_ProzessDecision(&t, JUDGE);
    // Counted only on the machine where the plaintiff is the current player, and tested before the
    // punishment is carried out below, while the accused's office is still as it was during the
    // trial.
    if (p > 3 && plaintiff->Kind == KIND_LOCAL && plaintiff->Slot == main_CurPlayer && accused->Amt != 0)
      auf_CountAuftragEvent(plaintiff, 19);
    say(tr.form, 4445, slot_of(accused));
    say(tr.form, 4446);
    sb_Bank* guilty = bank(tr, "PROZESS_7_SCHULDIG.sbf");
    voice(judge, guilty, "_PROZESS_7_SCHULDIG", female_accused ? 1 : 0, 100);
    voice(judge, guilty, "_PROZESS_7_SCHULDIG", 2, 250);
    cut_WaitSeconds(3);
    // Without a punishment he can take, the accused is still declared guilty and still pays the
    // court fee.
    if (p >= 0) {
      char line[256];
      if (gs_GetStrafeText(accused, p, line, sizeof line)) say(tr.form, reinterpret_cast<intptr_t>(line));
      voice(judge, bank(tr, "PROZESS_7_STRAFEN.sbf"), "_PROZESS_7_STRAFEN", p, 100);
      voice(judge, bank(tr, "PROZESS_8.sbf"), "_PROZESS_8", female_accused ? 1 : 0, 200);
      if (is_master(e)) gs_StrafeAusfuehren(accused, p);
    }
    say(tr.form, 4447);
    if (is_master(e)) pay_thirds(e, accused, t.court_fee);
    cut_WaitSeconds(6);
    say(tr.form, 4485, t.court_fee, slot_of(accused));
    cut_WaitSeconds(3);
  }
  // Posted once, at the very end, and only for a loss. The cast drops the fraction, so -3.7 takes
  // 3 points.
  if (is_master(e) && t.vitality_change < 0)
    sim_ChangeVitality(accused->Slot, static_cast<int32_t>(t.vitality_change));

  cut_FadeBlack();
  cut_WaitScript(run("prozess-ende.esc"));
  cut_WaitScript(run("prozess-exit.esc"));
  if (tr.atmo) music_StopAtmo(tr.atmo);
  cut_StopMusic();
  // The voice queue is emptied before the banks go, so no queued voice still refers to a bank
  // being unloaded.
  if (!cut_NoDisplay) snd_FlushQueue();
  for (int i = 0; i < tr.nbanks; ++i) cut_UnloadBank(tr.banks[i]);
  cut_CloseScene();
  return 1;
}
