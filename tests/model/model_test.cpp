// Clock, prototype tables, objects and buildings of the game model.
#include "model_fixture.h"

// ------------------------------------------------------------------ clock

TEST(GameClock, AddTimeCarriesIntoHoursAndRounds) {
  // Each row adds a signed offset and states the normalised result. 23:45 plus 90 minutes is
  // 25:15, so the round goes from 5 to 6 and the hour to 1. Negative offsets borrow the other way:
  // 1:00 less 25 hours must land on hour 0 of the previous round, not on hour 24 of the one before
  // it. The row with -960 hours goes back exactly 40 rounds, from 45 to 5.
  struct Case {
    GameTime from;
    int h, m, s;
    GameTime want;
  } cases[] = {
      {{5, 23, 45, 0}, 0, 90, 0, {6, 1, 15, 0}},
      {{5, 0, 30, 0}, -1, 0, 0, {4, 23, 30, 0}},
      {{5, 10, 20, 30}, 48, 0, 0, {7, 10, 20, 30}},
      {{5, 10, 59, 59}, 0, 0, 1, {5, 11, 0, 0}},
      {{45, 9, 0, 0}, -960, 0, 0, {5, 9, 0, 0}},
      {{3, 1, 0, 0}, -25, 0, 0, {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GameTime t = c.from;
    gm_AddTime(&t, c.h, c.m, c.s);
    // The unary plus yields a temporary value, so EXPECT_EQ, which takes its arguments by
    // reference, does not bind to the record's field itself. It also makes byte-sized fields print
    // as numbers when a check fails.
    EXPECT_EQ(+t.round, +c.want.round);
    EXPECT_EQ(+t.hour, +c.want.hour);
    EXPECT_EQ(+t.minute, +c.want.minute);
    EXPECT_EQ(+t.second, +c.want.second);
  }
}

TEST(GameClock, CompareAndDifferences) {
  // The two times differ by one second, which the comparison must see and the difference in
  // minutes must not.
  GameTime a = {5, 10, 0, 1}, b = {5, 10, 0, 2};
  EXPECT_EQ(gm_CompareTime(&a, &b), -1);
  EXPECT_EQ(gm_CompareTime(&b, &a), 1);
  EXPECT_EQ(gm_CompareTime(&a, &a), 0);
  EXPECT_EQ(gm_TimeDiffMinutes(&a, &b), 0);
  GameTime c = {6, 9, 30, 0};
  // Seconds are ignored before the subtraction, not cut from the result. From 10:00:01 to 9:30:00
  // in the next round is really 23:29:59, yet the expected value is the full 1410 minutes.
  EXPECT_EQ(gm_TimeDiffMinutes(&a, &c), 23 * 60 + 30);
  EXPECT_EQ(gm_TimeDiffMinutes(&c, &a), -(23 * 60 + 30));
}

TEST(GameClock, DaytimeMinutes) {
  // Time counts between 6:00 and 23:00, which is 17 hours or 1020 minutes a round. From 22:00 to
  // 7:00 gives 60 minutes before 23:00 and 60 after 6:00, and three whole rounds give 3 x 1020 =
  // 3060. A span that lies outside the window, or that ends before it starts, gives 0 and not a
  // negative number.
  struct Case {
    GameTime from, to;
    int want;
  } cases[] = {
      {{5, 5, 0, 0}, {5, 7, 0, 0}, 60},
      {{5, 22, 0, 0}, {6, 7, 0, 0}, 120},
      {{5, 6, 0, 0}, {8, 6, 0, 0}, 3060},
      {{6, 7, 0, 0}, {5, 7, 0, 0}, 0},
      {{5, 23, 30, 0}, {5, 23, 50, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gm_GetDaytimeMinutes(&c.from, &c.to), +c.want);
}

TEST(GameClock, WorkMinutesUseTheSeasonOfTheStart) {
  // The options are a global and this suite runs without a fixture, so the test puts them into a
  // known state itself.
  gm_Opt = {};
  GameTime winter = {3, 8, 0, 0}, next = {4, 10, 0, 0};  // winter 9..19
  // Round 3 contributes its full window, 9 to 19, which is 600 minutes. Round 4 contributes 9 to
  // 10, which is 60, because the winter hours of the start still apply there although round 4 has
  // another season.
  EXPECT_EQ(gm_GetWorkMinutes(&winter, &next), 600 + 60);
  GameTime summer = {1, 6, 0, 0}, eve = {1, 22, 0, 0};   // summer 7..21
  EXPECT_EQ(gm_GetWorkMinutes(&summer, &eve), 14 * 60);
  // With the tutorial option on, the whole span from 6:00 to 22:00 counts, so the seasonal limits
  // of 7 and 21 no longer cut it. The option is cleared again afterwards because other tests share
  // it.
  gm_Opt.tutorial = 1;
  EXPECT_EQ(gm_GetWorkMinutes(&summer, &eve), 16 * 60);
  gm_Opt.tutorial = 0;
}

TEST(GameClock, DatesAndSeasons) {
  GameDate d;
  // One round stands for one year, so round 1 is 1401 and round 4 is 1404. The month moves with
  // the round too, which is why these two rounds fall into different seasons.
  GameTime r1 = {1, 13, 5, 7}, r4 = {4, 0, 0, 0};
  gm_GetDate(&r1, &d);
  EXPECT_EQ(+d.year, 1401);
  EXPECT_EQ(+d.month, 4);
  EXPECT_EQ(+d.day, 1);
  EXPECT_EQ(+d.hour, 13);
  EXPECT_EQ(gm_GetDateSeason(&d), GM_SUMMER);
  gm_GetDate(&r4, &d);
  EXPECT_EQ(+d.year, 1404);
  EXPECT_EQ(+d.month, 1);
  EXPECT_EQ(gm_GetSeason(&r4), GM_SPRING);
  GameTime t = {2, 0, 0, 0};
  // Hour and minute are cut to their low byte: 0x10F becomes 0x0F and 0x120 becomes 0x20. No carry
  // takes place, so the round stays 2 even though 0x20 is a valid minute only by this cut.
  gm_SetTimeOfDay(&t, 0x10F, 0x120, 5);
  EXPECT_EQ(+t.hour, 0x0F);
  EXPECT_EQ(+t.minute, 0x20);
  EXPECT_EQ(+t.round, 2);
}

// ---------------------------------------------------------------- tables

TEST_F(ModelTest, DemoTablesLoadWithTheirFixedNumbers) {
  LoadDemo();
  EXPECT_EQ(gm_FindObjektProtByName("goldgulden"), 468);
  // The demo data must keep the money prototypes as one unbroken run of numbers, 468 to 474.
  for (int c = 468; c <= 474; ++c) EXPECT_EQ(gm_ObjKind(c), KIND_MONEY) << c;
  EXPECT_EQ(gm_FindObjektProtByName("LAGERFLAECHE_ALLGEMEIN"), OBJ_GENERAL_STORE);
  EXPECT_EQ(gm_FindObjektProtByName("KARREN_GROSS"), OBJ_CART_BIG);
  // A failed name search returns 0, not a negative number, so callers must treat prototype 0 as
  // "not found".
  EXPECT_EQ(gm_FindObjektProtByName("no such thing"), 0);
  for (int s = OBJ_STAND_FIRST; s <= OBJ_STAND_LAST; ++s) EXPECT_EQ(gm_ObjKind(s), 2);
  // A whole chain: raw material from the plot, iron from the smithy, goods by level.
  EXPECT_EQ(gm_ObjektBetrieb[458], 30);
  // The goods 341, 343 and 345 belong to the smithies 41, 42 and 43, one for each level. The table
  // gives the building prototype that makes an object.
  EXPECT_EQ(gm_ObjektBetrieb[341], 41);
  EXPECT_EQ(gm_ObjektBetrieb[343], 42);
  EXPECT_EQ(gm_ObjektBetrieb[345], 43);
  EXPECT_EQ(gm_ObjektBetrieb[371], 23);
  int list[72];
  // The function gets no buffer size, so the caller must supply an array large enough for the
  // matches. The return value says how many entries were filled.
  EXPECT_EQ(gm_GetGebaeudeProtsOfType(18, list), 3);
  EXPECT_EQ(list[0], 41);
  // The loader counts the installed rooms other than the outer room.
  EXPECT_EQ(+lpGebaeudePROT[41].RoomCount, 1);
  EXPECT_EQ(+lpGebaeudePROT[29].RoomCount, 6);
}

TEST_F(ModelTest, ProducerTablesFromAHandMadeTable) {
  HandTables t;
  // The type 5 buildings use the goods, and the types 18 and 20 make them. The loader takes a
  // user's position within its own type and scales it onto the run of producers, so the lengths of
  // these runs, 3, 3 and 2, decide the results below.
  for (int i = 1; i <= 3; ++i) t.Geb(i, 5, "user", {});
  for (int i = 41; i <= 43; ++i) t.Geb(i, 18, "smithy", {});
  for (int i = 47; i <= 48; ++i) t.Geb(i, 20, "lab", {});
  t.Obj(100, 32, 6, "A");
  t.Obj(101, 32, 6, "B");
  t.Obj(102, 32, 6, "C");
  t.Obj(103, 32, 0, "D");
  t.Obj(104, 32, 8, "E");
  t.Obj(120, 2, 0, "ROOM");
  t.Obj(253, 2, 0, "OUTER");
  t.Geb(1, 5, "user", {101});
  // The high bit marks an object that is installed from the start. Object 100 stands behind the
  // empty slot 0xFFFF on purpose: if the scan ended there, 100 would count as being in no slot and
  // would get building 41 instead of 42.
  t.Geb(2, 5, "user", {0x8000 | 253, 0x8000 | 120, 0xFFFF, 100});
  t.Geb(3, 5, "user", {101, 104});
  // The loader adds to the count found in the file. Of the two installed rooms 253 is the outer
  // one and is left out, so 120 alone raises the 2 to the 3 expected at the end.
  t.geb[2].RoomCount = 2;
  TempDir dir;
  t.Write(dir);
  ASSERT_EQ(gm_LoadTables((dir.path + "/").c_str()), 0) << err_LastMessage();
  EXPECT_EQ(gm_ObjektBetrieb[100], 42);  // position 1 of 3 -> 41 + 3 * 1 / 3
  EXPECT_EQ(gm_ObjektBetrieb[101], 41);  // the lowest candidate wins
  EXPECT_EQ(gm_ObjektBetrieb[102], 41);  // in no slot: the group's building
  EXPECT_EQ(gm_ObjektBetrieb[103], 0);   // group without a building
  EXPECT_EQ(gm_ObjektBetrieb[104], 48);  // position 2 of 3 over a run of 2 -> 47 + 4 / 3
  EXPECT_EQ(+lpGebaeudePROT[2].RoomCount, 3);
}

TEST_F(ModelTest, BrokenDataFilesAreRefusedWithAClearError) {
  // Each row spoils one thing, either an entry through the function or a file's length through the
  // byte counts; 42408 and 47515 are the lengths of intact files. The code -3 stands for the
  // building file and -6 for the object file, and the text must name the exact cause.
  struct Case {
    const char* what;
    void (*spoil)(HandTables&);
    size_t geb_bytes, obj_bytes;
    int want;
    const char* text;
  } cases[] = {
      {"short building file", [](HandTables&) {}, 42408 - 1, 47515, -3, "A_Geb.dat holds"},
      {"long object file", [](HandTables&) {}, 42408, 47515 + 3, -6, "A_Obj.dat holds more"},
      {"empty object file", [](HandTables&) {}, 42408, 0, -6, "A_Obj.dat holds"},
      {"used slots beyond the table", [](HandTables& t) { t.geb[5].UsedSlots = 65; }, 42408, 47515, -3,
       "65 used slots"},
      {"slot object outside the table", [](HandTables& t) { t.geb[5].Slots[0] = 0x8000 | 900; }, 42408,
       47515, -3, "names object 900"},
      {"raw material outside the table", [](HandTables& t) { t.obj[7].Roh[0] = 731; }, 42408, 47515, -6,
       "raw material 731"},
      {"producer group outside the table", [](HandTables& t) { t.obj[7].Gruppe = 25; }, 42408, 47515, -6,
       "producer group 25"},
      {"name without terminator", [](HandTables& t) { memset(t.obj[9].Name, 'x', 32); }, 42408, 47515, -6,
       "not terminated"},
  };
  for (const Case& c : cases) {
    // The tables are built anew for each row, so the damage of one row cannot reach the next.
    HandTables t;
    c.spoil(t);
    TempDir dir;
    t.Write(dir, c.geb_bytes, c.obj_bytes);
    EXPECT_EQ(gm_LoadTables((dir.path + "/").c_str()), +c.want) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), c.text), nullptr) << c.what << ": " << err_LastMessage();
    // A refused load must leave no object table behind, even where the building file was in order
    // and the object file failed.
    EXPECT_EQ(lpObjektePROT, nullptr) << c.what;
  }
  TempDir empty;
  // With both files missing the result is -3, so the building file's failure is the one reported.
  EXPECT_EQ(gm_LoadTables((empty.path + "/").c_str()), -3);
}

TEST_F(ModelTest, IndexesOutsideATableAreRefused) {
  // Before the tables are loaded even a valid number yields null, so callers need no separate
  // check for loading.
  EXPECT_EQ(gm_ObjProt(5), nullptr);  // not loaded
  LoadDemo();
  EXPECT_EQ(gm_ObjProt(GM_OBJ_PROTS), nullptr);
  EXPECT_EQ(gm_ObjProt(-1), nullptr);
  EXPECT_EQ(gm_GebProt(GM_GEB_PROTS), nullptr);
  EXPECT_EQ(gm_ObjKind(5000), -1);
  EXPECT_EQ(gm_ObjFromHandle(GM_OBJ_INST + 1), nullptr);
  EXPECT_EQ(gm_GebFromHandle(GM_GEB_INST + 1), nullptr);
  EXPECT_EQ(gm_CreateGebaeude(GM_GEB_PROTS, GM_NO_SLOT), nullptr);
  GebaeudeInst* g = gm_CreateGebaeude(10, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(gm_CreateObjekt(g->GebID, GM_OBJ_PROTS, 1), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "outside the table"), nullptr);
  // The copy is compared byte by byte below, to show that the refused write touched no part of the
  // record and not just the field it aimed at.
  GebaeudeInst before = *g;
  int32_t v = 1;
  EXPECT_NE(gm_ExecFieldAdd(g->GebID, 4, 1, 166, &v), 0);
  EXPECT_NE(strstr(err_LastMessage(), "outside the record"), nullptr);
  EXPECT_EQ(memcmp(&before, g, sizeof before), 0);
  // Index 165 still lies inside the record and falls on Meister[3], while 166, one step further,
  // was refused. The two calls together fix the exact border of the check.
  EXPECT_EQ(gm_ExecFieldAdd(g->GebID, 4, 1, 165, &v), 0);
  EXPECT_EQ(static_cast<int32_t>(g->Meister[3]), 0);  // -1 + 1
}

// ------------------------------------------------------- ids and lookups

TEST_F(ModelTest, OneIdCounterForAllKindsAndLookupOrder) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  GebaeudeInst* g = gm_CreateGebaeude(10, s);
  ASSERT_NE(g, nullptr);
  ObjektInst* o = gm_CreateObjekt(g->GebID, 60, 1);
  ASSERT_NE(o, nullptr);
  int32_t pid = gm_Players[s].PlayerID;
  // Persons, buildings and objects draw from one counter, so a later creation has a higher id
  // whatever its kind. The building's own contents may take numbers in between, hence the checks
  // for "less than" and not for "one more".
  EXPECT_LT(pid, +g->GebID);
  EXPECT_LT(+g->GebID, +o->ObjID);
  EXPECT_EQ(gm_NextId, o->ObjID + 1);
  GebaeudeInst* fg;
  ObjektInst* fo;
  PlayerRecord* fp;
  EXPECT_EQ(gm_FindById(&fg, &fo, &fp, pid), GM_FOUND_PLAYER);
  EXPECT_EQ(fp, &gm_Players[s]);
  // Outputs of the kinds that did not match are set to null, so a pointer left from an earlier
  // search cannot be mistaken for a hit.
  EXPECT_EQ(fg, nullptr);
  EXPECT_EQ(gm_FindById(&fg, &fo, &fp, g->GebID), GM_FOUND_GEBAEUDE);
  EXPECT_EQ(fg, g);
  EXPECT_EQ(gm_FindById(&fg, &fo, &fp, o->ObjID), GM_FOUND_OBJEKT);
  EXPECT_EQ(fo, o);
  // A null output leaves that kind out of the search. The building exists, but as only objects are
  // asked for, nothing is found.
  EXPECT_EQ(gm_FindById(nullptr, &fo, nullptr, g->GebID), GM_FOUND_NONE);
  EXPECT_EQ(gm_FindById(&fg, &fo, &fp, 999999), GM_FOUND_NONE);
  EXPECT_EQ(gm_GetObjektById(o->ObjID), o);
  EXPECT_EQ(gm_GetGebaeudeById(g->GebID), g);
}

