// Building hotkeys on the demo tables: the defaults of a new game, storing
// the place shown, jumping and the slots that empty themselves, the
// savegame section alone and inside a whole savegame, and the speed keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "cm_queue.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "hk.h"
#include "io.h"
#include "txt.h"
#include "lc.h"
#include "ls.h"
#include "ls_world.h"
#include "model_fixture.h"
#include "sv_game.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "sv_weather.h"
#include "tb.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

// One recorded call of the enter hook. A test reads these records to see whether a key jumped and
// which building, room and contact it handed over.
struct Entered {
  GebaeudeInst* building;
  int32_t room;
  std::string contact;
};
std::vector<Entered> g_entered;
// The hooks and services are plain function pointers, so their lambdas cannot capture the fixture.
// These globals carry the answers instead, and a test changes one to change what the next key
// press sees.
int g_pending;
GebaeudeInst* g_focused;
int g_player = -1;
uint32_t g_mode;

// Takes the place of the view's enter hook and reports success without showing anything. A null
// contact is recorded as "?", since a std::string may not be built from null and a test expecting
// "" must be able to tell the two apart.
int RecordEnter(GebaeudeInst* g, int32_t room, const char* contact) {
  g_entered.push_back({g, room, contact ? contact : "?"});
  return 1;
}

class HotkeyTest : public ModelTest {
 protected:
  // Puts the keyboard, the visited place, the status line and the hooks into a known state,
  // because all of them are globals that outlive a test. The current hooks are saved before they
  // are replaced so that TearDown can put them back, and hk_Init runs last on the prepared state.
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    // A failed ASSERT in LoadDemo leaves only LoadDemo itself, so the failure has to be asked for
    // here before the tables are used.
    if (HasFatalFailure()) return;
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "hotkey test", 0);
    cm_Reset();
    g_entered.clear();
    g_pending = 0;
    g_focused = nullptr;
    g_mode = 0;
    saved_view = hk_View;
    hk_View = {RecordEnter, [] { return g_pending; }, [] { return g_focused; }};
    saved_svc = he_Svc;
    he_Svc.current_player = [] { return g_player; };
    he_Svc.game_mode = [] { return g_mode; };
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    di_Key = 0;
    memset(di_KeyHeld, 0, sizeof di_KeyHeld);
    sv_StatusLine[0] = 0;
    hk_Init();
  }
  void TearDown() override {
    hk_View = saved_view;
    he_Svc = saved_svc;
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    di_Key = 0;
    memset(di_KeyHeld, 0, sizeof di_KeyHeld);
    g_player = -1;
    cm_Reset();
    ModelTest::TearDown();
  }
  // The player of this machine with a residence; the player's id.
  uint16_t Player() {
    // The new slot also becomes the answer of he_Svc.current_player. Until this has run g_player
    // is -1, so a test that needs a player of this machine calls Player first.
    uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    g_player = s;
    return s;
  }
  // Creates a building of prototype 4 and enters its handle as the player's Wohnung. Ownership
  // alone does not make it his home: the defaults test gives him a second building of prototype 4
  // that must get no key.
  GebaeudeInst* Home(uint16_t slot) {
    GebaeudeInst* g = gm_CreateGebaeude(4, slot);
    EXPECT_NE(g, nullptr);
    gm_Players[slot].Wohnung = gm_GebHandle(g);
    return g;
  }
  // A room of the building other than its main room, or null.
  static ObjektInst* SideRoom(GebaeudeInst* g) {
    // Takes the first object in list order that passes. The kind test is not enough by itself, so
    // the outer room is excluded by its prototype; a null result means the building has no such
    // room, and callers assert against it.
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o)) {
      const int kind = gm_ObjKind(o->ObjProt);
      if ((kind == 2 || kind == 6) && o->ObjProt != OBJ_OUTER_ROOM) return o;
    }
    return nullptr;
  }
  // The room id a slot is expected to hold for a building's main room: the main object first, the
  // Hauptraum if there is none, and -1 if both are missing, which is also how a slot says that it
  // has no room.
  static int32_t MainRoomId(GebaeudeInst* g) {
    ObjektInst* r = gm_GetGebaeudeMainObjekt(g);
    if (!r) r = gm_GetGebaeudeHauptraum(g);
    return r ? r->ObjID : -1;
  }
  // Writes the Shift state both ways, so a plain press after a shifted one does not inherit the
  // held key. The key stays set until the next Press, which lets a test call the handlers several
  // times for one press.
  void Press(int key, bool shift = false) {
    di_Key = key;
    di_KeyHeld[HK_KEY_LSHIFT] = shift ? 0x80 : 0;
  }
  hk_ViewHooks saved_view;
  he_Services saved_svc;
};

