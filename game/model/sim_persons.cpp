// The persons' looks (appearance rows and heads), the vitality curve over
// the age, and the yearly pass that ages the population: decay of the
// vitality's maximum, illness counters halved, deaths, births, orphans who
// become masters, and new computer masters while the town has room.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "sim.h"
#include "tb.h"

// Turns a person's sex, age, profession and class into a figure model and a head, and carries the
// town's people through the yearly round. sim_RoundUpdateAll drives that round: it makes servants
// of the newborns, lets sim_UpdatePlayerRound age each eligible person or request the death, and
// then has sim_UpdatePopulationRound balance the numbers. The round does not write the person
// records itself; its changes go out as cm_ requests, and accepted ones are counted. The
// appearance lookups share one set of tables made on first use, and sim_SelectHead builds on them
// to set a portrait.
int32_t sim_CharacterIconsBase = 0;

// A head number in the tables below is a position in this list: 51 is feldarbeiter_kopf, the first
// head of the feldarbeiter group. A name inserted in the middle would shift the heads of the rows
// after it.
const char sim_HeadNames[124][48] = {
    "abt_kopf", "abt_kopf1", "abt_kopf2", "abt_kopf3", "arbeiter_kopf", "arbeiter_kopf1", "arbeiter_kopf2",
    "arbeiter_kopf3", "arbeiterin_kopf", "arbeiterin_kopf1", "armbrustschuetze_kopf", "armbrustschuetze_kopf1",
    "bauer_kopf", "bauer_kopf1", "bauer_kopf2", "bauer1_kopf", "bauerin_kopf", "bauerin_kopf1", "bauerin_kopf3",
    "bettler_kopf", "bettler2_kopf", "bettler3_kopf", "bettler3_kopf1", "buerger_kopf", "buerger_kopf1",
    "buerger2_kopf", "buerger2_kopf1", "buerger3_kopf", "buerger3_kopf1", "buerger3_kopf2", "buerger3_kopf3",
    "buergerin_kopf", "buergerin_kopf1", "buergerin_kopf2", "buergerin2_kopf", "buergerin2_kopf1",
    "buergerin2_kopf2", "buergerin3_kopf", "buergerin3_kopf1", "dick1kopf", "dieb2kopf", "dieb3_kopf",
    "dieb3_kopf1", "dieb4_kopf", "diebkopf", "domherr_kopf", "domherr_kopf1", "domherr_kopf2", "domherr_kopf3",
    "fechter_kopf", "fechter_kopf1", "feldarbeiter_kopf", "feldarbeiter_kopf1", "feldarbeiter_kopf2",
    "feldarbeiterin_kopf3", "feldarbeiterin_kopf3_1", "feldarbeiterin_kopf4", "handwerker_kopf",
    "handwerker_kopf1", "handwerker2_kopf", "handwerker2_kopf1", "handwerker3_kopf", "handwerker3_kopf1",
    "handwerkerin_kopf", "handwerkerin_kopf1", "handwerkerin2_kopf", "handwerkerin2_kopf1", "handwerkerin3_kopf",
    "handwerkerin3_kopf1", "hellebardentraeger_kopf", "hellebardentraeger_kopf1", "holzfaeller_kopf",
    "holzfaeller_kopf1", "holzfaellerin_kopf", "kanonier_kopf", "kanonier_kopf1", "kanonier_kopf3",
    "magd_kopf3e", "magd_kopf3e1", "miner1kopf", "miner2kopf", "miner3_kopf", "minerin_kopf", "minerin2_kopf",
    "musketenschuetze_kopf", "offizier_kopf", "offizier_kopf1", "patrizier_kopf", "patrizier_kopf1",
    "patrizier_kopf2", "patrizier_kopf3", "patrizierin_kopf", "patrizierin_kopf1", "priester_kopf",
    "priester_kopf1", "priester_kopf2", "ratsherr_kopf", "ratsherr_kopf1", "ratsherr_kopf2", "ratsherr2_kopf",
    "ratsherr2_kopf1", "ratsherr2_kopf2", "stallbursche_kopf", "stallbursche_kopf1", "waschfrau_kopf",
    "waschfrau_kopf1", "waschfrau_kopf2", "wirt_kopf", "wirt_kopf1", "wirt2_kopf", "wirt2_kopf1", "wirt3_kopf",
    "wirt3_kopf1", "zigeuner_kopf", "zigeuner_kopf1", "zigeuner_kopf2", "zigeunerin_kopf", "zigeunerin_kopf1",
    "zigeunerin_kopf2", "junge_kopf", "junge2_kopf", "maedchen_kopf", "maedchen2_kopf", "",
};

