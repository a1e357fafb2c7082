// Placing a new building: the object groups a prototype may take, the
// group name that a build request carries and each machine resolves in its
// own data tree, and the placement's steps on a small town of the test's
// own (sites as dummies, the demo groups copied under the names a test
// needs), with its boxes answered by a player that watches the loop stack.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cm.h"
#include "cm_exec_table.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc_fixture.h"
#include "lc_frames.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "main.h"
#include "gm_market.h"
#include "lc_room.h"
#include "lc_stadt.h"
#include "lc_world.h"
#include "main_later.h"
#include "nt.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "txt.h"

namespace {

namespace fs = std::filesystem;

// The tests copy group files into a data tree of their own, mount it and spawn named dummies as
// building sites in universe 0. Then they run a placement whole through lc_GebaeudeAusrichten, or
// step by step: begin, move, pass, finish. Message boxes run loops of their own, in whose frames
// the answer function acts as the player and notes each box in g_boxes. Two further fixtures build
// on the first, one with a fixed set of sites and one with the demo town. Files have to be in the
// tree before it is mounted, and the mount comes before sites and groups are used.
enum { P_HUETTE = 4, P_SCHMIEDE = 41, P_HANDELSKONTOR = 71, TXT_NO_SITE_HERE = 5133 };

// What the player did about the boxes that came up, in order.
enum Box { PLAIN, QUESTION, OTHER };
// Filled by answer and compared whole, so the order of the boxes counts as well as their kind. A
// test that runs several cases clears it before each.
std::vector<Box> g_boxes;
sv_LoopFn g_last;                    // the box seen in the frame before
int g_answer_yes;                    // answer questions with the text button
// Calibrate learns these two by showing one box of each kind. Until it has run, answer cannot tell
// a question from a plain box.
sv_LoopFn g_plain_loop, g_question_loop;

sv_LoopFn top() { return lcframes::top(); }

// Leaves every box, answering questions as told; leaves the placement
// loop too (the town map's first choice is then nothing).
int answer(int) {
  // Clears the click of the frame before, so that a yes to one question is not taken by the next
  // box as well.
  d2_Clicked = -1;
  // The frame reads the input before a new loop is on the stack: a box is
  // answered from its second frame on.
  sv_LoopFn t = top();
  // With no box on top the last one is forgotten, so a second box of the same kind is noted again
  // once such a frame has passed between them.
  if (!t || t == lc_PlacementLoop) {
    g_last = nullptr;
    return 0;
  }
  // A box stays on top for more than one frame, and only the first of them may add an entry to
  // g_boxes.
  bool fresh = t != g_last;
  g_last = t;
  if (t == g_question_loop) {
    if (fresh) g_boxes.push_back(QUESTION);
    // A yes returns before sv_MasterLeave is set, so the question's loop can still take the click.
    // A no falls through and leaves the box without any button pressed.
    if (g_answer_yes) {
      d2_Clicked = D2_ID_OK;
      return 1;
    }
  } else if (fresh) {
    g_boxes.push_back(t == g_plain_loop ? PLAIN : OTHER);
  }
  sv_MasterLeave = 1;
  return 1;
}

class Placement : public LocationTest {
 protected:
  // Points into gm_Players at the slot that main_CurPlayer also names. It is set anew for each
  // test.
  PlayerRecord* me = nullptr;
  std::string demo;
  void SetUp() override {
    LocationTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    demo = DemoData() + "/";
    // The demo texts first, for the status line; then the test's own tree.
    ASSERT_EQ(vfs_init(demo.c_str(), 0), 1);
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "english");
    ASSERT_EQ(txt_LoadDefinition((demo + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    gm_ConnectFormatter();
    // Slot 0 is given up again once the texts are loaded, because the test's own tree is mounted
    // there later.
    vfs_Close(0);
    uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[s];
    main_CurPlayer = s;
    lcframes::Install();
    lcframes::g_player = answer;
    g_boxes.clear();
    g_last = nullptr;
    g_answer_yes = 0;
    // Needs the frame hook installed just above, since it shows real boxes. They do not reach
    // g_boxes, because another player function answers while it runs.
    Calibrate();
    d2_HoverObject = -1;
    sv_FocusGebaeude = nullptr;
    sv_HoveredGebaeude = nullptr;
    CopyDemo({"objects", "textures"});
    fs::create_directories(root + "gebaeude");
  }
  void TearDown() override {
    lcframes::Uninstall();
    d2_Clicked = -1;
    main_CurPlayer = -1;
    txt_CloseText();
    gm_ClearGebaeude();
    LocationTest::TearDown();
  }
  // The loop functions of the two box kinds, seen on the stack when each
  // box is shown once.
  void Calibrate() {
    // For the time of the calibration the player keeps the first loop function it sees and leaves
    // whatever loop is on top. g_plain_loop serves as the catching slot for both kinds of box.
    lcframes::g_player = [](int) {
      if (!top()) return 0;
      if (!g_plain_loop) g_plain_loop = top();
      sv_MasterLeave = 1;
      return 1;
    };
    g_plain_loop = nullptr;
    sv_MessageBox(io_Literal("calibrate"), 0);
    // The slot is needed again for the question box, so the plain loop is set aside here and put
    // back after the question's loop has moved to its own variable.
    sv_LoopFn plain = g_plain_loop;
    g_plain_loop = nullptr;
    sv_QuestionBox(io_Literal("calibrate"), 0);
    g_question_loop = g_plain_loop;
    g_plain_loop = plain;
    ASSERT_NE(g_plain_loop, nullptr);
    ASSERT_NE(g_question_loop, nullptr);
    // Were the two the same, answer would take each plain box for a question and the expected
    // lists of boxes would mean nothing.
    ASSERT_NE(g_plain_loop, g_question_loop);
    lcframes::g_player = answer;
  }
  // The demo's smithy group under another file name of the test's tree.
  void Group(const std::string& rel) {
    // Whatever the new file is called, its content is the smithy's group. Tests therefore count
    // previews by the name gb_SCHMIEDE_1. Overwriting lets several cases make the same file again.
    fs::create_directories(fs::path(root + rel).parent_path());
    fs::copy_file(demo + "gebaeude/gb_SCHMIEDE_1.ogr", root + rel, fs::copy_options::overwrite_existing);
  }
  // Without the overwrite option copy_file fails when the target exists, so this may run once per
  // tree. PlacementOnSites and DemoTown already call it in their SetUp.
  void Pennant() { fs::copy_file(demo + "sp_BAU_WIMPEL.ogr", root + "sp_BAU_WIMPEL.ogr"); }
  // A site is only a dummy whose name gives its kind, standing at height 0. The heading is a turn
  // about the y axis in radians.
  static d3_Object* Site(const char* name, float x, float z, float heading = 0) {
    d3_Object* o = SpawnObject(D3_KIND_DUMMY, name);
    snprintf(o->Name, sizeof o->Name, "%s", name);
    d3_AttachObject(nullptr, o);
    d3_SetObjectPosition3f(o, x, 0, z);
    d3_SetObjectRotation3f(o, 0, heading, 0);
    return o;
  }
  // Makes the record and a dummy object and ties them by the scene handle. It is the object's
  // position that makes a nearby site count as taken.
  static GebaeudeInst* Building(int prot, float x, float z, uint16_t occupant = GM_NO_SLOT) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    d3_Object* o = SpawnObject(D3_KIND_DUMMY, "gb_X");
    d3_AttachObject(nullptr, o);
    d3_SetObjectPosition3f(o, x, 0, z);
    g->SceneObj = init_SceneHandle(o);
    return g;
  }
  // Counts exact names in the current universe. The callback captures nothing, so the name and the
  // counter travel through the walker's user pointer.
  static int Count(const char* name) {
    struct Arg {
      const char* name;
      int n;
    } a{name, 0};
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_ALL, [](d3_Object* o, void* p) -> signed char {
      auto* arg = static_cast<Arg*>(p);
      if (strcmp(o->Name, arg->name) == 0) ++arg->n;
      return 1;
    }, &a);
    return a.n;
  }
  static std::vector<std::string> Names(const lc_GroupCandidates& c) {
    return std::vector<std::string>(c.Names, c.Names + c.Count);
  }
  // Gives the place in the world, which for an object with a parent is not the same as its
  // Position field.
  static float WorldX(const d3_Object* o) {
    float w[3];
    d3_GetWorldPosition(o, o->Position, w);
    return w[0];
  }
  static float WorldZ(const d3_Object* o) {
    float w[3];
    d3_GetWorldPosition(o, o->Position, w);
    return w[2];
  }
  // Reads the first model only. A missing object or missing draw data gives 0, which matches
  // neither the green nor the red the tests expect.
  static uint32_t Tint(const d3_Object* o) {
    return o && o->DrawData ? o->DrawData->Models[0].BlendFlags : 0;
  }
};

// ------------------------------------------------------------- groups

TEST_F(Placement, GroupCandidatesRunPlainThenLettersUpToTheFirstMissingOne) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> groups;
  } cases[] = {
      {{"gebaeude/gb_SCHMIEDE_1.ogr", "gebaeude/gb_SCHMIEDE_1_A.ogr", "gebaeude/alt/gb_SCHMIEDE_1_B.ogr",
        "gebaeude/gb_SCHMIEDE_1_D.ogr"},
       {"gb_SCHMIEDE_1", "gb_SCHMIEDE_1_A", "gb_SCHMIEDE_1_B"}},
      {{"gebaeude/gb_SCHMIEDE_1_A.ogr", "gebaeude/gb_SCHMIEDE_1_B.ogr"}, {"gb_SCHMIEDE_1_A", "gb_SCHMIEDE_1_B"}},
      {{"gebaeude/gb_SCHMIEDE_1.ogr", "gebaeude/gb_SCHMIEDE_1_B.ogr"}, {"gb_SCHMIEDE_1"}},
      {{"gebaeude/gb_SCHMIEDE_2.ogr", "objekte/gb_SCHMIEDE_1.ogr"}, {}},
  };
  // The first case has plain, A, B and D: the missing C ends the search, so D is not found, while
  // B counts although it lies in a subfolder. In the second, letters are found without a plain
  // file. In the third, the missing A hides B. The last has the wrong level and the wrong folder
  // and finds nothing.
  for (const Case& c : cases) {
    fs::remove_all(root + "gebaeude");
    fs::remove_all(root + "objekte");
    for (const std::string& f : c.files) Group(f);
    // The tree is closed and mounted again for each case, since its files have just been replaced.
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    lc_GroupCandidates found;
    EXPECT_EQ(lc_FindGebaeudeGroups(P_SCHMIEDE, &found), (int)c.groups.size()) << c.files[0];
    EXPECT_EQ(Names(found), c.groups) << c.files[0];
  }
  // Prototype 0 and a number as high as 500 give an empty result, not an error.
  lc_GroupCandidates none;
  EXPECT_EQ(lc_FindGebaeudeGroups(0, &none), 0);
  EXPECT_EQ(lc_FindGebaeudeGroups(500, &none), 0);
}