TEST_F(HotkeyTest, InitGivesEveryKeyItsScanCodeAndNoPlace) {
  const uint8_t keys[HK_SLOTS] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87};
  // Slot 4 is filled with wrong values first, so the test shows that hk_Init overwrites old
  // contents and restores the key code, here 63.
  hk_Slots[4] = {0, 123, 456};
  hk_Init();
  for (int k = 0; k < HK_SLOTS; k++) {
    EXPECT_EQ(hk_Slots[k].key, keys[k]) << k;
    EXPECT_EQ(hk_Slots[k].building, -1) << k;
    EXPECT_EQ(hk_Slots[k].room, -1) << k;
  }
}

TEST_F(HotkeyTest, DefaultsWithAndWithoutATownHall) {
  for (bool hall : {true, false}) {
    SCOPED_TRACE(hall ? "with town hall" : "without town hall");
    // Both passes share one process and its record tables. Without emptying them the pass without
    // a town hall would still find the one created by the pass before.
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ResetPlayers();
    hk_Init();
    const uint16_t me = Player();
    // A residence that is not the player's, created ahead of his own, so that a search settling
    // for the first building of prototype 4 would put the wrong home on the key.
    GebaeudeInst* other_home = gm_CreateGebaeude(4, GM_NO_SLOT);
    GebaeudeInst* market = gm_CreateGebaeude(29, GM_NO_SLOT);
    GebaeudeInst* town_hall = hall ? gm_CreateGebaeude(36, GM_NO_SLOT) : nullptr;
    GebaeudeInst* home = Home(me);
    // Nine businesses of the player: only the first eight get a key. A
    // second residence of his is no business.
    std::vector<GebaeudeInst*> shops;
    // Ten prototypes, one of them the residence 4, leave nine businesses in shops, in order of
    // creation. The last, prototype 27, is the one without a key.
    const int prots[] = {23, 41, 26, 4, 33, 47, 24, 42, 14, 27};
    for (int p : prots) {
      GebaeudeInst* g = gm_CreateGebaeude(p, me);
      ASSERT_NE(g, nullptr);
      if (p != 4) shops.push_back(g);
    }
    ASSERT_EQ(shops.size(), 9u);
    (void)other_home;
    ASSERT_EQ(hk_SetDefaults(), 1);
    // The unary plus hands EXPECT_EQ a temporary value instead of a reference to the record's own
    // field.
    EXPECT_EQ(hk_Slots[0].building, +market->GebID);
    EXPECT_EQ(hk_Slots[0].room, -1) << "the market place has no room to enter";
    if (hall) {
      EXPECT_EQ(hk_Slots[1].building, +town_hall->GebID);
      EXPECT_EQ(hk_Slots[2].building, +home->GebID);
      EXPECT_EQ(hk_Slots[2].room, MainRoomId(home));
    } else {
      // Without a town hall the home moves up from slot 2 to slot 1 and slot 2 stays empty. The
      // businesses do not move up with it.
      EXPECT_EQ(hk_Slots[1].building, +home->GebID);
      EXPECT_EQ(hk_Slots[2].building, -1);
    }
    // In both passes the businesses start at slot 3: slot 3 holds shops[0] and slot 10 holds
    // shops[7], which uses up the eleven slots.
    for (int k = 3; k < HK_SLOTS; k++) {
      EXPECT_EQ(hk_Slots[k].building, +shops[k - 3]->GebID) << k;
      EXPECT_EQ(hk_Slots[k].room, MainRoomId(shops[k - 3])) << k;
    }
    for (const HotkeySlot& s : hk_Slots) EXPECT_NE(s.building, +shops[8]->GebID);
  }
}