namespace {

enum { KIND_MASTER = 3, KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_SERVANT = 8, KIND_EXTRA = 10, KIND_DEAD = 15,
       KIND_AVATAR = 16, KIND_SPY = 17, KIND_NEWBORN = 18 };
enum { HE_KILL_PLAYER = 114 };
// The count of living persons is whole, so the town counts as crowded from 653 on, whether the
// test is > or >=.
constexpr float kCrowded = 652.8f;  // 0.85 x 768

// A group of profession rows: one model with its heads for the ids of its ranges.
struct Group {
  const char* model;
  // Head numbers, filled from the front; 255 marks an unused place, and sim_SelectHead stops
  // counting at the first one.
  uint8_t heads[4];
  // First and last profession id, both included; a pair left at 0 is unused.
  uint8_t ranges[3][2];
};
constexpr uint8_t E = 255;

// The ranges cover the ids 1 to 75 without overlap, which gives 75 rows. The last group has no
// range and becomes the row of id 0 that find() falls back to.
constexpr Group kMale[] = {
    {"feldarbeiter_SOLDAT", {51, 52, 53, E}, {{31, 33}}},
    {"arbeiter_MANN", {4, E, E, E}, {{46, 51}, {58, 69}}},
    {"wirt2_DICKER", {109, 110, E, E}, {{70, 75}}},
    {"abt_KUTTE", {3, 1, 2, 0}, {{13, 18}}},
    {"bauer_MANN2", {12, 13, 14, E}, {{19, 24}, {34, 39}}},
    {"dieb4_KUTTE", {43, E, E, E}, {{1, 6}}},
    {"raeubermeister_SOLDAT", {85, 86, 69, 70}, {{40, 45}}},
    {"offizier_SOLDAT", {85, 86, 69, 70}, {{52, 57}}},
    {"buerger3_DICKER", {27, 28, 29, 30}, {{7, 12}, {25, 30}}},
    {"bettler_KUTTE", {19, E, E, E}, {}},
};
// The ids 13 to 18 have no female row. find() answers them with the row of id 0, while
// sim_FindFigureRow returns null.
constexpr Group kFemale[] = {
    {"feldarbeiterin_FRAU", {54, 55, E, E}, {{32, 33}}},
    {"holzfaellerin_FRAU", {73, E, E, E}, {{31, 31}}},
    {"handwerkerin3_FRAU", {67, 68, E, E}, {{46, 51}, {58, 69}}},
    {"magd_FRAU", {77, 78, E, E}, {{70, 75}}},
    {"bauerin_FRAU", {18, 8, E, E}, {{19, 24}, {34, 39}}},
    {"zigeunerin_FRAU", {116, 117, 118, E}, {{1, 6}}},
    {"minerin2_FRAU", {83, E, E, E}, {{40, 45}}},
    {"buergerin_FRAU", {31, 32, 33, E}, {{52, 57}}},
    {"buergerin2_FRAU", {34, 35, 36, E}, {{7, 12}, {25, 30}}},
    {"minerin_FRAU", {82, E, E, E}, {}},
};

struct ClassRow {
  int id;
  const char* model;
  uint8_t heads[4];
};
constexpr uint8_t H4[4] = {57, 58, 59, 60};
// The order matters twice: find() takes the first row of an id, so id 10 yields bergmann2_MANN,
// and row 0 also serves persons who have neither profession nor class.
constexpr ClassRow kMaleClass[] = {
    {12, "bergmann3_MANN", {81, E, E, E}}, {10, "bergmann2_MANN", {80, E, E, E}},
    {11, "bergmann3_MANN", {81, E, E, E}}, {10, "bergmann2_MANN", {80, E, E, E}},
    {9, "holzfaeller_SOLDAT", {71, 72, E, E}}, {10, "stallbursche_MANN", {102, 103, E, E}},
    {17, "handwerker2_MANN", {H4[0], H4[1], H4[2], H4[3]}}, {18, "handwerker_MANN", {59, 60, 57, 58}},
    {23, "handwerker2_MANN", {57, 58, 59, 60}}, {24, "handwerker_MANN", {59, 60, 57, 58}},
    {21, "handwerker2_MANN", {57, 58, 59, 60}}, {22, "handwerker_MANN", {59, 60, 57, 58}},
    {25, "wirt_DICKER", {107, 108, E, E}}, {26, "handwerker_MANN", {59, 60, 57, 58}},
    {4, "priester_KUTTE", {93, 94, 95, E}}, {3, "abt_KUTTE", {3, 1, 2, 0}},
    {14, "buerger2_MANN", {25, 26, E, E}}, {13, "buerger2_MANN", {25, 26, E, E}},
    {1, "zigeuner_MANN2", {113, 114, 115, E}}, {2, "dieb_MANN2", {41, 42, 21, 22}},
    {15, "raeubergeselle_SOLDAT", {124, E, E, E}}, {16, "raeuberlehrling_SOLDAT", {123, E, E, E}},
    {19, "fechter_SOLDAT", {49, 50, E, E}}, {20, "musketenschuetze_SOLDAT", {84, E, E, E}},
    {7, "holzfaeller_SOLDAT", {71, 72, E, E}}, {8, "stallbursche_MANN", {102, 103, E, E}},
    {0, "bettler3_MANN2", {21, 22, E, E}},
};
constexpr ClassRow kFemaleClass[] = {
    {14, "handwerkerin_FRAU", {63, 64, 116, 117}}, {13, "arbeiterin_FRAU", {8, 63, 83, E}},
    {5, "handwerkerin_FRAU", {63, 64, 116, 117}},  {6, "arbeiterin_FRAU", {8, 63, 83, E}},
    {25, "handwerkerin_FRAU", {63, 64, 116, 117}}, {26, "arbeiterin_FRAU", {8, 63, 83, E}},
    {0, "minerin_FRAU", {82, E, E, E}},
};
// Indexed by sex: 0 the boys' row, 1 the girls' row.
constexpr ClassRow kChild[2] = {{0, "holzfaeller_SOLDAT", {119, 120, E, E}}, {0, "Magd_FRAU", {121, 122, E, E}}};
constexpr ClassRow kSpy[3] = {
    {0, "spion_MEDIUM", {123, E, E, E}}, {0, "spion2_MEDIUM", {124, E, E, E}}, {0, "spion2_MEDIUM", {4, E, E, E}}};

// The row starts zeroed and the model name is cut to the field's size, so it stays terminated.
AppearanceRow make(int id, const char* model, const uint8_t heads[4]) {
  AppearanceRow r{};
  r.id = id;
  snprintf(r.model, sizeof r.model, "%s", model);
  memcpy(r.heads, heads, 4);
  return r;
}

// The tables as rows, made once from the groups above.
struct Tables {
  // Must hold the expanded ranges plus the row of id 0: 76 rows for men and 70 for women at
  // present. The constructor does not check the bound.
  AppearanceRow prof[2][80];
  int prof_n[2] = {0, 0};
  // The male class table fills all 27 places, so another row there needs a larger array.
  AppearanceRow cls[2][27];
  int cls_n[2] = {0, 0};
  AppearanceRow child[2], spy[3];
  // Rows for persons with a model of their own, reused in turn: a returned pointer keeps its
  // content until the eighth such lookup after it.
  AppearanceRow ring[8];
  int ring_pos = 0;
  Tables() {
    const Group* groups[2] = {kMale, kFemale};
    int counts[2] = {static_cast<int>(std::size(kMale)), static_cast<int>(std::size(kFemale))};
    for (int s = 0; s < 2; ++s)
      for (int g = 0; g < counts[s]; ++g) {
        const Group& gr = groups[s][g];
        // A group without a first range still gives one row, under id 0.
        if (!gr.ranges[0][0]) prof[s][prof_n[s]++] = make(0, gr.model, gr.heads);
        for (const auto& r : gr.ranges)
          for (int id = r[0]; r[0] && id <= r[1]; ++id) prof[s][prof_n[s]++] = make(id, gr.model, gr.heads);
      }
    for (const ClassRow& r : kMaleClass) cls[0][cls_n[0]++] = make(r.id, r.model, r.heads);
    for (const ClassRow& r : kFemaleClass) cls[1][cls_n[1]++] = make(r.id, r.model, r.heads);
    for (int i = 0; i < 2; ++i) child[i] = make(0, kChild[i].model, kChild[i].heads);
    for (int i = 0; i < 3; ++i) spy[i] = make(0, kSpy[i].model, kSpy[i].heads);
  }
};
Tables& tables() {
  static Tables t;
  return t;
}

// The row of an id, else the table's row of id 0 (its last).
const AppearanceRow* find(const AppearanceRow* rows, int n, int id) {
  for (int i = 0; i < n; ++i)
    if (rows[i].id == id) return &rows[i];
  // A woman with profession 15, for example, ends up here and gets minerin_FRAU.
  for (int i = 0; i < n; ++i)
    if (rows[i].id == 0) return &rows[i];
  return &rows[n - 1];
}

// Accepts null and free slots, so callers can pass a lookup's result straight in.
bool living(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT && p->Alive && p->Kind != KIND_DEAD; }
bool alive_person(int32_t id) {
  const PlayerRecord* p = id == -1 ? nullptr : gm_GetPlayerById(id);
  return living(p);
}
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

// One year's decay of the maximum: the loss is subtracted and a small part, loss / maximum, is
// given back. A maximum of 100 with a loss of 2 and no residence becomes 98 + 0.02 = 98.02. The
// residence lowers the loss: a value of 20 takes off 0.75. A value high enough makes the loss
// negative, and a maximum above 1 then grows.
float decayed_max(const PlayerRecord* p) {
  float k = p->VitLoss;
  if (GebaeudeInst* home = gm_GetResidence(p)) k -= 0.0375f * static_cast<float>(gm_GetGebaeudeSlotValue(home, 8, true));
  float e = p->VitMax;
  // A maximum of 0 has no quotient, so the loss is subtracted alone.
  return e != 0 ? k / e + (e - k) : e - k;
}

// Sends one field as a patch of width bytes at the byte offset in the record. The steps depend on
// each other: a patch that cannot be begun or filled is not requested, and only an accepted
// request is counted.
void set_field(void* rec, int32_t id, int width, int offset, const void* v) {
  if (cm_BeginFieldPatch(rec, id) && !cm_AddFieldSet(width, 1, offset, v) && cm_RequestSetFields() >= 0)
    sim_CountRequest();
}

// Sends two requests: one clears Alive, the other creates the event that handles the death. The
// event names the dying person as owner, as first participant and in its data.
void request_death(const PlayerRecord* p) {
  const uint8_t dead = 0;
  set_field(const_cast<PlayerRecord*>(p), p->PlayerID, 1, offsetof(PlayerRecord, Alive), &dead);
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = HE_KILL_PLAYER;
  req.Owner = p->PlayerID;
  req.Target = -1;
  req.Start = gm_Now;
  req.Flags = 2;
  // Unused participant places must read -1, since the memset left them at 0, which could be taken
  // for an id.
  for (int32_t& t : req.Teilnehmer) t = -1;
  req.Teilnehmer[0] = p->PlayerID;
  memcpy(req.Daten, &p->PlayerID, 4);  // the dying person
  if (cm_RequestCreateHE(&req) >= 0) sim_CountRequest();
}

// Steps the network until the request has ended; its result, -1 refused.
int32_t await(int slot) {
  return sim_AwaitRequest(slot) == CM_DONE ? cm_GetRequestResult(slot) : -1;
}

// An amount of zero or less sends nothing.
void give_coins(int32_t id, int32_t amount) {
  if (amount > 0 && cm_RequestForceMoveWare(id, -1, gm_CurrentTown, amount) >= 0) sim_CountRequest();
}

// heir_kind is set to true when a living child is of kind 5 to 7 and is otherwise left alone, so
// the caller has to start it at false. Null skips that answer.
int count_living_children(const PlayerRecord* p, bool* heir_kind) {
  int n = 0;
  for (int32_t c : p->Children) {
    const PlayerRecord* k = c == -1 ? nullptr : gm_GetPlayerById(c);
    if (!k || !k->Alive || k->Kind == KIND_DEAD) continue;
    ++n;
    if (k->Kind >= 5 && k->Kind <= 7 && heir_kind) *heir_kind = true;
  }
  return n;
}

}  // namespace

