// The lease auction of a town leasehold (a forest, a quarry or a mine) in
// simultaneous bidding rounds, and the salon evening that warms a host and
// its guests. Bids reach every machine in the decision records; only the
// master's machine posts the lease, the payment and the opinions.
#include "cut_pacht.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_people.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_scene.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_msgbox.h"
#include "lc_room.h"
#include "lc_universe.h"
#include "nt.h"
#include "sb.h"
#include "snd.h"
#include "tb.h"

using namespace cut_people;

namespace {

// Runs two cutscenes. The auction copies building and price from the entry's type data into
// cut_Auction; each round then fills the bidders' records, by the computer or through the bidding
// form, and cut_AuctionCollect turns them into a new price and leader. It ends with fewer than two
// bids or after the fifth round, and settle posts the outcome. The auction's staging draws its
// random numbers outside the tests for a hidden machine, so that showing it or not does not change
// the sequence. The salon shows a room or a stage for a while and raises opinions both ways.
enum {
  ID_CONFIRM = 1210, ID_CANCEL = 1155, BID_TICKS = 1500, TOWN_HALL_KIND = 1,
  KIND_TREASURER = 11, OFS_LEASE_PRICE = 105, OFS_LEASE_START = 109, ROOM_SALON = 23, STEP = 32,
};
// The lines that close the announcement in a network and a single-player game.
constexpr int TXT_CLOSING_NETWORK = 7353, TXT_CLOSING_SINGLE = 7350;

// The word goes into the spoken lines' sample name as well as into the texts, so it has to match
// the samples in the intro bank; textures picks the picture on the easel.
struct Leasehold {
  int type;
  const char* word;
  int textures;
};
constexpr Leasehold kLeaseholds[3] = {{11, "WALDSTUECK", 0}, {12, "STEINBRUCH", 1}, {13, "MINE", 2}};
struct Auctioneer {
  int voice;
  const char* word;
  const char* model;
};
constexpr Auctioneer kAuctioneers[3] = {
    {-5, "M1", "buerger3_DICKER"}, {-4, "M2", "wirt2_DICKER"}, {-2, "W1", "buergerin2_FRAU"}};
const char* const kBidderModels[3] = {"handwerker3_MANN", "buerger_MANN", "buerger2_MANN"};

const Leasehold* leasehold_of(const GebaeudeInst* g) {
  const int t = gm_GebTyp(g);
  for (const Leasehold& l : kLeaseholds)
    if (l.type == t) return &l;
  return nullptr;
}

// An id of -1 is turned away first, because unused places hold -1 too and would match.
int slot_in_state(const cut_AuctionState* s, int32_t id) {
  if (id == -1) return -1;
  for (int j = 0; j < CUT_BIDDERS; ++j)
    if (s->ids[j] == id) return j;
  return -1;
}

// Bytes 0 to 3 of the decision data are the amount, 4 to 7 the flag, 1 for a bid and 0 for none.
// cut_AuctionCollect reads the same offsets, so both have to change together.
void record_bid(CutInfo* info, int32_t amount, int32_t flag) {
  memcpy(info->data, &amount, 4);
  memcpy(info->data + 4, &flag, 4);
}

}  // namespace

// ------------------------------------------------------------ rules

int32_t cut_RoundUp32(int64_t v) {
  if (v <= 0) return 0;
  // 1 becomes 32, 32 stays and 33 becomes 64. The sum is made in 64 bits, and the cap below is the
  // largest multiple of 32 that an int32_t holds.
  const int64_t r = (v + STEP - 1) / STEP * STEP;
  return r > 0x7FFFFFE0 ? 0x7FFFFFE0 : static_cast<int32_t>(r);
}