TEST_F(ModelTest, PlaceholdersResolveToTheLastCreatedEntities) {
  LoadDemo();
  // The last ids are global, so they are cleared first; a placeholder with nothing behind it then
  // resolves to -1. Ordinary positive ids pass through unchanged.
  gm_LastCreated = {-1, -1, -1};
  EXPECT_EQ(gm_ResolveId(-3), -1);
  EXPECT_EQ(gm_ResolveId(1234), 1234);
  GebaeudeInst* g = nullptr;
  uint8_t extra[48] = {};
  extra[0] = 7;
  // The arguments are the wanted id, the prototype, no owner, the flags and 48 bytes of extra
  // data, which end up in Daten. Success is 0, and the last building id is set as a side effect.
  ASSERT_EQ(gm_ExecCreateGebaeude(5000, 10, -1, 1, extra, &g), 0);
  EXPECT_EQ(+g->GebID, 5000);  // a network game loads the counter from the command
  EXPECT_EQ(+g->Flags, 1);
  EXPECT_EQ(+g->Daten[0], 7);
  EXPECT_EQ(gm_ResolveId(GM_LAST_BUILDING), 5000);
  // A later member of the same bracket pays into "the last building".
  ASSERT_EQ(gm_ExecMoveMoney(GM_LAST_BUILDING, -1, 0, 250, true), 0);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(g), 0), 250);
  gm_LastCreated.person = 77;
  gm_LastCreated.object = 88;
  EXPECT_EQ(gm_ResolveId(GM_LAST_PERSON), 77);
  EXPECT_EQ(gm_ResolveId(GM_LAST_OBJECT), 88);
  // An unknown owner refuses the creation and leaves the last id alone.
  EXPECT_NE(gm_ExecCreateGebaeude(0, 10, 424242, 0, nullptr, &g), 0);
  // The creation with an unknown owner was refused, so the placeholder must still mean building
  // 5000. Otherwise a later command of the same bracket would act on the wrong building.
  EXPECT_EQ(gm_ResolveId(GM_LAST_BUILDING), 5000);
}

