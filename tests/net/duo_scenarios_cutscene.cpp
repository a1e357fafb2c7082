// Scenarios of cutscenes played on both clients: an entry posted with
// command 39 starts through the dispatch, its callbacks draw the shared
// generator, and decisions made on one machine reach the other as
// command 38. Each client prints what the callbacks saw; both must agree.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_round.h"
#include "cut_theatre.h"
#include "cut_types.h"
#include "d2_ui.h"
#include "duo.h"
#include "gm.h"
#include "main_later.h"
#include "os.h"

namespace {

const char* kNames[2] = {"Konrad", "Agnes"};

// A frame of a cutscene loop here: the command step; the fades a drawn
// frame would end are ended.
int frame(uint32_t) {
  for (d2_FadeInfo* f : d2_Fades)
    if (f) f->flags |= D2_FADE_DONE;
  duo_Step();
  os_Sleep(1);
  return 1;
}
int net_step() {
  duo_Step();
  os_Sleep(1);
  return 1;
}
// The game's synchronisation wait meets the other showing machines at the
// server; here the rounds themselves are the only meeting.
void sync(intptr_t) {}

// Client 1 lets its commands run for a while at the places where one machine
// may fall behind the other: before it starts the cutscene and between two
// rounds. The decisions the other machine makes meanwhile reach it before
// their round has begun here, and must still land in that round.
void lag(const duo_Context& ctx) {
  if (ctx.index != 1) return;
  const uint32_t t0 = os_TimeMs();
  while (os_TimeMs() - t0 < 400) net_step();
}
duo_Context g_ctx;

// What the main callback saw on this machine, printed afterwards.
struct Seen {
  int no_display = -1;
  int depth = -1;
  int form = -1;
  int rounds = 0;
};
Seen g_seen;

void print_round(const CutsceneEntry* e, const char* kind) {
  for (int i = 0; i < e->count; ++i) {
    const CutInfo& c = cut_Infos[i];
    duo_Out("%s place %d: participant %d decided %d text \"%s\" data %d", kind, i, c.participant, c.decided,
            c.text, c.data[0]);
  }
}

// Decisions draw the shared generator on the deciding machine only; the
// round must give the seed back, so the draws after it agree.
int decide(CutInfo* c, void*) {
  int r = cut_rnd(1000);
  snprintf(c->text, sizeof c->text, "%d chose %d", c->participant, r);
  c->data[0] = static_cast<uint8_t>(cut_rnd(250));
  return 1;
}

int main_callback(CutsceneEntry* e) {
  g_seen.no_display = cut_NoDisplay;
  g_seen.depth = cut_LoadScene("cutscene_jotu.ed3");
  g_seen.form = e->form;
  duo_Out("seed %d draws %d %d", e->seed, cut_rnd(10000), cut_rnd(10000));
  cut_TypeTable[CUT_TEST].simultaneous = 1;
  cut_ChoiceRound(e, nullptr);
  print_round(e, "together");
  duo_Out("after the first round %d", cut_rnd(10000));
  lag(g_ctx);
  cut_TypeTable[CUT_TEST].simultaneous = 0;
  cut_ChoiceRound(e, nullptr);
  print_round(e, "in turn");
  duo_Out("after the second round %d", cut_rnd(10000));
  g_seen.rounds = cut_ChoiceRoundCount;
  cut_CloseScene();
  return 1;
}

// Both players, two computer persons of client 0, the test type's
// callbacks on both machines. false when the set-up failed.
bool set_up(const duo_Context& ctx, PlayerRecord** h, PlayerRecord** c) {
  g_ctx = ctx;
  cut_InitTypes();
  cut_Loops = {frame, net_step, sync};
  cut_SetType(CUT_TEST, main_callback, decide, decide, nullptr, 0);
  int me = ctx.index;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 20 + me, 0, 1342 + me, me, 1, kNames[me], "Fugger"));
  if (me == 0)
    for (int i = 0; i < 2; ++i) duo_Wait(cm_RequestCreateChr(4, -1, -1, 30 + i, -1, 0, 0, i));
  duo_Barrier();
  h[0] = duo_PlayerByName(kNames[0]);
  h[1] = duo_PlayerByName(kNames[1]);
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 4 && n < 2) c[n++] = &p;
  if (!h[0] || !h[1] || n < 2) return false;
  main_CurPlayer = h[me]->Slot;
  for (PlayerRecord* p : {h[0], h[1], c[0], c[1]}) p->v520 = -1;
  return true;
}

