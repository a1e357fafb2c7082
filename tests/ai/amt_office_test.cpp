// The office seats: the moves of persons along the seats through the
// office commands, applications, the open-office list, leaving, the swap,
// the acting rights and the savegame section.
#include <string>

#include "ai_fixture.h"
#include "he.h"
#include "he_pool.h"
#include "msg.h"
#include "txt.h"

namespace {

// Each test starts with empty seats in state AMT_OPEN, because the reset alone leaves them
// AMT_FREE. Tests that call amt_InitAemter again get AMT_FREE seats and must open the ones they
// need.
class OfficeTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
  }
  // A request only posts a command and returns its slot. The seats and the person change when the
  // queue is drained, so the state is read after that.
  int Run(int slot) {
    Drain();
    return cm_GetRequestState(slot);
  }
};

TEST_F(OfficeTest, TheSeatsOfANewGame) {
  // Types 1, 4 and 7 have two seats each, which shifts the numbering: from seat 10 on, the type is
  // the seat index minus 2, so seat 12 is type 10 and seat 36 is type 34.
  const int want[AMT_SEATS] = {1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
  amt_InitAemter();
  for (int k = 0; k < AMT_SEATS; ++k) {
    EXPECT_EQ(amt_Slots[k].type, want[k]) << k;
    // The unary plus hands EXPECT_EQ a copy of the value, where it would otherwise bind a
    // reference to the field itself.
    EXPECT_EQ(+amt_Slots[k].holder, -1);
    EXPECT_EQ(amt_Slots[k].state, AMT_FREE);
  }
  amt_OfficeType t;
  EXPECT_EQ(amt_GetOfficeTypeInfo(27, &t), 1);
  EXPECT_EQ(t.level, 9);
  EXPECT_EQ(t.pay, 100);
  EXPECT_EQ(amt_GetOfficeTypeInfo(35, &t), 0);
  EXPECT_EQ(t.id, 0) << "an unknown type copies row 0";
  EXPECT_EQ(ai_GetAmtLevel(35), -1);
}

// One person climbs, steps down, leaves and takes Zunft seats, each change a
// command 69.
TEST_F(OfficeTest, SeatsRemoveAndMoveAlongTheCareer) {
  PlayerRecord* p = Make(5);
  struct Step {
    const char* what;
    int seat;       // -1: vacate the seat in `vacate`
    int vacate;
    // Expected Amt, Amt2 and Zunft after the step. Amt2 follows a climb but not a descent: moving
    // from type 2 to type 4 leaves it at 2, and losing the council seat leaves it at 15.
    uint8_t amt, career, zunft;
    int left_seat, left_state;  // a seat that must be vacant afterwards, and its state
  } steps[] = {
      {"seated at an entry office", 0, 0, 1, 1, 0, -1, 0},
      {"up a level in the group", 2, 0, 2, 2, 0, 0, AMT_CLOSED},
      {"down into another group: the career stays", 4, 0, 4, 2, 0, 2, AMT_CLOSED},
      {"the head of group 4", 17, 0, 15, 15, 0, 4, AMT_CLOSED},
      {"a Zunft seat beside the council office", 30, 0, 15, 15, 28, -1, 0},
      {"another Zunft seat frees the first", 31, 0, 15, 15, 29, 30, -1},
      {"removed from the council seat", -1, 17, 0, 15, 29, 17, AMT_OPEN},
  };
  // The steps build on each other with the same person, so their order matters: the seat taken in
  // one row is the one that a later row expects to find vacant.
  for (const Step& s : steps) {
    int slot = s.seat >= 0 ? amt_RequestOfficeChange(s.seat, p, 255) : amt_RequestVacate(s.vacate);
    ASSERT_GE(slot, 0) << s.what;
    ASSERT_EQ(Run(slot), CM_DONE) << s.what << ": " << err_LastMessage();
    EXPECT_EQ(p->Amt, s.amt) << s.what;
    EXPECT_EQ(p->Amt2, s.career) << s.what;
    EXPECT_EQ(p->Zunft, s.zunft) << s.what;
    if (s.seat >= 0) {
      EXPECT_EQ(+amt_Slots[s.seat].holder, p->PlayerID) << s.what;
      EXPECT_EQ(amt_Slots[s.seat].state, AMT_HELD) << s.what;
    }
    if (s.left_seat >= 0) {
      EXPECT_EQ(+amt_Slots[s.left_seat].holder, -1) << s.what;
      // A left_state of -1 means that only the missing holder is checked, not the state the seat
      // falls into.
      if (s.left_state >= 0) {
        EXPECT_EQ(amt_Slots[s.left_seat].state, s.left_state) << s.what;
      }
    }
  }
  amt_OfficeType t;
  OfficeSlot seat;
  // The person still holds seat 31, but that is a Zunft seat and does not count as his office
  // here; the lookup by type 29 still finds him.
  EXPECT_EQ(amt_GetOfficeOf(p, &t, &seat), 0) << "no council seat left";
  EXPECT_EQ(amt_GetHolderOfType(29), p);
}

TEST_F(OfficeTest, TwinSeatsShareTheApplicationsUntilOneIsFilled) {
  PlayerRecord* a = Make(5);
  ASSERT_GE(Run(amt_Amtsbewerbung(a, 1)), CM_DONE);
  EXPECT_EQ(a->Amt3, 1);
  // An application names a type, not a seat. Seats 0 and 1 are both type 1, so a single
  // application raises the count on both, and the election to seat 0 must lower it on seat 1 as
  // well.
  EXPECT_EQ(+amt_Slots[0].applicants, 1);
  EXPECT_EQ(+amt_Slots[1].applicants, 1);
  EXPECT_EQ(amt_Amtsbewerbung(a, 2), -1) << "one application at a time";
  ASSERT_EQ(Run(amt_RequestOfficeChange(0, a, 255)), CM_DONE);
  EXPECT_EQ(a->Amt3, 0) << "elected: the application is done";
  EXPECT_EQ(+amt_Slots[1].applicants, 0);
  EXPECT_EQ(amt_Slots[1].state, AMT_CLOSED) << "its last applicant went elsewhere";
}

TEST_F(OfficeTest, AFifthApplicationIsRefused) {
  PlayerRecord* four[4];
  for (PlayerRecord*& p : four) {
    p = Make(5);
    ASSERT_EQ(Run(amt_Amtsbewerbung(p, 3)), CM_DONE);
  }
  EXPECT_EQ(+amt_Slots[3].applicants, 4);
  PlayerRecord* fifth = Make(5);
  EXPECT_EQ(amt_Amtsbewerbung(fifth, 3), -1);
  // Posted anyway, the check refuses it.
  amt_ApplyBody b{fifth->PlayerID, 3, AMT_NO_SEAT, 3};
  // Posting the body directly goes round the refusal in amt_Amtsbewerbung, so here the command's
  // own check has to hold the limit of four and leave both the count and the person alone.
  int slot = cm_RequestAmtsbewerbung(&b);
  EXPECT_EQ(Run(slot), CM_FAILED);
  EXPECT_EQ(+amt_Slots[3].applicants, 4);
  EXPECT_EQ(fifth->Amt3, 0);
  // The open-office list reports the full seat instead of listing it.
  fifth->Amt2 = 2;
  amt_OpenOffice list[8];
  int full = 0;
  // The career of type 2 puts type 3 within reach, so only its four applicants keep it off the
  // list.
  int n = amt_ListOpenOfficesCount(fifth, 8, list, &full);
  EXPECT_EQ(full, 1);
  for (int i = 0; i < n; ++i) EXPECT_NE(list[i].type, 3);
}

TEST_F(OfficeTest, OpenOfficesBoundedByTheCareerBestFirst) {
  PlayerRecord* p = Make(5);
  // Marking every seat as held first makes the three opened below the only ones that can be
  // listed.
  for (OfficeSlot& s : amt_Slots) s.state = AMT_HELD;
  // Three open offices of levels 2, 1 and 3 found in that order.
  amt_Slots[2].state = AMT_OPEN;  // type 2, level 2
  amt_Slots[4].state = AMT_OPEN;  // type 4, level 1
  amt_Slots[7].state = AMT_OPEN;  // type 6, level 3
  p->Amt2 = 6;                    // career level 3
  amt_OpenOffice list[4];
  ASSERT_EQ(amt_ListOpenOffices(p, 4, list), 3);
  EXPECT_EQ(list[0].level, 3);
  EXPECT_EQ(list[1].level, 2);
  EXPECT_EQ(list[2].level, 1);
  // With room for four and only three found, the unused entry is filled with type 0 and factor
  // -100 rather than left as it was.
  EXPECT_EQ(list[3].type, 0);
  EXPECT_FLOAT_EQ(list[3].factor, -100.0f);
  EXPECT_FLOAT_EQ(list[0].factor, -2.5f) << "no office towards group 2";

  // A career of level 3 reaches level 4, not level 5; his own level never.
  amt_Slots[12].state = AMT_OPEN;  // type 10, level 4
  amt_Slots[15].state = AMT_OPEN;  // type 13, level 5
  float f;
  EXPECT_EQ(amt_GetRankFactor(p, 10, &f), 1);
  EXPECT_EQ(amt_GetRankFactor(p, 13, &f), 0);
  // The step up is measured from the office held, not from the career: without an office, the
  // level 3 seat was listed above although his career was already level 3.
  p->Amt = 6;
  EXPECT_EQ(amt_GetRankFactor(p, 9, &f), 0) << "level 3 is no step up from level 3";
  EXPECT_EQ(amt_GetRankFactor(p, 10, &f), 1);
  EXPECT_FLOAT_EQ(f, -5.0f) << "from group 2 to group 4";
}

TEST_F(OfficeTest, LeavingBeforeNoonOpensTheSeatAfterwardsItWaits) {
  struct Case {
    uint16_t hour;
    int minute;
    int state;
  } cases[] = {{11, 59, AMT_OPEN}, {12, 0, AMT_CLOSED}};
  for (const Case& c : cases) {
    amt_InitAemter();
    PlayerRecord* p = Make(5);
    // Despite its name, this person only applies for type 3. The motion on seat 6 is entered in
    // the name of p, the one who leaves.
    PlayerRecord* accuser = Make(5);
    ASSERT_EQ(Run(amt_RequestOfficeChange(5, p, 255)), CM_DONE);
    amt_Slots[6].accuser = p->PlayerID;
    amt_Slots[6].state = AMT_MOVED;
    amt_Slots[3].state = AMT_OPEN;
    ASSERT_EQ(Run(amt_Amtsbewerbung(accuser, 3)), CM_DONE);
    // The clock is set just before leaving because the hour decides the seat's state: 11:59 still
    // opens it, 12:00 already closes it.
    gm_Now = {2, c.hour, c.minute, 0};
    ASSERT_EQ(amt_LeaveOffice(p, 1), 1);
    EXPECT_EQ(+amt_Slots[5].holder, -1);
    EXPECT_EQ(amt_Slots[5].state, c.state) << c.hour << ":" << c.minute;
    EXPECT_EQ(amt_Slots[6].state, AMT_HELD) << "his motion lapses";
    EXPECT_EQ(+amt_Slots[6].accuser, -1);
    EXPECT_EQ(p->Amt, 0);
    // Removal withdraws an application too.
    EXPECT_EQ(amt_RemoveFromOffices(accuser), 1);
    EXPECT_EQ(+amt_Slots[3].applicants, 0);
    EXPECT_EQ(accuser->Amt3, 0);
  }
}

TEST_F(OfficeTest, TheSetSeatCommandIsCheckedUnlessExempt) {
  PlayerRecord* holder = Make(5);
  PlayerRecord* accuser = Make(5);
  ASSERT_EQ(Run(amt_RequestOfficeChange(12, holder, 255)), CM_DONE);
  // This request only enters a motion: the holder keeps the seat, and its state becomes AMT_MOVED
  // with the accuser recorded.
  ASSERT_EQ(Run(amt_RequestResign(holder, accuser)), CM_DONE);
  EXPECT_EQ(amt_Slots[12].state, AMT_MOVED);
  EXPECT_EQ(+amt_Slots[12].accuser, accuser->PlayerID);
  EXPECT_EQ(+amt_Slots[12].holder, holder->PlayerID);
  // A second motion on a seat that carries one is refused.
  EXPECT_EQ(Run(amt_RequestAmt(12, holder, accuser, AMT_MOVED, 1)), CM_FAILED);
  struct Bad {
    const char* what;
    amt_SetBody body;
  } bad[] = {
      {"seat 37", {37, holder->PlayerID, 1, 255, -1}},
      {"seat 255", {255, holder->PlayerID, 1, 255, -1}},
      {"an unknown holder", {13, 99999, 1, 255, -1}},
      {"an unknown accuser", {13, holder->PlayerID, 1, 255, 99999}},
      {"state 9", {13, holder->PlayerID, 9, 255, -1}},
  };
  OfficeSlot before[AMT_SEATS];
  memcpy(before, amt_Slots, sizeof before);
  for (const Bad& b : bad) {
    // The command is executed directly, without the queue, so its return value can be checked. The
    // record is zeroed first, so the bytes after the body are defined.
    uint8_t rec[15] = {};
    memcpy(rec, &b.body, sizeof b.body);
    EXPECT_EQ(amt_ExecOfficeCommand(rec), 0) << b.what;
    EXPECT_EQ(memcmp(before, amt_Slots, sizeof before), 0) << b.what << ": nothing written";
  }
}

// A motion against a human holder tells him who moved it (text 7326 with
// the accuser's slot); a computer holder is told nothing.
TEST_F(OfficeTest, AMotionTellsAHumanHolderWhoMovedIt) {
  he_FreeAll();
  ASSERT_EQ(he_Init(), 0);
  const char* saved = txt_Texts[7326];
  // With a bare "%i" as the text, the box contains nothing but the number passed to it, so it can
  // be compared with the accuser's slot. The old pointer is put back at the end because the table
  // is global.
  txt_Texts[7326] = "%i";
  auto boxes = [](const PlayerRecord* p) {
    std::vector<std::string> texts;
    // he_ff_Handlung starts a search by type and owner slot, and he_fn_Handlung, which takes no
    // arguments, continues that same search until it returns null.
    for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_OWNERSLOT, static_cast<int>(p->Slot)); h;
         h = he_fn_Handlung())
      texts.push_back(he_GetText(h) ? he_GetText(h) : "");
    return texts;
  };
  PlayerRecord* holder = Make(6);
  PlayerRecord* accuser = Make(5);
  ASSERT_EQ(Run(amt_RequestOfficeChange(12, holder, 255)), CM_DONE);
  EXPECT_TRUE(boxes(holder).empty()) << "taking a seat is no motion";
  ASSERT_EQ(Run(amt_RequestResign(holder, accuser)), CM_DONE);
  EXPECT_EQ(boxes(holder), std::vector<std::string>{std::to_string(accuser->Slot)});
  PlayerRecord* master = Make(5);
  ASSERT_EQ(Run(amt_RequestOfficeChange(13, master, 255)), CM_DONE);
  ASSERT_EQ(Run(amt_RequestResign(master, accuser)), CM_DONE);
  EXPECT_TRUE(boxes(master).empty());
  txt_Texts[7326] = saved;
  he_FreeAll();
}

