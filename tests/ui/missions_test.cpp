// Missions: the table, the lockstep picks, the active entries and their
// savegame section, and the conditions on the demo model tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "auf.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "mem.h"
#include "sv_control.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

// ORVEK_DATA names the folder above data; without it the current directory is used. The closing
// slash belongs to the path that gm_LoadTables is given.
std::string MissionsDemoFolder() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/data/";
}

// Gives every test an empty mission table, mode 0 and seed 1, because table, mode and seed are
// globals that the previous test has changed. The allocator is opened when needed and left open.
class MissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_IsOpen()) m_Open(48000);
    auf_InitAuftraege();
    auf_SetModus(0);
    auf_SetSeed(1);
  }
  void TearDown() override {
    auf_InitAuftraege();
    auf_SetModus(255);
  }
};

// A draw first advances the seed to seed * 1103515245 + 12345, then returns ((seed >> 16) % 32767)
// % n. From 0 the seed becomes 12345, whose upper half is 0, so the draw is 0. Any change to this
// rule would alter the picks made from a given seed.
TEST_F(MissionsTest, RandomFromSeedZeroStartsAt12345) {
  auf_SetSeed(0);
  EXPECT_EQ(auf_Random(10), 0);
  EXPECT_EQ(auf_GetSeed(), 12345u);
  // The next value follows the same rule from the new seed.
  uint32_t s = auf_GetSeed() * 1103515245u + 12345u;
  EXPECT_EQ(auf_Random(1000), static_cast<int>(((s >> 16) % 32767u) % 1000u));
}

TEST_F(MissionsTest, GroupsAndRows) {
  // The sizes add up to 47, which fits the numbers 1 to 49 without the gaps 23 and 42.
  const int sizes[6] = {4, 8, 8, 8, 12, 7};
  for (int g = 0; g < 6; ++g) EXPECT_EQ(auf_CountAuftraegeInGruppe(g), sizes[g]) << "group " << g;
  EXPECT_EQ(auf_CountAuftraegeInGruppe(6), 0);
  EXPECT_EQ(auf_CountAuftraegeInGruppe(-1), 0);
  EXPECT_EQ(auf_GetAuftragDef(23), nullptr);
  EXPECT_EQ(auf_GetAuftragDef(42), nullptr);
  EXPECT_EQ(auf_GetAuftragDef(0), nullptr) << "the end row is no mission";
  const AuftragDef* r = auf_GetAuftragDef(46);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->group, 5);
  // Each mission takes three consecutive text numbers, so mission 46 begins 45 * 3 = 135 after the
  // first one, at 6046.
  EXPECT_EQ(r->text, 5911 + 3 * 45);
  EXPECT_EQ(r->target, 500);
  EXPECT_EQ(r->second, 1440);
  EXPECT_EQ(auf_PickAuftrag(7), 255) << "a group without rows";
}

// Group 5 has seven rows, so draws run from 0 to 6 and 6 is the last, mission 49. The search
// repeats the same draw that the pick will make.
TEST_F(MissionsTest, PickInGroupFiveWithSixGivesTheLastRow) {
  // Find a seed whose next draw for seven rows is 6.
  uint32_t seed = 1;
  for (;; ++seed) {
    auf_SetSeed(seed);
    if (auf_Random(7) == 6) break;
  }
  // The trial draw has already advanced the seed, so it is set again for the pick to see the same
  // value.
  auf_SetSeed(seed);
  EXPECT_EQ(auf_PickAuftrag(5), 49);
}

// Entering a mission returns the index of its entry, or -1 when the table is full. The number
// isn't checked against the mission table: i = 22 enters 23, which has no row. In mode 5 the
// second person replaces the first in entry 0, and entry 1 stays empty.
TEST_F(MissionsTest, AssignFillsFreeEntriesAndGroupFiveSharesEntryZero) {
  for (int i = 0; i < AUF_ACTIVE; ++i) ASSERT_EQ(auf_AssignAuftragId(100 + i, 1 + i % 40), i);
  EXPECT_EQ(auf_AssignAuftragId(999, 5), -1) << "a full table enters nothing";
  EXPECT_FALSE(auf_HasAuftrag(999));
  auf_InitAuftraege();
  auf_SetModus(5);
  EXPECT_EQ(auf_AssignAuftragId(7, 43), 0);
  EXPECT_EQ(auf_AssignAuftragId(8, 44), 0);
  EXPECT_EQ(auf_Aktive[0].person, 8);
  EXPECT_EQ(auf_Aktive[1].id, 0);
}