// A building on a site gets the first group file of its names at the sent
// place; an upgrade replaces that object by the new group where it stood.
TEST_F(Placement, ABuildingsGroupIsLoadedAtItsPlaceAndAnUpgradeReplacesIt) {
  // Only the _B file exists, so the loader has to pass over the names before it to succeed.
  Group("gebaeude/gb_SCHMIEDE_1_B.ogr");
  Mount();
  ASSERT_EQ(d3_SelectUniverse(0), 1);
  GebaeudeInst* g = gm_CreateGebaeude(P_SCHMIEDE, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  char names[LC_GROUP_NAMES][LC_GROUP_NAME];
  ASSERT_EQ(cm_GebaeudeGroupNames(P_SCHMIEDE, names), LC_GROUP_NAMES);
  // The first row names a group that does not exist and the other rows are empty strings, so no
  // row leads to a file.
  char none[LC_GROUP_NAMES][LC_GROUP_NAME] = {"gebaeude/*gb_NICHTS.ogr"};
  EXPECT_EQ(init_LoadGebaeudeGroup(g, none, nullptr, nullptr, 0), 0) << "no file: nothing loaded";
  EXPECT_EQ(+g->SceneObj, 0u);
  // Only x, z and the heading are compared below; the height of 500 is not checked.
  const float pos[3] = {12.0f, 500.0f, 30.0f}, rot[3] = {0.0f, 1.5f, 0.0f};
  ASSERT_EQ(init_LoadGebaeudeGroup(g, names, pos, rot, 0), 1) << "the third name, _B, exists";
  d3_Object* first = init_SceneObject(g->SceneObj);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GameRecord, g);
  EXPECT_FLOAT_EQ(first->Position[0], 12.0f);
  EXPECT_FLOAT_EQ(first->Position[2], 30.0f);
  EXPECT_FLOAT_EQ(first->Rotation[1], 1.5f);
  // Counts objects that carry a game record and whose name begins with gb_, so exactly one
  // building group may be in the scene.
  int groups = 0;
  d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL, [](d3_Object* o, void* n) -> signed char {
    if (o->GameRecord && !strncmp(o->Name, "gb_", 3)) ++*static_cast<int*>(n);
    return -1;
  }, &groups);
  EXPECT_EQ(groups, 1);
  // The upgrade: the same place, the old object gone.
  ASSERT_EQ(init_LoadGebaeudeGroup(g, names, nullptr, nullptr, 1), 1);
  // The handle is resolved again because the upgrade has put another object behind it. The pointer
  // in first must not be used from here on.
  d3_Object* second = init_SceneObject(g->SceneObj);
  ASSERT_NE(second, nullptr);
  // The callback adds to the counter, so it starts from zero again for the second walk.
  groups = 0;
  d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL, [](d3_Object* o, void* n) -> signed char {
    if (o->GameRecord && !strncmp(o->Name, "gb_", 3)) ++*static_cast<int*>(n);
    return -1;
  }, &groups);
  EXPECT_EQ(groups, 1) << "the old object is gone";
  EXPECT_FLOAT_EQ(second->Position[0], 12.0f);
  EXPECT_FLOAT_EQ(second->Position[2], 30.0f);
  EXPECT_FLOAT_EQ(second->Rotation[1], 1.5f);
  EXPECT_EQ(init_RemoveGebaeudeScene(g), 1);
}

