// The council's round-end business: which groups have motions or elections,
// the computer members' votes, the normalising of the seats afterwards, the
// computer candidates for open offices, the salary sum and the list of
// offices a player could apply for. The round-end functions run on the
// machine that leads the game; every seat change goes out as an office
// command and is awaited before the next, so all machines apply the same
// changes in the same order.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "amt.h"
#include "amt_session.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "sim.h"
#include "tb.h"
#include "txt.h"

namespace {

enum { KIND_HUMAN = 6, KIND_REMOTE = 7, KIND_CANDIDATE = 19, KIND_COMPUTER = 3, LAW_SALARY = 14,
       TEST_NONE = 255, GROUP_SEATS = 6, FIRST_ZUNFT_TYPE = 28 };

PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
bool living(const PlayerRecord* p) { return p && p->Alive; }
bool free_human(const PlayerRecord* p) {
  return p && (p->Kind == KIND_HUMAN || p->Kind == KIND_REMOTE) && p->Kerker == 0;
}
bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }

// Runs the command layer until the request is no longer pending. A request
// that could not be posted is not awaited; the wait gives up when the
// connection is gone.
int await(int slot) { return sim_AwaitRequest(slot) == CM_DONE; }

int set_seat(int seat, const PlayerRecord* holder, int state) {
  return await(amt_RequestAmt(seat, holder, nullptr, state, TEST_NONE));
}

void opinion(const PlayerRecord* m, const PlayerRecord* h, int delta) {
  cm_RequestChangeOpinion(m->PlayerID, h->PlayerID, delta, GM_OPINION_REMEMBER);
}

// One field of a person set to a value by a field patch (command 23).
int set_byte(PlayerRecord* p, int offset, uint8_t v) {
  if (!cm_BeginFieldPatch(p, p->PlayerID) || cm_AddFieldSet(1, 1, offset, &v)) return -1;
  return cm_RequestSetFields();
}

bool holds_council_office(const PlayerRecord* p) { return p->Amt > 0 && p->Amt < FIRST_ZUNFT_TYPE; }

// The program run's candidate sex: 2 until the first candidate draws it.
int g_candidate_sex = 2;

constexpr float k_salary_factor[5] = {1.1f, 1.05f, 1.0f, 0.95f, 0.9f};

}  // namespace

// ------------------------------------------------------------ votes

int amt_CalcVoteForCandidate(const PlayerRecord* voter, const PlayerRecord* first, const PlayerRecord* second,
                             int* margin) {
  if (margin) *margin = 0;
  if (!voter || !first || !second) return 2;
  if (voter == second) return 0;
  if (voter == first) return 1;
  const float s1 = gm_GetSympathy(first->Slot, voter->Slot, 1), s2 = gm_GetSympathy(second->Slot, voter->Slot, 1);
  const float t1 = gm_GetPlayerTalent(first, 4), t2 = gm_GetPlayerTalent(second, 4);
  if (margin)
    *margin = std::fabs(static_cast<float>(static_cast<int>(t1 - t2))) * 0.33f <
                      std::fabs(static_cast<float>(static_cast<int>(s1 - s2))) * 0.66f
                  ? 1
                  : 2;
  const float a = t1 * 0.34f + s1 * 0.66f, b = t2 * 0.34f + s2 * 0.66f;
  if (a - 5.0f > b) return 1;
  if (b - 5.0f > a) return 0;
  return 2;
}

int32_t amt_CalcVoteAmongCandidates(int seat, const PlayerRecord* voter, const int32_t candidates[4], float* best) {
  if (best) *best = 0;
  OfficeSlot s;
  if (!voter || !amt_GetSlot(seat, &s)) return -1;
  float score[4];
  PlayerRecord* c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = person(candidates[i]);
    float f;
    score[i] = c[i] && amt_GetRankFactor(c[i], s.type, &f) ? gm_GetSympathy(c[i]->Slot, voter->Slot, 1) + f : -1000.0f;
  }
  float top = -10.0f;
  int winner = -1;
  bool tie = false;
  for (int i = 0; i < 4; ++i) {
    if (score[i] <= -10.0f) continue;
    if (score[i] > top) {
      top = score[i];
      winner = i;
      tie = false;
    } else if (score[i] == top) {
      tie = true;
    }
  }
  if (winner < 0) return -1;
  if (best) *best = top;
  if (!tie) return c[winner]->PlayerID;
  // The vote is counted on the leading machine alone.
  const int r = sim_DriverRandom(4);
  for (int k = 0; k < 4; ++k) {
    int i = (r + k) % 4;
    if (c[i] && score[i] == top) return c[i]->PlayerID;
  }
  return -1;
}

