// The staged ceremonies without decisions: an execution, a wedding, the
// birth of a child, the death of a player's character and a bankruptcy.
// Each plays its own stage, sky, music and speech; what it changes in the
// game goes out as commands from the master's machine alone, or is handed
// to the shell (the end of the game).
#include "cut_zeremonie.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_people.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_types.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_later.h"
#include "he_msgbox.h"
#include "main_later.h"
#include "ob_stammbaum.h"
#include "sb.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_control.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"

using namespace cut_people;

namespace {

// FIELD_456 and the OFS_ values are passed to the command layer as places in the person's record,
// and MANNERS sizes both tables below. They are plain numbers, so the compiler will not notice
// when the record's layout moves away from them.
enum {
  WEDDING_BITS = 0x40000, FIELD_456 = 456, OFS_KIND = 2, OFS_FIRST_NAME = 48, KIND_CHILD = 8,
  EVENT_WEDDING = 40, MANNERS = 5, KEY_ENTER = 28,
};
// The line that closes an execution's or a birth's announcement.
constexpr int TXT_CLOSING_LINE = 3621;

// The index is the manner in the entry's type_data[0], the same as for kMannerMs. Manners 1 and 2
// share one script and one time.
const char* const kMannerScript[MANNERS] = {"hinrichtung-kopf.esc", "hinrichtung-galgen.esc", "hinrichtung-galgen.esc",
                                            "hinrichtung-shaufen.esc", "hinrichtung-kanone.esc"};
// The manner's script is started but not waited for, so this number alone decides when the fade to
// black begins. If a script gets longer or shorter, its entry must follow.
constexpr int kMannerMs[MANNERS] = {14000, 12000, 12000, 15000, 10000};

// A scene hides the cursor with 1 and must give it back with 0 on its way out; the wedding does
// that in cut_EndWedding.
void cursor(int hidden) {
  if (!cut_NoDisplay) d2_CursorHidden = hidden;
}

// Joins two texts in one buffer: the closing line is written over the terminator of the first text
// and gets only the room that is left. The parameters a and b fill the first text and stay -1 when
// it takes none.
void announce_to(const PlayerRecord* p, const CutsceneEntry* e, int text, int a = -1, int b = -1) {
  if (!human(p)) return;
  char buf[HE_MSG_BUFFER];
  io_TextToBuffer(buf, text, a, b);
  const size_t n = strlen(buf);
  io_TextToBufferN(buf + n, sizeof buf - n, TXT_CLOSING_LINE);
  cut_Announce(p->PlayerID, e, buf, nullptr);
}

// Null is accepted, because cut_AnnounceHochzeit may hold only one of the two partners.
void wedding_bits(const PlayerRecord* p) {
  if (p) cm_RequestSetFieldBits(p->PlayerID, FIELD_456, 4, WEDDING_BITS, 0);
}

// The game of a dead or bankrupt character ends in a single-player game.
void end_of_game(PlayerRecord* p) {
  // The session flag is set before the unwinding, so it already stands when control is back at
  // main_RunGame. Without a display there is no unwinding and the flag alone ends the session.
  if (p) p->Alive = 0;
  main_EndSession = 1;
  if (!cut_NoDisplay) sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame));
}

// ------------------------------------------------------------ the wedding

struct Wedding {
  // The speech now running. It is kept here and not in cut_MainHochzeit because cut_EndWedding can
  // be called from inside a wait and must know which script to stop.
  int script = 0;
  // Zero or less means no text form is open.
  int form = 0;
  // Once set it stays set until the next wedding starts; the steps still to come see it and fall
  // through without waiting.
  bool ended = false;
} s_wedding;

// Adapts cut_EndWedding to the callback type of the waits. The integer they pass is not used.
int end_wedding(int) { return cut_EndWedding(&s_wedding.script); }

// Waits; a right click ends the wedding. false when it ended.
bool wedding_wait(int ms) {
  // The flag is tested twice: before the wait, so that nothing is waited for after the end, and
  // after it, because the click's callback may have set it meanwhile.
  if (s_wedding.ended) return false;
  cut_WaitMsOrClick(ms, end_wedding, 0);
  return !s_wedding.ended;
}
bool wedding_script(int id) {
  if (s_wedding.ended) return false;
  cut_WaitScriptOrClick(id, end_wedding, 0);
  return !s_wedding.ended;
}

}  // namespace