TEST_F(Placement, AGroupTravelsByItsNameAndEachTreeFindsItsOwnFile) {
  // The same name in two data trees, as two machines have them.
  Group("gebaeude/stadt/gb_SCHMIEDE_1_A.ogr");
  Mount();
  char here[VFS_PATH_SIZE], there[VFS_PATH_SIZE];
  ASSERT_EQ(lc_GebaeudeGroupFile("gb_SCHMIEDE_1_A", here, sizeof here), 1);
  ASSERT_NE(d3_LoadObjectGroup(here, nullptr, nullptr), nullptr) << here;
  vfs_Close(0);
  // The second tree differs in more than its root: the folder is in capitals, the file in small
  // letters, and there is no stadt subfolder. The same group name still has to lead to it.
  std::string other = root + "other/";
  fs::create_directories(other + "GEBAEUDE");
  fs::copy_file(demo + "gebaeude/gb_SCHMIEDE_1.ogr", other + "GEBAEUDE/gb_schmiede_1_a.ogr");
  fs::copy(root + "objects", other + "objects", fs::copy_options::recursive);
  ASSERT_EQ(vfs_init(other.c_str(), 0), 1);
  ASSERT_EQ(lc_GebaeudeGroupFile("gb_SCHMIEDE_1_A", there, sizeof there), 1);
  ASSERT_NE(d3_LoadObjectGroup(there, nullptr, nullptr), nullptr) << there;

  // Whatever is not a bare name is refused, so no path of one machine and
  // no pattern or climb out of the folder reaches another's file system.
  const std::vector<std::string> bad = {"", "gebaeude/gb_SCHMIEDE_1_A", "..\\gb_SCHMIEDE_1_A",
                                        "/tmp/gb_SCHMIEDE_1_A", "gb_SCHMIEDE_1_A.ogr", "*", "gb SCHMIEDE",
                                        "gb_" + std::string(61, 'X')};
  // The buffer starts as junk, so an empty result proves that a refusal clears it. The last entry
  // has 3 + 61 = 64 characters, one more than a name may have.
  for (const std::string& b : bad) {
    char out[VFS_PATH_SIZE] = "junk";
    EXPECT_FALSE(lc_IsGroupName(b.c_str())) << b;
    EXPECT_EQ(lc_GebaeudeGroupFile(b.c_str(), out, sizeof out), 0) << b;
    EXPECT_STREQ(out, "") << b;
  }
  EXPECT_TRUE(lc_IsGroupName(("gb_" + std::string(60, 'X')).c_str())) << "63 characters fit";
  EXPECT_EQ(lc_GebaeudeGroupFile("gb_SCHMIEDE_1_B", there, sizeof there), 0) << "no such file here";

  // The request carries the name, the site's place and heading.
  d3_SelectUniverse(0);
  // The heading is not zero, so a rotation left out of the request would show.
  d3_Object* site = Site("bk_HANDWERK", 300, -40, 1.0f);
  HandlungRequest req{};
  ASSERT_EQ(lc_SetBauRequestSite(&req, site, "gb_SCHMIEDE_1_A"), 1);
  // The type data begins at 88: position +40, heading +56, group +68, as
  // the construction reads them.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&req);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 88 + 68), "gb_SCHMIEDE_1_A");
  float pos[3], rot[3], want[3];
  // The offsets are counted from the start of the request: 88 + 40 = 128 for the position and 88 +
  // 56 = 144 for the heading.
  memcpy(pos, raw + 128, sizeof pos);
  memcpy(rot, raw + 144, sizeof rot);
  lc_GetGebaeudeGroesse(want, site);
  EXPECT_FLOAT_EQ(pos[0], 300.0f);
  EXPECT_FLOAT_EQ(pos[2], -40.0f);
  EXPECT_FLOAT_EQ(rot[1], want[1]);
  EXPECT_NE(rot[1], 0.0f);
  // A refused name must leave the request as it was, so the whole structure is compared with a
  // zeroed one, not just the group field.
  HandlungRequest untouched{}, zero{};
  EXPECT_EQ(lc_SetBauRequestSite(&untouched, site, there), 0) << "a file path never travels";
  EXPECT_EQ(memcmp(&untouched, &zero, sizeof untouched), 0);
}