int cut_AuctionAiBid(int32_t price, int countdown, int32_t cash, int32_t* amount) {
  *amount = price;
  // The ceiling falls with the countdown: 320000 above the price at 10, 192000 at 6. If a random
  // share of the cash, 0.3 or more, does not reach it, a second, separately drawn share of the
  // cash becomes the limit instead.
  float limit = static_cast<float>(price) + countdown * 32000.0f;
  const float k1 = cut_rndfloat() / 6.0f + 0.3f;
  if (cash * k1 < limit) {
    const float k2 = cut_rndfloat() / 6.0f + 0.3f;
    limit = cash * k2;
  }
  const int32_t g = static_cast<int32_t>(limit);
  if (g < price || g <= 0) return 0;
  // The nearer the price is to the limit, the rarer a bid: at price 1000 and limit 4000 the draw
  // must exceed 0.25, at equal values it must exceed 1.
  if (!(cut_rndfloat() > static_cast<float>(price) / g)) return 0;
  // The raise is drawn below the smaller of the price itself and the room up to the limit: price
  // 1000 and limit 1500 leave 500.
  const int64_t top = (2LL * price < g ? 2LL * price : g) - price;
  const int m = cut_rnd(static_cast<int>(top > 0 ? top : 0));
  // The countdown scales the raise, in full at 10 and to 60 percent at 6. A draw of 300 at
  // countdown 8 adds 240 to a price of 1000, and 1240 is rounded up to 1248.
  const int64_t o = price + static_cast<int64_t>(m * countdown * 0.1);
  *amount = cut_RoundUp32(o);
  return 1;
}

// Returns the number of valid bids. A bidder without one gets -1 in bids, which fails the test in
// later rounds too, so whoever sits out once is out for the whole auction. Without cash figures
// the upper limit is not checked.
int cut_AuctionCollect(cut_AuctionState* s, const CutInfo* infos, const int32_t* cash) {
  int bids = 0;
  int32_t best = -1;
  for (int j = 0; j < CUT_BIDDERS; ++j) {
    int32_t amount = 0, flag = 0;
    memcpy(&amount, infos[j].data, 4);
    memcpy(&flag, infos[j].data + 4, 4);
    // A bid counts from the price up to what the bidder holds now.
    const bool valid = flag == 1 && s->ids[j] != -1 && s->bids[j] != -1 && amount >= s->price &&
                       (!cash || amount <= cash[j]);
    if (!valid) {
      s->bids[j] = -1;
      continue;
    }
    s->bids[j] = amount;
    ++bids;
    // Strictly greater, so of equal bids the lowest slot leads: 1024, 1200 and 1200 make slot 1
    // the leader.
    if (amount > best) {
      best = amount;
      s->leader = j;
      s->leading_bid = amount;
    }
  }
  // A round without a valid bid leaves price, leader and leading bid as the round before set them.
  if (best >= 0) s->price = best;
  return bids;
}

void cut_AuctionSplit(int32_t bid, bool has_treasurer, bool winner_is_treasurer, int32_t* to_treasury,
                      int32_t* to_treasurer) {
  *to_treasurer = 0;
  if (!has_treasurer) {
    *to_treasury = bid;
    return;
  }
  // Whole-number division leaves the remainder with the treasury: of 1234 the treasurer gets 123
  // and the treasury 1111. A treasurer who wins does not pay the tenth, and the treasury still
  // gets the 1111.
  const int32_t tenth = static_cast<int32_t>(bid / 10);
  *to_treasury = bid - tenth;
  *to_treasurer = winner_is_treasurer ? 0 : tenth;
}

void cut_AuctionInit(cut_AuctionState* s, const CutsceneEntry* e) {
  memset(s, 0, sizeof *s);
  s->building = i32_at(e->type_data, 0);
  s->price = i32_at(e->type_data, 4);
  s->count = e->count < static_cast<int>(CUT_BIDDERS) ? e->count : static_cast<int>(CUT_BIDDERS);
  s->countdown = 10;
  s->leader = -1;
  s->leading_bid = 0;
  for (int j = 0; j < CUT_BIDDERS; ++j) {
    s->ids[j] = j < s->count ? e->participants[j] : -1;
    // A place within the count whose person is not found is out from the start. Places beyond it
    // hold 0 here, but their id of -1 keeps them from bidding.
    s->bids[j] = j < s->count && !person(s->ids[j]) ? -1 : 0;
  }
}

// ------------------------------------------------------------ decisions