// Each limit belongs to the later phase: hour 14 gives 3 and hour 15 gives 4. The night is split,
// with 20 and later giving 6 and the hours after midnight giving 0.
int cut_CeremonyDayPhase(int hour) {
  if (hour < 8) return 0;
  if (hour < 10) return 1;
  if (hour < 12) return 2;
  if (hour < 15) return 3;
  if (hour < 18) return 4;
  if (hour < 20) return 5;
  return 6;
}

// The range check keeps a foreign manner from reading past the table.
int cut_ExecutionMs(int manner) { return manner >= 0 && manner < MANNERS ? kMannerMs[manner] : 0; }

// Two variants lie side by side for each pair of sexes, and the draw picks one of them. A parent
// of sex 1 with a child of sex 0 gives 2 * (2 + 0) = 4, plus 0 or 1, so the results run from 0 to
// 7.
int cut_BirthSpeechVariant(int parent_sex, int child_sex) {
  return 2 * ((parent_sex ? 2 : 0) + (child_sex ? 1 : 0)) + cut_rnd(2);
}

// Leaving the line does not confirm an empty or null text; name_child then gives the focus back
// and goes on asking.
int cut_BirthNameDone(const char* text, int return_pressed, int focus_lost) {
  return text && text[0] && (return_pressed || focus_lost) ? 1 : 0;
}

// All 16 bytes are cleared first, since name_child sends the whole field and not just the letters.
// A null text leaves an empty name.
void cut_SetBirthName(char out[16], const char* text) {
  memset(out, 0, 16);
  if (text) snprintf(out, 16, "%s", text);
}

// ------------------------------------------------------------ execution

int cut_AnnounceHinrichtung(CutsceneEntry* e) {
  PlayerRecord* condemned = at(e, 0);
  if (!condemned) return 0;
  // With type_data[1] set the condemned gets no message of his own, and the others get a different
  // text. The loops start at 1 because place 0 is the condemned.
  if (e->type_data[1]) {
    for (int k = 1; k < e->count; ++k) announce_to(at(e, k), e, 3627, slot_of(condemned));
    return 1;
  }
  announce_to(condemned, e, 3624);
  for (int k = 1; k < e->count; ++k) announce_to(at(e, k), e, 3625, slot_of(condemned));
  return 1;
}

