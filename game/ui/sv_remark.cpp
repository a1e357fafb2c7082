// What a clicked person says: a word on the town by topic, on what the
// person is doing, or a line of the town talk. The draws are this
// machine's own (the remark is seen by one player only), so they come from
// the local generator and never disturb the shared one.
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "hst.h"
#include "io.h"
#include "lc.h"
#include "sim.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "tb.h"

namespace {

enum { kBase = 3660, kTopic = 15, kTownTalkType = 82, kNoTownTalk = kBase + kTopic * 5 };
enum { kTypeTownHall = 15, kTypeChurch22 = 22, kRoom288 = 288 };

// What an action's remark names besides the speaker.
enum Names { NONE, PERSON, BUILDING_OCCUPANT, BUILDING_IF_OCCUPIED, OCCUPANT_BUILDING };
struct ActionRemark {
  int type, base;
  Names names;
};
constexpr ActionRemark kActionRemarks[] = {
    {20, 3769, NONE},     {24, 3781, PERSON},    {25, 3775, BUILDING_OCCUPANT},  {26, 3802, PERSON},
    {40, 3760, NONE},     {60, 3766, PERSON},    {63, 3763, BUILDING_OCCUPANT},  {64, 3784, BUILDING_IF_OCCUPIED},
    {67, 3787, NONE},     {68, 3772, BUILDING_OCCUPANT}, {72, 3793, NONE},      {73, 3757, BUILDING_OCCUPANT},
    {97, 3790, NONE},     {98, 3778, NONE},      {100, 3796, BUILDING_OCCUPANT}, {101, 3799, NONE},
    {117, 3763, OCCUPANT_BUILDING},
};

bool TownTalkRuns() {
  for (const Handlung& h : Handlungen)
    if (h.Typ == kTownTalkType) return true;
  return false;
}

float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

// The remark about the current action; false when the action has none.
bool ActionText(const PlayerRecord* p, char* text, int size, int* id) {
  const Handlung* h = p->Handlung != -1 ? he_FindById(p->Handlung) : nullptr;
  if (!h) return false;
  for (const ActionRemark& r : kActionRemarks) {
    if (r.type != h->Typ) continue;
    GebaeudeInst* g = nullptr;
    ObjektInst* o = nullptr;
    PlayerRecord* target = nullptr;
    gm_FindById(&g, &o, &target, h->Target);
    const int occupant = g && g->Occupant != GM_NO_SLOT ? (int)g->Occupant : -1;
    if (r.names == BUILDING_IF_OCCUPIED && occupant < 0) return false;
    *id = r.base + LocalRandomInt(3);
    const TextId t = (TextId)*id;
    switch (r.names) {
      case NONE: io_TextToBufferN(text, (size_t)size, t); break;
      case PERSON: io_TextToBufferN(text, (size_t)size, t, target ? (int)target->Slot : -1); break;
      case BUILDING_OCCUPANT:
      case BUILDING_IF_OCCUPIED: io_TextToBufferN(text, (size_t)size, t, (const void*)g, occupant); break;
      case OCCUPANT_BUILDING: io_TextToBufferN(text, (size_t)size, t, occupant, (const void*)g); break;
    }
    return true;
  }
  return false;
}

// A line of the current town talk: the chronicle points past its group of
// six texts; the lines in use are counted from the group's second text.
int TownTalkText(int after) {
  if (after < 6) return kNoTownTalk;
  int k = 0;
  char line[8] = "";
  for (int t = after - 4; t <= after - 1; t++) {
    line[0] = 0;
    io_TextToBufferN(line, sizeof line, (TextId)t);
    if (!line[0]) break;
    k++;
  }
  return after - 5 + LocalRandomInt(k);
}

}  // namespace

int sv_PersonRemark(const PlayerRecord* p, char* text, int size) {
  if (!text || size <= 0) return -1;
  text[0] = 0;
  if (!p) return -1;
  int id = -1;
  if (ActionText(p, text, size, &id)) return id;
  const int group = p->Beruf ? gm_GetProfessionGroup(p->Beruf) : p->ArbeiterKlasse;
  int topic;
  if ((p->Beruf || p->ArbeiterKlasse) && (group == 11 || group == 12)) {
    static const int kRogueTopics[4] = {1, 2, 4, 4};
    topic = kRogueTopics[LocalRandomInt(4)];
  } else {
    topic = 1 + LocalRandomInt(4);
  }
  if (LocalRandomInt(2) == 0 && TownTalkRuns()) return TownTalkText(hst_TownTalkText());
  TownStats s{};
  sim_GetStats(&s);
  const float x = Clamp01(topic == 1 ? s.unemployment
                          : topic == 2 ? sim_GetAverageQuality()
                          : topic == 3 ? s.crime
                                       : s.tax_factor);
  // A town value of exactly 1 would step past the topic's fifteen texts.
  int step = (int)(x * 15.0f);
  if (step > kTopic - 3) step = kTopic - 3;
  return kBase + kTopic * topic + step + LocalRandomInt(3);
}

void sv_LabelHoveredPerson() {
  PlayerRecord* p = sv_GetClickedPerson();
  if (!p) return;
  const int type = gm_GebTyp(lc_CurGebaeude);
  const bool town = !lc_CurGebaeude && !lc_CurObjektGebaeude;
  const bool hall = type == kTypeTownHall;
  const bool church = type == kTypeChurch22 && lc_CurRaum && lc_CurRaum->ObjProt == kRoom288;
  if (!town && !hall && !church) return;
  ch_t* figure = ch_FromHandle(p->Figur);
  if (!figure || !figure->Mesh) return;
  char text[256];
  const int id = sv_PersonRemark(p, text, sizeof text);
  sv_SetObjectLabel(figure->Mesh, id, text[0] ? text : nullptr);
}