// --------------------------------------------------------------- objects

TEST_F(ModelTest, AddSubTakeAndRemove) {
  LoadDemo();
  GebaeudeInst* g = gm_CreateGebaeude(10, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  int live = gm_LiveObjekte;
  // Adding merges into an existing entry of the same prototype: 4 and 3 give one entry of 7, the
  // same pointer comes back and the live count rises by one only.
  ObjektInst* a = gm_AddObjekt(g->GebID, 341, 4);
  ObjektInst* b = gm_AddObjekt(g->GebID, 341, 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(+a->Menge, 7);
  EXPECT_EQ(gm_LiveObjekte, live + 1);
  EXPECT_EQ(+a->HolderID, +g->GebID);
  EXPECT_EQ(+a->OwnerID, +g->GebID);
  EXPECT_EQ(+a->Zustand, 100);
  // This removal is all or nothing. Asking for 8 of 7 fails and leaves the amount alone, while
  // asking for exactly 7 removes the entry, after which the pointer must not be used as that
  // object.
  EXPECT_FALSE(gm_SubObjekt(g->GebID, 341, 8));
  EXPECT_EQ(+a->Menge, 7);
  EXPECT_TRUE(gm_SubObjekt(g->GebID, 341, 7));
  EXPECT_EQ(gm_LiveObjekte, live);
  EXPECT_TRUE(gm_AddObjekt(g->GebID, 342, 4));
  EXPECT_FALSE(gm_SubObjekt(g->GebID, 342, 5));
  // Taking, unlike subtracting, may go into debt: 4 less 5 leaves an entry of -1 in the list.
  // Taking -1 later adds one unit, and as the amount is then exactly 0 the entry disappears.
  EXPECT_TRUE(gm_TakeObjekt(g->GebID, 342, 5));
  ObjektInst* c = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 342);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(+c->Menge, -1);
  EXPECT_TRUE(gm_TakeObjekt(g->GebID, 342, -1));  // back to exactly 0: removed
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 342), nullptr);
  EXPECT_EQ(gm_AddObjekt(999999, 341, 1), nullptr);
  EXPECT_EQ(gm_CreateObjekt(-1, 341, 1), nullptr);
  // Removal codes.
  gm_List none = {nullptr};
  EXPECT_EQ(gm_RemoveObjekt(none, 341), -1);
  // The codes differ: -1 means there is no list at all, -2 means the list holds no such object.
  EXPECT_EQ(gm_RemoveObjekt(gm_ListOf(g), 999), -2);
  ObjektInst* box = gm_CreateObjekt(g->GebID, OBJ_GOODS, 1);
  gm_CreateObjekt(box->ObjID, 371, 2);
  gm_CreateObjekt(box->ObjID, 372, 2);
  int before = gm_LiveObjekte;
  // Removing a container also removes what it holds, so the live count falls by 3: the box and its
  // two goods.
  EXPECT_EQ(gm_RemoveObjektById(gm_ListOf(g), box->ObjID), 0);
  EXPECT_EQ(gm_LiveObjekte, before - 3);  // with its contents
}