int cut_MainHinrichtung(CutsceneEntry* e) {
  // Picks the weather: 0 fair, 1 heavy with rain, 2 middling. It is drawn before the check for the
  // condemned, so the cutscene generator moves on even when the scene then fails.
  const int w = cut_rnd(3);
  PlayerRecord* condemned = at(e, 0);
  if (!condemned) return 0;
  cut_MasterFlags = CUT_FLAGS_CEREMONY;
  cursor(1);
  cut_LoadScene("Richtplatz.ed3");
  day_phase(0);
  static const char* const kHeavy[3] = {"sky_schwer_01", "sky_schwer_02", "sky_dunkel_01"};
  static const char* const kMiddle[3] = {"Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03"};
  static const char* const kFair[4] = {"Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Leicht_02"};
  // Just one of the three inner draws runs, so the sky costs one number of the generator whatever
  // the weather is.
  const char* sky = w == 1 ? kHeavy[cut_rnd(3)] : w == 2 ? kMiddle[cut_rnd(3)] : kFair[cut_rnd(4)];
  cut_SetSky(sky);
  cut_PlayMusic("cd2\\ArmerDelinquent.mp3");
  if (w == 1) cut_StartRain(500);
  char models[4][40], args[200];
  // The create script takes its models by position: place 1 comes first and the condemned from
  // place 0 second.
  const int order[4] = {1, 0, 2, 3};
  for (int i = 0; i < 4; ++i) {
    const PlayerRecord* p = at(e, order[i]);
    if (p) {
      model_of(p, models[i], sizeof models[i], "buerger_MANN");
    } else {
      // A stand-in of a random sex and row, drawn on this machine only.
      const int sex = LocalRandomInt(2);
      model_of(nullptr, models[i], sizeof models[i], "buerger_MANN");
      // The draws use the local generator, so an empty place does not shift the sequence of
      // cut_rnd. If no row is found for the sex and number, a fixed model of that sex is used.
      if (!sim_FindAppearanceRow(sex, 1 + LocalRandomInt(75), models[i], sizeof models[i], nullptr))
        snprintf(models[i], sizeof models[i], "%s", sex ? "buergerin2_FRAU" : "buerger_MANN");
    }
  }
  // Four names of at most 39 characters and three spaces make 159, which fits the 200 bytes.
  snprintf(args, sizeof args, "%s %s %s %s", models[0], models[1], models[2], models[3]);
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\hinrichtung\\hinrichtung-create.esc", args));
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\hinrichtung\\hinrichtung-intro.esc", nullptr));
  // The loss is the age curve's value plus 5, cut to a whole number before the sign is turned: a
  // curve value of 40.7 takes 45 points. Only the master's machine does this.
  if (is_master(e)) sim_ChangeVitality(condemned->Slot, -static_cast<int32_t>(sim_GetAgeCurveValue(condemned) + 5));
  // A manner past the tables is played as manner 0, so that script and time still belong together.
  const int manner = e->type_data[0] < MANNERS ? e->type_data[0] : 0;
  char path[96];
  snprintf(path, sizeof path, "cutscenes\\hinrichtung\\%s", kMannerScript[manner]);
  cut_RunScriptArg(path, nullptr);
  cut_Waited = cut_ExecutionMs(manner);
  cut_WaitMs(cut_ExecutionMs(manner));
  cut_FadeBlack();
  // The exit script runs after the fade, so clearing the stage is not seen.
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\hinrichtung\\hinrichtung-exit.esc", nullptr));
  if (w != 0) cut_StopRain();
  cut_RestoreSky();
  cut_CloseScene();
  cut_StopMusic();
  cursor(0);
  return 1;
}

// ------------------------------------------------------------ wedding

int cut_AnnounceHochzeit(CutsceneEntry* e) {
  // Returns 1 only when a human stands at place 0 and the two differ in sex. On each way to 0 the
  // wedding bits of those present are sent from here, because cut_MainHochzeit will not run to do
  // it.
  PlayerRecord* first = at(e, 0);
  PlayerRecord* second = at(e, 1);
  if (!first) {
    wedding_bits(second);
    return 0;
  }
  if (second && first->Sex != second->Sex) {
    if (human(first)) {
      char buf[HE_MSG_BUFFER];
      io_TextToBuffer(buf, 3622, slot_of(second));
      cut_Announce(first->PlayerID, e, buf, "_PA_WERBUNG_EVENT_ZUSAGE_M1_00");
    }
    // The news depends only on the kind of the first partner. It therefore also goes out for a
    // couple whose wedding is then not staged.
    if (first->Kind >= 5 && first->Kind <= 7) {
      char buf[HE_MSG_BUFFER];
      io_TextToBuffer(buf, 3623, slot_of(first), slot_of(second));
      for (const PlayerRecord& p : gm_Players)
        if (p.Slot != GM_NO_SLOT && human(&p) && &p != first && &p != second)
          he_MessageBox(p.PlayerID, -1, buf, 0, 0, "_PA_WERBUNG_EVENT_NACHRICHT_HOCHZEIT_M1_00");
    }
    if (human(first)) return 1;
  }
  wedding_bits(first);
  wedding_bits(second);
  return 0;
}

// Reached from a click inside a wait and as the last step of cut_MainHochzeit. The flag lets just
// the first call clear the stage.
int cut_EndWedding(void* state) {
  (void)state;
  if (s_wedding.ended) return 1;
  // Set before the steps below, since one of them waits for a script; a second call during that
  // time returns at once.
  s_wedding.ended = true;
  cut_FadeBlack();
  if (s_wedding.form > 0 && !cut_NoDisplay) d2_CloseForm(s_wedding.form);
  s_wedding.form = 0;
  // The speech is stopped before the exit script starts, so the two do not work on the stage
  // together.
  cut_StopScript(s_wedding.script);
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-exit.esc", nullptr));
  cut_CloseScene();
  cut_StopMusic();
  cursor(0);
  return 1;
}