// The buffer is larger than the section, and vfs_fclose on the memory file gives the number of
// bytes written, to which the vector is cut. A failed close gives an empty vector, which the size
// checks then catch.
std::vector<uint8_t> SaveSection() {
  std::vector<uint8_t> buf(8192);
  t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), "WN");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(auf_SaveAuftraege(f), 1);
  int n = vfs_fclose(f);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}
// Only reads the section; the live table changes when the test calls auf_CommitAuftraege
// afterwards.
int LoadSection(std::vector<uint8_t> bytes) {
  t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "RN");
  int r = auf_LoadAuftraege(f);
  vfs_fclose(f);
  return r;
}

// The size is one mode byte plus 28 bytes for each entry, used or not: 1 + 128 * 28 = 3585. Adding
// a field or changing the number of entries breaks existing savegames.
TEST_F(MissionsTest, SectionIsAlways3585BytesAndRoundTrips) {
  EXPECT_EQ(SaveSection().size(), 3585u) << "empty table";
  auf_SetModus(3);
  auf_AssignAuftragId(0x01020304, 24);
  int i = auf_AssignAuftragId(-5, 11);
  auf_Aktive[i].since = GameTime{7, 13, 45, 9};
  auf_Aktive[i].events = 2;
  auf_Aktive[i].done = 1;
  std::vector<uint8_t> b = SaveSection();
  ASSERT_EQ(b.size(), 3585u);
  // Little-endian fields without padding: mode, then entry 0 and entry 1.
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 24);
  EXPECT_EQ(b[2], 0x04);
  EXPECT_EQ(b[5], 0x01);
  // Entry 1 starts at byte 29. Within an entry the mission is at 0, the person at 1, the round at
  // 5, the hour at 9, the minute at 11, the event count at 23 and the done flag at 27.
  EXPECT_EQ(b[1 + 28], 11);
  EXPECT_EQ(b[1 + 28 + 5], 7) << "round";
  EXPECT_EQ(b[1 + 28 + 9], 13) << "hour";
  EXPECT_EQ(b[1 + 28 + 11], 45) << "minute";
  EXPECT_EQ(b[1 + 28 + 23], 2) << "event count";
  EXPECT_EQ(b[1 + 28 + 27], 1) << "done";

  // Table and mode are set to something else first, so that the values checked after the commit
  // can only come from the section.
  auf_InitAuftraege();
  auf_SetModus(255);
  ASSERT_EQ(LoadSection(b), 1) << err_LastMessage();
  EXPECT_EQ(auf_GetModus(), 255) << "nothing changes before the commit";
  EXPECT_FALSE(auf_HasAuftrag(-5));
  auf_CommitAuftraege();
  EXPECT_EQ(auf_GetModus(), 3);
  EXPECT_EQ(auf_Aktive[1].person, -5);
  EXPECT_EQ(int(auf_Aktive[1].since.minute), 45);
  EXPECT_EQ(auf_Aktive[1].done, 1);
  // Saving again must give the same bytes, which covers the fields not checked singly above.
  EXPECT_EQ(SaveSection(), b);
}

// Each case spoils one byte of a good section. Mission 50 is put into entry 1, which is otherwise
// empty, so the check has to go beyond the entries in use.
TEST_F(MissionsTest, BadSectionsAreRefusedAndChangeNothing) {
  auf_SetModus(2);
  auf_AssignAuftragId(77, 13);
  const std::vector<uint8_t> good = SaveSection();
  struct Case {
    const char* what;
    int offset;
    uint8_t value;
  } cases[] = {
      {"mode 6", 0, 6},           {"mode 253", 0, 253},     {"mission 23", 1, 23},
      {"mission 42", 1, 42},      {"mission 50", 1 + 28, 50}, {"done flag 2", 1 + 27, 2},
      {"hour 24", 1 + 9, 24},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    EXPECT_EQ(LoadSection(bad), 0) << c.what;
    // A commit after a refused load must do nothing; without that rule a half-read section could
    // reach the live table.
    auf_CommitAuftraege();
    EXPECT_EQ(auf_GetModus(), 2) << c.what;
    EXPECT_EQ(auf_Aktive[0].id, 13) << c.what;
  }
  std::vector<uint8_t> cut(good.begin(), good.begin() + 3584);
  EXPECT_EQ(LoadSection(cut), 0) << "one byte short";
  std::vector<uint8_t> failed = good;
  failed[1] = 255;
  EXPECT_EQ(LoadSection(failed), 1) << "255 is what a pick from an empty group enters";
  EXPECT_EQ(auf_LoadAuftraege(nullptr), 0);
  EXPECT_EQ(auf_SaveAuftraege(nullptr), 0);
}