TEST_F(ModelTest, ObjectsMoveBetweenHoldersAsMoneyMoves) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(10, s);
  PlayerRecord* p = &gm_Players[s];
  // The receiver comes first and the payer second. A payer of -1 means that the money comes from
  // nowhere, which is how the test gives the person a starting sum.
  ASSERT_EQ(gm_ExecMoveMoney(p->PlayerID, -1, 0, 1000, true), 0);
  EXPECT_EQ(gm_GetPlayerCash(p), 1000);
  EXPECT_EQ(gm_ExecMoveMoney(g->GebID, p->PlayerID, 0, 400, true), 0);
  EXPECT_EQ(gm_GetPlayerCash(p), 600);
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(g)), 400);
  EXPECT_NE(gm_ExecMoveMoney(g->GebID, p->PlayerID, 0, 601, true), 0);  // checked: refused
  EXPECT_EQ(gm_GetPlayerCash(p), 600);
  // The 400 now lying in the building are not part of the person's total, although he owns the
  // building.
  EXPECT_EQ(gm_GetPlayerMoneyAll(s), 600);
  // A slot without a person gives -1, so that it can be told from a person who has no money.
  EXPECT_EQ(gm_GetPlayerMoneyAll(700), -1);
}

TEST_F(ModelTest, SearchKeysListsAndNesting) {
  LoadDemo();
  GebaeudeInst* g = gm_CreateGebaeude(70, GM_NO_SLOT);
  // The nesting is building, box, inner box, with 371 in the inner box, 372 in the outer one and
  // 373 directly in the building. The counts below rest on this layout.
  ObjektInst* box = gm_CreateObjekt(g->GebID, OBJ_GOODS, 1);
  ObjektInst* inner = gm_CreateObjekt(box->ObjID, OBJ_GOODS, 1);
  gm_CreateObjekt(inner->ObjID, 371, 1);
  gm_CreateObjekt(box->ObjID, 372, 1);
  gm_CreateObjekt(g->GebID, 373, 1);
  // The search keeps its position in shared state, not in the object, so the walk must finish
  // before another search begins.
  auto count = [](ObjektInst* first) {
    int n = 0;
    for (ObjektInst* o = first; o; o = gm_FindNextObjekt()) ++n;
    return n;
  };
  int top = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o)) ++top;
  // The number before the keys counts keys and modifiers but not their values. GM_OK_DEEP only
  // says where to look, so without a real key nothing matches.
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_DEEP), nullptr);  // no matching key
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 0), nullptr);
  EXPECT_EQ(count(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_ALL)), top);
  // Nested: the store in the hall, the inner box, 371 and 372.
  EXPECT_EQ(count(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ALL, GM_OK_DEEP)), top + 4);
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 371, GM_OK_DEEP), nullptr);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 371), nullptr);
  // The goods 371, 372 and 373 are the three of kind 32, found at three different depths.
  EXPECT_EQ(count(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_KIND, 32, GM_OK_DEEP)), 3);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_DEEP, GM_OK_TABLE), nullptr);
  // The not-given marks count as no key.
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 0x7FFF), nullptr);
  // The id -1 is a not-given mark and drops out, which leaves GM_OK_ALL to match the top level.
  EXPECT_EQ(count(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, -1, GM_OK_ALL)), top);
  // Whole table, and a new search ends the previous one.
  gm_List none = {nullptr};
  EXPECT_EQ(count(gm_FindFirstObjekt(none, 2, GM_OK_TABLE, GM_OK_ALL)), gm_LiveObjekte);
  // This search has several hits and is left unfinished on purpose. The next search, with its
  // single hit, replaces it, so the call for a further object returns null and does not carry on
  // here. Calling again after the end stays null.
  ObjektInst* first = gm_FindFirstObjekt(none, 2, GM_OK_TABLE, GM_OK_KIND, 32);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(+gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 373)->ObjProt, 373);
  EXPECT_EQ(gm_FindNextObjekt(), nullptr);
  EXPECT_EQ(gm_FindNextObjekt(), nullptr);
  // The owner slot key.
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  gm_SetGebaeudeOwner(g, s, s);
  // Keys are joined, so both the owner and the prototype must match. The object was created before
  // the building had an owner, and the search must still find it under the new one.
  EXPECT_EQ(count(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_OWNER, s, GM_OK_PROT, 373)), 1);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_OWNER, s + 1, GM_OK_PROT, 373), nullptr);
}