// ------------------------------------------------------------ failures

TEST_F(Placement, WithoutAGroupFileThePlacementEndsWithTheGroupMessage) {
  Mount();
  d3_SelectUniverse(0);
  Site("bk_HANDWERK", 0, 0);
  // The junk shows that the group buffer is emptied on failure too and does not keep what the
  // caller had in it.
  char group[64] = "junk";
  EXPECT_EQ(lc_GebaeudeAusrichten(P_SCHMIEDE, group, sizeof group), nullptr);
  EXPECT_STREQ(err_LastMessage(), "lc_GebaeudeAusrichten(): Could not find any 3D-Object-Group fitting this building...");
  EXPECT_STREQ(group, "");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Placement, APrototypeOfNoSiteKindEndsAfterItsGroupIsFound) {
  // With a group file for this prototype present, the search for groups succeeds and the placement
  // gets as far as asking for the site kind.
  Group("gebaeude/gb_HANDELSKONTOR.ogr");
  Pennant();
  Mount();
  d3_SelectUniverse(0);
  Site("bk_HANDWERK", 0, 0);
  // Puts a known text in place, so that any error message written by the placement would be
  // noticed.
  err_Message("before");
  char group[64] = "junk";
  EXPECT_EQ(lc_GebaeudeAusrichten(P_HANDELSKONTOR, group, sizeof group), nullptr);
  EXPECT_STREQ(err_LastMessage(), "before") << "the group was found; the missing site kind says nothing";
  EXPECT_STREQ(group, "");
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Count("wimpel"), 0);
  EXPECT_EQ(Count("gb_SCHMIEDE_1"), 0);
}