// Clearing takes away only the place. The slot keeps its scan code, 59 + 6 = 65, so the key can be
// given a new place afterwards.
TEST_F(HotkeyTest, ABuildingOfPrototype29IsStoredWithoutARoom) {
  GebaeudeInst* g = gm_CreateGebaeude(29, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  hk_SetSlot(6, g);
  EXPECT_EQ(hk_Slots[6].building, +g->GebID);
  EXPECT_EQ(hk_Slots[6].room, -1);
  hk_ClearSlot(6);
  EXPECT_EQ(hk_Slots[6].building, -1);
  EXPECT_EQ(hk_Slots[6].key, 65);
}

TEST_F(HotkeyTest, ShiftStoresThePlaceShownAndTheKeyGoesBackThere) {
  const uint16_t me = Player();
  GebaeudeInst* market = gm_CreateGebaeude(29, GM_NO_SLOT);
  GebaeudeInst* home = Home(me);
  ObjektInst* room = SideRoom(home);
  ASSERT_NE(room, nullptr) << "the demo residence has a room besides its main one";

  // Shift+F6 inside the residence's side room.
  lc_CurGebaeude = home;
  lc_CurRaum = room;
  // The scan codes from 59 on run with the slots, so 64 is slot 64 - 59 = 5, the key F6. The later
  // presses follow the same sum: 63 is slot 4, 66 is slot 7 and 67 is slot 8.
  Press(64, true);
  hk_HandleKeys();
  EXPECT_EQ(hk_Slots[5].building, +home->GebID);
  EXPECT_EQ(hk_Slots[5].room, +room->ObjID);
  EXPECT_TRUE(g_entered.empty()) << "storing does not jump";
  EXPECT_NE(strstr(sv_StatusLine, " = "), nullptr) << sv_StatusLine;
  EXPECT_NE(strchr(sv_StatusLine, ','), nullptr) << "a side room is named: " << sv_StatusLine;

  // Shift+F5 in the town view with nothing focused: the market place.
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  Press(63, true);
  hk_HandleKeys();
  EXPECT_EQ(hk_Slots[4].building, +market->GebID);
  EXPECT_EQ(hk_Slots[4].room, -1);
  EXPECT_EQ(strchr(sv_StatusLine, ','), nullptr) << sv_StatusLine;

  // A focused building wins over the market place.
  g_focused = home;
  // The residence does have rooms, but it is only focused and not visited, so the slot is expected
  // to hold the building with room -1.
  Press(66, true);
  hk_HandleKeys();
  EXPECT_EQ(hk_Slots[7].building, +home->GebID);
  EXPECT_EQ(hk_Slots[7].room, -1);

  // In a visited location without a room its main room is taken.
  g_focused = nullptr;
  lc_CurObjektGebaeude = market;
  Press(67, true);
  hk_HandleKeys();
  EXPECT_EQ(hk_Slots[8].building, +market->GebID);
  // The expected room is looked up in the demo data instead of being fixed: the outer room's id if
  // the market place has one, otherwise -1.
  ObjektInst* outer = gm_FindFirstObjekt(gm_ListOf(market), 2, GM_OK_PROT, (int)OBJ_OUTER_ROOM, GM_OK_DEEP);
  EXPECT_EQ(hk_Slots[8].room, outer ? +outer->ObjID : -1);
  lc_CurObjektGebaeude = nullptr;

  // F6 later, from the town: the residence's room again.
  Press(64);
  hk_HandleKeys();
  ASSERT_EQ(g_entered.size(), 1u);
  EXPECT_EQ(g_entered[0].building, home);
  EXPECT_EQ(g_entered[0].room, +room->ObjID);
  EXPECT_EQ(g_entered[0].contact, "");
  // While an entry is pending, or with Shift held, the key does not jump.
  g_pending = 1;
  // The key from the Press above is still set, so only the pending entry holds the jump back here.
  // Of the four attempts from that Press on, the first and the third jump, which gives the two
  // entries expected at the end.
  hk_HandleKeys();
  g_pending = 0;
  hk_Jump();
  Press(64, true);
  hk_Jump();
  EXPECT_EQ(g_entered.size(), 2u) << "only the plain jump after the pending one";
}

TEST_F(HotkeyTest, AGoneOrClosedPlaceEmptiesItsSlotAndDoesNothing) {
  const uint16_t me = Player();
  GebaeudeInst* home = Home(me);
  GebaeudeInst* shop = gm_CreateGebaeude(23, me);
  GebaeudeInst* strangers = gm_CreateGebaeude(4, GM_NO_SLOT);  // another family's home
  GebaeudeInst* doomed = gm_CreateGebaeude(41, me);
  ObjektInst* room = SideRoom(home);
  ASSERT_TRUE(home && shop && strangers && doomed && room);
  // Each slot stands for one case: a building whose room disappears, a home closed to the player,
  // a building that disappears, and an open shop as the control. The ids are stored while all the
  // records still exist, so the slots go stale by the removals below.
  hk_Slots[0] = {59, home->GebID, room->ObjID};
  hk_Slots[1] = {60, strangers->GebID, -1};
  hk_Slots[2] = {61, doomed->GebID, -1};
  hk_Slots[3] = {62, shop->GebID, -1};
  // The id is copied first because the room pointer must not be read once the object has been
  // removed.
  const int32_t room_id = room->ObjID;
  gm_RemoveGebaeude(doomed);
  gm_RemoveObjektById(gm_ListOf(home), room_id);
  // If the id still led to an object, the first key would not be testing a missing room.
  ASSERT_EQ(gm_GetObjektById(room_id), nullptr);
  for (int key : {59, 60, 61}) {
    Press(key);
    hk_HandleKeys();
  }
  EXPECT_TRUE(g_entered.empty());
  for (int k = 0; k < 3; k++) EXPECT_EQ(hk_Slots[k].building, -1) << k;
  EXPECT_EQ(hk_Slots[3].building, +shop->GebID) << "an open place stays";
  Press(62);
  hk_HandleKeys();
  ASSERT_EQ(g_entered.size(), 1u);
  EXPECT_EQ(g_entered[0].building, shop);
  EXPECT_EQ(g_entered[0].room, -1);
}

// The section alone: what a writer puts down and how a reader treats a
// count it cannot hold.
class HotkeySectionTest : public HotkeyTest {
 protected:
  // Writes the section into a buffer larger than needed and takes the result of vfs_fclose as the
  // length written. The 256 bytes shrink to 4 + 11 * 9 = 103.
  std::string Save() {
    std::string buf(256, '\0');
    t_vfs_file* f = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "wbn");
    EXPECT_EQ(hk_Save(f), 1);
    buf.resize((size_t)vfs_fclose(f));
    return buf;
  }
  // Runs the two steps of a savegame section: hk_Load reads, and hk_CommitHotkeys follows only if
  // that succeeded. A refused section must therefore leave hk_Slots alone during the read itself.
  // The extra zero byte in the copy lies beyond the size given to the reader, so the section still
  // ends where the test cut it.
  int Load(std::string bytes) {
    std::string copy = bytes + std::string(1, '\0');
    t_vfs_file* f = vfs_OpenMemory(copy.data(), (uint32_t)bytes.size(), "rbn");
    int ok = hk_Load(f);
    vfs_fclose(f);
    if (ok) hk_CommitHotkeys();
    return ok;
  }
  // The four bytes as they lie in memory, so expected sections use the byte order of the machine
  // running the test.
  static std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  // One byte of key and two of these integers, 1 + 4 + 4 = 9 bytes without padding.
  static std::string Entry(uint8_t key, int32_t b, int32_t r) { return std::string(1, (char)key) + I32(b) + I32(r); }
};