TEST_F(ModelTest, CapacityStorageAndCarryLimits) {
  LoadDemo();
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  ObjektInst* st = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(+st->Menge, 2);
  // The amount of a stock is its level and not a number of units: level 2 holds 40 and level 3
  // holds 80. A cargo of level 3 holds 25, so the scale depends on the prototype.
  EXPECT_EQ(gm_GetCapacity(st), 40);
  st->Menge = 3;
  EXPECT_EQ(gm_GetCapacity(st), 80);
  st->Menge = 2;
  ObjektInst cargo = {};
  cargo.ObjProt = OBJ_CARGO;
  cargo.Menge = 3;
  EXPECT_EQ(gm_GetCapacity(&cargo), 25);
  // Two raw and two product slots in the demo smithy of level 1.
  EXPECT_EQ(+st->Werte[0], 2);
  EXPECT_EQ(+st->Werte[1], 2);
  // The result is the smaller of the space left and the amount asked for: 100 are wanted, 40 fit.
  EXPECT_EQ(gm_GetFreeStorage(st, 458, 100), 40);
  gm_CreateObjekt(st->ObjID, 458, 11);  // an entry of 11 holds 10 usable units
  EXPECT_EQ(gm_GetObjektAmountIn(st, 458), 10);
  EXPECT_EQ(gm_GetFreeStorage(st, 458, 100), 30);
  // An entry of 1 holds no usable unit but still occupies a raw slot. With 458 and 464 present
  // both raw slots are taken, so a third raw material finds no room although units are free.
  gm_CreateObjekt(st->ObjID, 464, 1);
  EXPECT_EQ(gm_GetFreeStorage(st, 465, 5), 0);  // raw slots used up
  EXPECT_EQ(gm_GetFreeStorage(st, 341, 5), 5);  // a product slot is free
  // An object that is not there gives -1, as 0 would mean an entry without usable units.
  EXPECT_EQ(gm_GetObjektAmountIn(st, 999), -1);

  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  PlayerRecord* p = &gm_Players[s];
  EXPECT_EQ(gm_GetCarryLimit(p, 468, 5000), 5000);  // money
  EXPECT_EQ(gm_GetCarryLimit(p, 377, 1), 0);        // never carried
  EXPECT_EQ(gm_GetCarryLimit(p, 458, 1), 0);        // not an equipment kind
  // The limit for this object is 3, so of 5 wanted 3 are granted. With 2 already carried just 1
  // more fits, and with 3 carried none.
  EXPECT_EQ(gm_GetCarryLimit(p, 350, 5), 3);
  EXPECT_EQ(gm_GetCarryLimit(p, 350, -2), 0);
  gm_CreateObjekt(p->PlayerID, 350, 2);
  EXPECT_EQ(gm_GetCarryLimit(p, 350, 1), 1);
  EXPECT_EQ(gm_GetCarryLimit(p, 350, 2), 1);
  gm_AddObjekt(p->PlayerID, 350, 1);
  EXPECT_EQ(gm_GetCarryLimit(p, 350, 1), 0);
}

