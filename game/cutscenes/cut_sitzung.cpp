// The council session cutscene. It runs at the round transition on every
// machine whose player takes part; each chamber with business is staged,
// its motions and elections are decided in decision rounds, and what the
// votes decide is posted by the master's machine only, each office command
// awaited, with a synchronisation after every vote so that every machine
// reads the same seats before the next one. Everything the staging draws
// (spoken variants, lines, ties) comes from the shared cutscene generator,
// which every machine draws in the same order.
#include "cut_sitzung.h"

#include <cstdio>
#include <cstring>

#include "amt.h"
#include "amt_session.h"
#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "io.h"
#include "music.h"
#include "nt.h"
#include "ob_card.h"
#include "snd.h"
#include "tb.h"
#include "txt.h"

// Plays a session as a chain of chambers: cut_MainSitzung builds a fresh Stage for each entry of
// kChambers and hands it to chamber(), which lists the seats, fills in the voters and calls
// depose() and then elect() for the seats that need them. Votes travel through cut_Infos:
// cut_ChoiceSitzung and cut_AiSitzung write a SessionDecision into a participant's record, and
// after cut_ChoiceRound the two vote functions read it back by place. Results go out as office
// requests and come back through amt_Slots, which is read again before each seat. The tally here
// only places the markers on screen; outcomes are counted separately.
int cut_SessionTally[3];