int cut_MainHochzeit(CutsceneEntry* e) {
  PlayerRecord* p0 = at(e, 0);
  PlayerRecord* p1 = at(e, 1);
  if (!p0 || !p1) return 0;
  // The last wedding left ended set; without this reset the first step would see it and the scene
  // would be over at once.
  s_wedding = Wedding{};
  cut_MasterFlags = CUT_FLAGS_CEREMONY;
  cursor(1);
  // The event counts only on the machine whose own player is marrying. Both partners are tested,
  // as either can be that player.
  for (const PlayerRecord* p : {p0, p1})
    if (p->Kind == KIND_LOCAL && p->Slot == main_CurPlayer) auf_CountAuftragEvent(p, EVENT_WEDDING);
  if (is_master(e)) {
    wedding_bits(p0);
    wedding_bits(p1);
  }
  // The announcement lets through only couples of different sex, so one test settles both. From
  // here on models and texts go by sex and no longer by place.
  const PlayerRecord* man = p0->Sex == 0 ? p0 : p1;
  const PlayerRecord* other = man == p0 ? p1 : p0;
  char m0[40], m1[40], args[100];
  model_of(man, m0, sizeof m0, "buerger_MANN");
  model_of(other, m1, sizeof m1, "buergerin2_FRAU");
  snprintf(args, sizeof args, "%s %s %i", m0, m1, 1);
  cut_LoadScene("KIRCHE_HOCHZEIT.ed3");
  cut_PlayMusic("cd2\\Hochzeit.mp3");
  // The form is optional. When it can't be loaded the scene runs without texts but with the same
  // waits.
  if (!cut_NoDisplay) {
    s_wedding.form = d2_LoadForm(0, 0, "cutscenes\\hochzeit");
    if (s_wedding.form > 0) {
      d2_AlignFormScaled(s_wedding.form, 3);
      d2_ShowForm(s_wedding.form, 0);
    }
  }
  // Shows one text for ms milliseconds and hides the form again. After a click cut_EndWedding has
  // already closed the form, so it must not be touched any more; false then stops the chain of
  // steps.
  auto text = [&](int id, int a, int b, int ms) {
    if (s_wedding.form > 0 && !cut_NoDisplay) {
      d2_SetForm(s_wedding.form, 0);
      io_Text("$C");
      io_Text(id, a, b);
      d2_ShowForm(s_wedding.form, 1);
    }
    const bool on = wedding_wait(ms);
    if (s_wedding.form > 0 && !cut_NoDisplay && !s_wedding.ended) d2_ShowForm(s_wedding.form, 0);
    return on;
  };
  const int sm = slot_of(man), so = slot_of(other);
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-create.esc", args));
  cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-intro.esc", nullptr);
  s_wedding.script = cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-reden1.esc", nullptr);
  if (!wedding_script(s_wedding.script)) return 1;
  // The steps are chained by ||, so the first one that finds the wedding ended skips the rest. The
  // result is still 1, for the scene ran and cut_EndWedding has cleared it already.
  if (!wedding_wait(1500) || !text(5823, sm, so, 6500) || !wedding_script(s_wedding.script) || !wedding_wait(1000))
    return 1;
  s_wedding.script = cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-reden2.esc", nullptr);
  if (!text(5826, sm, so, 3000) || !wedding_wait(500) || !text(5825, -1, -1, 2500) ||
      !wedding_script(s_wedding.script))
    return 1;
  s_wedding.script = cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-reden3.esc", nullptr);
  if (!wedding_wait(1500) || !text(5824, so, sm, 3000) || !wedding_wait(500) || !text(5825, -1, -1, 2500) ||
      !wedding_script(s_wedding.script))
    return 1;
  s_wedding.script = cut_RunScriptArg("cutscenes\\hochzeit\\hochzeit-reden4.esc", nullptr);
  if (!text(5827, -1, -1, 3500) || !wedding_script(s_wedding.script)) return 1;
  cut_EndWedding(&s_wedding.script);
  return 1;
}