// ------------------------------------------------------------ agenda

int amt_IsElectionValid(int group, const OfficeSlot* seat) {
  if (!seat || seat->state != AMT_MOVED) return 0;
  PlayerRecord* a = person(seat->accuser);
  PlayerRecord* h = person(seat->holder);
  if (!living(a) || a->Kerker != 0 || !living(h)) return 0;
  OfficeSlot list[GROUP_SEATS];
  int n = amt_ListSlotsByGroup(group, GROUP_SEATS, list);
  for (int i = 0; i < n; ++i)
    if (list[i].holder == a->PlayerID) return 1;
  return 0;
}

namespace {

// Business and human flags of the group's election seats: any applicant
// gives business, a free human applicant the human flag.
void election_business(const OfficeSlot* list, int n, bool* business, bool* human) {
  for (int i = 0; i < n; ++i) {
    const OfficeSlot& s = list[i];
    if (s.state != AMT_OPEN || s.applicants <= 0) continue;
    for (const PlayerRecord& p : gm_Players) {
      if (!used(p) || p.Amt3 != s.type) continue;
      *business = true;
      if (free_human(&p)) {
        *human = true;
        break;
      }
    }
  }
}
void holder_humans(const OfficeSlot* list, int n, bool* human) {
  for (int i = 0; i < n; ++i)
    if (free_human(person(list[i].holder))) *human = true;
}

}  // namespace

int amt_HasSessionBusiness(int group) {
  OfficeSlot list[GROUP_SEATS];
  const int n = amt_ListSlotsByGroup(group, GROUP_SEATS, list);
  bool business = false, human = false;
  for (int i = 0; i < n; ++i)
    if (amt_IsElectionValid(group, &list[i])) business = true;
  election_business(list, n, &business, &human);
  if (business) holder_humans(list, n, &human);
  return human ? 1 : 0;
}

int amt_CheckSessionAgenda() {
  int result = 0;
  for (int group = 6; group >= 1; --group) {
    OfficeSlot list[GROUP_SEATS];
    int n = amt_ListSlotsByGroup(group, GROUP_SEATS, list);
    bool business = false, human = false;
    for (int i = 0; i < n; ++i) {
      const OfficeSlot& s = list[i];
      if (s.state != AMT_MOVED) continue;
      PlayerRecord* a = person(s.accuser);
      PlayerRecord* h = person(s.holder);
      if (living(a) && living(h)) business = true;
      else if (living(a)) set_seat(s.index, nullptr, AMT_CLOSED);
      else set_seat(s.index, h, AMT_HELD);
    }
    // The motions just dropped or closed are no longer on the list.
    n = amt_ListSlotsByGroup(group, GROUP_SEATS, list);
    election_business(list, n, &business, &human);
    if (business) holder_humans(list, n, &human);
    if (human) result = 1;
    else if (business && result == 0) amt_CountVotes(group, n, list);
  }
  return result;
}