namespace {

// The texts of a chamber are found by adding its group to TXT_CHAMBER and TXT_CHAMBER_LONG, so
// group 6 gives 3837 and 3853. The reason texts are two apart because cut_rnd(2) picks one of a
// pair: TXT_YES_REASON stands for 3862 or 3863. Renumbering one of these therefore moves a whole
// run of texts.
enum {
  SEATS = CUT_SESSION_SEATS, NO_TEST = 255, VOTE_TICKS = 1500, BAR_WIDTH = 300, SCREEN_W = 800,
  TXT_CHAMBER = 3831, TXT_CHAMBER_LONG = 3847, TXT_MOTION_A = 3855, TXT_MOTION_B = 3856, TXT_ASK_MOTION = 3857,
  TXT_VOTER = 3858, TXT_YES = 3859, TXT_ABSTAIN = 3860, TXT_NO = 3861, TXT_YES_REASON = 3862, TXT_NO_REASON = 3864,
  TXT_YES_REASON2 = 3866, TXT_NO_REASON2 = 3868, TXT_ROW_YES = 3870, TXT_ROW_NO = 3871, TXT_ROW_ABSTAIN = 3872,
  TXT_DEPOSED = 3873, TXT_KEPT = 3874, TXT_ELECTION_A = 3875, TXT_ELECTION_B = 3876, TXT_CANDIDATE = 3878,
  TXT_ASK_ONE = 3879, TXT_ASK_MANY = 3880, TXT_VOTES_FOR = 3881, TXT_VOTE_GOES = 3882, TXT_UNOPPOSED = 3883,
  TXT_DRAWN = 3884, TXT_DRAWN_WINNER = 3885, TXT_TIE = 3886, TXT_TIE_WINNER = 3887, TXT_ELECTED = 3888,
  TXT_OFFICE = 525, PIC_MARKER = 1162, ATMO_VOLUME = 64,
  ROW_YES_Y = 32, ROW_NO_Y = 62, ROW_ABSTAIN_Y = 47, MARKER_X = 80, MARKER_STEP = 10,
  CARD_MARKER_X = 140, CARD_MARKER_Y = 68,
};

struct Chamber {
  int group;
  const char* scene;
  const char* flight;
};
// The array order is the order of the sittings. It has to be the same on every machine, since each
// chamber draws from the shared generator, and a later chamber sees what the earlier ones changed.
const Chamber kChambers[CUT_SESSION_CHAMBERS] = {
    {6, "Sitzung_Wohnsitz.ed3", "cutscenes\\sitzungen\\sitzungen_flug_wohnsitz.esc"},
    {5, "Sitzung_Kirche.ed3", "cutscenes\\sitzungen\\sitzungen_flug_kirche.esc"},
    {4, "Sitzung_Rat.ed3", "cutscenes\\sitzungen\\sitzungen_flug_rat.esc"},
    {3, "Sitzung_Diebe.ed3", "cutscenes\\sitzungen\\sitzungen_flug_diebe.esc"},
    {2, "Sitzung_Wache.ed3", "cutscenes\\sitzungen\\sitzungen_flug_wache.esc"},
    {1, "Sitzung_zunft.ed3", "cutscenes\\sitzungen\\sitzungen_flug_zunft.esc"},
};
const char* const kCreate = "cutscenes\\sitzungen\\sitzungen_create.esc";
const char* const kCreate2 = "cutscenes\\sitzungen\\sitzungen_create_2.esc";
const char* const kExit = "cutscenes\\sitzungen\\sitzungen_exit.esc";
const char* const kAtmo = "Athmos\\Athmo_sitzung.mp3";

// Turns an id into a record that can be shown and counted: null for -1, for an unknown id and for
// a record without a slot. Callers test this result instead of the id, so somebody who has gone
// since the seats were listed simply drops out.
PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
bool captive(const PlayerRecord* p) { return p->Kerker != 0; }
int slot_of(const PlayerRecord* p) { return p ? static_cast<int>(p->Slot) : -1; }

// The test for -1 comes first so that a machine without a character of its own does not match an
// entry whose master is also -1.
bool is_master(const CutsceneEntry* e) {
  const int32_t me = cut_LocalCharacter();
  return me != -1 && e->master == me;
}
bool shared_play(const CutsceneEntry* e) { return cut_IsNetworkGame() && e->id != -1; }

// The decisions of a computer or a human's default are made on one machine
// only: the tie breaks of the vote functions draw from a sequence of this
// machine, and the lockstep sequence stands where it stood.
template <class F>
auto local_draws(F f) {
  const uint32_t keep = RandomGetSeed();
  // The high half is drawn first (the operands of | come in no fixed order).
  const uint32_t high = static_cast<uint32_t>(LocalRandomNext()) << 16;
  RandomSeed(high | static_cast<uint32_t>(LocalRandomNext()));
  auto r = f();
  // Put back only after f has returned, so however many numbers f drew, the sequence goes on from
  // the value it had before the call.
  RandomSeed(keep);
  return r;
}

// Runs the command layer until this machine's request has ended.
int await(int slot) {
  // A negative slot means there is no request to wait for and counts as failure. The wait also
  // ends when the network has failed, because a request might then stay pending for good. Only
  // CM_DONE gives 1.
  if (slot < 0) return 0;
  int st;
  while ((st = cm_GetRequestState(slot)) == CM_PENDING) {
    if (nt_Failed) return 0;
    cut_Loops.net_step();
  }
  return st == CM_DONE;
}

void sync(const CutsceneEntry* e) {
  // Meets the other machines only when the play is both shared and shown; a local or hidden play
  // runs straight on.
  if (shared_play(e) && !cut_NoDisplay) cut_Loops.sync(reinterpret_cast<intptr_t>(""));
}

// A voter: the holder of one of the chamber's listed seats, free.
struct Voter {
  PlayerRecord* p;
  int pos;  // place of the seat in the chamber's list
};

// ----------------------------------------------------------- staging

struct Stage {
  // The Stage borrows the entry, the chamber row and both banks; cut_MainSitzung loads and unloads
  // the banks around all chambers.
  CutsceneEntry* e;
  const Chamber* chamber;
  sb_Bank* depose_bank;
  sb_Bank* elect_bank;
  // Points at a variable of cut_MainSitzung, so the track started by the first staged chamber
  // plays on through the later ones and is stopped once at the end.
  music_Track** atmo;
  // Set by set_up_stage and cleared by close_stage, so motions and elections of one chamber share
  // a single staging and a chamber that was not staged has nothing to take down.
  bool up;
  int main_form;
  Voter voters[SEATS];
  int nvoters;
};

int form_window(int form, int n) { return form > 0 ? d2_GetFormWindow(form, n) : -1; }

// Writes a text into window n of a form (nothing hidden or without it).
template <class... A>
void say(int form, int n, intptr_t text, A... a) {
  // d2_SetForm picks the window that io_Text then writes into, so it must succeed first; otherwise
  // the text would land in whatever window was current.
  if (cut_NoDisplay || form <= 0 || !d2_SetForm(form, n)) return;
  io_Text(text, a...);
}
template <class... A>
void say_main(const Stage& s, intptr_t text, A... a) {
  say(s.main_form, 0, text, a...);
  say(s.main_form, 0, reinterpret_cast<intptr_t>("$A"));
}
void clear_window(int window) {
  if (!cut_NoDisplay && window >= 0) d2_ClearWindow(window, 1);
}
void clear_main(const Stage& s) { clear_window(form_window(s.main_form, 0)); }

int load_form(const char* name, int mode) {
  // 0 stands for both a hidden play and a form that failed to load. The helpers that take a form
  // treat 0 as nothing to do, so depose() and elect() run the same steps with or without a
  // picture.
  if (cut_NoDisplay) return 0;
  const int f = d2_LoadForm(0, 0, name);
  if (f <= 0) return 0;
  d2_AlignFormScaled(f, mode);
  return f;
}
void close_form(int form) {
  if (form > 0) d2_CloseForm(form);
}

void voice(int speaker, sb_Bank* bank, const char* sample, int variant, int pause) {
  cut_QueueVoice(speaker, bank, sample, variant, pause);
}

// The appearance model a voter's figure is made with ("" none).
void model_of(const PlayerRecord* p, char* out, int size) {
  out[0] = 0;
  if (p->Model[0]) {
    // The precision stops the copy at the size of the field, so a model name that fills it without
    // a closing zero is not read past its end.
    snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(sizeof p->Model), p->Model);
    return;
  }
  // Without a name of its own the figure is looked up by sex and profession. If that fails the
  // buffer is emptied again, and set_up_stage puts in its fallback model.
  if (!sim_FindAppearanceRow(p->Sex ? 1 : 0, p->Beruf, out, size, nullptr)) out[0] = 0;
}

void set_up_stage(Stage& s) {
  // Marked before the test for a hidden play, so chamber() sees the stage as set up in both cases
  // and does not try again for the elections.
  s.up = true;
  if (cut_NoDisplay) return;
  cut_FadeBlack();
  cut_LoadScene(s.chamber->scene);
  if (!*s.atmo) *s.atmo = music_PlayAtmo(kAtmo, ATMO_VOLUME);
  char args[64];
  for (int i = 0; i < s.nvoters; ++i) {
    char model[32];
    model_of(s.voters[i].p, model, sizeof model);
    // A model name carries no blank: the script's arguments are split at them.
    for (char* c = model; *c; ++c)
      if (*c == ' ') *c = '_';
    // The script gets the place of the seat in the chamber's list, not the index i. With free
    // holders on seats 0 and 2 and a captive on seat 1, the arguments are 0 and 2.
    snprintf(args, sizeof args, "%i %s", s.voters[i].pos, model[0] ? model : "stallbursche_MANN");
    cut_RunScriptArg(kCreate, args);
  }
  for (int i = 0; i < s.nvoters; ++i) {
    snprintf(args, sizeof args, "%i", s.voters[i].pos);
    cut_RunScriptArg(kCreate2, args);
  }
  cut_WaitScript(cut_RunScript(s.chamber->flight));
  sync(s.e);
}