// ------------------------------------------------------------ birth

int cut_AnnounceGeburt(CutsceneEntry* e) {
  PlayerRecord* parent = at(e, 0);
  PlayerRecord* child = at(e, 1);
  if (!parent || !child) return 0;
  // The birth needs a living spouse. If there is none, the child's character is released and the
  // cutscene cancelled.
  const PlayerRecord* spouse = person(parent->Spouse);
  if (!spouse || spouse->Kind == KIND_DEAD || !spouse->Alive) {
    cm_RequestReleaseChr(child->PlayerID, 1);
    return 0;
  }
  announce_to(parent, e, 3620);
  return 1;
}

namespace {
// The parent names the child; the name leaves as a field patch.
void name_child(const CutsceneEntry* e, PlayerRecord* child) {
  // Starts from the name the child already has, so that name stands when there is no display, no
  // form or no input line. The terminator is forced, as the copy takes all 16 bytes as they are.
  char name[16];
  memcpy(name, child->FirstName, 16);
  name[15] = 0;
  if (!cut_NoDisplay) {
    const int form = d2_LoadForm(0, 0, "cutscenes\\geburt");
    if (form > 0) {
      d2_CenterForm(form);
      d2_SetForm(form, 1);
      io_Text(child->Sex == 0 ? 5828 : 5829);
      // Item 2's window holds the input line; item 0's is used when item 2 has none.
      const int window = d2_GetFormWindow(form, 2) >= 0 ? d2_GetFormWindow(form, 2) : d2_GetFormWindow(form, 0);
      const int field = d2_OpenInputIconOnWindow(8, 8, 240, 24, D2_IN_TEXT, window);
      if (field >= 0) {
        d2_SetInputMax(field, 15);
        d2_SetValue(field, static_cast<const char*>(name));
        d2_SetInputFocus(field);
      }
      d2_ShowForm(form, 1);
      bool done = field < 0;
      // The loop also ends when the frame call returns 0, and the name then stays as it was.
      while (!done && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
        const char* t = reinterpret_cast<const char*>(d2_GetValue(field));
        // A value of -1 is not a text and must not be read as a pointer, so it is treated as no
        // text.
        if (t == reinterpret_cast<const char*>(-1)) t = nullptr;
        const int lost = !d2_FocusInput;
        if (cut_BirthNameDone(t, di_Key == KEY_ENTER, lost)) {
          cut_SetBirthName(name, t);
          done = true;
        } else if (lost || di_Key == KEY_ENTER) {
          // An empty name is no name: the line asks again.
          d2_SetInputFocus(field);
        }
      }
      d2_CloseForm(form);
    }
  }
  // The form may be shown on other machines too, but only the master's machine sends a name, and
  // an empty one is not sent.
  if (!is_master(e) || !name[0]) return;
  if (!cm_BeginFieldPatch(child, child->PlayerID)) return;
  cm_AddFieldDelta(1, 16, OFS_FIRST_NAME, name);
  cm_RequestAddFields();
}
}  // namespace