TEST_F(Placement, WithNoFreeSiteTheTownSaysSoInABox) {
  Group("gebaeude/gb_SCHMIEDE_1.ogr");
  Pennant();
  Mount();
  d3_SelectUniverse(0);
  // The building is put on the parent and stands more than 100 from the child. The site can only
  // count as taken if its parent is measured as well.
  d3_Object* parent = Site("hof", 1000, 0);
  d3_Object* child = Site("bk_HANDWERK", 150, 0);
  d3_SetParent(child, parent);
  Building(P_SCHMIEDE, 1000, 0);   // beside the site's parent
  Site("bk_WOHNSITZ_KL", 5000, 0); // free, but of another kind
  char group[64] = "junk";
  EXPECT_EQ(lc_GebaeudeAusrichten(P_SCHMIEDE, group, sizeof group), nullptr);
  EXPECT_EQ(g_boxes, std::vector<Box>{PLAIN});
  EXPECT_STREQ(group, "");
  EXPECT_EQ(Count("wimpel"), 0);
  EXPECT_EQ(Count("gb_SCHMIEDE_1"), 0) << "no preview was loaded";
}

TEST_F(Placement, AGroupThatCannotBeLoadedTakesThePennantsAway) {
  fs::create_directories(root + "gebaeude");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the tree is mounted.
  std::ofstream(root + "gebaeude/gb_SCHMIEDE_1.ogr") << "not a group";
  Pennant();
  Mount();
  d3_SelectUniverse(0);
  Site("bk_HANDWERK", 0, 0);
  Site("bk_HANDWERK", 500, 0);
  lc_Placement p;
  // No finish follows the failed begin, so begin itself has to remove the pennants it had already
  // put on the two sites.
  EXPECT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 0);
  EXPECT_STREQ(err_LastMessage(), "lc_GebaeudeAusrichten(): Could not load 3D-Object-Group 'gb_SCHMIEDE_1'...");
  EXPECT_EQ(Count("wimpel"), 0);
}

// ------------------------------------------------------------ the loop

class PlacementOnSites : public Placement {
 protected:
  d3_Object* a = nullptr;
  d3_Object* b = nullptr;
  // Zeroed from the start, because TearDown finishes it even when SetUp stopped early or the test
  // never began a placement with it.
  lc_Placement p{};
  void SetUp() override {
    Placement::SetUp();
    if (HasFatalFailure()) return;
    Group("gebaeude/gb_SCHMIEDE_1.ogr");
    Pennant();
    Mount();
    d3_SelectUniverse(0);
    // The two free sites have different headings, 0.5 here and -1.0 at b, so the preview's
    // rotation tells which one it was turned to.
    a = Site("bk_HANDWERK", 0, 0, 0.5f);
    // The building below stands 50 units from this site, within the 100 that make it taken, so
    // only a and b remain free.
    Site("bk_HANDWERK", 2000, 0);
    Building(P_SCHMIEDE, 2050, 0);   // takes the site between
    // The leading exclamation mark does not stop the name from counting as a site of this kind.
    b = Site("!bk_HANDWERK", 400, 300, -1.0f);
    // The camera went to a building beyond b: b is the first target.
    sv_FocusGebaeude = Building(P_SCHMIEDE, 400, 500);
  }
  void TearDown() override {
    // Runs while the scene still exists. Tests that have already finished the placement get here a
    // second time, so finishing twice has to be harmless.
    lc_PlacementFinish(&p, nullptr, 0);
    Placement::TearDown();
  }
  d3_Object* Preview() { return p.Preview; }
};