TEST_F(HotkeySectionTest, TheSectionIsACountAndNineBytesPerKey) {
  hk_Slots[0] = {59, 1001, 2002};
  hk_Slots[10] = {87, 3003, -1};
  const std::string s = Save();
  std::string expected = I32(11);
  for (int k = 0; k < HK_SLOTS; k++) expected += Entry(hk_Slots[k].key, hk_Slots[k].building, hk_Slots[k].room);
  ASSERT_EQ(s.size(), 4u + 11u * 9u);
  EXPECT_TRUE(s == expected);
  // Emptied before loading, so that the values checked below can only have come from the saved
  // bytes.
  hk_Init();
  ASSERT_EQ(Load(s), 1);
  EXPECT_EQ(hk_Slots[0].building, 1001);
  EXPECT_EQ(hk_Slots[0].room, 2002);
  EXPECT_EQ(hk_Slots[10].building, 3003);
  EXPECT_EQ(hk_Slots[10].key, 87);
}

TEST_F(HotkeySectionTest, BrokenSectionsLeaveTheSlotsAsTheyWere) {
  hk_Slots[3] = {62, 77, 88};
  std::string full = I32(11);
  for (int k = 0; k < HK_SLOTS; k++) full += Entry((uint8_t)(59 + k), 500 + k, -1);
  // All twelve entries are really there, so this section can only be refused for its count and not
  // for ending early.
  std::string twelve = I32(12);
  for (int k = 0; k < 12; k++) twelve += Entry((uint8_t)(59 + k), 900 + k, -1);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a count above eleven", twelve},
      {"a negative count", I32(-1)},
      {"ends inside an entry", full.substr(0, 4 + 5 * 9 + 3)},
      {"no count at all", std::string("\x0b\x00", 2)},
  };
  // The cut section is 4 + 5 * 9 + 3 = 52 bytes long: five whole entries and a part of the sixth.
  // Slot 3 would have become 503 and slot 4 would have become 504 from the whole ones, so finding
  // 77 and -1 shows that entries read before the break are not kept either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes), 0);
    EXPECT_EQ(hk_Slots[3].building, 77);
    EXPECT_EQ(hk_Slots[3].room, 88);
    EXPECT_EQ(hk_Slots[4].building, -1);
  }
  // Fewer entries fill the first slots and leave the rest.
  ASSERT_EQ(Load(I32(2) + Entry(59, 10, 11) + Entry(60, 20, -1)), 1);
  EXPECT_EQ(hk_Slots[0].building, 10);
  EXPECT_EQ(hk_Slots[1].building, 20);
  EXPECT_EQ(hk_Slots[3].building, 77);
}