// ------------------------------------------------------------ appearance

const AppearanceRow* sim_FindFigureRow(int sex, int beruf) {
  // Unlike find(), this gives no substitute row: a profession outside 1 to 75, or one the sex has
  // no row for, returns null.
  if ((sex != 0 && sex != 1) || beruf < 1 || beruf > 75) return nullptr;
  Tables& t = tables();
  for (int i = 0; i < t.prof_n[sex]; ++i)
    if (t.prof[sex][i].id == beruf) return &t.prof[sex][i];
  return nullptr;
}

// The model is cut to model_size. On a false return neither output was touched, and either may be
// null if it is not wanted.
bool sim_FindAppearanceRow(int sex, int beruf, char* model, int model_size, int* first_head) {
  const AppearanceRow* r = sim_FindFigureRow(sex, beruf);
  if (!r) return false;
  if (model && model_size > 0) snprintf(model, static_cast<size_t>(model_size), "%s", r->model);
  if (first_head) *first_head = r->heads[0];
  return true;
}

// The first matching case wins: a child without profession, a model of the person's own, a spy,
// the profession, the worker class, then the first class row. An unknown slot gets the first male
// class row, so the result is never null.
const AppearanceRow* sim_GetAppearanceRow(int slot) {
  Tables& t = tables();
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return &t.cls[0][0];
  int x = p->Sex ? 1 : 0;
  // A child who already has a profession passes this test and is looked up further down.
  if (!p->Beruf && p->Age < p->VitCrossAge) return &t.child[x];
  if (p->Model[0] && p->Portrait != -1) {
    t.ring_pos = (t.ring_pos + 1) % 8;
    AppearanceRow& r = t.ring[t.ring_pos];
    r.id = 0;
    snprintf(r.model, sizeof r.model, "%.*s", static_cast<int>(sizeof p->Model), p->Model);
    // The portrait is turned back into a head number by taking off the base, and fills all four
    // places. Whichever place sim_SelectHead then picks, the person keeps the same portrait.
    memset(r.heads, static_cast<uint8_t>((p->Portrait - sim_CharacterIconsBase) & 0xFF), 4);
    return &r;
  }
  // Drawn anew at each call, so two lookups of the same spy can give different rows.
  if (p->Kind == KIND_SPY) return &t.spy[RandomInt(3)];
  if (p->Beruf) return find(t.prof[x], t.prof_n[x], p->Beruf);
  if (p->ArbeiterKlasse) return find(t.cls[x], t.cls_n[x], p->ArbeiterKlasse);
  return &t.cls[x][0];
}

