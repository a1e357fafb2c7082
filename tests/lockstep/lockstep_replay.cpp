// Plays a fixed log through the game model on this machine alone and prints
// a hash of the whole model after every step. Commands loop back as in a
// local game, so they run through the same executors as in a network game.
// Two builds of the engine can share a network game only if they print the
// same lines: same commands, same model, bit for bit, floats included.
//
//   lockstep_replay [data tree]      (default: $ORVEK_DATA)
//
// Each line: step number, name, the hash of the model tables and the hash of
// the values the step computed (prices, valuations, talents, minutes ...).
// Where an area has no command executor yet (persons are created, the clock
// moves and illnesses are drawn by model functions), the step calls the
// model functions directly in a fixed order, as the executors will.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_hash.h"
#include "gm_market.h"
#include "he.h"
#include "mem.h"
#include "tb.h"

// ------------------------------------------------------------------ hash

namespace {

// What the current step computed.
gm_Hasher s_values;
void val_i(int64_t v) { s_values.add(&v, sizeof v); }
void val_f(float v) { s_values.add(&v, sizeof v); }  // the bit pattern
void val_s(const char* s) { s_values.add(s, strlen(s) + 1); }

int s_step;
void print_step(const char* name) {
  printf("%2d %-11s model %016llx values %016llx\n", s_step++, name,
         static_cast<unsigned long long>(gm_HashModel()), static_cast<unsigned long long>(s_values.h));
  s_values = gm_Hasher{};
}

// One network step of a local game: loop back, execute.
void net_step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

// Runs what is posted and records how each request ended.
void run(std::initializer_list<int> slots) {
  net_step();
  for (int s : slots) {
    val_i(s < 0 ? -1 : cm_GetRequestState(s));
    val_i(s < 0 ? 0 : cm_GetRequestResult(s));
  }
}

// ------------------------------------------------------------ stand-ins
// The action pool and the scene are later modules: a fixed list of actions
// and fixed positions stand in for them, the same on every build.

struct Action {
  int32_t id;
  uint8_t type;
  int32_t owner_id;
  uint8_t data[HE_TYPE_DATA_SIZE];
};
Action s_actions[8];
int s_action_count, s_cursor, s_filter;

bool next_action(he_ActionView* out) {
  while (s_cursor < s_action_count) {
    const Action& a = s_actions[s_cursor++];
    if (a.type != s_filter) continue;
    *out = {a.id, a.type, 2, 0, a.owner_id, -1, a.data};
    return true;
  }
  return false;
}
bool first_action(int type, he_ActionView* out) {
  s_filter = type;
  s_cursor = 0;
  return next_action(out);
}
void add_action(int32_t id, uint8_t type, int32_t owner_id, const uint8_t* data, size_t n) {
  Action& a = s_actions[s_action_count++];
  a = Action{id, type, owner_id, {}};
  memcpy(a.data, data, n);
}

bool scene_pos(uint32_t obj, float out[3]) {
  if (obj == 0 || obj > 16) return false;
  // Distances whose squares sum to values with many significant bits.
  out[0] = 17.3f * obj - 101.7f;
  out[1] = 0.37f * obj * obj;
  out[2] = 250.1f / obj;
  return true;
}
bool no_item(const PlayerRecord*, int) { return false; }
int no_mission(const PlayerRecord*) { return 0; }
void no_takeover(int32_t) {}
bool no_row(int, int, char*, int, int*) { return false; }

// ------------------------------------------------------------------ log

PlayerRecord* person(uint16_t slot) { return gm_GetPlayerBySlot(slot); }

void values_of_person(const PlayerRecord* p) {
  val_f(p->VitInit);
  val_f(p->VitLoss);
  val_f(p->VitMax);
  val_f(p->PersFactor);
  for (int t = 0; t < 5; ++t) {
    val_f(gm_GetPlayerTalent(p, t));
    val_i(gm_GetTalentScaled(p, t));
  }
  val_f(gm_GetTalentPriceFactor(p->Slot));
  val_i(gm_GetPersonMoney(const_cast<PlayerRecord*>(p)));
}

void step_prices() {
  // A second town pays in another coin worth three credits.
  int ducat = gm_FindObjektProtByName("DUKATEN");
  val_i(ducat);
  if (ducat > 0) {
    gm_WaehrungFaktor[ducat] = 3;
    gm_SetTownCoin(1, ducat);
  }
  gm_EvalCoinPrices();
  static const int kQualities[] = {100, 55, 180, 255, 1};
  for (int p = 1; p < GM_OBJ_PROTS; ++p) {
    if (!lpObjektePROT[p].Name[0]) continue;
    for (int q : kQualities) val_f(eval_ObjektPreis2Credits(p, q));
    val_f(gm_GetMarketPrice(p, 0));
    val_f(gm_GetLohnkosten(p));
  }
  print_step("prices");
}

uint16_t s_player, s_spouse, s_child, s_smith, s_elder, s_worker, s_lender_person;

void step_persons() {
  // No executor creates persons yet: the model function runs directly.
  s_player = gm_CreatePlayer(6, -1, -1, 24, nullptr, 0, 0, 0);
  s_spouse = gm_CreatePlayer(5, -1, -1, 22, nullptr, 0, 0, 1);
  s_smith = gm_CreatePlayer(1, -1, -1, 45, nullptr, 49, 0, 2);
  s_elder = gm_CreatePlayer(3, -1, -1, 71, nullptr, 60, 0, 0);
  s_worker = gm_CreatePlayer(2, -1, -1, 33, nullptr, 0, 1, 2);
  s_lender_person = gm_CreatePlayer(1, -1, -1, 52, nullptr, 10, 0, 0);
  s_child = gm_CreatePlayer(5, person(s_player)->PlayerID, person(s_spouse)->PlayerID, 3, nullptr,
                            0, 0, 2);
  // The townsfolk: enough persons that every formula of creation meets many
  // random draws, and more children of the couple.
  static const int kKinds[] = {1, 2, 3, 1, 2, 4};
  for (int i = 0; i < 48; ++i)
    gm_CreatePlayer(kKinds[i % 6], -1, -1, 13 + (i * 7) % 50, nullptr, i % 2 ? 46 + i % 30 : 0,
                    i % 2 ? 0 : 1 + i % 10, 2);
  for (int i = 0; i < 4; ++i)
    gm_CreatePlayer(5, person(s_player)->PlayerID, person(s_spouse)->PlayerID, i, nullptr, 0, 0, 2);
  for (int s = 0; s < GM_PLAYERS; ++s) {
    if (PlayerRecord* p = person(static_cast<uint16_t>(s))) {
      val_i(s);
      values_of_person(p);
    }
  }
  for (int t = 0; t < 5; ++t) {
    val_f(gm_GetTalentMatch(person(s_player), person(s_spouse), t));
    val_f(gm_GetTalentMatch(person(s_smith), person(s_child), t));
  }
  print_step("persons");
}

int32_t id_of(uint16_t slot) { return person(slot) ? person(slot)->PlayerID : -1; }

int32_t s_home, s_smithy, s_tavern, s_lender, s_store;

int32_t built(int slot) { return cm_GetRequestState(slot) == 1 ? cm_GetRequestResult(slot) : -1; }

void step_buildings() {
  int home = cm_RequestCreateGebaeude(5, id_of(s_player), nullptr, 2);
  int smithy = cm_RequestCreateGebaeude(42, id_of(s_smith), nullptr, 2);
  int tavern = cm_RequestCreateGebaeude(3, -1, nullptr, 0);
  int lender = cm_RequestCreateGebaeude(15, id_of(s_lender_person), nullptr, 2);
  int store = cm_RequestCreateGebaeude(10, id_of(s_player), nullptr, 2);
  run({home, smithy, tavern, lender, store});
  s_home = built(home), s_smithy = built(smithy), s_tavern = built(tavern);
  s_lender = built(lender), s_store = built(store);
  // Occupants, in one group: all or none.
  cm_RequestGroupBegin("occupants");
  cm_RequestSetGebOwner(s_home, id_of(s_player), id_of(s_player));
  cm_RequestSetGebOwner(s_smithy, id_of(s_smith), id_of(s_smith));
  cm_RequestSetGebOwner(s_lender, id_of(s_lender_person), id_of(s_lender_person));
  cm_RequestGroupEnd("occupants");
  run({});
  // The tavern was built without the owner-change flag: its check refuses.
  int refused = cm_RequestSetGebOwner(s_tavern, id_of(s_elder), id_of(s_elder));
  run({refused});
  print_step("buildings");
}

void money_values() {
  for (uint16_t s : {s_player, s_spouse, s_smith, s_lender_person, s_worker}) {
    PlayerRecord* p = person(s);
    if (!p) continue;
    val_i(gm_GetPlayerCash(p));
    val_i(gm_GetPersonMoney(p));
    for (int t = 0; t < 2; ++t) val_i(gm_GetPlayerCurrency(p, t));
    val_i(gm_GetPlayerMoneyAll(s));
    char text[32];
    gm_FormatMoney(gm_GetPersonMoney(p), 1, text, sizeof text);
    val_s(text);
  }
  for (int32_t c : {0, 1, 2, 7, 1234567, -4000, 99999}) {
    val_i(gm_FromTownCurrency(c, 1));
    val_i(gm_ToTownCurrency(c, 1));
  }
}

void step_money() {
  int a = cm_RequestMoveWare(id_of(s_player), -1, 0, 25000);
  int b = cm_RequestMoveWare(id_of(s_lender_person), -1, 0, 180000);
  int c = cm_RequestMoveWare(s_lender, -1, 0, 52000);
  int d = cm_RequestMoveWare(id_of(s_smith), -1, 1, 3001);
  run({a, b, c, d});
  // Payments: one the payer can afford, one it cannot (refused by its
  // check), one forced through, and a payment inside a group.
  int e = cm_RequestMoveWare(id_of(s_spouse), id_of(s_player), 0, 7777);
  int f = cm_RequestMoveWare(id_of(s_player), id_of(s_worker), 0, 500);
  int g = cm_RequestForceMoveWare(s_smithy, id_of(s_smith), 1, 1200);
  cm_RequestGroupBegin("wages");
  int h = cm_RequestMoveWare(id_of(s_worker), id_of(s_smith), 1, 333);
  int i = cm_RequestMoveWare(s_home, id_of(s_player), 0, 1111);
  cm_RequestGroupEnd("wages");
  run({e, f, g, h, i});
  money_values();
  print_step("money");
}

void step_vitality() {
  // Float patches of vitality fields and desire deltas, as the yearly
  // update and events will post them.
  struct {
    uint16_t slot;
    int offset;
    float delta;
  } const kAdds[] = {
      {s_player, offsetof(PlayerRecord, VitMax), -37.125f},
      {s_spouse, offsetof(PlayerRecord, VitMax), 0.1f},
      {s_elder, offsetof(PlayerRecord, VitLoss), 3.3333333f},
      {s_child, offsetof(PlayerRecord, VitInit), -1e-3f},
      {s_smith, offsetof(PlayerRecord, PersFactor), 0.0625f},
  };
  for (const auto& a : kAdds) val_i(cm_RequestAddFieldFloat(id_of(a.slot), a.offset, a.delta));
  cm_BeginDesireDeltas(person(s_player));
  for (int d = 0; d < 14; ++d) cm_AddDesireDelta(d, 12.5f - 1.75f * d);
  cm_RequestAddFloats();
  cm_BeginDesireDeltas(person(s_child));
  for (int d = 0; d < 14; ++d) cm_AddDesireDelta(d, 1000.0f / (d + 3));
  cm_RequestAddFloats();
  // Talents rise by a patch of five bytes.
  const uint8_t inc[5] = {3, 0, 7, 1, 250};
  if (cm_BeginFieldPatch(nullptr, id_of(s_worker))) {
    cm_AddFieldIncrement(1, 5, offsetof(PlayerRecord, Talente), inc);
    cm_RequestAddFields();
  }
  run({});
  // Illnesses: drawn by the model, their effect on vitality posted.
  for (uint16_t s : {s_elder, s_smith, s_worker, s_child}) {
    int ill = 0;
    float vit = 0;
    val_i(gm_InfectRandomKrankheit(person(s), &ill, &vit));
    val_i(ill);
    val_f(vit);
    run({});
    if (vit != 0) cm_RequestAddFieldFloat(id_of(s), offsetof(PlayerRecord, VitMax), vit);
    gm_InfectPest(person(s));
    val_i(gm_InfectKrankheitA(person(s)));
    run({});
  }
  val_i(gm_HealRandomKrankheit(person(s_smith)));
  val_i(gm_InfectKrankheitB(person(s_player)));
  run({});
  for (uint16_t s : {s_player, s_spouse, s_smith, s_elder, s_worker, s_child}) values_of_person(person(s));
  print_step("vitality");
}

void step_valuation() {
  for (int prot = 1; prot < GM_GEB_PROTS; ++prot) {
    if (!lpGebaeudePROT[prot].Typ) continue;
    val_i(gm_GetGebaeudeBaseValue(prot));
    val_i(gm_GetWeightedGebaeudeValue(person(s_player), prot));
    for (int cls = 0; cls < 3; ++cls) val_i(gm_GetProtSlotValue(prot, cls));
    for (int bi = -1; bi < 6; ++bi) {
      val_f(gm_GetLohn(person(s_player), prot, bi, bi < 0 ? 1 : -1));
      val_f(gm_GetScaledProtValue(person(s_smith), prot, bi, bi < 0 ? 0 : -1));
    }
  }
  for (int32_t id : {s_home, s_smithy, s_tavern, s_lender, s_store}) {
    GebaeudeInst* g = gm_GetGebaeudeById(id);
    val_i(g ? 1 : 0);
    if (!g) continue;
    for (int pct : {100, 63, 7}) val_i(gm_GetGebaeudeValue(g, pct));
    val_i(gm_GetStockValue(g));
    val_i(gm_GetGebaeudeBeuteWert(g, true));
    int32_t beute[2];
    gm_GetEinbruchBeute(g, beute);
    val_i(beute[0]);
    val_i(beute[1]);
    for (int cls = 0; cls < 3; ++cls) {
      val_i(gm_GetGebaeudeSlotValue(g, cls, false));
      val_i(gm_GetGebaeudeSlotValue(g, cls, true));
    }
    gm_Bilanz b;
    val_i(gm_GetGebaeudeBilanz(g, g->Occupant, &b));
    s_values.add(b.f, sizeof b.f);
  }
  for (uint16_t s : {s_player, s_smith, s_lender_person}) val_i(gm_GetPlayerWealth(s));
  for (int32_t v : {-5, 0, 1000, 32000, 77777, 300000})
    for (int level = 0; level < 4; ++level) val_i(gm_GetEskorteKosten(v, level));
  print_step("valuation");
}

void step_credits() {
  GebaeudeInst* lender = gm_GetGebaeudeById(s_lender);
  if (!lender) {
    print_step("credits");
    return;
  }
  gm_SetI32(lender, 101, 11);  // the lender's base interest
  // Two running credits of the lender; markers of the player's talents.
  uint8_t data[8] = {};
  uint16_t lid = static_cast<uint16_t>(lender->GebID);
  memcpy(data, &lid, 2);
  gm_SetI32(data, 4, id_of(s_smith));
  add_action(501, HE_KREDIT, id_of(s_lender_person), data, sizeof data);
  gm_SetI32(data, 4, id_of(s_spouse));
  add_action(502, HE_KREDIT, id_of(s_lender_person), data, sizeof data);
  const uint8_t marks[][2] = {{0, 2}, {4, 4}, {2, 3}};
  for (const auto& m : marks) add_action(600 + s_action_count, HE_TALENT_MARKER, id_of(s_player), m, 2);
  val_i(gm_CountKredite(lender));
  // Offers to the local player: early in the game the computer lender is
  // topped up by a posted payment, and the offers are kept in its record.
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  for (uint16_t s : {s_player, s_smith, s_player}) {
    int n = gm_GetKreditAngebote(lender, person(s), 3, offers);
    run({});
    val_i(n);
    for (int i = 0; i < n; ++i) {
      val_i(offers[i].amount);
      val_i(offers[i].duration);
      val_i(offers[i].interest);
    }
  }
  int32_t ids[GM_KREDIT_MAX];
  val_i(gm_FindPlayerKredite(s_lender_person, lender, GM_NO_SLOT, ids));
  for (int t = 0; t < 5; ++t) val_f(gm_GetPlayerTalent(person(s_player), t));
  print_step("credits");
}

void step_clock() {
  // The clock command has no executor yet: the time moves on directly.
  static const int kSteps[][3] = {{0, 47, 13}, {3, 12, 59}, {11, 0, 0},  {0, 611, 7},
                                  {24, 1, 1},  {7, 59, 59}, {49, 30, 0}, {0, 0, 3600}};
  for (int lap = 0; lap < 6; ++lap)
    for (const auto& s : kSteps) {
      GameTime from = gm_Now;
      gm_AddTime(&gm_Now, s[0], s[1] + lap, s[2]);
      GameDate d;
      gm_GetDate(&gm_Now, &d);
      s_values.add(&d, sizeof d);
      val_i(gm_GetSeason(&gm_Now));
      val_i(gm_CompareTime(&from, &gm_Now));
      val_i(gm_TimeDiffMinutes(&from, &gm_Now));
      val_i(gm_GetWorkMinutes(&from, &gm_Now));
      val_i(gm_GetDaytimeMinutes(&from, &gm_Now));
    }
  GameTime t = gm_Now;
  gm_SetTimeOfDay(&t, 6, 30, 0);
  gm_AddTimeSpan(&t, 0, 30, 75, 90);
  s_values.add(&t, sizeof t);
  print_step("clock");
}

void step_town() {
  // Scene positions of the buildings (the scene module sets them).
  uint32_t obj = 1;
  for (int32_t id : {s_home, s_smithy, s_tavern, s_lender, s_store})
    if (GebaeudeInst* g = gm_GetGebaeudeById(id)) g->SceneObj = obj++ * 3;
  for (int32_t id : {s_home, s_smithy, s_tavern, s_lender, s_store}) {
    GebaeudeInst* g = gm_GetGebaeudeById(id);
    if (!g) continue;
    for (int type : {1, 2, 5, 6, 17, 18}) {
      GebaeudeInst* n = gm_FindNearestGebaeudeOfType(g, type);
      val_i(n ? n->GebID : -1);
    }
    const int32_t staff[] = {id_of(s_smith), id_of(s_worker), id_of(s_elder)};
    val_f(gm_GetGebaeudeEffizienz(g, 3, staff));
  }
  for (float x : {0.0f, 0.3f, 0.77f, 1.0f})
    for (float y : {0.0f, 0.21f, 0.9f}) val_f(gm_GetPamphletFactor(x, y));
  int32_t order[40];
  gm_ShuffleIndices(40, order);
  s_values.add(order, sizeof order);
  for (int i = 0; i < 16; ++i) {
    val_f(gm_RandFloat());
    val_f(gm_RandSignedSquare());
    val_f(gm_RandFloatSquared());
    val_i(gm_RandomTalent(i * 5));
  }
  // The markets of nine towns made and carried through three yearly
  // passes: levels, productions and prices are floats of the shared state.
  gm_TownPopulationSource = [](int32_t* out) {
    *out = 9000;
    return 1;
  };
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    gm_TownCurves& c = gm_TownInfo[t];
    snprintf(c.Name, sizeof c.Name, "Stadt%d", t);
    for (int i = 0; i < 3; ++i) {
      c.Population[i][0] = 1399 + 3 * i;
      c.Population[i][1] = 2500 + 900 * t + 1300 * i;
      c.Splendour[i][0] = 1399 + 3 * i;
      c.Splendour[i][1] = 7 * t + 11 * i;
    }
  }
  gm_InitMarkets();
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) gm_InitMarketGoods(t);
  for (int year = 0; year < 3; ++year)
    for (int t = 0; t < GM_MARKET_TOWNS; ++t) val_i(gm_UpdateTownPrices(t));
  s_values.add(gm_Markt, sizeof gm_Markt);
  print_step("town");
}

