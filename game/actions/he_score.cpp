// The score broadcast: from 07:00 to 20:00 every hour the standing of the
// leading families goes out as UDP broadcast packets, one header and one
// packet per person, for a score display outside the game. It runs on every
// machine from the clock and changes nothing of the game; its state is
// kept on each machine alone. Only a machine whose setting is on sends.
#include "he_score.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "gm.h"
#include "gm_estate.h"
#include "he_pool.h"
#include "io.h"
#include "nt.h"
#include "sim.h"
#include "txt.h"

int he_ScoreBroadcast = 0;
int (*he_ScoreSend)(const void* data, int length) = [](const void* data, int length) {
  if (nt_BroadcastSocket < 0) nt_OpenBroadcast(NT_DISCOVERY_PORT);
  return nt_SendBroadcast(data, length);
};

namespace {

enum {
  kStartHour = 7, kNightHour = 21, kCategoryText = 4819, kCategories = 5,
  kProfessionMan = 294, kProfessionWoman = 370, kTitleMan = 272, kTitleWoman = 279,
  kOfficeMan = 525, kOfficeWoman = 560, kTitleLevels = 7, kOfficeTypes = 35,
};

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(u >> (8 * k));
}
// The string zero-padded to the width, its last byte always 0.
void put_text(uint8_t* at, int width, const char* s) {
  memset(at, 0, static_cast<size_t>(width));
  if (s) memcpy(at, s, strnlen(s, static_cast<size_t>(width - 1)));
}
void put_text_id(uint8_t* at, int width, int text_id) {
  const char* s = text_id > 0 ? txt_Get(text_id) : nullptr;
  put_text(at, width, s ? s : "");
}
void head(uint8_t* out, uint16_t kind, uint16_t length) {
  put16(out, 1);
  put16(out + 2, kind);
  put16(out + 4, length);
}

const char* town_name() { return io_Game.town_name ? io_Game.town_name() : ""; }

// The day's first broadcast at 07:00 of the day of t.
void at_seven(GameTime* t) { gm_SetTimeOfDay(t, kStartHour, 0, 0); }

}  // namespace

void he_FillScoreHeader(uint8_t out[HE_SCORE_HEADER_SIZE], int persons) {
  memset(out, 0, HE_SCORE_HEADER_SIZE);
  head(out, 3, HE_SCORE_HEADER_SIZE);
  for (int k = 0; k < kCategories; ++k) put_text_id(out + 6 + 24 * k, 24, kCategoryText + k);
  put_text(out + 126, 32, town_name());
  put_text(out + 158, 24, "Verm\xF6gen");
  put_text(out + 182, 24, "Gewinnpunkte");
  out[206] = static_cast<uint8_t>(persons < 0 ? 0 : persons > 8 ? 8 : persons);
}

void he_FillScorePerson(uint8_t out[HE_SCORE_PERSON_SIZE], const ScoreRecord& r, int persons) {
  memset(out, 0, HE_SCORE_PERSON_SIZE);
  head(out, 2, HE_SCORE_PERSON_SIZE);
  const PlayerRecord* p = gm_GetPlayerBySlot(r.slot);
  if (!p) return;
  put32(out + 6, p->PlayerID);
  put32(out + 10, gm_FromTownCurrency(r.wealth, gm_CurrentTown));
  put32(out + 14, r.points);
  out[18] = static_cast<uint8_t>(persons < 0 ? 0 : persons > 8 ? 8 : persons);
  out[19] = p->Kind == 6 || p->Kind == 7 ? 1 : 2;
  for (int k = 0; k < 5; ++k) out[20 + k] = p->Talente[k];
  char name[40];
  snprintf(name, sizeof name, "%s %s", p->FirstName, p->FamilyName);
  put_text(out + 25, 24, name);
  const bool woman = p->Sex != 0;
  put_text_id(out + 49, 32, (woman ? kProfessionWoman : kProfessionMan) + p->Beruf);
  if (p->Stand < kTitleLevels) put_text_id(out + 81, 32, (woman ? kTitleWoman : kTitleMan) + p->Stand);
  const uint8_t offices[2] = {p->Amt, p->Zunft};
  for (int k = 0; k < 2; ++k)
    if (offices[k] && offices[k] < kOfficeTypes)
      put_text_id(out + 113 + 36 * k, 36, (woman ? kOfficeWoman : kOfficeMan) + offices[k]);
}

int he_BroadcastScores() {
  ScoreRecord scores[8];
  int n = 0;
  gm_CalcPlayerScores(&n, scores);
  uint8_t packet[HE_SCORE_HEADER_SIZE];
  he_FillScoreHeader(packet, n);
  // A broadcast goes out whether anybody listens or not; a failed send is
  // not retried.
  he_ScoreSend(packet, HE_SCORE_HEADER_SIZE);
  for (int i = 0; i < n; ++i) {
    he_FillScorePerson(packet, scores[i], n);
    he_ScoreSend(packet, HE_SCORE_PERSON_SIZE);
  }
  return n;
}

void he_AllocGewinnpunkte(Handlung* h) {
  h->State = 0;
  h->Next = gm_Now;
  at_seven(&h->Next);
}

void he_RunGewinnpunkte(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (h->State == 1) {
    gm_AddTime(&h->Next, 24, 0, 0);
    at_seven(&h->Next);
    h->State = 0;
    return;
  }
  if (he_ScoreBroadcast) he_BroadcastScores();
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 1, 0, 0);
  if (h->Next.hour >= kNightHour) h->State = 1;
}

int he_SpawnGewinnpunkte() {
  if (!he_ScoreBroadcast) return 0;
  if (he_ff_Handlung(1, HE_KEY_TYP, HE_GEWINNPUNKTE)) return 1;
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_GEWINNPUNKTE;
  r.Owner = gm_StadtHerr;
  r.Target = -1;
  r.Start = gm_Now;
  for (int32_t& t : r.Teilnehmer) t = -1;
  return cm_RequestCreateHE(&r) >= 0;
}