void sim_SelectHead(PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return;
  // A figure's head comes from its mesh, which the scene knows; the person
  // keeps its portrait then.
  if (p->Figur) return;
  const AppearanceRow* r = sim_GetAppearanceRow(p->Slot);
  int n = 0;
  while (n < 4 && r->heads[n] != 255) ++n;
  if (!n) return;
  // The choice hangs on the id and not on a draw, so the same row gives a person the same head
  // again: id 10 with three heads takes index 1. The unsigned casts keep the index from becoming
  // negative.
  int i = static_cast<int>(static_cast<uint32_t>(p->PlayerID) % static_cast<uint32_t>(n));
  p->Portrait = sim_CharacterIconsBase + r->heads[i];
}

void gm_ChooseHead(PlayerRecord* p) { sim_SelectHead(p); }

// -------------------------------------------------------------- vitality

float sim_GetVitalityRatio(const PlayerRecord* p) {
  float c = sim_GetAgeCurveValue(p);
  if (c <= 0) return 0;
  return sim_GetVitality(p) / c;
}

// Answers -1 when there is no living person, which keeps that case apart from a ratio of 0.
float gm_GetVitalityRatio(const PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT || !p->Alive || p->Kind == KIND_DEAD) return -1.0f;
  return sim_GetVitalityRatio(p);
}