void close_stage(Stage& s) {
  if (!s.up) return;
  s.up = false;
  if (cut_NoDisplay) return;
  cut_FadeBlack();
  cut_WaitMs(1000);
  cut_WaitScriptQuiet(cut_RunScript(kExit));
  cut_CloseScene();
}

void highlight(int object, int on) {
  // Frames and cards that were not drawn are passed in as -1, which ends here without effect;
  // callers need no check of their own.
  if (!cut_NoDisplay && object >= 0 && object < D2_MAX_OBJECTS - 1 && d2_Objects[object].in_use) d2_Objects[object].highlight = on;
}

// ------------------------------------------------------------ participants

// The chamber's participants: the voters in places 0.., then every listed
// participant who is no voter; at most 16.
void seat_participants(CutsceneEntry* e, const Stage& s, const int32_t* listed, int nlisted) {
  // Rewrites the entry for this chamber so that voter i, place i and cut_Infos[i] belong together;
  // depose() and elect() count votes by that index. cut_MainSitzung puts the original entry back
  // at the end.
  int n = 0;
  for (int32_t& p : e->participants) p = -1;
  for (int i = 0; i < s.nvoters && n < CUT_PARTICIPANTS; ++i) e->participants[n++] = s.voters[i].p->PlayerID;
  const int voters = n;
  for (int k = 0; k < nlisted && n < CUT_PARTICIPANTS; ++k) {
    bool voter = false;
    // Compares only with the voters' places, so a participant who also votes here is not listed a
    // second time.
    for (int i = 0; i < voters; ++i) voter |= e->participants[i] == listed[k];
    if (!voter) e->participants[n++] = listed[k];
  }
  e->count = static_cast<uint8_t>(n);
  for (int i = 0; i < CUT_INFOS; ++i) {
    // Starts each record without vote or remark and marks all places after the voters as not
    // voting. With 5 voters and 2 further participants the count is 7, places 0 to 4 may vote and
    // 5 to 15 may not.
    SessionDecision d{-1, -1, i < voters ? 0 : 1};
    cut_SetSessionDecision(&cut_Infos[i], d);
  }
}

// ------------------------------------------------------------ motions

