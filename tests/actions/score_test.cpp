// The score broadcast's packets and its hours, and the politicians: how many
// the weather lets out, who is chosen, and that they are gone at night.
#include <string>
#include <vector>

#include "actions_fixture.h"
#include "ai.h"
#include "d3_weather.h"
#include "gm.h"
#include "gm_estate.h"
#include "he_score.h"
#include "sv_weather.h"

namespace {

// Replaces the broadcast's sender with a recorder and reads the recorded packets back by byte
// offset. An action is driven by setting gm_Now just past its Next and calling he_RunDue; what it
// sent, or what its Data and the persons' flags then hold, is compared with the expected result.
// The politicians have a fixture of their own, which checks the action's slots against the marks
// on the persons. The sender, the setting, the clock and the rain pointer are globals, so the
// fixtures reset them in TearDown, while g_sent is cleared in SetUp.
std::vector<std::vector<uint8_t>> g_sent;
int record_send(const void* data, int length) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  // Copies the bytes, so a recorded packet stays readable whatever the caller does with its buffer
  // afterwards.
  g_sent.emplace_back(b, b + length);
  return 1;
}

// Low byte first, and no bounds check: a test asserts the packet's size before it reads fields.
uint16_t u16(const std::vector<uint8_t>& p, int at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
int32_t i32(const std::vector<uint8_t>& p, int at) {
  // The top byte is widened to unsigned before the shift, since a value of 128 or more would reach
  // the sign bit of an int.
  return static_cast<int32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}
// A zero-padded string field: its text, and whether every byte after it
// (the last one included) is 0.
std::string text(const std::vector<uint8_t>& p, int at, int width, bool* padded = nullptr) {
  std::string s;
  int k = 0;
  for (; k < width && p[at + k]; ++k) s += static_cast<char>(p[at + k]);
  // A text that fills the whole width has no closing 0 and counts as not padded. With width 24 and
  // 23 characters, k stops at 23 and that last byte is still checked.
  bool zeros = k < width;
  for (; k < width; ++k) zeros = zeros && p[at + k] == 0;
  if (padded) *padded = zeros;
  return s;
}

class ScoreTest : public DemoTreeActionTest {
 protected:
  void SetUp() override {
    DemoTreeActionTest::SetUp();
    // A fatal failure in the parent's SetUp only returns from that function, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    LoadTexts("german");
    if (HasFatalFailure()) return;
    // A fixed name, so that the header's town field can be compared with a constant.
    io_Game.town_name = [] { return "Nuernberg"; };
    g_sent.clear();
    saved_send_ = he_ScoreSend;
    he_ScoreSend = record_send;
    he_ScoreBroadcast = 1;
  }
  void TearDown() override {
    he_ScoreSend = saved_send_;
    he_ScoreBroadcast = 0;
    gm_Now = {};
    DemoTreeActionTest::TearDown();
  }
  PlayerRecord& Named(int kind, const char* first, const char* family, int sex) {
    PlayerRecord& p = Person(kind);
    snprintf(p.FirstName, sizeof p.FirstName, "%s", first);
    snprintf(p.FamilyName, sizeof p.FamilyName, "%s", family);
    p.Sex = static_cast<uint8_t>(sex);
    return p;
  }
  int (*saved_send_)(const void*, int) = nullptr;
};

TEST_F(ScoreTest, TheHeaderAndEachPersonsPacketHoldTheirFieldsAtTheirPlaces) {
  PlayerRecord& she = Named(6, "Agnes", "Fugger", 1);
  she.Beruf = 3;
  she.Stand = 2;
  she.Amt = 4;
  for (int k = 0; k < 5; ++k) she.Talente[k] = static_cast<uint8_t>(10 + k);
  PlayerRecord& he = Named(5, "Konrad", "Welser", 0);
  he.Beruf = 5;
  he.Stand = 1;
  Named(1, "Hans", "Nobody", 0);  // a town master has no score
  // The result counts persons, not packets: two persons make three packets, the header first.
  ASSERT_EQ(he_BroadcastScores(), 2);
  ASSERT_EQ(g_sent.size(), 3u) << "a header and a packet for each of the two family heads";

  const std::vector<uint8_t>& h = g_sent[0];
  // The header adds up as 6 bytes of words, five names of 24 up to 126, the town's 32 up to 158,
  // two labels of 24 up to 206, and the count byte: 207.
  ASSERT_EQ(h.size(), 207u);
  EXPECT_EQ(u16(h, 0), 1);
  EXPECT_EQ(u16(h, 2), 3);
  EXPECT_EQ(u16(h, 4), 207);
  bool padded = false;
  EXPECT_EQ(text(h, 126, 32, &padded), "Nuernberg");
  EXPECT_TRUE(padded);
  // The escape ends before the g, which is no hex digit, so the field holds one byte for the
  // umlaut.
  EXPECT_EQ(text(h, 158, 24, &padded), "Verm\xF6gen");
  EXPECT_TRUE(padded);
  EXPECT_EQ(text(h, 182, 24, &padded), "Gewinnpunkte");
  EXPECT_TRUE(padded);
  for (int k = 0; k < 5; ++k) {
    // A field of 24 keeps its last byte for the closing 0, so a longer text is expected cut to 23
    // characters.
    EXPECT_EQ(text(h, 6 + 24 * k, 24, &padded), std::string(txt_Get(4819 + k)).substr(0, 23)) << k;
    EXPECT_TRUE(padded) << k;
  }
  EXPECT_EQ(h[206], 2);

  ScoreRecord scores[8];
  int n = 0;
  // Computed again to learn the order: packet 1 + i must describe scores[i]. Nothing changes the
  // persons between the broadcast and this call.
  gm_CalcPlayerScores(&n, scores);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t>& p = g_sent[1 + i];
    const PlayerRecord& who = *gm_GetPlayerBySlot(scores[i].slot);
    const bool woman = &who == &she;
    ASSERT_EQ(p.size(), 185u);
    EXPECT_EQ(u16(p, 0), 1);
    EXPECT_EQ(u16(p, 2), 2);
    EXPECT_EQ(u16(p, 4), 185);
    const int32_t who_id = who.PlayerID;
    EXPECT_EQ(i32(p, 6), who_id);
    EXPECT_EQ(i32(p, 10), gm_FromTownCurrency(scores[i].wealth, 0));
    EXPECT_EQ(i32(p, 14), scores[i].points);
    EXPECT_EQ(p[18], 2);
    EXPECT_EQ(p[19], woman ? 1 : 2) << "1 for a human, 2 for a computer";
    for (int k = 0; k < 5; ++k) EXPECT_EQ(p[20 + k], who.Talente[k]);
    EXPECT_EQ(text(p, 25, 24), woman ? "Agnes Fugger" : "Konrad Welser");
    // The profession's texts start at a different number for each sex: 370 + 3 = 373 for her, 294
    // + 5 = 299 for him. The titles below work alike, with 279 + 2 and 272 + 1.
    EXPECT_EQ(text(p, 49, 32), std::string(txt_Get((woman ? 370 : 294) + who.Beruf)).substr(0, 31));
    EXPECT_EQ(text(p, 81, 32), std::string(txt_Get((woman ? 279 : 272) + who.Stand)).substr(0, 31));
    // He was given no office, so his field must be empty rather than hold a text for office 0.
    EXPECT_EQ(text(p, 113, 36), woman ? std::string(txt_Get(560 + 4)).substr(0, 35) : "");
    EXPECT_EQ(p[184], 0) << "the last byte of the last field";
  }
}