float sim_GetGesundheit(int slot) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || p->Kind == 0 || p->Kind == 1) return 0;
  float c = sim_GetAgeCurveValue(p);
  if (c <= 0) return 0;
  // Four fifths come from the ratio and one fifth from the curve's height against 1000: vitality
  // 400 on a curve of 500 gives 0.64 + 0.10 = 0.74.
  return sim_GetVitality(p) / c * 0.8f + c * 0.001f * 0.2f;
}

bool sim_IsChild(int slot) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  return p && p->Age < p->VitCrossAge;
}

// Rebuilds the maximum from VitMaxCross, its value at the crossing age, and not from the present
// one, so a person can be made younger as well as older. With a crossing age of 14, age 16 applies
// the loss twice. A residence does not ease the loss here as it does in decayed_max.
void sim_SetPlayerAge(PlayerRecord* p, int age) {
  if (!p || p->Slot == GM_NO_SLOT || age < 0) return;
  float e = p->VitMaxCross, k = p->VitLoss;
  for (int a = static_cast<int>(p->VitCrossAge) + 1; a <= age; ++a)
    if (a > p->VitCrossAge) e = e != 0 ? k / e + (e - k) : e - k;
  // The request adds to the field, so the difference is sent and not the new maximum.
  if (cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, VitMax), e - p->VitMax) >= 0) sim_CountRequest();
  const uint16_t a16 = static_cast<uint16_t>(age);
  set_field(p, p->PlayerID, 2, offsetof(PlayerRecord, Age), &a16);
}

// Counts the yearly losses until the maximum is down to 1, then adds the present age and, for a
// child, the years before the decay begins. A maximum of 3 with a loss of 2 goes to 1.67 and 0.87,
// two years, so a person of 50 gets 52.
int sim_EstimateLifeYears(const PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return 0;
  float e = p->VitMax, k = p->VitLoss;
  int years = 0;
  // A yearly loss that never brings the maximum down would count forever;
  // a thousand years is beyond every life.
  while (e > 1 && years < 1000) {
    e = k / e + (e - k);
    ++years;
  }
  int left = p->Age < p->VitCrossAge ? static_cast<int>(p->VitCrossAge - p->Age) : 0;
  return years + p->Age + left;
}

// ------------------------------------------------------- the yearly pass

