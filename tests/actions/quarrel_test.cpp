// Trials, insults and extortions between persons.
#include "actions_fixture.h"
#include "gm.h"
#include "he.h"

namespace {

// Creates actions that involve two persons and checks what they leave behind: states, flag bits,
// opinions, message boxes and due times. Between posts the action and runs the commands that
// follow. Where time matters, a test then moves the shared clock gm_Now by hand and lets
// he_RunFrameList or he_RunDue act on it. Step carries out the posted commands, so it comes before
// the checks that depend on them. An action that may be freed is looked up again by its saved Id,
// as its pointer may no longer be valid.
enum { kProzess = 44, kBeleidigungMsg = 70, kBeleidigung = 71, kErpressung = 69, kFurcht = 75 };
// Bits of Flags456. An insult sets the same bit on both persons, while an extortion marks its two
// sides with different ones.
enum : uint32_t { kExtorting = 0x100, kExtorted = 0x200, kAffair = 0x400 };

class QuarrelTest : public NoonActionTest {
 protected:
  // Posts the action with two persons in its data; the action made.
  Handlung* Between(int type, int32_t a, int32_t b, uint8_t court = 0) {
    HandlungRequest r = Request(type, a, HE_FLAG_LOCAL);
    r.Start = gm_Now;
    for (int32_t& t : r.Teilnehmer) t = -1;
    // The order decides the roles: accused before accuser, insulter before insulted, extorter
    // before extorted, intimidator before victim.
    memcpy(r.Daten, &a, 4);
    memcpy(r.Daten + 4, &b, 4);
    if (type == kProzess) {
      // Fills the four integers at 8, 12, 16 and 20 with -1, which ends just before the court's
      // byte at 24.
      for (int at = 8; at <= 20; at += 4) he_SetI32(r.Daten, at, -1);
      r.Daten[24] = court;
    }
    const int slot = Create(r);
    Step();  // the states and commands the alloc sent
    return Made(slot);
  }
  static GameTime Date(const Handlung* h) {
    GameTime t;
    // Holds for trials only. The date starts at the odd offset 25, so it is copied out rather than
    // read through a misaligned pointer.
    memcpy(&t, h->Data + 25, sizeof t);
    return t;
  }
  static int Boxes(int32_t to) {
    int n = 0;
    // he_fn_Handlung takes no argument and continues the search he_ff_Handlung began, so the loop
    // must not start another search inside.
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); h; h = he_fn_Handlung()) n += h->OwnerId == to;
    return n;
  }
};

TEST_F(QuarrelTest, TrialsOfOneCourtFallOnConsecutiveDaysAtTen) {
  PlayerRecord& accuser = Person(5);
  const int32_t accuser_id = accuser.PlayerID;
  Handlung* t[3];
  for (Handlung*& h : t) {
    // Each trial needs an accused of its own, since a second one against the same person is
    // refused.
    const int32_t accused = Person(5).PlayerID;
    h = Between(kProzess, accused, accuser_id, 3);
    ASSERT_NE(h, nullptr);
  }
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const GameTime d = Date(t[k]);
    EXPECT_EQ(+d.hour, 10);
    EXPECT_EQ(+d.minute, 0);
    if (k) {
      const GameTime before = Date(t[k - 1]);
      EXPECT_EQ(gm_TimeDiffMinutes(&before, &d), 24 * 60) << "a day after the one before";
    }
  }
  // Another court is free on the first day.
  Handlung* other = Between(kProzess, Person(5).PlayerID, accuser_id, 4);
  ASSERT_NE(other, nullptr);
  const GameTime first = Date(t[0]), free = Date(other);
  // The accuser already has three trials, yet the date is the first day again: days are taken per
  // court, not per accuser.
  EXPECT_EQ(gm_TimeDiffMinutes(&first, &free), 0);
}

TEST_F(QuarrelTest, ASecondTrialOfTheSameAccusedIsRefused) {
  PlayerRecord& me = Person(6);
  const int32_t accuser = Person(5).PlayerID;
  ASSERT_NE(Between(kProzess, me.PlayerID, accuser, 1), nullptr);
  EXPECT_EQ(Boxes(me.PlayerID), 0);
  Handlung* second = Between(kProzess, me.PlayerID, accuser, 1);
  // A refused action is still created and can be found; the refusal shows in its State of -1.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(+second->State, -1) << "it ends at once";
  EXPECT_EQ(Boxes(me.PlayerID), 1) << "the accused is told (text 6100)";
}