void depose(Stage& s, const OfficeSlot& seat) {
  // Plays one motion: shows the holder and the voters, runs the decision round, reads the votes
  // out one by one, announces the result and lets the master's machine post it. Holder or mover
  // may be null here; the texts then get -1 and the card is left out.
  CutsceneEntry* e = s.e;
  const int group = s.chamber->group;
  PlayerRecord* holder = person(seat.holder);
  PlayerRecord* mover = person(seat.accuser);
  const int bottom = load_form("cutscenes\\sitzung_bottom", 3);
  const int top = load_form("cutscenes\\sitzung_top_absetzen", 3);
  cut_ShowSessionCard(top, 1, holder);
  cut_VoteCounters(form_window(top, 2), 1, 0);
  voice(SND_SPK_HS, s.depose_bank, "_ABSETZEN_KAMMERN", group - 1, 50);
  cut_ShowForm(s.main_form, 1);
  say_main(s, TXT_MOTION_A, TXT_CHAMBER + group, TXT_CHAMBER_LONG + group);
  say_main(s, TXT_MOTION_B, slot_of(mover), slot_of(holder));
  cut_WaitMs(2500);
  const PlayerRecord* cards[SEATS];
  int frames[SEATS];
  int ncards = 0;
  // Only voters who hold an office get a card. frames[k] later belongs to cards[k], which is how
  // the frame of the person voting is found.
  for (int i = 0; i < s.nvoters; ++i)
    if (s.voters[i].p->Amt != 0) cards[ncards++] = s.voters[i].p;
  cut_ShowSessionCards(bottom, cards, ncards, frames);
  cut_WaitMs(2500);
  cut_ShowForm(s.main_form, 0);
  // The callbacks rely on this order of ids: the holder first, the mover second.
  SessionVote v{CUT_SESSION_DEPOSE, seat.index, seat.type, {seat.holder, seat.accuser, -1, -1}};
  cut_ChoiceRound(e, &v);
  cut_WaitMs(1000);
  cut_ShowForm(s.main_form, 1);
  int count[3] = {};
  // Remembers by place what was really counted, with -1 for the rest, so that the opinion changes
  // below follow the counted votes and not the raw records.
  int vote_of[CUT_PARTICIPANTS];
  for (int i = 0; i < CUT_PARTICIPANTS; ++i) vote_of[i] = -1;
  // Only the voters' places count, whatever a record that came over the
  // wire says of itself.
  for (int i = 0; i < s.nvoters && i < e->count && i < CUT_INFOS; ++i) {
    const SessionDecision d = cut_GetSessionDecision(&cut_Infos[i]);
    PlayerRecord* voter = person(e->participants[i]);
    // Everything is tested again after the round, because office, captivity or the person may have
    // changed since the voters were listed. A vote outside 0 to 2 would also index past count.
    if (!voter || voter->Amt == 0 || captive(voter) || d.vote < 0 || d.vote > 2) continue;
    vote_of[i] = d.vote;
    ++count[d.vote];
    int frame = -1;
    for (int k = 0; k < ncards; ++k)
      if (cards[k] == voter) frame = frames[k];
    highlight(frame, 1);
    say_main(s, reinterpret_cast<intptr_t>("$C"));
    say_main(s, TXT_VOTER, slot_of(voter));
    cut_WaitMs(1000);
    // Drawn for every counted vote, even if no reason is spoken. The cut_rnd(4) in the voice calls
    // is likewise evaluated in a hidden play. Each counted vote thus takes two draws whatever was
    // decided, which keeps the generator in step.
    const int two = cut_rnd(2);
    if (d.vote == 0) {
      voice(slot_of(voter), s.depose_bank, "_ABSETZEN_JA", cut_rnd(4), 0);
      say_main(s, TXT_YES);
      // Only remarks 1 and 2 add a reason. A vote cast through cut_ChoiceSitzung carries 0 and is
      // read out without one.
      if (d.remark == 1) say_main(s, TXT_YES_REASON + two, slot_of(mover));
      if (d.remark == 2) say_main(s, TXT_YES_REASON2 + two);
    } else if (d.vote == 1) {
      voice(slot_of(voter), s.depose_bank, "_ABSETZEN_NEIN", cut_rnd(4), 0);
      say_main(s, TXT_NO);
      if (d.remark == 1) say_main(s, TXT_NO_REASON + two, slot_of(holder), slot_of(mover));
      if (d.remark == 2) say_main(s, TXT_NO_REASON2 + two, slot_of(holder));
    } else {
      voice(slot_of(voter), s.depose_bank, "_ABSETZEN_ENTHALTUNG", cut_rnd(4), 0);
      say_main(s, TXT_ABSTAIN);
    }
    cut_VoteCounters(form_window(top, 2), 0, d.vote);
    cut_WaitMs(4000);
    highlight(frame, 0);
    cut_WaitMs(1000);
  }
  const bool deposed = cut_SessionDeposes(count[0], count[1]) != 0;
  // Drawn before the branch, so both outcomes take exactly one number from the generator.
  const int variant = cut_rnd(3);
  if (deposed) {
    voice(SND_SPK_HS, s.depose_bank, "_ABSETZEN_ERGEBNIS_ABGESETZT", variant, 0);
    say_main(s, TXT_DEPOSED, count[0], count[1], slot_of(holder));
  } else {
    voice(SND_SPK_HS, s.depose_bank, "_ABSETZEN_ERGEBNIS_NICHT_ABGESETZT", variant, 0);
    say_main(s, TXT_KEPT, count[0], count[1], slot_of(holder), slot_of(holder));
  }
  cut_WaitMs(4000);
  if (is_master(e)) {
    // Opinion changes indexed by vote: yes, no, abstention. An abstention costs 20 if the holder
    // falls but brings 5 if he stays, while yes and no count the same either way.
    static constexpr int kDeposed[3] = {-40, 10, -20}, kKept[3] = {-40, 10, 5};
    for (int i = 0; holder && i < e->count && i < CUT_INFOS; ++i) {
      // Places without a counted vote are passed over, and so is the holder, who may have voted on
      // his own seat.
      if (vote_of[i] < 0 || e->participants[i] == holder->PlayerID) continue;
      cm_RequestChangeOpinion(e->participants[i], holder->PlayerID, (deposed ? kDeposed : kKept)[vote_of[i]],
                              GM_OPINION_ADD);
    }
    // A deposed holder leaves the seat AMT_OPEN, the state chamber() looks for when it gathers the
    // elections. If the motion fails, the seat is confirmed for its holder, or closed when he no
    // longer exists. These requests are awaited, unlike the opinion changes, because the next seat
    // is judged by their result.
    if (deposed) await(amt_RequestAmt(seat.index, nullptr, nullptr, AMT_OPEN, NO_TEST));
    else if (holder) await(amt_RequestAmt(seat.index, holder, nullptr, AMT_HELD, NO_TEST));
    else await(amt_RequestAmt(seat.index, nullptr, nullptr, AMT_CLOSED, NO_TEST));
  }
  clear_main(s);
  cut_ShowForm(s.main_form, 0);
  close_form(bottom);
  close_form(top);
  cut_WaitMs(1000);
  sync(e);
}

// ------------------------------------------------------------ elections