float sim_UpdatePlayerRound(PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return -1;
  if (p->Kind == KIND_DEAD) {
    // A dead person's record stays as long as human relatives may still refer to it.
    if (gm_HasNoHumanRelatives(p) && cm_RequestReleaseChr(p->PlayerID, 1) >= 0) sim_CountRequest();
    return -1;
  }
  float a = p->Age, s = p->VitInit, l = p->VitCrossAge, curve;
  if (a <= l) {
    // Up to the crossing age the curve climbs in a straight line from VitInit to VitMax: from 20
    // to 100 with a crossing age of 14, age 7 stands at 60. VitMax itself stays as it is in these
    // years.
    curve = l > 0 ? s + a * (p->VitMax - s) / l : p->VitMax;
  } else {
    float e2 = decayed_max(p);
    if (cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, VitMax), e2 - p->VitMax) >= 0)
      sim_CountRequest();
    curve = e2;
  }
  float v = curve + static_cast<float>(p->VitMod);
  if (uint32_t w = p->Krankheiten) {
    // First bit and width of the nine illness counters packed into one word.
    static const int kBits[9][2] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 3}, {17, 3}, {20, 3}, {23, 2}, {25, 4}};
    uint32_t nw = w;
    for (const auto& b : kBits) {
      uint32_t mask = ((1u << b[1]) - 1) << b[0];
      uint32_t c = (w & mask) >> b[0];
      // Halving rounds down, so a counter of 5 becomes 2 and one of 1 disappears.
      nw = (nw & ~mask) | ((c / 2) << b[0]);
    }
    // The request takes the bits to set and the bits to clear. A counter going from 5 to 2 sets
    // binary 010 and clears 101.
    if (cm_RequestSetFieldBits(p->PlayerID, offsetof(PlayerRecord, Krankheiten), 4, static_cast<int32_t>(nw),
                               static_cast<int32_t>(w & ~nw)) >= 0)
      sim_CountRequest();
  }
  if (v <= 0) {
    request_death(p);
    GebaeudeInst* work = gm_GetWorkplace(p);
    // When the dead person's workplace is held by a human player, that player is told of the loss.
    PlayerRecord* occ = work ? gm_GetPlayerBySlot(work->Occupant) : nullptr;
    if (human(occ) && sim_Svc.message) {
      char text[512];
      const char* t = gm_TextSource ? gm_TextSource(6247) : nullptr;
      snprintf(text, sizeof text, "%s", t ? t : "");
      sim_Svc.message(occ->PlayerID, text, 0, nullptr);
    }
    return 0;
  }
  // Births come before the birthday request, so their age limit is tested against the age of the
  // year now ending.
  sim_UpdateBirths(p);
  const uint16_t a16 = static_cast<uint16_t>(p->Age + 1);
  set_field(p, p->PlayerID, 2, offsetof(PlayerRecord, Age), &a16);
  return v;
}

// BirthProgress grows from round to round; once it is above 1, the next call requests a child and
// starts it over. Only women below kind 10 who are alive, not in Kerker and without the flag
// 0x40000 take part.
void sim_UpdateBirths(PlayerRecord* p) {
  if (!living(p) || p->Sex != 1 || p->Kind >= 10 || p->Kerker || (p->Flags456 & 0x40000)) return;
  float f = p->BirthProgress;
  PlayerRecord* spouse = p->Spouse == -1 ? nullptr : gm_GetPlayerById(p->Spouse);
  if (f > 1) {
    float nf = -0.5f * sim_DriverFloat();
    if (cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, BirthProgress), nf - f) >= 0) sim_CountRequest();
    // The progress was already reset, so without a spouse's record no child comes of it. The
    // spouse need not be alive here, unlike in the growing phase below.
    if (!spouse) return;
    // Names the human parent, the spouse before the mother, because that parent's home, first
    // child and birth scene are treated specially.
    PlayerRecord* hum = human(spouse) ? spouse : human(p) ? p : nullptr;
    PlayerRecord* other = hum == spouse ? p : spouse;
    int sex = 2;
    GebaeudeInst* home;
    if (hum) {
      home = gm_GetResidence(hum);
      if (!home) home = gm_GetResidence(other);
      bool has_child = false;
      for (int i = 0; i < 4; ++i)
        if (hum->Children[i] != -1) has_child = true;
      // A human parent without an entry among the children gets a first child of the same sex;
      // otherwise 2 is passed and no sex is prescribed.
      if (!has_child) sex = hum->Sex;
    } else {
      home = gm_GetResidence(p);
    }
    int32_t hum_id = hum ? hum->PlayerID : -1;
    int32_t child = await(cm_RequestCreateChr(KIND_SERVANT, spouse->PlayerID, p->PlayerID, 0,
                                              home ? home->GebID : -1, 0, 0, sex));
    if (child < 0) return;
    sim_CountRequest();
    PlayerRecord* c = gm_GetPlayerById(child);
    if (hum_id != -1 && c) {
      // The child of a human parent stays a newborn until sim_RoundUpdateAll makes it a servant at
      // the start of a later round.
      const uint8_t k = KIND_NEWBORN;
      set_field(c, c->PlayerID, 1, offsetof(PlayerRecord, Kind), &k);
      GameTime start = gm_Now;
      gm_AddTime(&start, 8, 0, 0);
      // The time of day is overwritten after gm_AddTime, so only its change of date remains; the
      // scene starts on a full hour from 8 to 11.
      start.hour = static_cast<uint16_t>(8 + sim_DriverRandom(4));
      start.minute = 0;
      start.second = 0;
      if (sim_Svc.birth_cutscene) sim_Svc.birth_cutscene(hum_id, child, &start);
    }
    return;
  }
  if (!living(spouse) || p->Age > 38) return;
  bool heir = false;
  int n = count_living_children(p, &heir);
  // Fewer than four living children also keeps the index into kF within its four entries.
  if (heir || n >= 4) return;
  if (human(spouse) && count_living_children(spouse, nullptr) >= 5) return;
  static const float kF[4] = {0.2400154f, 0.2222f, 0.125f, 0.05555f};
  // More children slow the growth. Without children a draw of 0.5 adds 1.5 x 0.24 = 0.36, so from
  // 0 the progress passes 1 after three such rounds and the fourth brings the birth.
  float add = (1 + sim_DriverFloat()) * kF[n];
  if (cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, BirthProgress), add) >= 0) sim_CountRequest();
}

