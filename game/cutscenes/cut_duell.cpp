// The pistol duel: the challenger (place 0, A) and the challenged (place 1,
// B) may cheat by firing early, then up to three exchanges follow in which
// each insults, takes cover or fires. Every draw that decides something is
// taken from the cutscene generator while the action is resolved, in the
// same order on every machine, so the outcome never depends on how fast a
// machine draws its frames; the firing animation only shows the result.
// Only the master's machine posts the hits, the aftermath and the office
// lost.
#include "cut_duell.h"

#include <cstdio>
#include <cstring>

#include "amt.h"
#include "ch.h"
#include "cm.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_people.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_rnd.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3t_effects.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "sim.h"
#include "nt.h"
#include "sb.h"
#include "snd.h"
#include "tb.h"
#include "err.h"
#include "txt.h"

using namespace cut_people;

namespace {

// A and B index the participants and every two-element array of the duel, so the opponent of k is
// always the other of the two.
enum { A = 0, B = 1, ID_CONFIRM = 1210, ID_CANCEL = 1155, ITEM_STEADY_HAND = 367, LAW_DUELL = 19 };
constexpr int TXT_INTRO = 3374, TXT_OFFICE_LOST = 3370, TXT_MALE = 3371, TXT_FEMALE = 3372, TXT_CHEAT_FORM = 3393,
              TXT_ACTION_FORM = 3401, TXT_CHALLENGE = 3629, TXT_CAPTIVE = 3630, TXT_TOO_WEAK = 3631,
              TXT_CHALLENGE_LINE = 3632;

// What this machine needs to present the duel: figures, sound banks, text form and deck, plus the
// entry for the master check. The outcome is kept apart in cut_Duel. Assigning Duel{} resets the
// whole of it before and after a duel.
struct Duel {
  CutsceneEntry* e = nullptr;
  PlayerRecord copy[2]{};
  int32_t id[2] = {-1, -1};
  ch_t* figure[2] = {nullptr, nullptr};
  int deck[10]{};
  int deck_pos = 0;
  int seconds_voice = -5;
  sb_Bank* sfx = nullptr;
  sb_Bank* speech = nullptr;
  int form = 0;
};
Duel s_duel;

// Takes the next card and folds it into 0 to n-1, starting over after ten cards. Folding can
// repeat a value: with n = 7 the cards 1 and 8 both give 1. It may pick texts and samples but must
// not decide anything, since the deck is shuffled from the local generator.
int deck(int n) {
  if (n <= 0) return 0;
  const int v = s_duel.deck[s_duel.deck_pos % 10];
  ++s_duel.deck_pos;
  return v % n;
}

// Shuffles by swapping each place, from the last down, with a random one at or below it.
// LocalRandomInt keeps this off the cutscene generator, whose sequence has to stay equal on all
// machines.
void shuffle_deck() {
  for (int i = 0; i < 10; ++i) s_duel.deck[i] = i;
  for (int i = 9; i > 0; --i) {
    const int j = LocalRandomInt(i + 1);
    const int t = s_duel.deck[i];
    s_duel.deck[i] = s_duel.deck[j];
    s_duel.deck[j] = t;
  }
  s_duel.deck_pos = 0;
}

void voice(int speaker, const char* sample, int variant) {
  if (!cut_NoDisplay) cut_QueueVoice(speaker, s_duel.speech, sample, variant, 0);
}

// Writes one text to the cutscene's form, and does nothing in a hidden run or without a form.
// Callers work out the arguments first, so a deck draw in them counts even when nothing is shown.
void show(intptr_t text, int a = -1, int b = -1, int c = -1) {
  if (cut_NoDisplay || s_duel.form <= 0 || !d2_SetForm(s_duel.form, 0)) return;
  io_Text(text, a, b, c);
  io_Text("$A");
}
void show_raw(const char* code) {
  if (cut_NoDisplay || s_duel.form <= 0 || !d2_SetForm(s_duel.form, 0)) return;
  io_Text(code);
}

// Null when no universe is loaded, which is how a duel without its stage gets through the
// placement code.
d3_Object* dummy(const char* name) {
  return d3_CurUniversePtr ? d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name) : nullptr;
}