void step_family() {
  // A second child, then the oldest person dies and leaves the tables.
  uint16_t c = gm_CreatePlayer(5, id_of(s_player), id_of(s_spouse), 0, nullptr, 0, 0, 2);
  val_i(c);
  if (PlayerRecord* p = person(c)) values_of_person(p);
  int payout = cm_RequestMoveWare(id_of(c), id_of(s_player), 0, 250);
  run({payout});
  gm_KillPlayer(s_elder, 1);
  val_i(gm_LivePlayers);
  money_values();
  print_step("family");
}

}  // namespace

int main(int argc, char** argv) {
  const char* tree = argc > 1 ? argv[1] : getenv("ORVEK_DATA");
  if (!tree || argc > 2) {
    fprintf(stderr, "usage: lockstep_replay [data tree]\n");
    return 2;
  }
  // Later modules answer "not built yet"; that is expected here and stays quiet.
  err_Open(nullptr, nullptr, "lockstep_replay", 0);
  m_Open(48000);
  char folder[512];
  snprintf(folder, sizeof folder, "%s/data/", tree);
  if (gm_LoadTables(folder) != 0) {
    fprintf(stderr, "lockstep_replay: no tables in %s: %s\n", folder, err_LastMessage());
    return 3;
  }
  gm_Opt = {};
  gm_Opt.static_prices = 1;  // the markets are a later module
  gm_Now = {2, 8, 0, 0};
  gm_CurrentTown = 0;
  gm_NextId = 1000;
  gm_LastCreated = {-1, -1, -1};
  gm_Svc = {first_action, next_action, scene_pos, no_item, no_mission, no_takeover, no_row};
  gm_SeedRandom(20261215);
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1) {
    fprintf(stderr, "lockstep_replay: the command layer did not start: %s\n", err_LastMessage());
    return 4;
  }
  print_step("start");
  step_prices();
  step_persons();
  step_buildings();
  step_money();
  step_vitality();
  step_valuation();
  step_credits();
  step_clock();
  step_town();
  step_family();
  cm_Reset();
  gm_FreeTables();
  return 0;
}