TEST_F(ScoreTest, ATownWithMoreThanEightFamiliesSendsEightAndANameIsCutToItsField) {
  for (int k = 0; k < 11; ++k) Named(5, "Maximilianus", "Hohenstaufener", 0);
  EXPECT_EQ(he_BroadcastScores(), 8);
  ASSERT_EQ(g_sent.size(), 9u);
  EXPECT_EQ(g_sent[0][206], 8);
  bool padded = false;
  // The full name has 12 + 1 + 14 = 27 characters, of which the field keeps 23.
  EXPECT_EQ(text(g_sent[1], 25, 24, &padded), "Maximilianus Hohenstauf");
  EXPECT_TRUE(padded) << "23 characters and the closing 0";
}

TEST_F(ScoreTest, TheBroadcastGoesOutHourlyFromSevenToTwentyAndOnlyWithTheSetting) {
  Named(6, "Agnes", "Fugger", 1);
  gm_Now = {3, 5, 30, 0};
  HandlungRequest r = Request(HE_GEWINNPUNKTE, -1, 0);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  GameTime next = h->Next;
  EXPECT_EQ(int{next.round}, 3);
  EXPECT_EQ(int{next.hour}, 7);
  EXPECT_EQ(int{next.minute}, 0);
  std::vector<int> hours;
  // The loop ends when the next run falls on day 5; the 40 only bounds it should that day not
  // come.
  for (int k = 0; k < 40; ++k) {
    if (GameTime at = h->Next; at.round >= 5) break;
    gm_Now = h->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    const size_t before = g_sent.size();
    he_RunDue();
    // An hour is noted only if packets went out in this run, as day times 100 plus hour: noon of
    // day 4 is 412.
    if (g_sent.size() > before) hours.push_back(gm_Now.round * 100 + gm_Now.hour);
    // Switched off after the noon run has sent, so 412 is still expected and 413 is not.
    if (gm_Now.round == 4 && gm_Now.hour == 12) he_ScoreBroadcast = 0;
  }
  std::vector<int> want;
  for (int hour = 7; hour <= 20; ++hour) want.push_back(300 + hour);
  for (int hour = 7; hour <= 12; ++hour) want.push_back(400 + hour);
  EXPECT_EQ(hours, want) << "from noon of day 4 the setting is off: the action runs on and sends nothing";
  next = h->Next;
  EXPECT_EQ(int{next.round}, 5);
  EXPECT_EQ(int{next.hour}, 7);
}