int cut_AiVersteigerung(CutInfo* info, void* arg) {
  if (!info) return 0;
  // Written first, so that each early return below leaves a readable record that says no bid.
  record_bid(info, 0, 0);
  const cut_AuctionState* s = static_cast<const cut_AuctionState*>(arg);
  if (!s) return 1;
  const int j = slot_in_state(s, info->participant);
  PlayerRecord* p = person(info->participant);
  if (j < 0 || s->bids[j] == -1 || !p) return 1;
  int32_t amount = s->price;
  const int flag = cut_AuctionAiBid(s->price, s->countdown, gm_GetPlayerCash(p), &amount);
  record_bid(info, amount, flag);
  return 1;
}

int cut_ChoiceVersteigerung(CutInfo* info, void* arg) {
  if (!info) return 0;
  record_bid(info, 0, 0);
  const cut_AuctionState* s = static_cast<const cut_AuctionState*>(arg);
  if (!s) return 1;
  const int j = slot_in_state(s, info->participant);
  PlayerRecord* p = person(info->participant);
  if (j < 0 || s->bids[j] == -1 || !p) return 1;
  const int32_t cash = gm_GetPlayerCash(p);
  // From here on the record says no bid at the asking price, and only a confirmed form changes
  // that. Cancelling, running out of time and a network failure therefore all put the bidder out
  // of the auction.
  record_bid(info, s->price, 0);
  if (cash < s->price || cut_NoDisplay) return 1;
  const int form = d2_LoadForm(0, 0, "cutscenes\\pacht");
  if (form <= 0) return 1;
  d2_AlignFormScaled(form, 3);
  d2_SetForm(form, 0);
  io_Text(5820, gm_CurrentTown);
  io_Text(5821);
  const int window = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
  const int field = d2_OpenInputIconOnWindow(8, 40, 160, 24, D2_IN_NUMBER, window);
  const int32_t low = gm_FromTownCurrency(s->price, gm_CurrentTown);
  if (field >= 0) d2_SetValue(field, static_cast<int>(low));
  const int bar = d2_OpenSlider(250, 4, 300, 0, 100, d2_FindBank("_SLIDER"), 0x2 | 0x400 | 0x48, window);
  d2_ShowForm(form, 1);
  cut_TimeBar(bar, BID_TICKS, 1);
  bool over = false;
  while (!over && cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) {
    if (d2_Clicked == ID_CONFIRM && field >= 0) {
      const int32_t shown = static_cast<int32_t>(d2_GetValue(field));
      // The line takes any number: the bid is kept between the price and
      // the cash, in steps of 32.
      int32_t amount = gm_ToTownCurrency(shown, gm_CurrentTown) / STEP * STEP;
      // The price comes first and the cash second; as cash below the price has already returned,
      // the result lies between the two. An amount of 1250 is cut to 1248 and, with the price at
      // 1250, lifted to 1250 again.
      if (amount < s->price) amount = s->price;
      if (amount > cash) amount = cash;
      record_bid(info, amount, 1);
      over = true;
    } else if (d2_Clicked == ID_CANCEL || cut_TimeBar(bar, BID_TICKS, 0) == 0 || nt_Failed) {
      over = true;
    }
  }
  // Lets go of the bar before its form closes, or cut_DrawTimer could go on setting a slider that
  // is gone.
  cut_TimeBarObject = -1;
  d2_CloseForm(form);
  return 1;
}

// ------------------------------------------------------------ announcement

int cut_AnnounceVersteigerung(CutsceneEntry* e) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32_at(e->type_data, 0));
  if (!g || !g->Prot) return 0;
  const int32_t price = i32_at(e->type_data, 4);
  const bool network = cut_IsNetworkGame() != 0;
  for (int k = 0; k < e->count && k < CUT_PARTICIPANTS; ++k) {
    PlayerRecord* p = at(e, k);
    if (!human(p)) continue;
    char text[HE_MSG_BUFFER];
    io_TextToBuffer(text, 7351, reinterpret_cast<intptr_t>(g->Name), price);
    // The closing line is written over the terminating zero of the first text, with what is left
    // of the buffer as its limit.
    const size_t n = strlen(text);
    io_TextToBufferN(text + n, sizeof text - n, network ? TXT_CLOSING_NETWORK : TXT_CLOSING_SINGLE);
    cut_Announce(p->PlayerID, e, text, nullptr);
  }
  return 1;
}