// ------------------------------------------------------------ conditions

class MissionConditionsTest : public MissionsTest {
 protected:
  PlayerRecord* p = nullptr;
  void SetUp() override {
    MissionsTest::SetUp();
    gm_Opt = {};
    gm_Now = {2, 8, 0, 0};
    gm_CurrentTown = 0;
    gm_NextId = 1000;
    ASSERT_EQ(gm_LoadTables(MissionsDemoFolder().c_str()), 0) << err_LastMessage();
    uint16_t s = gm_CreatePlayer(6, -1, -1, 20, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    p = &gm_Players[s];
  }
  void TearDown() override {
    gm_FreeTables();
    gm_ResetPlayers();
    MissionsTest::TearDown();
  }
  int Enter(int mission) { return auf_AssignAuftragId(p->PlayerID, mission); }
  // Sets the occupant once more after creation, so the conditions see the given slot whatever the
  // creation did with it.
  GebaeudeInst* Building(int prot, uint16_t occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    EXPECT_NE(g, nullptr);
    if (g) g->Occupant = occupant;
    return g;
  }
  void Later(int minutes) { gm_AddTime(&gm_Now, 0, minutes, 0); }
};

// 168 is the lowest value that counts as level 4, and 167 misses it. The third case shows that any
// three talents will do, and the last one that a condition met earlier is worked out afresh.
TEST_F(MissionConditionsTest, TalentLevels) {
  const int e = Enter(4);  // three talents at level 4
  struct Case {
    uint8_t t[5];
    int reached;
  } cases[] = {
      {{168, 168, 168, 0, 0}, 1},
      {{167, 168, 168, 0, 0}, 0},
      {{252, 0, 168, 0, 200}, 1},
      {{0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    memcpy(p->Talente, c.t, 5);
    EXPECT_EQ(auf_CheckAuftrag(e), c.reached) << +c.t[0] << " " << +c.t[1] << " " << +c.t[2];
  }
}

TEST_F(MissionConditionsTest, FamilyTotalIsStrictlyAbove) {
  const int e = Enter(1);  // total 15 above 10000 currency units
  p->Family = 0x8000;
  Dynastie* d = gm_GetDynasty(p);
  ASSERT_NE(d, nullptr);
  auto set_total = [&](int32_t units) {
    int32_t credits = gm_ToTownCurrency(units, gm_CurrentTown);
    // Total 15 is reached by its byte offset, 44 + 4 * 15 = 104, so this line depends on the
    // layout of Dynastie. The amount is converted first because the record holds it in the town's
    // currency.
    memcpy(reinterpret_cast<uint8_t*>(d) + 44 + 4 * 15, &credits, 4);
  };
  set_total(10000);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  set_total(10001);
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
}

// The first check with the title starts the clock, and the time counts from that check. After the
// drop a new run starts: the 1440 minutes from before are lost, 2879 are too few and 2880 suffice.
TEST_F(MissionConditionsTest, TitleHeldForTwoDaysRestartsAfterADrop) {
  const int e = Enter(3);  // title level 3 held for 2880 minutes
  p->Stand = 3;
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  Later(1440);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  p->Stand = 2;
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  EXPECT_EQ(int(auf_Aktive[e].since.round), 0) << "the break clears the time";
  p->Stand = 3;
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  Later(2879);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  Later(1);
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
}

// Guard buildings are 44 and 45, and there must be at least one with all of them held. Hideouts
// count only if they exist: the mission is reached without any, and lost again as soon as one
// stands that the player doesn't hold.
TEST_F(MissionConditionsTest, TownGuardAloneDecidesWithoutHideoutsAndCamps) {
  const int e = Enter(39);
  EXPECT_EQ(auf_CheckAuftrag(e), 0) << "a town without a guard building fails";
  Building(44, p->Slot);
  GebaeudeInst* second = Building(45, GM_NO_SLOT);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  second->Occupant = p->Slot;
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
  GebaeudeInst* hideout = Building(11, GM_NO_SLOT);
  EXPECT_EQ(auf_CheckAuftrag(e), 0) << "a hideout exists and is not held";
  hideout->Occupant = p->Slot;
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
}

// All three types must be held before the first check starts the time; 8640 minutes are six days.
// A single new building without an occupant breaks the hold even though the mission had just been
// reached.
TEST_F(MissionConditionsTest, ExtractionPlacesHeldByHumansFor8640Minutes) {
  const int e = Enter(44);
  for (int prot : {30, 31, 32}) Building(prot, p->Slot);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  Later(8639);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  Later(1);
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
  GebaeudeInst* other = Building(30, GM_NO_SLOT);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  EXPECT_EQ(int(auf_Aktive[e].since.round), 0) << "a failing type clears the held time";
  other->Occupant = p->Slot;
  EXPECT_EQ(auf_CheckAuftrag(e), 0) << "held again, the time starts anew";
}

TEST_F(MissionConditionsTest, NeverReached) {
  struct Case {
    const char* what;
    int mission;
  } cases[] = {{"a failed pick", 255}, {"round 2 is before round 10", 46}, {"no mission 42", 42}};
  for (const Case& c : cases) {
    // Empties the table so that every case gets a fresh entry and nothing remains from the case
    // before.
    auf_InitAuftraege();
    const int e = Enter(c.mission);
    ASSERT_GE(e, 0);
    EXPECT_EQ(auf_CheckAuftrag(e), 0) << c.what;
  }
  auf_InitAuftraege();
  const int e = Enter(2);
  // The entry is valid but its person matches no player, so the lookup must fail without ending
  // the check badly.
  auf_Aktive[e].person = 123456;
  EXPECT_EQ(auf_CheckAuftrag(e), 0) << "no such person";
  EXPECT_EQ(auf_CheckAuftrag(-1), 0);
  EXPECT_EQ(auf_CheckAuftrag(AUF_ACTIVE), 0);
}

// A return of 1 doesn't mean that something was counted: 23 and 40 give 1 and leave the entry
// untouched. Only event 11, the entry's own mission, raises the count, and the third one completes
// it.
TEST_F(MissionConditionsTest, EventsAreCountedForTheirOwnMission) {
  EXPECT_EQ(auf_CountAuftragEvent(p, 11), 0) << "no entry";
  const int e = Enter(11);  // three blackmails
  EXPECT_EQ(auf_CountAuftragEvent(p, 23), 1);
  EXPECT_EQ(auf_Aktive[e].events, 0) << "event 23 belongs to no mission";
  EXPECT_EQ(auf_CountAuftragEvent(p, 40), 1);
  EXPECT_EQ(auf_CountAuftragEvent(p, 5), 0);
  EXPECT_EQ(auf_Aktive[e].events, 0);
  for (int i = 0; i < 2; ++i) auf_CountAuftragEvent(p, 11);
  EXPECT_EQ(auf_CheckAuftrag(e), 0);
  auf_CountAuftragEvent(p, 11);
  EXPECT_EQ(auf_CheckAuftrag(e), 1);
}

// The start time becomes the present time, not 0, so time limits run from the reset. The mission
// itself stays entered, and the return value is its entry.
TEST_F(MissionConditionsTest, ResetRestartsTheHeirsMission) {
  const int e = Enter(11);
  auf_Aktive[e].events = 3;
  auf_Aktive[e].done = 1;
  ASSERT_EQ(auf_ResetAuftragZeit(p), e);
  EXPECT_EQ(auf_Aktive[e].events, 0);
  EXPECT_EQ(auf_Aktive[e].done, 0);
  EXPECT_EQ(int(auf_Aktive[e].since.round), int(gm_Now.round));
  EXPECT_EQ(int(auf_Aktive[e].since.hour), int(gm_Now.hour));
}

}  // namespace