CutsceneEntry blank_entry() {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = CUT_TEST;
  e.master = -1;
  e.target = -1;
  for (int32_t& p : e.participants) p = -1;
  return e;
}

void print_end(PlayerRecord** h, PlayerRecord** c) {
  for (PlayerRecord* p : {h[0], h[1], c[0], c[1]}) duo_Out("person %d bound to %d", p->PlayerID, p->v520);
  int used = 0;
  for (const CutsceneEntry& e : cut_Queue) used += e.id != -1;
  duo_Out("queue entries %d", used);
}

}  // namespace

// Both humans and both computers take part; the entry is due at once and
// starts through the dispatch on both machines.
DUO_SCENARIO(cutscene_rounds) {
  PlayerRecord *h[2], *c[2];
  if (!set_up(ctx, h, c)) return duo_Out("no persons");
  duo_Barrier();
  if (ctx.index == 0) {
    CutsceneEntry e = blank_entry();
    for (int32_t id : {h[0]->PlayerID, c[0]->PlayerID, h[1]->PlayerID, c[1]->PlayerID})
      e.participants[e.count++] = id;
    GameTime start = gm_Now;
    gm_AddTime(&start, 0, -1, 0);
    memcpy(e.start, &start, sizeof start);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  int queued = 0;
  for (const CutsceneEntry& e : cut_Queue) queued += e.id != -1;
  duo_Out("queued %d", queued);
  g_seen = Seen{};
  lag(ctx);
  cut_Dispatch();
  duo_Note("shown %d", g_seen.no_display == 0);
  duo_Out("rounds %d", g_seen.rounds);
  duo_Barrier();
  print_end(h, c);
}

// The master's player takes no part in an entry that may run without
// display: its machine computes it hidden, decides for the computers and
// loads nothing; the other machine shows it.
DUO_SCENARIO(cutscene_hidden) {
  PlayerRecord *h[2], *c[2];
  if (!set_up(ctx, h, c)) return duo_Out("no persons");
  duo_Barrier();
  if (ctx.index == 0) {
    CutsceneEntry e = blank_entry();
    for (int32_t id : {c[0]->PlayerID, h[1]->PlayerID, c[1]->PlayerID}) e.participants[e.count++] = id;
    e.master = h[0]->PlayerID;
    e.flags = CUT_F_NO_DISPLAY;
    memcpy(e.start, &gm_Now, sizeof gm_Now);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  CutsceneEntry* q = nullptr;
  for (CutsceneEntry& e : cut_Queue)
    if (e.id != -1) q = &e;
  if (!q) return duo_Out("no entry");
  g_seen = Seen{};
  const int32_t id = q->id;
  lag(ctx);
  cut_ExecCutscene(q);
  cut_FreeCutscene(id);
  duo_Note("hidden %d stage %d form %d", g_seen.no_display, g_seen.depth, g_seen.form);
  duo_Out("rounds %d", g_seen.rounds);
  duo_Barrier();
  print_end(h, c);
}

namespace {

// The theatre's main callback: both kinds of round with the player alone.
struct TheatreSeen {
  char text[2][128] = {};
};
TheatreSeen g_theatre;

int theatre_main(CutsceneEntry* e) {
  for (int k = 0; k < 2; ++k) {
    cut_TypeTable[CUT_TEST].simultaneous = static_cast<uint8_t>(k == 0);
    cut_ChoiceRound(e, nullptr);
    snprintf(g_theatre.text[k], sizeof g_theatre.text[k], "%s", cut_Infos[0].text);
  }
  g_seen.rounds = cut_ChoiceRoundCount;
  return 1;
}

}  // namespace

// The theatre plays an entry that was never posted: in a network game its
// rounds are decided on this machine alone, nothing is sent and the other
// machine's model stays the same.
DUO_SCENARIO(cutscene_theatre) {
  PlayerRecord *h[2], *c[2];
  if (!set_up(ctx, h, c)) return duo_Out("no persons");
  cut_SetType(CUT_TEST, theatre_main, decide, decide, nullptr, 0);
  duo_Barrier();
  if (ctx.index == 0) {
    g_seen = Seen{};
    g_theatre = TheatreSeen{};
    const int32_t seed = cut_getrandseed();
    const int played = cut_PlayTheatre(CUT_TEST);
    duo_Note("played %d rounds %d seed kept %d", played, g_seen.rounds, cut_getrandseed() == seed);
    duo_Note("texts \"%s\" \"%s\"", g_theatre.text[0], g_theatre.text[1]);
  }
  duo_Barrier();
  print_end(h, c);
}