TEST_F(OfficeTest, ASwapCostsTheTablesPriceWhateverTheBodySays) {
  PlayerRecord* payer = Make(6);
  PlayerRecord* a = Make(5);
  PlayerRecord* b = Make(5);
  ASSERT_EQ(Run(amt_RequestOfficeChange(12, a, 255)), CM_DONE);  // type 10
  ASSERT_EQ(Run(amt_RequestOfficeChange(13, b, 255)), CM_DONE);  // type 11
  payer->APLeft = 10;
  // The last field offers a price of 0, yet the swap takes 6 points: 10 become 4. With 5 points
  // left, the same body fails.
  amt_SwapBody body{payer->PlayerID, 12, 13, 0};
  ASSERT_EQ(Run(cm_RequestSwapAemter(&body)), CM_DONE);
  EXPECT_EQ(payer->APLeft, 4);
  EXPECT_EQ(a->Amt, 11);
  EXPECT_EQ(b->Amt, 10);
  EXPECT_EQ(+amt_Slots[12].holder, b->PlayerID);
  payer->APLeft = 5;
  EXPECT_EQ(Run(cm_RequestSwapAemter(&body)), CM_FAILED) << "too few action points";
  EXPECT_EQ(amt_RequestSwapOffices(payer, a, Make(5)), -1) << "the other holds no seat";
  ASSERT_EQ(Run(amt_RequestOfficeChange(15, b, 255)), CM_DONE);  // type 13, level 5
  EXPECT_EQ(amt_RequestSwapOffices(payer, a, b), -1) << "levels differ";
}