TEST_F(QuarrelTest, AnUnansweredInsultIsLetPassAfterTwoHours) {
  PlayerRecord& me = Person(6);
  PlayerRecord& rude = Person(5);
  Handlung* insult = Between(kBeleidigung, rude.PlayerID, me.PlayerID);
  ASSERT_NE(insult, nullptr);
  EXPECT_EQ(+insult->State, 1) << "waiting for the answer";
  EXPECT_TRUE(me.Flags456 & kAffair);
  EXPECT_TRUE(rude.Flags456 & kAffair);
  Handlung* dialog = he_ff_Handlung(1, HE_KEY_TYP, kBeleidigungMsg);
  ASSERT_NE(dialog, nullptr);
  // Saved now because the dialog is freed at the timeout, after which only the Id may be used.
  const int32_t dialog_id = dialog->Id;
  he_RunFrameList();  // opens the dialog
  EXPECT_EQ(+dialog->State, 1);
  gm_AddTime(&gm_Now, 1, 59, 0);
  he_RunFrameList();
  EXPECT_NE(he_FindById(dialog_id), nullptr) << "still waiting";
  // 1:59 and 0:02 make 2:01, just past the two hours.
  gm_AddTime(&gm_Now, 0, 2, 0);
  // Read right before the frame that times out, so that only the timeout can account for the drop.
  const int8_t before = gm_Opinion[rude.Slot][me.Slot];
  he_RunFrameList();
  EXPECT_EQ(he_FindById(dialog_id), nullptr);
  Step();
  EXPECT_EQ(+insult->State, -1);
  EXPECT_FALSE(me.Flags456 & kAffair);
  EXPECT_FALSE(rude.Flags456 & kAffair);
  EXPECT_LT(gm_Opinion[rude.Slot][me.Slot], before);
  // An insult while the affair would run is refused at creation.
  me.Flags456 |= kAffair;
  // Only the insulted person carries the bit here, as the insulter's was cleared above; one
  // engaged party is enough to refuse.
  Handlung* again = Between(kBeleidigung, rude.PlayerID, me.PlayerID);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(+again->State, -1);
}

TEST_F(QuarrelTest, ASecondExtortionEndsAtCreationAndLeavesTheFirstBound) {
  PlayerRecord& ext = Person(5);
  PlayerRecord& a = Person(5);
  PlayerRecord& b = Person(5);
  // A known start makes the price visible: 10 points become 8, so the extortion costs 2.
  ext.APLeft = 10;
  Handlung* first = Between(kErpressung, ext.PlayerID, a.PlayerID);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(+first->State, 2);
  EXPECT_TRUE(ext.Flags456 & kExtorting);
  EXPECT_TRUE(a.Flags456 & kExtorted);
  EXPECT_EQ(+ext.APLeft, 8);
  Handlung* second = Between(kErpressung, ext.PlayerID, b.PlayerID);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(+second->State, -1);
  const int32_t second_id = second->Id;
  // The refused action stays in the list until it falls due. One second past its Next it is run
  // and freed, which must not clear the bits that belong to the first extortion.
  gm_Now = second->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  EXPECT_EQ(he_FindById(second_id), nullptr);
  EXPECT_TRUE(ext.Flags456 & kExtorting) << "the running extortion keeps its bits";
  EXPECT_FALSE(b.Flags456 & kExtorted);
  // After four days the first ends and lets both go.
  gm_Now = first->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  const int32_t first_id = first->Id;
  // Ending may take more than one pass. The limit of three turns an action that never ends into a
  // failed check instead of an endless loop.
  for (int k = 0; k < 3 && he_FindById(first_id); k++) {
    he_RunDue();
    Step();
    gm_AddTime(&gm_Now, 0, 5, 0);
  }
  EXPECT_EQ(he_FindById(first_id), nullptr);
  EXPECT_FALSE(ext.Flags456 & kExtorting);
  EXPECT_FALSE(a.Flags456 & kExtorted);
}

// A day of intimidation binds the intimidator to the intimidated person, in
// that direction only; the human victim is told, and the bond ends with the
// day.
TEST_F(QuarrelTest, AnIntimidationBindsTheTwoForADayInOneDirection) {
  PlayerRecord& bully = Person(5);
  PlayerRecord& me = Person(6);
  PlayerRecord& other = Person(5);
  // The result is 1 when the first person is free to act against the second, and 0 when an
  // intimidation forbids it.
  EXPECT_EQ(he_CheckNoFurcht(bully.PlayerID, me.PlayerID), 1) << "nothing runs yet";
  const GameTime made = gm_Now;
  Handlung* h = Between(kFurcht, bully.PlayerID, me.PlayerID);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gm_TimeDiffMinutes(&made, &h->Next), 24 * 60);
  EXPECT_EQ(Boxes(me.PlayerID), 1) << "the intimidated player hears of it (text 6509)";
  struct Case {
    int32_t actor, victim;
    int free;
  } cases[] = {
      {bully.PlayerID, me.PlayerID, 0},
      {me.PlayerID, bully.PlayerID, 1},
      {bully.PlayerID, other.PlayerID, 1},
      {other.PlayerID, me.PlayerID, 1},
  };
  // Only the intimidator against his victim is blocked; the reverse pair and pairs with a third
  // person stay free.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.actor << " on " << c.victim);
    EXPECT_EQ(he_CheckNoFurcht(c.actor, c.victim), c.free);
  }
  const int32_t id = h->Id;
  gm_Now = h->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  for (int k = 0; k < 3 && he_FindById(id); k++) {
    he_RunDue();
    Step();
    gm_AddTime(&gm_Now, 0, 5, 0);
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(he_CheckNoFurcht(bully.PlayerID, me.PlayerID), 1) << "the day is over";
}

// Without the intimidated person the action ends at once and tells no one.
TEST_F(QuarrelTest, AnIntimidationOfAMissingPersonEndsAtOnce) {
  PlayerRecord& bully = Person(5);
  Handlung* h = Between(kFurcht, bully.PlayerID, 987654);
  ASSERT_NE(h, nullptr);
  // Next is the present time, where a victim who exists would put it 1440 minutes ahead.
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), 0);
  const int32_t id = h->Id;
  for (int k = 0; k < 3 && he_FindById(id); k++) {
    // The clock moves before the run here, because the action is due at the very minute it was
    // made.
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    Step();
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(Boxes(bully.PlayerID), 0);
}

}  // namespace