void elect(Stage& s, const OfficeSlot& seat) {
  // Fills one open seat. A single candidate wins without a vote, several are voted on, and if
  // nobody may vote the seat is drawn by lot; in each case winner is an index into cand and cp.
  CutsceneEntry* e = s.e;
  const int group = s.chamber->group;
  const PlayerRecord* eligible[SEATS];
  int neligible = 0;
  for (int i = 0; i < s.nvoters; ++i)
    if (amt_MayActOn(s.voters[i].p, seat.type) && !captive(s.voters[i].p)) eligible[neligible++] = s.voters[i].p;
  // The candidates, in table order, as many as applied (at most four).
  int32_t cand[4] = {-1, -1, -1, -1};
  PlayerRecord* cp[4] = {};
  int nc = 0;
  // With 6 applicants the limit is 4, and the first four matching records of gm_Players stand.
  // cand and cp are filled side by side, so one index serves both.
  const int want = seat.applicants < 4 ? seat.applicants : 4;
  for (PlayerRecord& p : gm_Players)
    if (nc < want && p.Slot != GM_NO_SLOT && p.Amt3 == seat.type) {
      cp[nc] = &p;
      cand[nc++] = p.PlayerID;
    }
  // Left before any form is loaded, so there is nothing to close and no request is posted.
  if (nc == 0) return;
  const int bottom = load_form("cutscenes\\sitzung_bottom", 3);
  const int left = load_form("cutscenes\\sitzung_left_wahl", 2);
  int cand_frame[4] = {-1, -1, -1, -1};
  // Candidate i has his card in window i + 1, and his vote markers are later added to the same
  // window.
  for (int i = 0; i < nc; ++i) cand_frame[i] = cut_ShowSessionCard(left, i + 1, cp[i]);
  voice(SND_SPK_HS, s.elect_bank, "_INTRO", group - 1, 100);
  voice(SND_SPK_HS, s.elect_bank, "_BEWERBER", nc - 1, 500);
  cut_ShowForm(s.main_form, 1);
  const int office = TXT_OFFICE + seat.type;
  say_main(s, TXT_ELECTION_A, TXT_CHAMBER + group, TXT_CHAMBER_LONG + group);
  say_main(s, TXT_ELECTION_B, office);
  for (int i = 0; i < nc; ++i) say_main(s, TXT_CANDIDATE, slot_of(cp[i]));
  cut_WaitMs(2500);
  int frames[SEATS];
  cut_ShowSessionCards(bottom, eligible, neligible, frames);
  cut_WaitMs(2500);
  int winner = 0;
  if (nc == 1) {
    voice(SND_SPK_HS, s.elect_bank, "_ERGEBNIS", 0, 0);
    say_main(s, TXT_UNOPPOSED, slot_of(cp[0]), office);
    cut_WaitMs(4000);
  } else if (neligible > 0) {
    cut_ShowForm(s.main_form, 0);
    SessionVote v{CUT_SESSION_ELECT, seat.index, seat.type, {cand[0], cand[1], cand[2], cand[3]}};
    cut_ChoiceRound(e, &v);
    cut_WaitMs(1000);
    cut_ShowForm(s.main_form, 1);
    // counts decides the election; markers only says how high the next marker goes. Both grow by
    // one with each counted vote.
    int counts[4] = {}, markers[4] = {};
    for (int i = 0; i < s.nvoters && i < e->count && i < CUT_INFOS; ++i) {
      const SessionDecision d = cut_GetSessionDecision(&cut_Infos[i]);
      PlayerRecord* voter = person(e->participants[i]);
      int c = -1;
      // An election vote is the PlayerID of a candidate, not an index. With candidates 41, 17 and
      // 88, a vote of 17 gives c = 1, while a vote of 5 matches nobody and is passed over below.
      for (int k = 0; k < nc && d.vote != -1; ++k)
        if (cand[k] == d.vote) c = k;
      if (!voter || c < 0 || captive(voter) || !amt_MayActOn(voter, seat.type)) continue;
      int frame = -1;
      for (int k = 0; k < neligible; ++k)
        if (eligible[k] == voter) frame = frames[k];
      highlight(frame, 1);
      say_main(s, TXT_VOTES_FOR, slot_of(voter));
      ++counts[c];
      cut_WaitMs(1000);
      highlight(cand_frame[c], 1);
      cut_CandidateMarker(form_window(left, c + 1), &markers[c]);
      say_main(s, TXT_VOTE_GOES, slot_of(cp[c]));
      cut_WaitMs(4000);
      highlight(cand_frame[c], 0);
      highlight(frame, 0);
    }
    int tie = 0;
    // If not a single vote was counted, all candidates stand level at 0, so the tie draw picks one
    // of them and the seat is still filled.
    winner = cut_SessionWinner(counts, nc, &tie);
    if (tie) {
      voice(SND_SPK_HS, s.elect_bank, "_ERGEBNIS", 2, 0);
      say_main(s, TXT_TIE);
      cut_WaitMs(1000);
      highlight(cand_frame[winner], 1);
      say_main(s, TXT_TIE_WINNER, slot_of(cp[winner]));
    } else {
      voice(SND_SPK_HS, s.elect_bank, "_ERGEBNIS", 3, 0);
      say_main(s, TXT_ELECTED, office, slot_of(cp[winner]));
    }
    cut_WaitMs(4000);
  } else {
    // The lot comes from the shared generator, so each machine shows the same winner that the
    // master's machine posts.
    winner = cut_rnd(nc);
    voice(SND_SPK_HS, s.elect_bank, "_ERGEBNIS", 1, 0);
    say_main(s, TXT_DRAWN);
    cut_WaitMs(1000);
    highlight(cand_frame[winner], 1);
    say_main(s, TXT_DRAWN_WINNER, slot_of(cp[winner]));
    cut_WaitMs(4000);
  }
  if (is_master(e)) await(amt_RequestAmt(seat.index, cp[winner], nullptr, AMT_HELD, NO_TEST));
  clear_main(s);
  cut_ShowForm(s.main_form, 0);
  close_form(bottom);
  close_form(left);
  cut_WaitMs(1000);
  sync(e);
}

// ------------------------------------------------------------ chamber