// Tests the ties from the human players' side: no human may name the person as spouse, father,
// mother or child. Null and human players themselves answer false, so they are not removed on the
// strength of this test.
bool sim_HasNoHumanTies(const PlayerRecord* p) {
  if (!p || human(p)) return false;
  for (const PlayerRecord& h : gm_Players) {
    if (h.Slot == GM_NO_SLOT || !human(&h)) continue;
    if (h.Spouse == p->PlayerID || h.Father == p->PlayerID || h.Mother == p->PlayerID) return false;
    int entries = 0;
    bool child = false;
    for (int32_t c : h.Children) {
      if (c != -1) ++entries;
      if (c == p->PlayerID) child = true;
    }
    // A child entry binds only while the human has fewer than five entries.
    if (child && entries < 5) return false;
  }
  return true;
}

// Runs in a fixed order: old masters leave, orphans leave or become masters, an avatar may arrive,
// and then new masters fill the gaps. The later steps rely on the counts kept by the earlier ones.
void sim_UpdatePopulationRound() {
  float N = 0;
  for (const PlayerRecord& p : gm_Players)
    if (living(&p)) ++N;
  // Old computer masters without offices leave the town.
  for (PlayerRecord& p : gm_Players) {
    if (!living(&p) || p.Kind != KIND_MASTER) continue;
    // The age limit is drawn for each master, from 44 to 47, so that they do not all leave at the
    // same age.
    int limit = 44 + sim_DriverRandom(4);
    if (!(p.Age >= limit || N >= kCrowded)) continue;
    if (p.Amt || p.Amt3 || p.Zunft || !sim_HasNoHumanTies(&p)) continue;
    // Takes off more than the whole maximum: with a VitMax of 99.5 the change is -100.
    sim_ChangeVitality(p.Slot, -static_cast<int32_t>(p.VitMax + 1));
    sim_CountRequest();
    // The count was taken before the loop, so each departure is subtracted here; once the town is
    // below the limit, younger masters are spared.
    N -= 1;
  }
  int masters = 0, avatars = 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Alive < 2) continue;
    bool orphan = !alive_person(p.Father) && !alive_person(p.Mother);
    // Must stand before the next branch: in a crowded town an orphan servant without human ties
    // leaves, even if old enough to become a master.
    if (N > kCrowded && p.Kind == KIND_SERVANT && orphan && sim_HasNoHumanTies(&p)) {
      sim_ChangeVitality(p.Slot, -static_cast<int32_t>(p.VitMax + 1));
      sim_CountRequest();
    } else if (p.Kind == KIND_SERVANT && p.Age >= p.VitCrossAge && orphan) {
      const uint8_t k = KIND_MASTER;
      set_field(&p, p.PlayerID, 1, offsetof(PlayerRecord, Kind), &k);
      if (p.Stand < 2) {
        const uint8_t st = 2;
        set_field(&p, p.PlayerID, 1, offsetof(PlayerRecord, Stand), &st);
      }
      // Between 131072 and 262080, in steps of 64.
      give_coins(p.PlayerID, (sim_DriverRandom(2048) + 2048) * 64);
      ++masters;
    } else if (p.Kind >= 2 && p.Kind <= 5) {
      ++masters;
      if (p.Avatar) ++avatars;
    }
  }
  // With five avatars or fewer, one round in four on average asks for another, aged 16 to 19.
  if (avatars <= 5 && sim_DriverRandom(4) == 0) {
    int32_t id = await(cm_RequestCreateChr(KIND_AVATAR, -1, -1, 16 + sim_DriverRandom(4), -1, 0, 0, 2));
    if (id >= 0) {
      give_coins(id, (sim_DriverRandom(8192) + 10000) * 64);
      ++masters;
    }
  }
  if (N > kCrowded) return;
  // From 40 masters on none are added, from 30 to 39 one or two, and below that half of what is
  // missing from 40: 20 masters bring 10 more.
  int make = masters > 39 ? 0 : masters >= 30 ? sim_DriverRandom(2) + 1 : (40 - masters) / 2;
  for (int i = 0; i < make; ++i) {
    // Drawn one by one: the order of a call's arguments is each compiler's own.
    const int rank = sim_DriverRandom(2) + 1;
    int beruf = gm_GetRankCode(sim_DriverRandom(12) + 1, rank);
    int32_t id = await(cm_RequestCreateChr(KIND_MASTER, -1, -1, 20, -1, beruf, 0, 2));
    PlayerRecord* p = id >= 0 ? gm_GetPlayerById(id) : nullptr;
    // A refused request uses up its turn and is not repeated.
    if (!p) continue;
    const uint8_t b = static_cast<uint8_t>(sim_DriverRandom(12) + 10);
    set_field(p, p->PlayerID, 1, offsetof(PlayerRecord, Amt2), &b);
    give_coins(id, (sim_DriverRandom(1024) + 1024) * 64);
  }
}