// ------------------------------------------------------------ the auction

namespace {

void settle(const CutsceneEntry* e, GebaeudeInst* g, const cut_AuctionState& s) {
  // The other machines stop here; a second machine posting the same requests would charge the
  // winner twice.
  if (!is_master(e)) return;
  const int32_t lord = gm_StadtHerr;
  if (s.leader < 0) {
    cm_RequestSetGebOwner(g->GebID, lord, lord);
    return;
  }
  PlayerRecord* winner = person(s.ids[s.leader]);
  if (!winner) return;
  const int32_t bid = s.leading_bid;
  const int32_t round = gm_Now.round;
  if (cm_BeginFieldPatch(g, g->GebID)) {
    cm_AddFieldDelta(4, 1, OFS_LEASE_PRICE, &bid);
    cm_AddFieldDelta(4, 1, OFS_LEASE_START, &round);
    cm_RequestAddFields();
  }
  cm_RequestSetGebOwner(g->GebID, lord, winner->PlayerID);
  // The treasury stands in a room of the town hall, not at its top level.
  ObjektInst* treasury = gm_GetTreasury(TOWN_HALL_KIND);
  const PlayerRecord* treasurer = nullptr;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_TREASURER && !treasurer) treasurer = &p;
  int32_t to_treasury = 0, to_treasurer = 0;
  // The winner is recognised by address, which relies on person() returning pointers into
  // gm_Players.
  cut_AuctionSplit(bid, treasurer != nullptr, treasurer == winner, &to_treasury, &to_treasurer);
  if (treasury && to_treasury > 0) cm_RequestForceMoveWare(treasury->ObjID, winner->PlayerID, 0, to_treasury);
  if (treasurer && to_treasurer > 0) cm_RequestForceMoveWare(treasurer->PlayerID, winner->PlayerID, 0, to_treasurer);
}

}  // namespace

int cut_AuctionRounds(CutsceneEntry* e, cut_AuctionState* s, sb_Bank* bids_bank, sb_Bank* comments, int form,
                      const char* word, int voice) {
  int rounds = 0;
  for (int r = 0;; ++r) {
    cut_ChoiceRound(e, s);
    s->rounds = ++rounds;
    // All the draws are made before the display test, so a hidden machine uses up as many random
    // numbers as one that plays the comment.
    if (s->countdown > 6 && cut_rnd(3) != 0) {
      const int p = cut_rnd(512), v = cut_rnd(6), who = cut_rnd(4) ? -4 : -2;
      if (!cut_NoDisplay) cut_QueueVoice(who, comments, "_VERSTEIGERUNG_KOMMENTARE", v, p + 50);
    }
    int32_t cash[CUT_BIDDERS];
    for (int j = 0; j < CUT_BIDDERS; ++j) {
      PlayerRecord* p = person(s->ids[j]);
      cash[j] = p ? gm_GetPlayerCash(p) : 0;
    }
    const int n = cut_AuctionCollect(s, cut_Infos, cash);
    // A single bidder has already become leader in cut_AuctionCollect. With no bid at all the
    // leader of the round before wins, or nobody if this was the first round.
    if (n < 2) break;
    if (s->countdown > 6) {
      // Fewer than half of the bidders left, such as 2 of 5, selects from the variants starting at
      // 2, otherwise from those starting at 0.
      const int variant = n * 2 < s->count ? 2 + cut_rnd(4) : cut_rnd(2);
      if (!cut_NoDisplay) cut_QueueVoice(voice, bids_bank, "_VERSTEIGERUNG_GEBOTE", variant, 250);
      // The next round asks for one step more than the best bid, while leading_bid keeps the
      // amount really offered, which is what settle charges.
      s->price += STEP;
      say(form, 5817, reinterpret_cast<intptr_t>(word), r + 2, 5, n, s->leading_bid);
    }
    cut_WaitSeconds(5);
    // The countdown starts at 10 and the round at 6 is the last, which makes the five rounds named
    // in the text above.
    const bool last = s->countdown == 6;
    --s->countdown;
    if (last) break;
  }
  return rounds;
}