int cut_MainGeburt(CutsceneEntry* e) {
  PlayerRecord* parent = at(e, 0);
  PlayerRecord* child = at(e, 1);
  if (!parent || !child) return 0;
  cut_MasterFlags = CUT_FLAGS_CEREMONY;
  cursor(1);
  if (is_master(e) && cm_BeginFieldPatch(child, child->PlayerID)) {
    const uint8_t kind = KIND_CHILD;
    cm_AddFieldDelta(1, 1, OFS_KIND, &kind);
    cm_RequestAddFields();
  }
  sb_Bank* bank = cut_LoadVoiceBank("GEBURT.sbf", 1);
  cut_PlayMusic("cd2\\Geburt.mp3");
  cut_LoadScene("Geburt.ed3");
  const int enter = cut_RunScriptArg("cutscenes\\geburt\\enter_Geburt.esc", nullptr);
  // A click skips the speech and the cries only. The naming and the clearing of the stage below
  // run either way.
  if (cut_WaitMsOrClick(6500, nullptr, 0)) {
    // The variant is drawn outside the display test, here and for the cries, so the cutscene
    // generator takes the same steps with and without a display.
    const int v = cut_BirthSpeechVariant(parent->Sex, child->Sex);
    if (!cut_NoDisplay) cut_QueueVoice(-8, bank, "_GEBURT", v, 0);
    if (cut_WaitMsOrClick(1000, nullptr, 0)) {
      // Gives 2 to 5 cries.
      const int cries = cut_rnd(4) + 2;
      for (int i = 0; i < cries; ++i) {
        const int variant = cut_rnd(5);
        if (!cut_NoDisplay) cut_QueueVoice(-8, bank, "_GEBURT_GESCHREI", variant, 1000 + LocalRandomInt(2048));
      }
      cut_WaitMsOrClick(7000, nullptr, 0);
    }
  }
  // The cursor must be back before the naming form opens.
  cursor(0);
  name_child(e, child);
  cut_FadeBlack();
  cut_StopScript(enter);
  cut_WaitScriptQuiet(enter);
  // The queue is emptied before the bank its voices come from is unloaded.
  if (!cut_NoDisplay) snd_FlushQueue();
  cut_UnloadBank(bank);
  cut_CloseScene();
  cut_StopMusic();
  return 1;
}

// ------------------------------------------------------------ death

int cut_AnnounceTod(CutsceneEntry* e) {
  // A character whose vitality is above zero when the announcement comes cancels the scene.
  const PlayerRecord* p = at(e, 0);
  return p && sim_GetVitality(p) <= 0.0f ? 1 : 0;
}

int cut_MainTod(CutsceneEntry* e) {
  PlayerRecord* dead = at(e, 0);
  if (!dead) return 0;
  cut_MasterFlags = CUT_FLAGS_CEREMONY;
  cursor(1);
  cut_PlayMusic("cd2\\AmKuehlenGrabe.mp3");
  sb_Bank* bank = cut_LoadVoiceBank("tod.sbf", 1);
  cut_LoadScene("Tod.ed3");
  cut_SetSky("Sky_Schoen_02");
  cut_DayPhaseUsed = cut_CeremonyDayPhase(gm_Now.hour);
  day_phase(cut_DayPhaseUsed);
  const int enter = cut_RunScriptArg("cutscenes\\tod\\enter_TOD.esc", nullptr);
  if (cut_WaitMsOrClick(3000, nullptr, 0)) {
    // The two tables run in parallel, one pause for each voice; variant 1 is left out.
    static const int kVariant[6] = {0, 2, 3, 4, 5, 6}, kPause[6] = {0, 4000, 3000, 2000, 4000, 500};
    for (int i = 0; i < 6 && !cut_NoDisplay; ++i) cut_QueueVoice(-8, bank, "_TOD_HS", kVariant[i], kPause[i]);
    if (cut_WaitMsOrClick(11000, nullptr, 0)) {
      // The fog phase rises from 0 to 1 over 825 ticks, so 330 ticks give 0.4. A right click
      // breaks off the rise, and the line after the loop sets the full value in both cases.
      const uint32_t start = tb_Ticks;
      bool clicked = false;
      while (!cut_NoDisplay && !clicked && tb_Ticks - start < 825 && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
        d3_SetFogPhase(0, 1, static_cast<float>(tb_Ticks - start) / 825.0f);
        clicked = di_Buttons && di_Buttons[DI_RCLICK];
      }
      if (!cut_NoDisplay) d3_SetFogPhase(0, 1, 1.0f);
      if (!clicked) cut_WaitMsOrClick(11500, nullptr, 0);
    }
  }
  if (!cut_NoDisplay && bank) snd_PlayVoice(SND_SPK_PLAIN, bank, "GLOCKEN_r", 0);
  cursor(0);
  // Three ways on: with children the family tree opens for the player whose character died;
  // without them a single-player game ends, and in a network game the master's machine carries out
  // the bankruptcy.
  int children = 0;
  const bool grown = gm_CountChildren(dead, &children);
  if (children > 0) {
    if (!cut_NoDisplay && human(dead) && dead->Slot == main_CurPlayer) ob_Stammbaum(dead->PlayerID, 10, 0, cut_MasterFlags);
  } else if (!cut_IsNetworkGame()) {
    char buf[HE_MSG_BUFFER];
    if (grown) io_TextToBuffer(buf, 5834);
    else io_TextToBuffer(buf, 5833, slot_of(dead));
    if (!cut_NoDisplay) sv_MessageBoxCut(reinterpret_cast<intptr_t>(buf), 0);
    if (is_master(e)) end_of_game(dead);
  } else if (is_master(e)) {
    // Starts empty, as gm_ExecBankrott fills it and the box shows it afterwards.
    char buf[HE_MSG_BUFFER] = {};
    gm_ExecBankrott(dead, buf, sizeof buf, true);
    if (!cut_NoDisplay) sv_MessageBoxCut(reinterpret_cast<intptr_t>(buf), 16);
  }
  cut_FadeBlack();
  cut_StopScript(enter);
  cut_WaitScriptQuiet(enter);
  cut_RestoreSky();
  cut_CloseScene();
  if (!cut_NoDisplay) snd_FlushQueue();
  cut_UnloadBank(bank);
  cut_StopMusic();
  return 1;
}