// Does nothing when the figure or the dummy is missing, so callers need not check whether the
// stage was loaded.
void walk_to(int side, const char* name) {
  ch_t* f = s_duel.figure[side];
  d3_Object* d = dummy(name);
  if (f && d) ch_SetToDummy(f, d);
}

void fire_animation(int shooter) {
  if (cut_NoDisplay || !s_duel.figure[shooter]) return;
  ch_PlayAnimation(s_duel.figure[shooter], "kampf/schiessen_pistole", 1);
}

void blood(int side) {
  if (cut_NoDisplay || !s_duel.figure[side] || !s_duel.figure[side]->Mesh) return;
  d3t_CreateBlood(s_duel.figure[side]->Mesh, 64, 0.25f, 0.1f, 0.14f, 55.0f);
}

// Vacates the loser's office on the master's machine and tells every human.
void office_lost(const CutsceneEntry* e, PlayerRecord* loser) {
  // A loser without an office ends here, so callers may pass any loser. Machines other than the
  // master's stop too, otherwise each of them would post the same request and messages.
  if (!loser || !loser->Amt || !is_master(e)) return;
  // There is no break after a match: each slot the loser holds is vacated.
  for (const OfficeSlot& s : amt_Slots)
    if (s.holder == loser->PlayerID) amt_RequestAmt(s.index, nullptr, nullptr, 4, 255);
  char text[HE_MSG_BUFFER];
  io_TextToBuffer(text, TXT_OFFICE_LOST, slot_of(loser), loser->Sex ? TXT_FEMALE : TXT_MALE);
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && human(&p)) he_MessageBox(p.PlayerID, -1, text, 0, 0, nullptr);
}

}  // namespace

// The duel's result and running state. It is cleared at the start of a duel, not at the end, so it
// can still be read once the cutscene is over.
cut_DuelState cut_Duel;

int cut_DuelDeck(int n) { return deck(n); }

// ------------------------------------------------------------ decisions

int cut_AiDuell(CutInfo* info, void*) {
  // Round count 0 is the cheat round, later ones are exchanges. With draws from 0 to 99, an
  // exchange gives 51 to 99 to firing, 0 to 15 to cover and 16 to 50 to an insult.
  if (!info) return 0;
  uint8_t d;
  if (cut_ChoiceRoundCount == 0) {
    d = cut_rnd(10) < 8 ? CUT_DUEL_FAIR : CUT_DUEL_CHEAT;
  } else {
    const int r = cut_rnd(100);
    d = r > 50 ? CUT_DUEL_FIRE : r < 16 ? CUT_DUEL_COVER : CUT_DUEL_INSULT;
  }
  // cut_MainDuell reads the decision from data[0] of the participant's info after the round.
  info->data[0] = d;
  info->text[0] = 0;
  return 1;
}

// Asks the local player through the form and stores the answer in data[0]. The default, fair in
// the cheat round and fire in an exchange, stands when there is no form, the time runs out or the
// network fails.
int cut_ChoiceDuell(CutInfo* info, void* arg) {
  if (!info) return 0;
  const bool first = cut_ChoiceRoundCount == 0;
  uint8_t answer = first ? CUT_DUEL_FAIR : CUT_DUEL_FIRE;
  info->text[0] = 0;
  const int form = cut_NoDisplay ? 0 : d2_LoadForm(0, 0, "cutscenes\\duell");
  if (form > 0) {
    d2_AlignFormScaled(form, 3);
    d2_SetForm(form, 0);
    const PlayerRecord* me = person(info->participant);
    const CutsceneEntry* e = static_cast<const CutsceneEntry*>(arg);
    // cut_MainDuell passes no argument in the cheat round and the entry in the exchanges, hence
    // the fallback to the running cutscene.
    if (!e) e = cut_Current;
    const PlayerRecord* other = nullptr;
    if (e && me) other = at(e, at(e, A) == me ? B : A);
    if (first) io_Text(TXT_CHEAT_FORM, slot_of(me));
    else io_Text(TXT_ACTION_FORM, cut_ChoiceRoundCount, slot_of(me), slot_of(other));
    const int window = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
    const int bar = d2_OpenSlider(250, 4, 300, 0, 100, d2_FindBank("_SLIDER"), 0x2 | 0x400 | 0x48, window);
    d2_ShowForm(form, 1);
    const int ticks = cut_DecisionLimit * CUT_LETTERBOX;
    cut_TimeBar(bar, ticks, 1);
    cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT);
    const d2_Window& w = d2_Windows[d2_GetFormWindow(form, 0)];
    bool over = false;
    while (!over && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
      cmb_DrawDamageNumbers();
      if (first && (d2_Clicked == ID_CONFIRM || d2_Clicked == ID_CANCEL)) {
        answer = d2_Clicked == ID_CONFIRM ? CUT_DUEL_CHEAT : CUT_DUEL_FAIR;
        over = true;
      } else if (!first && d2_Clicked != -1 && d2_ClickedObject && d2_ClickedForm == form) {
        // The clicked object's index is looked up among the first three values of window 0. The
        // position found is added to CUT_DUEL_INSULT, so the form's order has to match the order
        // of the decision codes.
        const int o = static_cast<int>(d2_ClickedObject - d2_Objects);
        for (int i = 0; i < 3 && i < w.value_count; ++i)
          if (w.values[i] == o) {
            answer = static_cast<uint8_t>(CUT_DUEL_INSULT + i);
            over = true;
          }
      }
      // Checked after the click, so an answer given in the last frame still counts.
      if (!over && (cut_TimeBar(bar, ticks, 0) == 0 || nt_Failed)) over = true;
    }
    // Cleared before the form closes, so that the timer no longer refers to an object of that
    // form.
    cut_TimeBarObject = -1;
    d2_CloseForm(form);
  }
  info->data[0] = answer;
  return 1;
}