int cut_MainVersteigerung(CutsceneEntry* e) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32_at(e->type_data, 0));
  const int who = cut_rnd(3);
  const Leasehold* kind = g && g->Prot ? leasehold_of(g) : nullptr;
  if (!kind) return 0;
  const Auctioneer& au = kAuctioneers[who];
  cut_AuctionState& s = cut_Auction;
  cut_AuctionInit(&s, e);
  sb_Bank* intro = cut_LoadVoiceBank("VERSTEIGERUNG_INTRO.sbf", 1);
  sb_Bank* bids = cut_LoadVoiceBank("VERSTEIGERUNG_GEBOTE.sbf", 1);
  sb_Bank* comments = cut_LoadVoiceBank("VERSTEIGERUNG_KOMMENTARE.sbf", 1);
  cut_LoadScene("Versteigerung.ed3");
  // The place after the bidders belongs to the auctioneer, so the loop at the end removes all
  // figures alike.
  ch_t* figures[CUT_BIDDERS + 1] = {};
  d3_Object* easel = nullptr;
  if (!cut_NoDisplay && d3_CurUniversePtr) {
    easel = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "ub_STAFELEI");
    if (easel && easel->DrawData)
      for (d3_ModelSlot& slot : easel->DrawData->Models)
        if (slot.Stock) SelectTextureSet(easel, &slot, kind->textures, 1);
    if (d3_Object* d = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_AUKTIONATOR")) {
      figures[CUT_BIDDERS] = cut_LoadCharacter(au.model, d->Position);
    }
  }
  for (int j = 0; j < CUT_BIDDERS; ++j) {
    if (j >= s.count) break;
    PlayerRecord* p = person(s.ids[j]);
    char model[40] = {};
    // True if the person has a model or a row for sex and profession is found. That rests on game
    // data and not on the display, so the draw below happens on the same machines' terms.
    const bool row = p && (p->Model[0] || sim_FindAppearanceRow(p->Sex ? 1 : 0, p->Beruf, model, sizeof model, nullptr));
    // Drawn on every machine alike, shown or not.
    const char* fallback = row ? kBidderModels[1] : kBidderModels[cut_rnd(3)];
    if (!p || cut_NoDisplay || !d3_CurUniversePtr) continue;
    model_of(p, model, sizeof model, fallback);
    char name[24];
    snprintf(name, sizeof name, "dummy_RP_%02i", j);
    if (d3_Object* d = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name)) figures[j] = cut_LoadCharacter(model, d->Position);
  }
  const int behaviour = cut_RunScriptArg("cutscenes\\auktion\\behavior_auktionator.esc", nullptr);
  const int fly = cut_RunScriptArg("cutscenes\\auktion\\Enterfly_auktion.esc", nullptr);
  char sample[64];
  snprintf(sample, sizeof sample, "_VERSTEIGERUNG_INTRO_%s_00", au.word);
  const int v = cut_rnd(3);
  if (!cut_NoDisplay) {
    cut_QueueVoice(-7, intro, sample, 0, 0);
    snprintf(sample, sizeof sample, "_VERSTEIGERUNG_INTRO_%s", kind->word);
    cut_QueueVoice(au.voice, intro, sample, v, 500);
  }
  int form = 0;
  if (!cut_NoDisplay) {
    form = d2_LoadForm(0, 0, "cutscenes\\pacht_main");
    if (form > 0) {
      d2_AlignFormScaled(form, 3);
      d2_ShowForm(form, 1);
    }
  }
  say(form, 5816, reinterpret_cast<intptr_t>(kind->word), s.price);
  cut_WaitScriptQuiet(fly);
  cut_AuctionRounds(e, &s, bids, comments, form, kind->word, au.voice);
  if (s.leader < 0) {
    if (!cut_NoDisplay) cut_QueueVoice(au.voice, bids, "_VERSTEIGERUNG_GEBOTE", 7, 200);
    say(form, 5819, reinterpret_cast<intptr_t>(kind->word));
  } else {
    if (!cut_NoDisplay) cut_QueueVoice(au.voice, bids, "_VERSTEIGERUNG_GEBOTE", 6, 200);
    say(form, 5818, slot_of(person(s.ids[s.leader])), s.leading_bid);
  }
  settle(e, g, s);
  if (!cut_NoDisplay) cut_QueueVoice(au.voice, bids, "_VERSTEIGERUNG_GEBOTE", 8, 500);
  cut_WaitScriptQuiet(cut_RunScriptArg("cutscenes\\auktion\\Auktion_Outro.esc", nullptr));
  if (form > 0) d2_CloseForm(form);
  cut_FadeBlack();
  cut_StopScript(behaviour);
  // The stopped script gets the frames it needs to end before the figures are removed.
  cut_WaitScriptQuiet(behaviour);
  for (ch_t*& f : figures)
    if (f) {
      cut_KillCharacter(f);
      f = nullptr;
    }
  cut_CloseScene();
  // The queue is emptied before the banks go, so that no waiting voice refers to an unloaded bank.
  if (!cut_NoDisplay) snd_FlushQueue();
  for (sb_Bank* b : {intro, bids, comments}) cut_UnloadBank(b);
  cut_StopMusic();
  return 1;
}