// -------------------------------------------------------------- buildings

TEST_F(ModelTest, BuildingCreationRoomsStoresAndStartGoods) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(6, -1, -1, 20, nullptr, 51, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(41, s);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(+g->Owner, s);
  EXPECT_EQ(+g->Occupant, s);
  // The building starts with its full budget and condition 100, and the person given at creation
  // becomes owner and occupant alike.
  EXPECT_EQ(+g->Budget, 32000);
  EXPECT_EQ(+g->Zustand, 100);
  EXPECT_EQ(+g->Rauch, -1);
  EXPECT_EQ(+g->Hauptraum, 18);
  EXPECT_EQ(+gm_GetGebaeudeHauptraum(g)->ObjProt, 18);
  ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
  ASSERT_NE(box, nullptr);
  int goods = 0;
  for (ObjektInst* o = gm_FirstChild(box); o; o = gm_NextObjekt(o)) {
    // Each of the start goods has amount 2, which by the stock's rule of one unusable unit would
    // be a single usable piece.
    EXPECT_EQ(+o->Menge, 2);
    ++goods;
  }
  EXPECT_EQ(goods, 3);  // 468, 341, 342
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, 18);
  uint16_t prods[64];
  // The products come in the order of the prototype's slots, including the forge, which is listed
  // although it is not installed yet. The array has to hold a full set of slots.
  int n = gm_GetSlotProducts(g, room, prods);
  ASSERT_EQ(n, 7);  // anvil, stock, goods box, iron, two goods, forge
  EXPECT_EQ(prods[0], 60);
  EXPECT_EQ(prods[1], OBJ_STOCK);
  EXPECT_EQ(gm_GetGebaeudeSlotValue(g, 1, false), 10);
  EXPECT_EQ(gm_GetProtSlotValue(41, 1), 25);
  g->Zustand = 55;
  // The value of 10 is scaled by the condition: 10 x 55 / 100 = 5.5, rounded up to 6. With the
  // flag off the condition is ignored.
  EXPECT_EQ(gm_GetGebaeudeSlotValue(g, 1, true), 6);  // 5.5 rounds up
  // The garden keeps a plant map for its life.
  GebaeudeInst* garden = gm_CreateGebaeude(30, GM_NO_SLOT);
  ASSERT_NE(gm_GetPlantMap(garden), nullptr);
  EXPECT_EQ(gm_GetPlantMap(garden)[63].stage, 255);
  EXPECT_EQ(+garden->Weg, 100);
  EXPECT_FLOAT_EQ(+garden->Preisfaktor, 0.8f);
  EXPECT_EQ(gm_RemoveGebaeude(garden), 0);
  // Removing the same building twice is reported as -2, while a null pointer gives -1.
  EXPECT_EQ(gm_RemoveGebaeude(garden), -2);
  EXPECT_EQ(gm_RemoveGebaeude(nullptr), -1);
  // The market place: six stands, each with its general store of 12 slots.
  GebaeudeInst* m = gm_CreateGebaeude(29, GM_NO_SLOT);
  ObjektInst* stand = gm_FindFirstObjekt(gm_ListOf(m), 1, GM_OK_PROT, 149);
  ASSERT_NE(stand, nullptr);
  ObjektInst* gs = gm_FindFirstObjekt(gm_ListOf(stand), 1, GM_OK_PROT, OBJ_GENERAL_STORE);
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(+gs->Werte[0], 12);
  EXPECT_EQ(+gs->Menge, 3);
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(stand), 1, GM_OK_PROT, OBJ_GOODS), nullptr);
}