// ------------------------------------------------------------ bankruptcy

int cut_MainPleite(CutsceneEntry* e) {
  PlayerRecord* p = at(e, 0);
  if (!p) return 0;
  cut_MasterFlags = CUT_FLAGS_CEREMONY;
  cursor(1);
  sb_Bank* bank = cut_LoadVoiceBank("pleite.sbf", 1);
  cut_PlayMusic("cd2\\DerSeuchenzug.mp3");
  cut_LoadScene("Pleite.ed3");
  cut_DayPhaseUsed = cut_CeremonyDayPhase(gm_Now.hour);
  day_phase(cut_DayPhaseUsed);
  cut_SetSky("sky_dunkel_01");
  char phase[8];
  snprintf(phase, sizeof phase, "%i", cut_DayPhaseUsed);
  const int enter = cut_RunScriptArg("cutscenes\\pleite\\enter_Pleite.esc", phase);
  // Only this first wait looks for a click. After it the scene runs on for 16, 11 and 24 seconds,
  // with the rain starting between the two groups of three voices.
  if (cut_WaitMsOrClick(6000, nullptr, 0)) {
    static const int kPause[6] = {0, 2500, 500, 9500, 4500, 500};
    for (int i = 0; i < 3 && !cut_NoDisplay; ++i) cut_QueueVoice(-8, bank, "_PLEITE_HS", i, kPause[i]);
    cut_WaitMs(16000);
    cut_StartRain(250);
    cut_WaitMs(11000);
    for (int i = 3; i < 6 && !cut_NoDisplay; ++i) cut_QueueVoice(-8, bank, "_PLEITE_HS", i, kPause[i]);
    cut_WaitMs(24000);
  }
  cursor(0);
  const bool network = cut_IsNetworkGame() != 0;
  char buf[HE_MSG_BUFFER];
  if (network) io_TextToBuffer(buf, 7352);
  else io_TextToBuffer(buf, 5831, slot_of(p));
  if (!cut_NoDisplay) sv_MessageBoxCut(reinterpret_cast<intptr_t>(buf), 0);
  cut_FadeBlack();
  cut_StopScript(enter);
  cut_WaitScriptQuiet(enter);
  cut_RestoreSky();
  cut_StopRain();
  cut_CloseScene();
  if (!cut_NoDisplay) snd_FlushQueue();
  cut_UnloadBank(bank);
  cut_StopMusic();
  // The stage is cleared on each machine before this point; what follows changes the game and
  // belongs to the master's machine. It comes last because end_of_game leaves for main_RunGame.
  if (!is_master(e)) return 1;
  if (network) {
    char text[HE_MSG_BUFFER] = {};
    gm_ExecBankrott(p, text, sizeof text, false);
  } else {
    end_of_game(p);
  }
  return 1;
}

int cut_Waited;
// Written by the death and the bankruptcy; the execution sets phase 0 without noting it here.
int cut_DayPhaseUsed;