void chamber(Stage& s, const int32_t* listed, int nlisted) {
  CutsceneEntry* e = s.e;
  const int group = s.chamber->group;
  // The seats are read after the meeting: every change an earlier chamber
  // posted has landed on every machine by then.
  sync(e);
  OfficeSlot seats[SEATS];
  // seats is a copy of the chamber's list. It fixes which seats are dealt with and in what order;
  // their present state is read from amt_Slots again below.
  const int n = amt_ListSlotsByGroup(group, SEATS, seats);
  s.nvoters = 0;
  for (int k = 0; k < n; ++k) {
    PlayerRecord* h = person(seats[k].holder);
    // Free seats and captive holders are skipped, but pos keeps the place in the list. The list of
    // voters stays as it is for the whole chamber; depose() and elect() test each voter again
    // before counting.
    if (h && !captive(h)) s.voters[s.nvoters++] = {h, k};
  }
  // A chamber without business is neither staged nor given participants. Only the master's machine
  // does the remaining count, so it is not done once per machine.
  if (!amt_HasSessionBusiness(group)) {
    if (is_master(e)) amt_CountVotes(group, n, seats);
    return;
  }
  seat_participants(e, s, listed, nlisted);
  sync(e);
  s.main_form = load_form("cutscenes\\sitzung_main", 3);
  cut_ShowForm(s.main_form, 0);
  bool motions = false;
  for (int k = 0; k < n; ++k) motions |= seats[k].state == AMT_MOVED;
  // Staged for the motions if there are some; otherwise the staging waits until an election needs
  // it.
  if (motions) set_up_stage(s);
  for (int k = 0; k < n; ++k) {
    // A motion decided before may have moved this seat's people.
    const OfficeSlot seat = amt_Slots[seats[k].index];
    if (seat.state == AMT_MOVED && amt_IsElectionValid(group, &seat)) depose(s, seat);
  }
  // Gathered only after the motions, so a seat that a deposition has just opened is filled in the
  // same sitting if it has applicants.
  bool elections = false;
  for (int k = 0; k < n; ++k) {
    const OfficeSlot& seat = amt_Slots[seats[k].index];
    elections |= seat.state == AMT_OPEN && seat.applicants > 0;
  }
  if (elections && !s.up) set_up_stage(s);
  for (int k = 0; elections && k < n; ++k) {
    // Taken as a copy because elect() changes the slot through its own request while it is still
    // using the seat.
    const OfficeSlot seat = amt_Slots[seats[k].index];
    if (seat.state == AMT_OPEN && seat.applicants > 0) elect(s, seat);
  }
  close_stage(s);
  close_form(s.main_form);
  s.main_form = 0;
}

}  // namespace

// ------------------------------------------------------------ records

SessionDecision cut_GetSessionDecision(const CutInfo* info) {
  // Without a record the answer is a decision that does not vote. The record's data is plain
  // bytes, so the decision is copied out and in with memcpy instead of being read through a cast
  // pointer.
  SessionDecision d{-1, -1, 1};
  if (info) memcpy(&d, info->data, sizeof d);
  return d;
}
void cut_SetSessionDecision(CutInfo* info, const SessionDecision& d) {
  if (info) memcpy(info->data, &d, sizeof d);
}

// The index follows the order of the sittings, so 0 gives group 6 and 5 gives group 1. No chamber
// has group 0, which leaves 0 free to mean out of range.
int cut_SessionChamberGroup(int i) { return i >= 0 && i < CUT_SESSION_CHAMBERS ? kChambers[i].group : 0; }

// Needs more yes than no votes: 3 to 2 deposes, 2 to 2 keeps the holder. Abstentions are not
// passed in, so 1 to 0 is enough however many abstain.
int cut_SessionDeposes(int yes, int no) { return no < yes ? 1 : 0; }

// Returns the index of the highest count, or -1 without counts. A clear lead takes no draw; a
// shared lead sets *tie and draws once, so all machines must come here with the same counts or
// their generators part ways.
int cut_SessionWinner(const int* counts, int n, int* tie) {
  if (tie) *tie = 0;
  if (!counts || n <= 0) return -1;
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (counts[i] > counts[best]) best = i;
  int leaders = 0;
  for (int i = 0; i < n; ++i) leaders += counts[i] == counts[best];
  if (leaders < 2) return best;
  if (tie) *tie = 1;
  // Walks round from a random start to the first leader. With counts 2, 3, 3 a start of 0 passes
  // over candidate 0 and returns 1, and a start of 2 returns 2.
  const int start = cut_rnd(n);
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (counts[i] == counts[best]) return i;
  }
  return best;
}

// ------------------------------------------------------------ tally

void cut_VoteCounters(int window, int start, int vote) {
  // A start only clears the tally and draws the three row labels; the vote argument is ignored.
  // The tally is cleared before the test for a window, so it is right in a hidden play too.
  if (start) {
    cut_SessionTally[0] = cut_SessionTally[1] = cut_SessionTally[2] = 0;
    if (cut_NoDisplay || window < 0) return;
    d2_ClearWindow(window, 1);
    ShowTxt(0, ROW_YES_Y, txt_Get(TXT_ROW_YES), window);
    ShowTxt(0, ROW_NO_Y, txt_Get(TXT_ROW_NO), window);
    ShowTxt(0, ROW_ABSTAIN_Y, txt_Get(TXT_ROW_ABSTAIN), window);
    return;
  }
  if (vote < 0 || vote > 2) return;
  static constexpr int kRowY[3] = {ROW_YES_Y, ROW_NO_Y, ROW_ABSTAIN_Y};
  if (!cut_NoDisplay && window >= 0)
    d2_AddObject(MARKER_X + MARKER_STEP * cut_SessionTally[vote], kRowY[vote], PIC_MARKER, window);
  // Raised after drawing, so the first marker of a row sits at x 80, the second at 90 and the
  // third at 100.
  ++cut_SessionTally[vote];
}

// Stacks the markers upwards beside the card: the first at y 68, the second at 58, the third at
// 48. The caller owns the count, which also grows when nothing is drawn.
void cut_CandidateMarker(int window, int* count) {
  if (!count) return;
  if (!cut_NoDisplay && window >= 0) d2_AddObject(CARD_MARKER_X, CARD_MARKER_Y - MARKER_STEP * *count, PIC_MARKER, window);
  ++*count;
}

// ------------------------------------------------------------ cards