TEST(PolitikerWeather, RainAllowsSixAtOnceSnowNineAndADryDayTen) {
  // Rain costs four places and snow one, and the two add up: 10 - 4 - 1 = 5. The loop raises the
  // number already out until one more is refused.
  struct {
    bool rain, snow;
    int most;
  } cases[] = {{false, false, 10}, {true, false, 6}, {false, true, 9}, {true, true, 5}};
  for (const auto& c : cases) {
    int active = 0;
    while (active < 20 && he_PolitikerWeatherAllows(active, c.rain, c.snow)) ++active;
    EXPECT_EQ(active, c.most) << "rain " << c.rain << " snow " << c.snow;
  }
  EXPECT_EQ(he_PolitikerVisitLimit(0, false, false), 2);
  EXPECT_EQ(he_PolitikerVisitLimit(5, true, true), 10);
}

class PolitikerTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    me_ = &Person(6);
    // Twelve candidates are more than the ten a dry day allows, even with one of them excluded, so
    // the limit and not the supply decides the count.
    for (int k = 0; k < 12; ++k) {
      PlayerRecord& p = Person(1);
      p.Flags484 = 1;
      GebaeudeInst* home = Building(2, p);
      ASSERT_NE(home, nullptr);
      // A residence handle is the building's index plus one.
      p.Wohnung = static_cast<gm_Handle>(home - lpGebaeudeINST + 1);
      townsfolk_.push_back(p.PlayerID);
    }
    sim_SeedDriverRandom(5);
    gm_Now = {4, 10, 0, 0};
  }
  void TearDown() override {
    // The pointer refers to a local of the test body, which is gone by now; left set, it would
    // dangle into the next test.
    sv_Rain = nullptr;
    gm_Now = {};
    ActionTest::TearDown();
  }
  Handlung* Make() {
    HandlungRequest r = Request(HE_SIM_POLITIKER, me_->PlayerID, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    r.Target = -1;
    return Made(Create(r));
  }
  static int Active(const Handlung* h) {
    int n = 0;
    // A slot takes 16 bytes of Data: the person's id at 0, his home building's id at 4 and the
    // state bits at 9.
    for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) n += (h->Data[16 * k + 9] & HE_POL_ACTIVE) ? 1 : 0;
    return n;
  }
  int OnTheWay() const {
    int n = 0;
    for (int32_t id : townsfolk_) n += (gm_GetPlayerById(id)->Flags456 & HE_POL_ON_THE_WAY) ? 1 : 0;
    return n;
  }
  // Runs the action at each of its times until the clock reaches the hour;
  // the most politicians out at once.
  int RunUntil(Handlung* h, int round, int hour) {
    int most = 0;
    for (int k = 0; k < 2000; ++k) {
      const GameTime next = h->Next;
      // Looks at Next before moving the clock, so a run due exactly at the given hour is left to
      // the following call. That is why the test goes on to 18 to see the run at 17.
      if (next.round > round || (next.round == round && next.hour >= hour)) break;
      gm_Now = h->Next;
      gm_AddTime(&gm_Now, 0, 0, 1);
      he_RunDue();
      Step();
      Step();
      if (Active(h) > most) most = Active(h);
      EXPECT_EQ(Active(h), OnTheWay()) << "each politician out carries the mark, nobody else";
    }
    return most;
  }
  PlayerRecord* me_ = nullptr;
  std::vector<int32_t> townsfolk_;
};