int amt_CountVotes(int group, int n, const OfficeSlot* seats) {
  if (!seats || n <= 0) return 0;
  if (n > GROUP_SEATS) n = GROUP_SEATS;
  (void)group;
  // The voters: holders of the listed seats who hold a council office and
  // are free.
  auto voter = [&](int i) -> PlayerRecord* {
    PlayerRecord* m = person(amt_Slots[seats[i].index].holder);
    return m && holds_council_office(m) && m->Kerker == 0 ? m : nullptr;
  };
  for (int k = 0; k < n; ++k) {
    const OfficeSlot s = amt_Slots[seats[k].index];
    if (s.state != AMT_MOVED) continue;
    PlayerRecord* h = person(s.holder);
    PlayerRecord* a = person(s.accuser);
    if (!living(h) || !living(a)) continue;
    int vote[GROUP_SEATS];
    PlayerRecord* who[GROUP_SEATS];
    int yes = 0, no = 0;
    for (int i = 0; i < n; ++i) {
      who[i] = voter(i);
      vote[i] = who[i] ? amt_CalcVoteForCandidate(who[i], h, a, nullptr) : -1;
      yes += vote[i] == 0;
      no += vote[i] == 1;
    }
    const bool deposed = yes > no;
    for (int i = 0; i < n; ++i) {
      if (!who[i] || who[i] == h || vote[i] < 0) continue;
      if (deposed) {
        if (vote[i] == 0) {
          opinion(who[i], h, -10);
          opinion(who[i], h, -4);
        } else {
          opinion(who[i], h, vote[i] == 1 ? 10 : -4);
        }
      } else {
        opinion(who[i], h, vote[i] == 0 ? -20 : vote[i] == 1 ? 20 : 4);
      }
    }
    if (deposed) set_seat(s.index, nullptr, AMT_OPEN);
    else set_seat(s.index, h, AMT_HELD);
  }
  for (int k = 0; k < n; ++k) {
    const OfficeSlot s = amt_Slots[seats[k].index];
    if (s.state != AMT_OPEN || s.applicants <= 0) continue;
    int32_t cand[4] = {-1, -1, -1, -1};
    int c = 0;
    const int want = s.applicants < 4 ? s.applicants : 4;
    for (const PlayerRecord& p : gm_Players)
      if (c < want && used(p) && p.Amt3 == s.type) cand[c++] = p.PlayerID;
    if (c == 0) continue;
    int32_t elected = cand[0];
    if (c > 1) {
      int votes[4] = {};
      for (int i = 0; i < n; ++i) {
        PlayerRecord* m = person(amt_Slots[seats[i].index].holder);
        if (!m || m->Kerker != 0 || !amt_MayActOn(m, s.type)) continue;
        const int32_t v = amt_CalcVoteAmongCandidates(s.index, m, cand, nullptr);
        for (int j = 0; j < c; ++j)
          if (v != -1 && cand[j] == v) votes[j]++;
      }
      int most = 0, leaders = 0;
      for (int j = 0; j < c; ++j) most = votes[j] > most ? votes[j] : most;
      for (int j = 0; j < c; ++j) leaders += votes[j] == most;
      int start = leaders > 1 ? sim_DriverRandom(c) : 0;
      for (int j = 0; j < c; ++j) {
        int i = (start + j) % c;
        if (votes[i] == most) {
          elected = cand[i];
          break;
        }
      }
    }
    set_seat(s.index, person(elected), AMT_HELD);
  }
  return 1;
}

int amt_ValidateAemter() {
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    const OfficeSlot s = amt_Slots[k];
    PlayerRecord* h = person(s.holder);
    if (living(h)) {
      if (s.state != AMT_HELD) set_seat(k, h, AMT_HELD);
      continue;
    }
    if (s.state != AMT_OPEN) await(amt_RequestVacate(k));
    if (h && h->Amt != 0) await(set_byte(h, offsetof(PlayerRecord, Amt), 0));
  }
  for (PlayerRecord& p : gm_Players)
    if (used(p) && p.Amt3 != 0) set_byte(&p, offsetof(PlayerRecord, Amt3), 0);
  return 1;
}

// ------------------------------------------------------------ candidates

int amt_FindOpenOffice(int highest) {
  if (highest <= 0) return 0;
  if (highest > 27) highest = 27;
  for (int type = highest; type >= 1; --type) {
    OfficeSlot s;
    if (amt_GetSlotByType(type, &s) && s.state == AMT_OPEN && s.applicants <= 1) return type;
  }
  return 0;
}

int amt_GetCandidateProfile(int type, amt_CandidateProfile* out) {
  static constexpr amt_CandidateProfile k_profiles[3] = {
      {16, 28, 32000, 192000, 2, 3, 1, 2},
      {21, 30, 160000, 640000, 2, 4, 2, 4},
      {24, 30, 640000, 1600000, 3, 5, 3, 5},
  };
  const int g = amt_GetOfficeGroup(type);
  if (g < 1 || g > 6 || type >= FIRST_ZUNFT_TYPE) return 0;
  if (out) *out = k_profiles[g <= 3 ? 0 : g <= 5 ? 1 : 2];
  return 1;
}