// Portrait cards spread evenly across the screen width in window 0 of a
// form; each card's frame object in frames (for the highlight).
void cut_ShowSessionCards(int form, const PlayerRecord* const* people, int n, int* frames) {
  // Filled before the early return, so the caller's array is defined even when no card is drawn.
  for (int i = 0; i < n; ++i) frames[i] = -1;
  if (cut_NoDisplay || form <= 0 || n <= 0 || !d2_SetForm(form, 0)) return;
  PortraitCard probe;
  ob_ClearPortraitCard(&probe);
  int w = OB_CARD_W / 2;
  const int bank = d2_FindBank("_INFOPANEL_BUTTONS");
  if (bank > 0) {
    // A card frame is created just to read its width and removed again. Without the bank or the
    // object, half of OB_CARD_W is used.
    const int o = d2_CreateObject(0, 0, bank + 9);
    if (o >= 0) {
      w = d2_Objects[o].width;
      d2_KillObject(o);
    }
  }
  // Leaves equal gaps between the cards and at both edges. Three cards of width 100 give (800 -
  // 300) / 4 = 125, so they start at 125, 350 and 575. The early return for n of 0 or less keeps
  // the divisor positive.
  const int gap = (SCREEN_W - n * w) / (n + 1);
  for (int i = 0; i < n; ++i) {
    PortraitCard c;
    ob_ClearPortraitCard(&c);
    c.person = people[i];
    ob_FillPortraitCard(&c);
    ob_DrawPortraitCardSmall(gap + i * (w + gap), 4, &c);
    frames[i] = c.frame;
  }
}
// One card in window n of a form.
int cut_ShowSessionCard(int form, int n, const PlayerRecord* p) {
  if (cut_NoDisplay || form <= 0 || !p || !d2_SetForm(form, n)) return -1;
  PortraitCard c;
  ob_ClearPortraitCard(&c);
  c.person = p;
  ob_FillPortraitCard(&c);
  ob_DrawPortraitCardSmall(4, 4, &c);
  return c.frame;
}
// ------------------------------------------------------------ choices

namespace {

// The button objects the layout made of the form's clickable lines, in
// the order of the lines; their number.
int clickable_lines(int window, int* out, int max) {
  if (window < 0) return 0;
  const d2_Window& w = d2_Windows[window];
  int n = 0;
  for (int i = 0; i < w.value_count && n < max; ++i) out[n++] = w.values[i];
  return n;
}
int clicked_object(int form) {
  // Clicks on other forms are ignored. The difference of the pointers gives the index into
  // d2_Objects, the same kind of number that clickable_lines delivers.
  if (d2_Clicked == -1 || !d2_ClickedObject || d2_ClickedForm != form) return -1;
  return static_cast<int>(d2_ClickedObject - d2_Objects);
}

// Runs frames until the bar has run down or a control of the form was
// clicked; the clicked object, -1 when the time ran out.
int wait_for_click(int form, int bar) {
  int clicked = -1;
  bool over = false;
  // The first call starts the bar; the calls in the loop ask whether time is left. The wait also
  // ends when the frame step returns 0 or the network fails, and without a click the result is
  // then -1, as after a timeout.
  cut_TimeBar(bar, VOTE_TICKS, 1);
  while (!over && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
    clicked = clicked_object(form);
    over = clicked >= 0 || cut_TimeBar(bar, VOTE_TICKS, 0) == 0 || nt_Failed;
  }
  // Both callers close the form right after this, so the bar's object is let go first.
  cut_TimeBarObject = -1;
  return clicked;
}

int open_vote_form(int* bar) {
  *bar = -1;
  if (cut_NoDisplay) return 0;
  const int form = d2_LoadForm(0, 0, "cutscenes\\sitzungen");
  if (form <= 0) return 0;
  d2_AlignFormScaled(form, 1);
  d2_SetForm(form, 0);
  const int window = d2_GetFormWindow(form, 0);
  *bar = d2_OpenSlider((SCREEN_W - BAR_WIDTH) / 2, 4, BAR_WIDTH, 0, 100, d2_FindBank("_SLIDER"), CUT_SESSION_BAR_FLAGS,
                       d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : window);
  // Window 0 is selected again after the slider was opened, because the callers write their texts
  // with io_Text without choosing a window.
  d2_SetForm(form, 0);
  d2_ShowForm(form, 1);
  return form;
}

}  // namespace

int cut_VoteDeposition(const PlayerRecord* voter, const PlayerRecord* holder, const PlayerRecord* mover) {
  // The computed vote is worked out first and stands whenever the player does not decide: in a
  // hidden play, without a form, or when time runs out.
  const int fallback = amt_CalcVoteForCandidate(voter, holder, mover, nullptr);
  int bar;
  const int form = open_vote_form(&bar);
  if (!form) return fallback;
  io_Text(static_cast<int>(TXT_ASK_MOTION), slot_of(holder), slot_of(voter));
  // The layout makes the line buttons when the window is drawn.
  cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT);
  int vote = fallback;
  const int clicked = wait_for_click(form, bar);
  if (clicked >= 0) {
    int lines[8];
    const int n = clickable_lines(d2_GetFormWindow(form, 0), lines, 8);
    vote = n > 0 && clicked == lines[0] ? 0 : n > 2 && clicked == lines[2] ? 1 : 2;
  }
  d2_CloseForm(form);
  return vote;
}