TEST_F(ModelTest, BuildingSearchAndNames) {
  LoadDemo();
  // Entry 0 is the general name and the later ones are variants to be given out once each. The
  // array is static so that the lambda can use it without a capture, which it needs in order to
  // become a plain function pointer.
  static const char* names[] = {"Generic", "Alpha", "Beta", ""};
  gm_GebNameSource = [](int prot, int v) -> const char* { return prot == 41 && v < 3 ? names[v] : nullptr; };
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* a = gm_CreateGebaeude(41, s);
  GebaeudeInst* b = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* c = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* d = gm_CreateGebaeude(47, GM_NO_SLOT);
  // The name source is a global and is cleared as soon as the buildings have their names, so later
  // tests do not see it.
  gm_GebNameSource = nullptr;
  EXPECT_NE(std::string(a->Name), std::string(b->Name));
  // Which of the two variants comes first is left open; the test asks only that the first two
  // buildings differ.
  EXPECT_TRUE(std::string(a->Name) == "Alpha" || std::string(a->Name) == "Beta");
  EXPECT_EQ(std::string(c->Name), "Generic");  // both variants taken
  auto count = [](GebaeudeInst* first) {
    int n = 0;
    for (GebaeudeInst* g = first; g; g = gm_FindNextGebaeude()) ++n;
    return n;
  };
  EXPECT_EQ(count(gm_FindFirstGebaeude(1, GM_GK_ALL)), 4);
  EXPECT_EQ(count(gm_FindFirstGebaeude(1, GM_GK_TYPE, 18)), 3);
  EXPECT_EQ(count(gm_FindFirstGebaeude(2, GM_GK_TYPE, 18, GM_GK_OWNER, (int)s)), 1);
  EXPECT_EQ(gm_FindFirstGebaeude(1, GM_GK_ID, d->GebID), d);
  EXPECT_EQ(gm_FindFirstGebaeude(1, GM_GK_TYPE, 255), nullptr);
  // The text key does not filter, but its value must still be read from the argument list.
  // Otherwise the prototype key after it would be taken from the wrong place.
  EXPECT_EQ(gm_FindFirstGebaeude(2, GM_GK_TEXT, "ignored", GM_GK_PROT, 47), d);
  EXPECT_EQ(gm_FindNextGebaeude(), nullptr);
  EXPECT_EQ(gm_FindNextGebaeude(), nullptr);
}

TEST_F(ModelTest, OwnershipStaffAndPermissions) {
  LoadDemo();
  uint16_t master = gm_CreatePlayer(1, -1, -1, 30, nullptr, 51, 0, 0);
  uint16_t worker = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 17, 0);
  uint16_t other = gm_CreatePlayer(1, -1, -1, 30, nullptr, 46, 0, 0);
  GebaeudeInst* g = gm_CreateGebaeude(41, master);
  // The workplace is stored as a handle and not as the building's id. Being the owner does not
  // fill it in, so it is set by hand for both persons.
  gm_Players[master].Arbeitsplatz = gm_GebHandle(g);
  gm_Players[worker].Arbeitsplatz = gm_GebHandle(g);
  gm_Personal staff;
  EXPECT_EQ(gm_GetGebaeudePersonal(g, &staff), 2);
  // The profession 51 makes the one a master, and the worker goes into the first worker list by
  // his own number 17.
  EXPECT_EQ(+staff.master, master);
  EXPECT_EQ(+staff.worker1[0], worker);
  EXPECT_EQ(gm_FindPlayerByGebaeude(g), &gm_Players[master]);
  EXPECT_EQ(gm_CheckGebaeudeErlaubnis(41, master), 1);
  // The answer has three values: 1 for allowed, 2 for a profession that fits only a higher level
  // of the same type, and 0 for refused. A test for "not 0" would therefore accept this person
  // too.
  EXPECT_EQ(gm_CheckGebaeudeErlaubnis(41, other), 2);  // allowed at level 3 only
  EXPECT_EQ(gm_CheckGebaeudeErlaubnis(43, other), 1);
  EXPECT_EQ(gm_CheckGebaeudeErlaubnis(30, master), 0);  // outside site
  EXPECT_EQ(gm_CheckGebaeudeErlaubnis(41, 700), 0);     // no person
  // Residence: a residence of a higher prototype index stays the home.
  uint16_t r = gm_CreatePlayer(6, -1, -1, 20, nullptr, 0, 0, 0);
  GebaeudeInst* big = gm_CreateGebaeude(6, GM_NO_SLOT);
  GebaeudeInst* small = gm_CreateGebaeude(4, GM_NO_SLOT);
  gm_SetGebaeudeOwner(big, r, r);
  EXPECT_EQ(gm_GetResidence(&gm_Players[r]), big);
  gm_SetGebaeudeOwner(small, r, r);
  EXPECT_EQ(gm_GetResidence(&gm_Players[r]), big);
  // Access masks by type (owner and occupant the same slot): the owner's
  // and the occupant's rights joined, so that the owner-occupant keeps
  // every right of both, entering (bit 0) among them.
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(r, big, nullptr, nullptr), 0x3C | 0x5661);
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(master, g, nullptr, nullptr), 0x10BD | 0x2660 | 0x4000);
  // A person who merely works here gets a much smaller mask, with bit 0 for entering and bit 7.
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(worker, g, nullptr, nullptr), 0x81);
  uint16_t thief = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  GebaeudeInst* hideout = gm_CreateGebaeude(11, GM_NO_SLOT);
  gm_SetGebaeudeOwner(hideout, thief, thief);
  const int32_t own_hideout = gm_GetGebaeudeAccessFlags(thief, hideout, nullptr, nullptr);
  // The masks are checked as subsets, so further rights do not fail the test, but losing one bit
  // of either mask does.
  EXPECT_EQ(own_hideout & 0x50BD, 0x50BD) << std::hex << own_hideout;
  EXPECT_EQ(own_hideout & 0x44E1, 0x44E1) << std::hex << own_hideout;
  EXPECT_NE(own_hideout & 1, 0) << "the owner enters his own hideout";
  GebaeudeInst* empty = gm_CreateGebaeude(42, GM_NO_SLOT);
  // The building has no owner and the person has no tie to it, so no right is left, not even
  // entering.
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(master, empty, nullptr, nullptr), 0);
  gm_Opt.god_mode = 1;
  // The god mode gives -1, which has each bit set, so a test for any single right succeeds.
  EXPECT_EQ(gm_GetGebaeudeAccessFlags(worker, g, nullptr, nullptr), -1);
  gm_Opt.god_mode = 0;
  // Removing the building clears workplace links.
  EXPECT_EQ(gm_RemoveGebaeude(g), 0);
  // The worker record outlives the building. Without clearing the handle it would point to a free
  // entry or to whatever building takes that entry next.
  EXPECT_EQ(gm_GetWorkplace(&gm_Players[worker]), nullptr);
}