// Handed to cut_ChoiceRound in each round, and so the state that the bidding functions expect as
// arg.
cut_AuctionState cut_Auction;

// ------------------------------------------------------------ the salon

int cut_ShowRoom(GebaeudeInst* g, int prot) {
  static GebaeudeInst* shown_building = nullptr;
  static int shown_prot = -1;
  if (cut_NoDisplay || !g) return 0;
  // The building and room shown last are remembered, and asking for them again succeeds without
  // selecting the universe anew. Both are stored only at the very end, so a failed attempt is
  // tried again.
  if (g == shown_building && prot == shown_prot) return 1;
  if (!gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot)) return 0;
  const int entry = gm_IsSpecialGebaeudeType(gm_GebTyp(g)) ? init_BuildingEntry(g->Prot) : init_RoomEntry(prot);
  if (entry < 0 || init_UniverseTab[entry] == LC_NO_INTERIOR) return 0;
  if (init_UniverseTab[entry] == LC_NO_UNIVERSE) {
    if (gm_IsSpecialGebaeudeType(gm_GebTyp(g))) init_LoadGebaeudeScene(g->Prot);
    else init_LoadObjektScene(prot);
  }
  // Checked again after the loading above, as a scene that failed to load can leave the entry
  // without a universe.
  if (init_UniverseTab[entry] < 0) return 0;
  d3_SelectUniverse(init_UniverseTab[entry]);
  init_SetupRaumDetails(g, gm_IsSpecialGebaeudeType(gm_GebTyp(g)) ? 253 : prot);
  cut_EndFade();
  shown_building = g;
  shown_prot = prot;
  return 1;
}

int cut_MainSalon(CutsceneEntry* e) {
  GebaeudeInst* g = e->target != -1 ? gm_GetGebaeudeById(e->target) : nullptr;
  // True if the host's own salon cannot be shown, and on a hidden machine too, where the stage
  // calls do nothing. Only a stage loaded here is closed at the end; a room of the town stays.
  const bool own_stage = !(g && g->Prot && cut_ShowRoom(g, ROOM_SALON));
  if (own_stage) cut_LoadScene("ob_SALON.ed3");
  cut_WaitSeconds(5);
  PlayerRecord* host = at(e, 0);
  // Place 0 is the host and 1 to 4 are the guests. Only the master asks for the changes, 10 points
  // in each direction, or they would be added once per machine.
  if (host && is_master(e))
    for (int k = 1; k <= 4 && k < e->count; ++k) {
      if (e->participants[k] == -1) continue;
      PlayerRecord* guest = person(e->participants[k]);
      if (!guest) continue;
      cm_RequestChangeOpinion(host->PlayerID, guest->PlayerID, 10, GM_OPINION_ADD);
      cm_RequestChangeOpinion(guest->PlayerID, host->PlayerID, 10, GM_OPINION_ADD);
    }
  if (own_stage) {
    cut_FadeBlack();
    cut_CloseScene();
  }
  cut_StopMusic();
  return 1;
}