TEST_F(PlacementOnSites, PennantsMarkTheFreeSitesAndThePreviewStandsOnTheLast) {
  ASSERT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 1) << err_LastMessage();
  EXPECT_STREQ(p.Group, "gb_SCHMIEDE_1");
  EXPECT_EQ(Count("wimpel"), 2) << "one on each free site, none on the taken one";
  EXPECT_EQ(Count("gb_SCHMIEDE_1"), 1);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_FLOAT_EQ(WorldX(Preview()), 400.0f);
  EXPECT_FLOAT_EQ(WorldZ(Preview()), 300.0f);
  float rot[3];
  lc_GetGebaeudeGroesse(rot, b);
  EXPECT_FLOAT_EQ(Preview()->Rotation[1], rot[1]) << "turned the way its site faces";
  // The focused building at (400, 500) is 200 from b and about 640 from a. At 200 it is also too
  // far from b to take the site.
  EXPECT_EQ(p.Target, b) << "the site nearest to where the camera went";
  EXPECT_EQ(p.OnSite, 1);
  EXPECT_STREQ(sv_StatusLine, "");
}

TEST_F(PlacementOnSites, ThePreviewSnapsWithinReachGreenAndIsRedOffASite) {
  ASSERT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 1) << err_LastMessage();
  ASSERT_NE(Preview()->DrawData, nullptr) << "the group has a model to tint";
  const uint32_t green = 0xFF40C040u, red = 0xFFC04040u;
  EXPECT_EQ(Tint(Preview()), green);

  // This point lies 250 from a and 250 from b, well out of reach of both.
  const float off[3] = {200, 0, 150};
  lc_PlacementMoveTo(&p, off);
  EXPECT_EQ(p.OnSite, 0);
  EXPECT_EQ(Tint(Preview()), red);
  EXPECT_STREQ(sv_StatusLine, txt_Get(TXT_NO_SITE_HERE));
  EXPECT_STRNE(sv_StatusLine, "");
  EXPECT_FLOAT_EQ(WorldX(Preview()), 200.0f) << "off a site the preview stays where it was put";

  // Within 100 of a in the ground plane: onto a, turned its way.
  const float near_a[3] = {50, 0, 70};
  // The point is about 86 from a, the root of 50 * 50 + 70 * 70, so it is inside the reach
  // although the two offsets add up to 120.
  lc_PlacementMoveTo(&p, near_a);
  EXPECT_EQ(p.OnSite, 1);
  EXPECT_EQ(p.Target, a);
  EXPECT_FLOAT_EQ(WorldX(Preview()), 0.0f);
  EXPECT_FLOAT_EQ(WorldZ(Preview()), 0.0f);
  float rot[3];
  lc_GetGebaeudeGroesse(rot, a);
  EXPECT_FLOAT_EQ(Preview()->Rotation[1], rot[1]);
  EXPECT_EQ(Tint(Preview()), green);
  EXPECT_STREQ(sv_StatusLine, "");

  const float just_out[3] = {100.5f, 0, 0};
  // Leaving the reach does not forget a as the last site. The next step depends on that.
  lc_PlacementMoveTo(&p, just_out);
  EXPECT_EQ(p.OnSite, 0) << "reach is 100 in the ground plane";
  // Back within reach of the site it last stood on: it stays where it is
  // put, green; only another site pulls it over.
  const float back[3] = {90, 0, 0};
  lc_PlacementMoveTo(&p, back);
  EXPECT_EQ(p.OnSite, 1);
  EXPECT_FLOAT_EQ(WorldX(Preview()), 90.0f);
  const float near_b[3] = {330, 0, 360};
  // The point is about 92 from b, and b is not the site last stood on, so here the preview does
  // jump onto it.
  lc_PlacementMoveTo(&p, near_b);
  EXPECT_EQ(p.Target, b);
  EXPECT_FLOAT_EQ(WorldX(Preview()), 400.0f);
}