TEST_F(ModelTest, CategoriesIconsAndLevels) {
  struct Case {
    int type, cat;
  } cases[] = {{8, 1}, {22, 1}, {11, 2}, {13, 2}, {15, 3}, {1, 3}, {7, 4}, {26, 5},
               {2, 6}, {19, 7}, {4, 8}, {9, 8}, {10, 0}, {16, 0}, {28, 0}};
  for (const Case& c : cases) EXPECT_EQ(gm_GetGebaeudeCategory(c.type), +c.cat) << c.type;
  // Being special is separate from the category: types 10 and 16 both have category 0, yet only 16
  // is special.
  EXPECT_TRUE(gm_IsSpecialGebaeudeType(16));
  EXPECT_FALSE(gm_IsSpecialGebaeudeType(10));
  LoadDemo();
  ObjektInst room = {};
  room.ObjProt = 18;
  EXPECT_EQ(gm_GetGrundrissIcon(&room), 25);
  room.ObjProt = 60;  // not a room
  EXPECT_EQ(gm_GetGrundrissIcon(&room), -1);
  GebaeudeInst* l1 = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* l3 = gm_CreateGebaeude(43, GM_NO_SLOT);
  EXPECT_EQ(gm_GetGebaeudeClass(l3), 3);
  // The first building's level must reach the second's, and equal levels pass: 1 against 1 holds,
  // 1 against 3 fails, 3 against 1 holds.
  EXPECT_TRUE(gm_CheckLevelForClass(l1, l1));
  EXPECT_FALSE(gm_CheckLevelForClass(l1, l3));
  EXPECT_TRUE(gm_CheckLevelForClass(l3, l1));
  PlayerRecord p = {};
  p.Talente[0] = 210;
  p.Talente[2] = 21;
  int deko[5];
  gm_GetTalentDekoNumbers(&p, deko);
  // A talent of 0 gives the number 0, meaning no decoration, and does not give the first number of
  // its range.
  EXPECT_EQ(deko[0], 388);
  EXPECT_EQ(deko[1], 0);
  EXPECT_EQ(deko[2], 395 + 0);
}

// Outside sites are the types 11, 12, 13, 16 and 28: their main object is
// the outer area 253, never a room inside.
TEST_F(ModelTest, MainObjectOfOutsideSitesIsTheOuterArea) {
  LoadDemo();
  struct Case {
    int prot, want;
  } cases[] = {
      {30, 253}, {31, 253}, {32, 253},  // forest plot, quarry, mine
      {39, 253},                        // robbers' camp (type 16), also holds room 9
      {41, 18},                         // a smithy: its first room
  };
  for (const Case& c : cases) {
    GebaeudeInst* g = gm_CreateGebaeude(c.prot, GM_NO_SLOT);
    ASSERT_NE(g, nullptr) << c.prot;
    ObjektInst* o = gm_GetGebaeudeMainObjekt(g);
    // The robbers' camp is the telling case: it also holds an ordinary room, and the outer area
    // must still be chosen.
    ASSERT_NE(o, nullptr) << c.prot;
    EXPECT_EQ(+o->ObjProt, c.want) << c.prot;
  }
}

// A cart shows its owner's shield as texture set 1..8: the person holds the
// shield's shape number (1342..1349), 1341 meaning none; only masters and
// players (kinds 5 to 7) show theirs.
TEST(CartArms, TheTextureSetFollowsTheShieldShape) {
  // The set is the shape number less 1341, so 1344 gives 3 and 1349 gives 8. An unset shield of 0
  // must give 0, not a negative number, and the kinds 1 and 8 get 0 despite a valid shape.
  struct Case { int kind; int32_t wappen; int set; } cases[] = {
      {6, 1342, 1}, {7, 1344, 3}, {5, 1349, 8}, {6, 1341, 0}, {6, 0, 0}, {1, 1344, 0}, {8, 1344, 0},
  };
  for (const Case& c : cases) {
    PlayerRecord p{};
    // The cast follows the field's own type, so the test still compiles without narrowing if the
    // width of the field changes.
    p.Kind = static_cast<decltype(p.Kind)>(c.kind);
    p.Wappen = c.wappen;
    EXPECT_EQ(gm_CartTextureSet(&p), c.set) << "kind " << c.kind << " shield " << c.wappen;
  }
  // A cart without a person is allowed and shows no shield, so null must be accepted.
  EXPECT_EQ(gm_CartTextureSet(nullptr), 0);
}