// Returns the PlayerID of the chosen candidate, or -1 if the slot is invalid or no candidate
// exists any more. As with a deposition, the computed vote stands unless a candidate's line is
// clicked.
int32_t cut_VoteElection(int slot, const PlayerRecord* voter, const int32_t candidates[4]) {
  OfficeSlot seat;
  if (!candidates || !amt_GetSlot(slot, &seat) || seat.type == 0) return -1;
  PlayerRecord* cp[4] = {};
  int nc = 0;
  for (int i = 0; i < 4; ++i) {
    cp[i] = person(candidates[i]);
    nc += cp[i] != nullptr;
  }
  if (nc == 0) return -1;
  const int32_t fallback = local_draws([&] { return amt_CalcVoteAmongCandidates(slot, voter, candidates, nullptr); });
  int bar;
  const int form = open_vote_form(&bar);
  if (!form) return fallback;
  PlayerRecord* colleagues[SEATS];
  const int many = amt_ListActableColleagues(seat.type, SEATS, colleagues) > 1;
  io_Text(static_cast<int>(many ? TXT_ASK_MANY : TXT_ASK_ONE), slot_of(voter), slot_of(voter), TXT_OFFICE + seat.type);
  int order[4];
  int shown = 0;
  for (int i = 0; i < 4; ++i)
    if (cp[i]) {
      io_Text("%ia[%1N3]$A", slot_of(cp[i]));
      order[shown++] = i;
    }
  cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT);
  int32_t vote = fallback;
  const int clicked = wait_for_click(form, bar);
  if (clicked >= 0) {
    int lines[8];
    const int n = clickable_lines(d2_GetFormWindow(form, 0), lines, 8);
    for (int k = 0; k < n && k < shown; ++k)
      if (lines[k] == clicked) vote = candidates[order[k]];
  }
  d2_CloseForm(form);
  return vote;
}

int cut_ChoiceSitzung(CutInfo* info, void* arg) {
  if (!info) return 0;
  SessionDecision d = cut_GetSessionDecision(info);
  const SessionVote* v = static_cast<const SessionVote*>(arg);
  // Vote and remark are cleared first, so a participant who may not vote this time does not carry
  // over the vote of an earlier round. no_vote is kept as seat_participants set it.
  d.vote = -1;
  d.remark = -1;
  const PlayerRecord* voter = person(info->participant);
  if (v && !d.no_vote && voter && voter->Amt != 0 && !captive(voter)) {
    if (v->kind == CUT_SESSION_DEPOSE) {
      const PlayerRecord* holder = person(v->ids[0]);
      const PlayerRecord* mover = person(v->ids[1]);
      if (holder && mover) {
        d.vote = cut_VoteDeposition(voter, holder, mover);
        d.remark = 0;
      }
    } else if (v->kind == CUT_SESSION_ELECT && amt_MayActOn(voter, v->type)) {
      d.vote = cut_VoteElection(v->slot, voter, v->ids);
    }
  }
  cut_SetSessionDecision(info, d);
  info->text[0] = 0;
  return 1;
}

// Decides without asking, under the same conditions as cut_ChoiceSitzung. For a motion the margin
// is stored as the remark, from which depose() picks the spoken reason.
int cut_AiSitzung(CutInfo* info, void* arg) {
  if (!info) return 0;
  SessionDecision d = cut_GetSessionDecision(info);
  const SessionVote* v = static_cast<const SessionVote*>(arg);
  d.vote = -1;
  d.remark = -1;
  const PlayerRecord* voter = person(info->participant);
  if (v && !d.no_vote && voter && voter->Amt != 0 && !captive(voter)) {
    if (v->kind == CUT_SESSION_DEPOSE) {
      const PlayerRecord* holder = person(v->ids[0]);
      const PlayerRecord* mover = person(v->ids[1]);
      if (holder && mover) {
        int margin = 0;
        d.vote = amt_CalcVoteForCandidate(voter, holder, mover, &margin);
        d.remark = margin;
      }
    } else if (v->kind == CUT_SESSION_ELECT && amt_MayActOn(voter, v->type)) {
      d.vote = local_draws([&] { return amt_CalcVoteAmongCandidates(v->slot, voter, v->ids, nullptr); });
    }
  }
  cut_SetSessionDecision(info, d);
  return 1;
}

// ------------------------------------------------------------ main

int cut_MainSitzung(CutsceneEntry* e) {
  if (!e) return 0;
  // Each chamber overwrites participants and count, so the entry is kept whole and restored before
  // returning.
  const CutsceneEntry saved = *e;
  sb_Bank* depose_bank = cut_LoadVoiceBank("ABSETZUNG.sbf", 1);
  sb_Bank* elect_bank = cut_LoadVoiceBank("AMTSWAHL.sbf", 1);
  if (!cut_NoDisplay) {
    // The town's music steps back for the session.
    snd_FlushQueue();
    snd_PlaySpecialTrack(nullptr);
  }
  // Taken before the first chamber changes the entry, so every chamber starts from the same
  // participants. Those who no longer exist are left out.
  int32_t listed[CUT_PARTICIPANTS];
  int nlisted = 0;
  for (int i = 0; i < e->count && i < CUT_PARTICIPANTS; ++i)
    if (person(e->participants[i])) listed[nlisted++] = e->participants[i];
  music_Track* atmo = nullptr;
  for (const Chamber& c : kChambers) {
    Stage s{};
    s.e = e;
    s.chamber = &c;
    s.depose_bank = depose_bank;
    s.elect_bank = elect_bank;
    s.atmo = &atmo;
    chamber(s, listed, nlisted);
    // After a network failure no further chamber is opened, but the banks, the music and the entry
    // are still put in order below.
    if (nt_Failed) break;
  }
  if (is_master(e)) amt_ValidateAemter();
  cut_UnloadBank(depose_bank);
  cut_UnloadBank(elect_bank);
  if (atmo) music_StopAtmo(atmo);
  cut_StopMusic();
  *e = saved;
  FTOnEvent(48, nullptr, 0, 0);
  return 1;
}