TEST_F(PlacementOnSites, AClickOnASiteAsksAndAYesChoosesItWithItsGroup) {
  ASSERT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 1) << err_LastMessage();
  p.MapDone = 1;   // as after the town map of the first frame
  const float near_a[3] = {30, 0, -20};
  // About 36 from a, so the preview snaps there and a becomes the target that the click chooses.
  lc_PlacementMoveTo(&p, near_a);
  // The first pass also prepares the preview, seen in Prepared and in bit 0x80 of its flags. The
  // click is therefore given to a second pass.
  EXPECT_EQ(lc_PlacementPass(&p), LC_PLACE_GOING) << "no input: the loop goes on";
  EXPECT_EQ(p.Prepared, 1);
  EXPECT_NE(Preview()->Flags & 0x80, 0);
  EXPECT_TRUE(g_boxes.empty());

  g_answer_yes = 1;
  di_Buttons[DI_LCLICK] = 1;
  // The question box runs its own loop inside this call, and the answer function says yes there,
  // so the result is known when the pass returns.
  EXPECT_EQ(lc_PlacementPass(&p), LC_PLACE_CHOSEN);
  // The buttons are globals set by hand, so the test has to release them itself or a later pass
  // would see another click.
  di_Buttons[DI_LCLICK] = 0;
  EXPECT_EQ(g_boxes, std::vector<Box>{QUESTION});
  char group[64] = "junk";
  // Finishing hands out the chosen site and its group name and takes the preview and the pennants
  // out of the scene.
  EXPECT_EQ(lc_PlacementFinish(&p, group, sizeof group), a);
  EXPECT_STREQ(group, "gb_SCHMIEDE_1") << "the group's name, never a path";
  EXPECT_EQ(Count("wimpel"), 0);
  EXPECT_EQ(Count("gb_SCHMIEDE_1"), 0);
}

TEST_F(PlacementOnSites, ANoACancelOrAClickOffASiteChooseNothing) {
  struct Case {
    const char* what;
    float at[3];
    int lclick, rclick, key;
    int result;
    std::vector<Box> boxes;
  } cases[] = {
      {"no to the question", {400, 0, 300}, 1, 0, 0, LC_PLACE_ENDED, {QUESTION}},
      {"right click", {400, 0, 300}, 0, 1, 0, LC_PLACE_ENDED, {}},
      {"escape", {400, 0, 300}, 0, 0, 0x01, LC_PLACE_ENDED, {}},
      {"left click off a site", {200, 0, 150}, 1, 0, 0, LC_PLACE_GOING, {}},
  };
  // The same placement is begun and finished once per case, so this also shows that it can be used
  // again. The last case stands 250 from either site, where a left click asks nothing and the loop
  // goes on.
  for (const Case& c : cases) {
    ASSERT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 1) << err_LastMessage();
    p.MapDone = 1;
    lc_PlacementMoveTo(&p, c.at);
    // Cleared just before the pass, so that only boxes shown by the pass itself are compared.
    g_boxes.clear();
    di_Buttons[DI_LCLICK] = c.lclick;
    di_Buttons[DI_RCLICK] = c.rclick;
    di_Key = c.key;
    EXPECT_EQ(lc_PlacementPass(&p), c.result) << c.what;
    di_Buttons[DI_LCLICK] = di_Buttons[DI_RCLICK] = 0;
    di_Key = 0;
    EXPECT_EQ(g_boxes, c.boxes) << c.what;
    char group[64] = "junk";
    // Finishing gives no site in the last case either, where the pass was still going: without a
    // yes to the question nothing is chosen.
    EXPECT_EQ(lc_PlacementFinish(&p, group, sizeof group), nullptr) << c.what;
    EXPECT_STREQ(group, "") << c.what;
    EXPECT_EQ(Count("wimpel"), 0) << c.what;
    EXPECT_EQ(Count("gb_SCHMIEDE_1"), 0) << c.what;
  }
}

TEST_F(PlacementOnSites, NothingChosenOnTheFirstTownMapEndsThePlacement) {
  // The town map opens on the first frame; whatever it is, the player
  // leaves it without a choice.
  char group[64] = "junk";
  // The whole call keeps its state in lc_CurPlacement and not in the fixture's p, which is why
  // that global is checked at the end.
  EXPECT_EQ(lc_GebaeudeAusrichten(P_SCHMIEDE, group, sizeof group), nullptr);
  EXPECT_STREQ(group, "");
  EXPECT_EQ(Count("wimpel"), 0);
  EXPECT_EQ(Count("gb_SCHMIEDE_1"), 0);
  EXPECT_EQ(sv_MasterDepth, 0) << "the loop left the stack";
  EXPECT_EQ(lc_CurPlacement.Preview, nullptr);
}