TEST_F(OfficeTest, WhoMayActOnWhom) {
  PlayerRecord* p = Make(5);
  // Within a group both lower levels may act on the head, but downwards the right reaches one
  // level only: 3 may act on 2 and 2 on 1, but not 3 on 1.
  struct Case {
    uint8_t own;
    int type;
    int may;
  } cases[] = {
      {1, 3, 1},   // entry level on the head
      {2, 3, 1},   // middle level on the head
      {3, 2, 1},   // head on the middle level
      {2, 1, 1},   // middle on the entry level
      {3, 1, 0}, {1, 2, 0}, {2, 2, 0},
      {1, 6, 0},   // another group
      {28, 29, 0}, // Zunft masters are all level 4
      {0, 3, 0},
  };
  for (const Case& c : cases) {
    p->Amt = c.own;
    EXPECT_EQ(amt_MayActOn(p, c.type), c.may) << int(c.own) << " on " << c.type;
  }
}

TEST_F(OfficeTest, TheSeatSectionRoundTripsAndRefusesOtherCounts) {
  PlayerRecord* p = Make(5);
  ASSERT_EQ(Run(amt_RequestOfficeChange(20, p, 255)), CM_DONE);
  amt_Slots[3].applicants = 2;
  std::string buf(1024, '\0');
  t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), "wbn");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(amt_fio_SaveAemter(f), 1);
  int n = vfs_fclose(f);
  // The section is a 4-byte count followed by 37 records of 15 bytes: 4 + 37 x 15 = 559.
  ASSERT_EQ(n, 559);
  OfficeSlot saved[AMT_SEATS];
  memcpy(saved, amt_Slots, sizeof saved);
  amt_InitAemter();
  f = vfs_OpenMemory(buf.data(), 559, "rbn");
  ASSERT_EQ(amt_fio_LoadAemter(f), 1);
  vfs_fclose(f);
  // Loading only stages the section; the running seats change at the commit.
  amt_fio_CommitAemter();
  EXPECT_EQ(memcmp(saved, amt_Slots, sizeof saved), 0);

  struct Bad {
    const char* what;
    // Records start at byte 4. Within a record the seat index is at 0, the type at 5, the
    // applicants at 6 and the state at 10, so the type of record 2 is at 9 + 15 x 2 = 39.
    int offset;
    uint8_t value;
  } bad[] = {{"count 36", 0, 36}, {"a seat index out of place", 4 + 15 * 3, 9},
             {"a changed seat type", 9 + 15 * 2, 20}, {"state 5", 14 + 15 * 4, 5},
             {"5 applicants", 10 + 15 * 1, 5}};
  for (const Bad& b : bad) {
    std::string copy = buf.substr(0, 559);
    copy[b.offset] = static_cast<char>(b.value);
    amt_InitAemter();
    f = vfs_OpenMemory(copy.data(), 559, "rbn");
    EXPECT_EQ(amt_fio_LoadAemter(f), 0) << b.what;
    vfs_fclose(f);
    amt_fio_CommitAemter();
    // The saved section has a holder on seat 20, so -1 shows that a commit after a refused load
    // applied nothing, not even the seats before the bad byte.
    EXPECT_EQ(+amt_Slots[20].holder, -1) << b.what << ": the running seats stay";
  }
}

}  // namespace