// ------------------------------------------------------------ resolution

int cut_DuelShotDamage(bool cover) { return cover ? cut_rnd(15) + 5 : cut_rnd(30) + 15; }

// Brings the duellist down when the vitality ratio of his copy is under 0.2; exactly 0.2 still
// stands. Returns 1 when he fell, which ends the exchanges through over.
int cut_DuelCollapse(int side) {
  if (side < 0 || side > 1) return 0;
  if (sim_GetVitalityRatio(&cut_Duel.copy[side]) >= 0.2f) return 0;
  blood(side);
  if (!cut_NoDisplay && s_duel.figure[side]) {
    ch_StopActions(s_duel.figure[side]);
    ch_PlayAnimation(s_duel.figure[side], "bewegung/zu_boden_sinken", 1);
  }
  // Keeps the exchange of the first collapse while over is set.
  if (!cut_Duel.over) cut_Duel.over_at = cut_Duel.exchanges;
  cut_Duel.over = 1;
  return 1;
}

// Resolves one shot on the copies, on every machine alike. A talent value of 0.5 gives a chance of
// 0.4, the item raises it to 0.6, and an insult landed by the target lowers that to 0.396. It does
// not look at over, so callers decide whether a shot may still be fired.
void cut_DuelShot(int shooter, int target) {
  if (shooter < 0 || shooter > 1 || target < 0 || target > 1) return;
  const PlayerRecord& s = cut_Duel.copy[shooter];
  float chance = gm_GetPlayerTalent(&s, 3) * 0.8f;
  // The item is looked up on the live record, not the copy; without a live record there is no
  // bonus.
  const PlayerRecord* real = person(s.PlayerID);
  if (real && gm_Svc.item_active && gm_Svc.item_active(real, ITEM_STEADY_HAND)) chance *= 1.5f;
  if (cut_Duel.insult[target]) chance *= 0.66f;
  // Drawn for every shot, displayed or not. A draw placed behind a display check would shift all
  // later draws on that machine.
  const bool hit = cut_rndfloat() < chance;
  ++cut_Duel.shots;
  if (hit) {
    const int damage = cut_DuelShotDamage(cut_Duel.cover[target] != 0);
    // With draws below their limit a hit adds 44 at most. One early shot and three exchanges make
    // 176, which fits the byte.
    cut_Duel.damage[target] = static_cast<uint8_t>(cut_Duel.damage[target] + damage);
    const float base = sim_GetAgeCurveValue(&cut_Duel.copy[target]);
    if (!cut_NoDisplay)
      cmb_AddDamageNumber(cut_Duel.copy[target].PlayerID, static_cast<int32_t>(base * 0.01f * damage), 0);
    if (!cut_NoDisplay && s_duel.sfx) snd_PlayVoice(SND_SPK_PLAIN, s_duel.sfx, "Schuss", 0);
    // The check comes before this hit's loss is taken from the copy, so it judges the vitality the
    // target had when struck.
    if (cut_DuelCollapse(target)) return;
    blood(target);
    if (!cut_NoDisplay && s_duel.figure[target]) ch_PlayAnimation(s_duel.figure[target], "kampf/taumeln", 1);
    show(3429 + deck(6), slot_of(person(cut_Duel.copy[target].PlayerID)));
    voice(slot_of(person(cut_Duel.copy[target].PlayerID)), "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_TREFFER", deck(6));
    // Damage is a percentage of the age curve value: a base of 200 and a damage of 20 cost 40,
    // with fractions cut off.
    const int32_t loss = static_cast<int32_t>(base * damage * 0.01f);
    cut_Duel.copy[target].VitMod -= loss;
    // Each machine lowers its copy to keep the fight in step, but only the master posts the real
    // loss, or it would be taken once per machine.
    if (s_duel.e && is_master(s_duel.e)) sim_ChangeVitality(cut_Duel.copy[target].Slot, -loss);
  } else {
    if (!cut_NoDisplay && s_duel.sfx) snd_PlayVoice(SND_SPK_PLAIN, s_duel.sfx, "Schuss", 0);
    if (!cut_NoDisplay && s_duel.figure[target])
      ch_PlayAnimation(s_duel.figure[target], "kampf/stich_ausweichen", 1);
    show(3436 + deck(9));
    voice(slot_of(person(cut_Duel.copy[target].PlayerID)), "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_DANEBEN", deck(9));
  }
}