// Inside a whole savegame: the keys and the day's weather come back; the
// other sections are stand-ins.
class HotkeySavegameTest : public HotkeyTest {
 protected:
  void SetUp() override {
    HotkeyTest::SetUp();
    if (HasFatalFailure()) return;
    // Roots the file system in the test's temporary directory, where hk.sav is then written and
    // read back.
    ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
    ls_ResetSections();
    lsw::InstallStandIns();
    // Set after InstallStandIns, so that these two sections run the real save, load and commit
    // functions.
    ls_Owned[LS_SEC_HOTKEYS] = {"hotkeys", hk_Save, hk_Load, hk_CommitHotkeys};
    ls_Owned[LS_SEC_WEATHER] = {"weather", sv_SaveWetter, sv_LoadWetter, sv_CommitWetter};
    ls_Session = {GM_NO_SLOT, 1, 0, {}, 0};
    world = lsw::BuildWorld();
  }
  void TearDown() override {
    vfs_Close(0);
    ls_ResetSections();
    HotkeyTest::TearDown();
  }
  // Writes a full savegame to disk and returns its bytes. Having them as a string lets a test load
  // them from memory and alter them in between.
  std::string Stream() {
    t_vfs_file* f = vfs_Tfopen("hk.sav", "wbn", vfs_root);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_EQ(ls_WriteGame(f, LS_FLAG_FULL), 1) << err_LastMessage();
    vfs_fclose(f);
    return ReadFile(root / "hk.sav");
  }
  int LoadBytes(std::string bytes) {
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), (uint32_t)bytes.size(), "rb");
    int ok = ls_ReadGame(f, 0);
    vfs_fclose(f);
    return ok;
  }
  TempDir root;
  lsw::World world;
};