namespace {
// Candidates are made on the driving machine alone: their draws come from
// its own generator and reach the others only as the commands they lead
// to, so the shared generator stays alike on every machine.
int span(int lo, int hi) { return lo + sim_DriverRandom(hi - lo + 1); }
}  // namespace

int amt_CreateCandidate(int type) {
  amt_CandidateProfile p;
  if (!amt_GetCandidateProfile(type, &p)) return -1;
  if (g_candidate_sex == 2) g_candidate_sex = sim_DriverRandom(2);
  const int sex = g_candidate_sex;
  const int age = span(p.min_age, p.max_age);
  const int level = span(p.min_level, p.max_level);
  const int group = sim_DriverRandom(12) + 1;
  const int slot = cm_RequestCreateChr(KIND_CANDIDATE, -1, -1, age, -1, gm_GetRankCode(group, level), 0, sex);
  g_candidate_sex = 1 - g_candidate_sex;
  return slot;
}

int amt_SetupCandidate(PlayerRecord* c, int type) {
  amt_CandidateProfile p;
  if (!c || c->Slot == GM_NO_SLOT || c->Kind != KIND_CANDIDATE || !amt_GetCandidateProfile(type, &p)) return 0;
  // A whole-number draw reaches 65535 only; the money span is up to 1440000.
  const int32_t money =
      p.min_money + static_cast<int32_t>(std::lround(sim_DriverFloat() * (p.max_money - p.min_money)));
  cm_RequestForceMoveWare(c->PlayerID, -1, gm_CurrentTown, money);
  const uint8_t title = static_cast<uint8_t>(span(p.min_title, p.max_title));
  const uint8_t kind = KIND_COMPUTER, career = static_cast<uint8_t>(type);
  if (cm_BeginFieldPatch(c, c->PlayerID) && !cm_AddFieldDelta(1, 1, offsetof(PlayerRecord, Stand), &title) &&
      !cm_AddFieldDelta(1, 1, offsetof(PlayerRecord, Kind), &kind) &&
      !cm_AddFieldDelta(1, 1, offsetof(PlayerRecord, Amt2), &career))
    cm_RequestAddFields();
  // Posted behind the patch, not awaited: this runs inside the daily event,
  // itself inside a clock command, and waiting there would run the
  // commands that follow before the rest of that clock step on this machine
  // alone. The application reads nothing the patch changes; its command is
  // checked where it runs, after the patch.
  amt_Amtsbewerbung(c, type);
  return 1;
}

int amt_CandidateSex() { return g_candidate_sex; }
void amt_ResetCandidateSex() { g_candidate_sex = 2; }

// ------------------------------------------------------------ salaries

int32_t amt_CalcSalaries() {
  Gesetz law{};
  int v = gs_GetGesetz(LAW_SALARY, &law) ? law.value : 2;
  const float f = k_salary_factor[v < 0 ? 0 : v > 4 ? 4 : v];
  int32_t sum = 0;
  for (const OfficeSlot& s : amt_Slots) {
    if (s.holder == -1) continue;
    amt_OfficeType t;
    if (!amt_GetOfficeTypeInfo(s.type, &t)) continue;
    // The same float product the round's payment uses.
    sum += static_cast<int32_t>(f * t.pay * 3200.0f);
  }
  return sum;
}

// ------------------------------------------------------------ office list

int amt_ShowOfficeList(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(static_cast<uint16_t>(slot));
  if (!p || p->Stand < 2) return 1;
  amt_OpenOffice offices[GROUP_SEATS];
  const int n = amt_ListOpenOffices(p, GROUP_SEATS, offices);
  if (n <= 0) return 1;
  char text[HE_MSG_BUFFER];
  int len = snprintf(text, sizeof text, "%s", txt_Get(4073));
  for (int i = 0; i < n && len >= 0 && len < static_cast<int>(sizeof text); ++i)
    len += snprintf(text + len, sizeof text - len, "%s$A", txt_Get(525 + offices[i].type));
  if (he_MessageBox(p->PlayerID, -1, text, 1, 0, nullptr) < 0) {
    err_Message("amt_ShowOfficeList(): the office list could not be posted");
    return 0;
  }
  return 1;
}