TEST_F(PolitikerTest, OnARainyDaySixComeOutFromElevenAndAllAreGoneAfterFive) {
  d3t_RainInfo rain{};
  rain.Count = 300;
  sv_Rain = &rain;
  Handlung* h = Make();
  ASSERT_NE(h, nullptr);
  GameTime next = h->Next;
  EXPECT_EQ(int{next.hour}, 11);
  EXPECT_EQ(int{next.minute}, 0);
  for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) EXPECT_EQ(he_GetI32(h->Data, 16 * k), -1);
  // Taken before the first politician goes out, so the later comparison covers the draws made from
  // eleven to five.
  const uint32_t ai_state = ai_RandomSeedValue();
  EXPECT_EQ(RunUntil(h, 4, 11), 0) << "nobody before eleven";
  const int most = RunUntil(h, 4, 17);
  EXPECT_EQ(most, 6);
  EXPECT_EQ(ai_RandomSeedValue(), ai_state) << "the computer players' shared draws are untouched";
  for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) {
    const int32_t id = he_GetI32(h->Data, 16 * k);
    // An id of -1 marks a slot without a person, which has no home to compare.
    if (id == -1) continue;
    const PlayerRecord* p = gm_GetPlayerById(id);
    ASSERT_NE(p, nullptr);
    const int32_t home = gm_GetResidence(p)->GebID;
    EXPECT_EQ(he_GetI32(h->Data, 16 * k + 4), home) << "each goes out from home";
  }
  RunUntil(h, 4, 18);
  EXPECT_EQ(Active(h), 0);
  EXPECT_EQ(OnTheWay(), 0);
  next = h->Next;
  EXPECT_EQ(int{next.round}, 5) << "the next day's round";
  EXPECT_EQ(int{next.hour}, 0);
  EXPECT_EQ(he_FindById(h->Id), h) << "the action stays for the whole game";
}

TEST_F(PolitikerTest, ADryDayLetsTenOutAndAHumanIsNeverChosen) {
  for (int32_t id : townsfolk_) {
    PlayerRecord* p = gm_GetPlayerById(id);
    if (id == townsfolk_[0]) p->Kind = 7;  // another machine's player, who matches the filter
  }
  Handlung* h = Make();
  ASSERT_NE(h, nullptr);
  // Eleven candidates remain without the excluded one, so ten can still be out.
  EXPECT_EQ(RunUntil(h, 4, 17), 10);
  for (int k = 0; k < HE_POLITIKER_SLOTS; ++k) EXPECT_NE(he_GetI32(h->Data, 16 * k), townsfolk_[0]);
}

}  // namespace