// Resolves one decision. Once a duellist has fallen in an exchange the call does nothing, so
// whoever falls to the first action never answers it.
void cut_DuelAction(int actor, int opponent, int decision) {
  if (cut_Duel.over || actor < 0 || actor > 1 || opponent < 0 || opponent > 1) return;
  const PlayerRecord& me = cut_Duel.copy[actor];
  const PlayerRecord& other = cut_Duel.copy[opponent];
  const int me_slot = slot_of(person(me.PlayerID)), other_slot = slot_of(person(other.PlayerID));
  show_raw("$C");
  switch (decision) {
    case CUT_DUEL_INSULT: {
      const int v = deck(8);
      show(3403, me_slot);
      show(3404 + v);
      voice(me_slot, "_DUELL_INTRO_C2_AUSWAHL_LAESTERN", v);
      if (!cut_NoDisplay && s_duel.figure[actor]) ch_PlayAnimation(s_duel.figure[actor], "gestik/abfaellig", 1);
      cut_WaitSeconds(2);
      // Two statements fix which draw belongs to whom; inside one expression C++ would leave the
      // order open and machines could differ. With talents 0.4 for the actor and 0.6 for the
      // other, draws of 0.7 and 0.3 give 1.1 against 0.9 and the insult lands. A tie fails.
      const float f1 = cut_rndfloat();
      const float f2 = cut_rndfloat();
      if (f2 + gm_GetPlayerTalent(&other, 4) < f1 + gm_GetPlayerTalent(&me, 4)) {
        show(human(&other) ? 3413 : 3414, other_slot);
        cut_Duel.insult[actor] = 1;
      } else {
        show(human(&other) ? 3415 : 3416, other_slot);
      }
      show_raw("$N");
      cut_WaitSeconds(4);
      break;
    }
    case CUT_DUEL_COVER:
      // Cover succeeds when the draw is below the talent. It then reduces the damage of hits until
      // the flags are cleared for the next exchange.
      if (cut_rndfloat() < gm_GetPlayerTalent(&me, 2)) {
        show(human(&me) ? 3417 : 3418, me_slot);
        cut_Duel.cover[actor] = 1;
      } else {
        show(human(&me) ? 3419 : 3420, me_slot);
      }
      show_raw("$N");
      cut_WaitSeconds(4);
      break;
    case CUT_DUEL_FIRE: {
      const int v = deck(7);
      show(3421 + v, me_slot);
      voice(me_slot, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN", v);
      cut_WaitSeconds(2);
      show_raw("$N");
      fire_animation(actor);
      cut_DuelShot(actor, opponent);
      cut_WaitSeconds(4);
      break;
    }
    default: cut_WaitSeconds(4); break;
  }
}

// Settles the duel without a fight: the lower Talente[3] loses, and on equal values A does. No
// random draws are made, and neither vitality nor opinions change.
int cut_DuelHidden(CutsceneEntry* e) {
  PlayerRecord* a = at(e, A);
  PlayerRecord* b = at(e, B);
  if (!a || !b) return 0;
  memset(&cut_Duel, 0, sizeof cut_Duel);
  PlayerRecord* loser = b->Talente[3] < a->Talente[3] ? b : a;
  cut_Duel.loser = loser->PlayerID;
  office_lost(e, loser);
  return 1;
}

// ------------------------------------------------------------ announcement

int cut_AnnounceDuell(CutsceneEntry* e) {
  // cut_Dispatch ends an entry whose announcement returns 0, so each early return here calls the
  // duel off.
  PlayerRecord* a = at(e, A);
  PlayerRecord* b = at(e, B);
  if (!a || !b) return 0;
  char text[HE_MSG_BUFFER];
  if (a->Kerker || b->Kerker) {
    io_TextToBuffer(text, TXT_CAPTIVE);
    for (PlayerRecord* p : {a, b})
      if (human(p)) he_MessageBox(p->PlayerID, -1, text, 0, 0, nullptr);
    return 0;
  }
  if (sim_GetVitalityRatio(a) <= 0.0f || sim_GetVitalityRatio(b) <= 0.0f) {
    io_TextToBuffer(text, TXT_TOO_WEAK);
    // The message goes to the opponent of the one who is too weak. When both are, each human gets
    // it.
    if (sim_GetVitalityRatio(a) <= 0.0f && human(b)) he_MessageBox(b->PlayerID, -1, text, 0, 0, nullptr);
    if (sim_GetVitalityRatio(b) <= 0.0f && human(a)) he_MessageBox(a->PlayerID, -1, text, 0, 0, nullptr);
    return 0;
  }
  // A duel between two characters without a human is not played.
  if (!human(a) && !human(b)) return 0;
  for (int k : {A, B}) {
    PlayerRecord* p = k == A ? a : b;
    if (!human(p)) continue;
    io_TextToBuffer(text, TXT_CHALLENGE, slot_of(k == A ? b : a));
    const size_t n = strlen(text);
    // The second text is appended at the first one's terminator, with only the rest of the buffer
    // as its limit.
    io_TextToBufferN(text + n, sizeof text - n, TXT_CHALLENGE_LINE);
    cut_Announce(p->PlayerID, e, text, nullptr);
  }
  // The place of the offence is A's home, else B's, else -1. It is reported only after all checks
  // have passed, so a cancelled duel leaves no offence.
  int32_t place = -1;
  if (const GebaeudeInst* g = gm_GebFromHandle(a->Wohnung)) place = g->GebID;
  else if (const GebaeudeInst* h = gm_GebFromHandle(b->Wohnung)) place = h->GebID;
  gs_CommitStraftat(LAW_DUELL, 1, a->PlayerID, b->PlayerID, place);
  return 1;
}

// ------------------------------------------------------------ the duel

int cut_MainDuell(CutsceneEntry* e) {
  PlayerRecord* a = at(e, A);
  PlayerRecord* b = at(e, B);
  if (!a || !b) return 0;
  if (cut_NoDisplay) return cut_DuelHidden(e);
  cut_ResetCutInfos(e);
  memset(&cut_Duel, 0, sizeof cut_Duel);
  // The cleared struct would hold 0 here, which could be read as a PlayerID; -1 means no loser.
  cut_Duel.loser = -1;
  s_duel = Duel{};
  s_duel.e = e;
  s_duel.form = e->form;
  const bool staged = cut_LoadScene("duell.ed3") != 0;
  shuffle_deck();
  cut_ApplySeason();
  const int season = gm_GetSeason(&gm_Now);
  static const char* const kMusic[4] = {"cd2\\DerSeuchenzug.mp3", "cd2\\AmKuehlenGrabe.mp3",
                                        "cd2\\DerSeuchenzug.mp3", "cd2\\satisfaktion.mp3"};
  static const int kPhase[4] = {1, 2, 1, 0};
  const int sk = season >= 0 && season < 4 ? season : 0;
  day_phase(kPhase[sk]);
  cut_PlayMusic(kMusic[sk]);
  if (!cut_NoDisplay) cmb_ClearDamageNumbers();
  s_duel.sfx = cut_LoadVoiceBank("duell_sfx.sbf", 1);
  s_duel.speech = cut_LoadVoiceBank("duell.sbf", 1);
  const int enter = cut_RunScriptArg("cutscenes\\duell\\enter_DUELL.esc", nullptr);
  // The fight is computed on these snapshots, because posted vitality changes may reach the live
  // records at different moments on different machines.
  cut_Duel.copy[A] = *a;
  cut_Duel.copy[B] = *b;
  s_duel.id[A] = a->PlayerID;
  s_duel.id[B] = b->PlayerID;
  s_duel.seconds_voice = -5 + LocalRandomInt(3);
  // Without its stage the duel is fought on the forms alone.
  if (!cut_NoDisplay && staged) {
    for (int k : {A, B}) {
      d3_Object* d = dummy(k == A ? "dummy_DUELLANT_A_ENTRY" : "dummy_DUELLANT_B_ENTRY");
      char model[40];
      model_of(&cut_Duel.copy[k], model, sizeof model, cut_Duel.copy[k].Sex ? "magd_FRAU" : "figur_mann");
      s_duel.figure[k] = d ? cut_LoadCharacter(model, d->Position) : nullptr;
      // A missing figure abandons the duel before anything was decided or posted. What was loaded
      // so far, including a first figure, is released here since the normal ending is not reached.
      if (!s_duel.figure[k]) {
        err_Message("cut_MainDuell(): Could not create character");
        for (ch_t* f : s_duel.figure) if (f) cut_KillCharacter(f);
        cut_StopScript(enter);
        cut_CloseScene();
        cut_UnloadBank(s_duel.sfx);
        cut_UnloadBank(s_duel.speech);
        cut_StopMusic();
        return 0;
      }
      if (d3_Object* pistol = dummy("ob_PISTOLE")) ch_TakeObjectRight(s_duel.figure[k], nullptr, pistol, 0);
    }
  }
  // Each setting has three consecutive texts: setting 2 uses 3380 to 3382, and setting 5 ends at
  // 3391, just below the next text shown. Values above 5 fall back to 0.
  const int setting = e->type_data[0] <= 5 ? e->type_data[0] : 0;
  for (int i = 0; i < 3; ++i) {
    show(TXT_INTRO + 3 * setting + i, slot_of(a), slot_of(b));
    cut_WaitSeconds(6);
  }
  walk_to(A, "dummy_DUELL_START_A");
  walk_to(B, "dummy_DUELL_START_B");
  show(3392);
  cut_WaitSeconds(4);
  voice(-7, "_DUELL_INTRO_BEGRUESSUNG_RUECKEN", deck(3));

  // The cheat round: a cheater turns and fires at once.
  cut_ChoiceRound(e, nullptr);
  // A is resolved first, but both cheaters fire even if the first shot fells the second, as over
  // is not checked here.
  for (int k : {A, B}) {
    const bool cheat = cut_Infos[k].data[0] == CUT_DUEL_CHEAT;
    walk_to(k, cheat ? (k == A ? "dummy_DUELL_BETRUG_A" : "dummy_DUELL_BETRUG_B")
                     : (k == A ? "dummy_DUELL_SCHUSS_A" : "dummy_DUELL_SCHUSS_B"));
    if (!cheat) continue;
    ++cut_Duel.cheats;
    cut_Duel.cheater[k] = 1;
    const int v = deck(6);
    show(3394 + v, slot_of(k == A ? a : b));
    show_raw("$N");
    voice(s_duel.seconds_voice, "_DUELL_INTRO_C2_SEKUNDANTEN", v);
    fire_animation(k);
    cut_DuelShot(k, k == A ? B : A);
  }
  cut_WaitSeconds(6);

  // The exchanges. A duellist felled by an early shot still takes part.
  cut_Duel.over = 0;
  // Separates the early shots from those fired in the exchanges.
  cut_Duel.shots_before = cut_Duel.shots;
  for (int round = 0; round < 3 && !cut_Duel.over; ++round) {
    cut_ChoiceRound(e, e);
    // Insult and cover last for one exchange only and have to be cleared before its actions.
    memset(cut_Duel.insult, 0, sizeof cut_Duel.insult);
    memset(cut_Duel.cover, 0, sizeof cut_Duel.cover);
    ++cut_Duel.exchanges;
    const int da = cut_Infos[A].data[0], db = cut_Infos[B].data[0];
    // B goes first when he insults or takes cover, so that this already counts when A acts.
    // Otherwise A goes first: if both fire and B falls, B's shot is never made.
    if (db == CUT_DUEL_INSULT || db == CUT_DUEL_COVER) {
      cut_DuelAction(B, A, db);
      cut_DuelAction(A, B, da);
    } else {
      cut_DuelAction(A, B, da);
      cut_DuelAction(B, A, db);
    }
    if ((cut_Duel.insult[A] || cut_Duel.cover[A]) && (cut_Duel.insult[B] || cut_Duel.cover[B])) {
      // This only picks a comment, yet it draws from the cutscene generator. Its condition rests
      // on shared results, so all machines draw it or none does.
      const int r = cut_rnd(9);
      show(3446 + r);
      voice(-5, "_DUELL_INTRO_C2_DOKTOR", r);
      cut_WaitSeconds(5);
    }
  }

  PlayerRecord* loser = nullptr;
  if (cut_Duel.over) {
    // The lower remaining vitality ratio loses; on equal ratios it is A.
    loser = sim_GetVitalityRatio(&cut_Duel.copy[B]) < sim_GetVitalityRatio(&cut_Duel.copy[A]) ? b : a;
    show(3456, slot_of(loser), slot_of(loser));
    cut_WaitSeconds(5);
  } else {
    show(3455);
  }
  cut_Duel.loser = loser ? loser->PlayerID : -1;

  for (int k : {A, B}) {
    PlayerRecord* p = k == A ? a : b;
    // A cheater gets a text but no treatment, even when wounded. A fair duellist regains five
    // times his summed damage, so 20 gives 100, on the copy everywhere and for real through the
    // master.
    if (cut_Duel.cheater[k]) {
      show(cut_Duel.damage[k] ? 3459 : 3460, slot_of(p));
    } else if (cut_Duel.damage[k]) {
      show(3457, slot_of(p));
      const int32_t gain = 5 * cut_Duel.damage[k];
      cut_Duel.copy[k].VitMod += gain;
      if (is_master(e)) sim_ChangeVitality(p->Slot, gain);
    } else {
      show(3458, slot_of(p));
    }
    cut_WaitSeconds(4);
  }
  if (!loser) {
    show(3461, slot_of(a), slot_of(b));
    voice(-8, "_DUELL_INTRO_D2", 0);
    // A loser without an office passes both branches: he keeps his wounds and nothing more is
    // said.
    cut_WaitSeconds(5);
  } else if (loser->Amt) {
    show(3462 + (loser->Sex ? 1 : 0), slot_of(loser));
    voice(-8, "_DUELL_INTRO_D2", (loser->Sex ? 1 : 0) + 1);
    office_lost(e, loser);
    cut_WaitSeconds(5);
  }
  // Both directions are posted, whoever won and even without a loser. The master alone does it, so
  // the change is not added once per machine.
  if (is_master(e)) {
    cm_RequestChangeOpinion(a->PlayerID, b->PlayerID, 15, GM_OPINION_ADD);
    cm_RequestChangeOpinion(b->PlayerID, a->PlayerID, 15, GM_OPINION_ADD);
  }

  cut_FadeBlack();
  // Taken by reference so that the stored pointer is cleared along with the figure.
  for (ch_t*& f : s_duel.figure)
    if (f) {
      cut_KillCharacter(f);
      f = nullptr;
    }
  cut_StopScript(enter);
  // The script has to be quiet before the scene it runs in is closed.
  cut_WaitScriptQuiet(enter);
  cut_CloseScene();
  cut_UnloadBank(s_duel.sfx);
  cut_UnloadBank(s_duel.speech);
  if (!cut_NoDisplay) cmb_FreeDamageNumbers();
  cut_StopMusic();
  // Drops the pointers to the released figures and banks; the result in cut_Duel stays.
  s_duel = Duel{};
  return 1;
}