// Newborns are released first, so those born during this round keep their kind until the next one.
// The population step comes last and sees the outcome of the personal passes.
int sim_RoundUpdateAll() {
  sim_RequestCounter = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_NEWBORN) {
      const uint8_t k = KIND_SERVANT;
      set_field(&p, p.PlayerID, 1, offsetof(PlayerRecord, Kind), &k);
    }
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || !p.Alive || p.Kind >= 10) continue;
    sim_UpdatePlayerRound(&p);
    // The slot is tested again because the pass can step the network and so change the records.
    // Testing for one exact age keeps the change to the grown-up model from being asked again in
    // later years.
    if (p.Slot != GM_NO_SLOT && p.Figur && static_cast<float>(p.Age) == p.VitCrossAge - 1) {
      if (cm_RequestChangeChrModel(p.PlayerID, p.Sex ? "magd_FRAU" : "stallbursche_MANN") >= 0) sim_CountRequest();
    }
  }
  sim_UpdatePopulationRound();
  sim_RequestCounter = 0;
  return 1;
}

void sim_CountAgeBuckets() {
  AgeStatistics s{};
  int children = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (!living(&p) || p.Kind >= 10) continue;
    ++s.living;
    // Ten years to a bucket, the last one open: age 34 falls into 3, age 85 into 7.
    int b = static_cast<int>(p.Age * 0.1f);
    b = b < 0 ? 0 : b > 7 ? 7 : b;
    ++s.buckets[b];
    if (p.Age < p.VitCrossAge) ++children;
    s.vitality[b] += sim_GetVitality(&p);
    s.curve[b] += sim_GetAgeCurveValue(&p);
  }
  for (int b = 0; b < 8; ++b) {
    // The percentage needs the sum of the curve, so it must be taken before the next line turns
    // that sum into an average. Four persons with sums of 300 and 400 give 75 percent and an
    // average curve of 100.
    s.vitality[b] = s.curve[b] != 0 ? s.vitality[b] / s.curve[b] * 100.0f : 0.0f;
    s.curve[b] = s.buckets[b] ? s.curve[b] / static_cast<float>(s.buckets[b]) : 0.0f;
  }
  s.children = s.living ? static_cast<float>(children) / static_cast<float>(s.living) * 100.0f : 0.0f;
  sim_AgeStats = s;
}

// Draws a father and then a mother and creates their child at the given age. Each parent gets at
// most 16 draws; if one is not found, nobody is created and GM_NO_SLOT comes back.
uint16_t sim_PickRandomPlayer(int age) {
  // Chance out of 256 by the number of living children. The comparison is strict, so 96 means 95
  // of 256, and with five or more children the 0 rules the person out.
  static const int kW[6] = {96, 75, 40, 23, 9, 0};
  int32_t parent[2] = {-1, -1};
  for (int who = 0; who < 2; ++who) {
    int c = GM_PLAYERS;
    for (int draw = 0; draw < 16 && parent[who] == -1; ++draw) {
      int slot = RandomInt(c);
      const PlayerRecord& p = gm_Players[slot];
      if (p.Slot == GM_NO_SLOT) {
        // An empty slot narrows the range by a quarter, so later draws fall further forward in the
        // table and hit occupied slots sooner if those are packed there.
        c = c * 3 / 4;
        continue;
      }
      if (p.Kind >= 6 || p.Age < p.VitCrossAge || !living(&p) || p.Sex != who) continue;
      int n = count_living_children(&p, nullptr);
      if (RandomInt(256) + 1 < kW[n > 5 ? 5 : n]) parent[who] = p.PlayerID;
    }
    if (parent[who] == -1) return GM_NO_SLOT;
  }
  return gm_CreatePlayer(0, parent[0], parent[1], age, nullptr, 0, 0, 2);
}