TEST_F(HotkeySavegameTest, HotkeysAndWeatherSurviveASaveAndALoad) {
  // The built world brings its own player. He has to be the current one, or the access to his home
  // would be judged for somebody else.
  g_player = world.owner_slot;
  ASSERT_NE(world.home, nullptr);
  hk_SetSlot(2, world.home);
  lc_CurGebaeude = world.home;
  lc_CurRaum = SideRoom(world.home);
  ASSERT_NE(lc_CurRaum, nullptr);
  // Stores the place shown, side room included, while slot 2 above was given a building directly.
  // The snapshot thus covers both ways of filling a slot.
  hk_Assign(6);
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  HotkeySlot before[HK_SLOTS];
  memcpy(before, hk_Slots, sizeof before);
  RandomSeed(4321);
  sv_RollDayWeather(70, 3);
  int32_t rain[48];
  float wind[48];
  memcpy(rain, sv_RainPerHour, sizeof rain);
  memcpy(wind, sv_WindPerHour, sizeof wind);
  const int winter = sv_WinterMode;

  const std::string bytes = Stream();
  // Slots and weather are wiped between saving and loading, so that a match afterwards comes from
  // the savegame and not from what was left in memory.
  hk_Init();
  sv_WinterMode = 0;
  memset(sv_RainPerHour, 0, sizeof sv_RainPerHour);
  memset(sv_WindPerHour, 0, sizeof sv_WindPerHour);
  ASSERT_EQ(LoadBytes(bytes), 1) << err_LastMessage();
  EXPECT_EQ(memcmp(before, hk_Slots, sizeof before), 0);
  EXPECT_EQ(sv_WinterMode, winter);
  EXPECT_EQ(memcmp(rain, sv_RainPerHour, sizeof rain), 0);
  EXPECT_EQ(memcmp(wind, sv_WindPerHour, sizeof wind), 0);

  // And the loaded key still takes the player into the stored room.
  Press(65);
  hk_HandleKeys();
  ASSERT_EQ(g_entered.size(), 1u);
  EXPECT_EQ(+g_entered[0].building->GebID, +world.home->GebID);
  EXPECT_EQ(g_entered[0].room, before[6].room);

  // A savegame whose hotkey section is broken loads nothing of it.
  std::string broken = bytes;
  // Finds the count by stepping back one section, 4 + 11 * 9 = 103 bytes, from the end. This holds
  // only while the hotkeys are the last thing in the stream; anything written after them would
  // shift the position.
  const size_t count_at = broken.size() - (4 + 11 * 9);
  const int32_t twelve = 12;
  memcpy(&broken[count_at], &twelve, 4);
  hk_Init();
  EXPECT_EQ(LoadBytes(broken), 0);
  // The slots keep the empty state from hk_Init, although the sections ahead of the broken one
  // were intact.
  for (const HotkeySlot& s : hk_Slots) EXPECT_EQ(s.building, -1);
}

// The speed keys post the game-speed command of the next level.
class SpeedKeyTest : public HotkeyTest {
 protected:
  void SetUp() override {
    HotkeyTest::SetUp();
    cm_GameSpeedLevel = 2;
    cm_GameSpeed = cm_GameSpeedValues[2];
  }
  void TearDown() override {
    cm_GameSpeedLevel = 2;
    cm_GameSpeed = cm_GameSpeedValues[2];
    HotkeyTest::TearDown();
  }
  // The records of sent commands stay in the table after a reset.
  static void Reset() {
    cm_Reset();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  }
  // The levels of the game-speed commands waiting to be sent.
  static std::vector<int> Posted() {
    // Picks the system messages whose first body byte is 18, in table order. The level follows
    // directly at byte 1, an unaligned place for an int32_t, so it is copied out with memcpy.
    std::vector<int> levels;
    for (const cm_Command& c : cm_OutRecords)
      if (c.Id == CM_SYSMSG && c.Body[0] == 18) {
        int32_t v;
        memcpy(&v, c.Body + 1, 4);
        levels.push_back(v);
      }
    return levels;
  }
};

TEST_F(SpeedKeyTest, PlusAndMinusByGameMode) {
  struct Case {
    const char* what;
    uint32_t mode;
    int key;
    int level;
    std::vector<int> posted;
    bool refused;
  } cases[] = {
      {"single play, plus", 8, HK_KEY_NUM_PLUS, 2, {3}, false},
      {"single play, minus", 8, HK_KEY_NUM_MINUS, 2, {1}, false},
      {"single play, plus at the fastest", 8, HK_KEY_NUM_PLUS, 4, {}, false},
      {"single play, minus at the slowest", 8, HK_KEY_NUM_MINUS, 0, {}, false},
      {"network host, plus", 4 | 16, HK_KEY_NUM_PLUS, 2, {3}, false},
      {"network host, minus", 4 | 16, HK_KEY_NUM_MINUS, 1, {0}, false},
      {"network client, plus", 4, HK_KEY_NUM_PLUS, 2, {}, true},
      {"network client, minus", 4, HK_KEY_NUM_MINUS, 2, {}, true},
  };
  // Plus asks for level + 1 and minus for level - 1: from 2 they post 3 and 1. At 4 and at 0 there
  // is no next level, so nothing is posted and nothing is refused either. Mode 4 without the bit
  // 16 is refused for both keys.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // A tick of 0 against a clock of 4242 makes the stamp show whether a message was written
    // during this very press.
    sv_StatusLineTick = 0;
    tb_Ticks = 4242;
    g_mode = c.mode;
    cm_GameSpeedLevel = c.level;
    Press(c.key);
    hk_HandleMiscKeys();
    EXPECT_EQ(Posted(), c.posted);
    EXPECT_EQ(cm_OutgoingCount(), (int)c.posted.size());
    EXPECT_EQ(cm_GameSpeedLevel, c.level) << "the level changes only when the command comes back";
    // The refusal (text 134) goes to the status line, stamped now.
    EXPECT_EQ(sv_StatusLineTick, c.refused ? 4242u : 0u);
  }
  // Other keys, and no key, post nothing.
  Reset();
  // Single play is the mode in which plus and minus do post, so the silence below is due to the
  // keys and not to the mode.
  g_mode = 8;
  for (int key : {0, (int)HK_KEY_F1, 77, 75}) {
    Press(key);
    hk_HandleMiscKeys();
  }
  EXPECT_TRUE(Posted().empty());
}