TEST_F(Placement, AFamilyWithAHomeOfThatKindIsAskedBeforeASecond) {
  fs::create_directories(root + "gebaeude");
  // Copied by hand, because Group would put the smithy's content under this name. The file name
  // has no level number.
  fs::copy_file(demo + "gebaeude/gb_HUETTE.ogr", root + "gebaeude/gb_HUETTE.ogr");
  Pennant();
  Mount();
  d3_SelectUniverse(0);
  // The player's slot as occupant makes this hut a home of the family, which is what brings up the
  // question.
  Building(P_HUETTE, 3000, 0, me->Slot);
  // No site of the residences' kind is free: after a yes the town says so.
  struct Case {
    int yes;
    std::vector<Box> boxes;
  } cases[] = {{0, {QUESTION}}, {1, {QUESTION, PLAIN}}};
  for (const Case& c : cases) {
    g_boxes.clear();
    g_answer_yes = c.yes;
    // After a no the placement ends before it looks for sites, so the plain box is missing. The
    // null buffer with size 0 shows that a caller may do without the group name.
    EXPECT_EQ(lc_GebaeudeAusrichten(P_HUETTE, nullptr, 0), nullptr);
    EXPECT_EQ(g_boxes, c.boxes) << c.yes;
  }
  // Without a home of that prototype nobody asks.
  gm_ClearGebaeude();
  g_boxes.clear();
  EXPECT_EQ(lc_GebaeudeAusrichten(P_HUETTE, nullptr, 0), nullptr);
  EXPECT_EQ(g_boxes, std::vector<Box>{PLAIN});
}

// ------------------------------------------------------------ demo town

class DemoTown : public Placement {
 protected:
  void SetUp() override {
    Placement::SetUp();
    if (HasFatalFailure()) return;
    // The command layer is reset first so that nothing queued by an earlier test reaches this
    // town, and it is started again after the connect call.
    cm_Reset();
    nt_Connect(nullptr, 0);
    cm_Init();
    gm_InitMarkets();
    // The size table and the town's master are globals that outlive a test, so they are put back
    // before the town is created.
    rd_BKSizeCount = 0;
    memset(rd_BKSizes, 0, sizeof rd_BKSizes);
    gm_StadtHerr = -1;
    init_Opt = init_Options{};
    CopyDemo({"scenes", "scripts", "gamedata", "gebaeude"});
    Pennant();
    Mount();
    // Reads from the mounted tree, so it comes after the copies and the mount. Success is 0 here,
    // unlike the calls around it that return 1.
    ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
    d3_SelectUniverse(0);
  }
  void TearDown() override {
    cm_Reset();
    gm_ClearObjekte();
    Placement::TearDown();
  }
};

TEST_F(DemoTown, AWorkshopFindsFreeSitesFarFromEveryBuilding) {
  char kind[LC_BK_NAME];
  ASSERT_EQ(lc_GetBKName(P_SCHMIEDE, kind), 1);
  static lc_SiteList list;
  // The count covers taken sites as well. A taken one has a null entry in Sites, which the loop
  // below skips.
  int n = lc_CollectBauplaetze(kind, &list);
  int free_sites = 0;
  for (int i = 0; i < n; ++i) {
    if (!list.Sites[i]) continue;
    ++free_sites;
    float s[3];
    d3_GetWorldPosition(list.Sites[i], list.Sites[i]->Position, s);
    // Free: every building's object stands more than 100 away in some axis.
    for (int k = 0; k < GM_GEB_INST; ++k) {
      const GebaeudeInst& g = lpGebaeudeINST[k];
      // Empty slots and buildings without an object in the scene cannot stand beside a site, so
      // they are passed over.
      d3_Object* o = g.Prot && g.SceneObj ? init_SceneObject(g.SceneObj) : nullptr;
      if (!o) continue;
      float w[3];
      d3_GetWorldPosition(o, o->Position, w);
      // The axes are tested one by one, so the taken area is a box and not a circle: a building 90
      // away in x and 90 in z is too near, though the straight distance is about 127.
      bool far = fabsf(w[0] - s[0]) > 100 || fabsf(w[1] - s[1]) > 100 || fabsf(w[2] - s[2]) > 100;
      EXPECT_TRUE(far) << o->Name << " beside the site at " << s[0] << ", " << s[2];
    }
  }
  EXPECT_GE(free_sites, 1) << "of " << n << " workshop sites";
}

TEST_F(DemoTown, ThePreviewOfANewSmithyStandsGreenOnAFreeSite) {
  // A local placement has no TearDown to clean up after it, so the test finishes it itself.
  lc_Placement p;
  ASSERT_EQ(lc_PlacementBegin(&p, P_SCHMIEDE), 1) << err_LastMessage();
  EXPECT_STREQ(p.Group, "gb_SCHMIEDE_1");
  EXPECT_GE(Count("wimpel"), 1);
  EXPECT_EQ(p.OnSite, 1);
  char group[64];
  // The preview stands on a free site, but no click has chosen it, so finishing returns no site
  // and only clears the scene.
  EXPECT_EQ(lc_PlacementFinish(&p, group, sizeof group), nullptr);
  EXPECT_EQ(Count("wimpel"), 0);
}

}  // namespace