// With the demo texts: what the status line says.
class HotkeyTextTest : public HotkeyTest {
 protected:
  // The language is set before the definition is loaded, and the file system is rooted in the
  // directory named by ORVEK_DATA, or in the current one if that is not set.
  void SetUp() override {
    HotkeyTest::SetUp();
    if (HasFatalFailure()) return;
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    const char* d = getenv("ORVEK_DATA");
    ASSERT_EQ(vfs_init((std::string(d ? d : ".") + "/").c_str(), 0), 1);
    ASSERT_EQ(txt_LoadDefinition((std::string(d ? d : ".") + "/orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  }
  void TearDown() override {
    txt_CloseText();
    vfs_Close(0);
    io_Game = {};
    HotkeyTest::TearDown();
  }
};

TEST_F(HotkeyTextTest, TheStatusLineNamesTheKeyTheBuildingAndTheRoom) {
  const uint16_t me = Player();
  GebaeudeInst* home = Home(me);
  ObjektInst* room = SideRoom(home);
  ASSERT_NE(room, nullptr);
  char building[160] = "";
  // The expected name comes from the same formatter that writes building names, so the test does
  // not depend on the wording of the demo texts. The check that it is not empty keeps the
  // comparison below from passing on a missing name.
  io_TextToBufferN(building, sizeof building, io_Literal("%G"), (const void*)home);
  ASSERT_NE(building[0], 0);
  // Room names lie two text ids apart, counted from 2151: an object of prototype 60 would have
  // text 2271.
  const std::string room_name = txt_Get(2151 + 2 * room->ObjProt);
  lc_CurGebaeude = home;
  lc_CurRaum = room;
  Press(64, true);
  hk_HandleKeys();
  EXPECT_EQ(std::string(sv_StatusLine), "F6 = " + std::string(building) + ", " + room_name);
  lc_CurRaum = nullptr;
  // F11 has scan code 87, outside the run from 59 to 68, so its name cannot be worked out from the
  // code as for the other keys.
  Press(87, true);
  hk_HandleKeys();
  EXPECT_EQ(std::string(sv_StatusLine), "F11 = " + std::string(building));
  // A network client's speed keys are refused in words.
  g_mode = 4;
  Press(HK_KEY_NUM_PLUS);
  hk_HandleMiscKeys();
  EXPECT_STREQ(sv_StatusLine, "Nur der Spielleiter bestimmt das Tempo.");
  // The speed that came back with the command, counted from 1.
  struct {
    int level;
    const char* shown;
  } speeds[] = {{0, "Spieltempo 1/5"}, {3, "Spieltempo 4/5"}, {9, "Spieltempo 5/5"}};
  for (const auto& c : speeds) {
    // A different clock for each call, 777, 780 and 786, so a stamp left by the call before would
    // not match. The level shown is one higher than the level passed and stops at 5, which is why
    // 9 reads 5/5.
    tb_Ticks = 777 + c.level;
    EXPECT_EQ(sv_ShowGameSpeed(c.level), 1);
    EXPECT_STREQ(sv_StatusLine, c.shown);
    EXPECT_EQ(sv_StatusLineTick, (uint32_t)tb_Ticks);
  }
}

}  // namespace
