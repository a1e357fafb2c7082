/*
 * Tests the script commands for characters by running short scripts against real figures. Load
 * writes a script into the data tree, mounts the tree again and loads it; Run then steps clock,
 * figures and scripts until the script ends or a frame limit is hit. Scripts answer through the
 * command Out, which appends to g_out, and refused commands are looked up in the error ring. Both
 * are shared state, so g_out is emptied before each test, and within a test before the next script
 * whose output is compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ecmd.h"
#include "evt.h"
#include "walk_fixture.h"

namespace {

std::vector<std::string> g_out;
// Arguments arrive as pointers to their values; the integer is kept as text so that whole runs
// compare as a list of strings.
int32_t Out(void* const* a) {
  g_out.push_back(std::to_string(*static_cast<int32_t*>(a[0])));
  return 1;
}

class FigureScripts : public FigureWorld {
 protected:
  void SetUp() override {
    FigureWorld::SetUp();
    std::filesystem::create_directories(root + "scripts");
    ASSERT_EQ(evt_Open(), 1);
    ASSERT_EQ(ecmd_ImportBase(), 1);
    ASSERT_EQ(ecmd_ImportCharacter(), 1);
    // Registered here so that Out is known before a test loads a script that calls it.
    evt_ImportCommand("Out", Out, EVT_VOID, 1, EVT_INT);
    snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
    evt_CurLocation = -1;
    g_out.clear();
  }
  void TearDown() override {
    // The scripts are closed before the dummies are removed, because script handles refer to those
    // objects.
    evt_Close();
    for (d3_Object* d : dummies) d3_RemoveObject(d);
    FigureWorld::TearDown();
  }
  evt_t* Load(const std::string& name, const std::string& text) {
    Write("scripts/" + name, asw_Bytes(text.begin(), text.end()));
    // Mounted again so that the script written just now can be found.
    vfs_Close(0);
    EXPECT_EQ(vfs_init(root.c_str(), 0), 1);
    return evt_LoadScriptFile(name.c_str());
  }
  // Frames of the figures and the scripts until the script has ended.
  int Run(evt_t* s, std::vector<ch_t*> figures = {}, int n = 3000) {
    int frames = 0;
    // A return value of n means the script was still running when the frames ran out; a smaller
    // one means it ended by itself.
    while (frames < n && (s->Flags & EVT_RUNNING)) {
      tb_Ticks = tb_Ticks + 1;
      // Only the figures passed in have their motions advanced, so a test that waits for a walk
      // has to name its figure.
      for (ch_t* f : figures)
        if (f->Mesh) d3_AnimateObject(f->Mesh, tb_Ticks);
      ch_Update();
      evt_Update();
      frames++;
    }
    return frames;
  }
  std::vector<d3_Object*> dummies;
  // Places the dummy at the cell's corner position, without the half cell that CellCentre adds,
  // and returns the handle a script takes as its argument. The object is kept for TearDown to
  // remove.
  int32_t Dummy(const char* name, int c, int r) {
    d3_Object* d = SpawnObject(D3_KIND_DUMMY, name);
    float p[3];
    d3sm_GetCellPosition(town.get(), c, r, p);
    d3_SetObjectPosition(d, p);
    d3_LinkObject(d);
    dummies.push_back(d);
    return evt_NewHandle(EVT_H_OBJECT, d);
  }
  static bool RingHas(const std::string& text) {
    // Looks through the whole ring, so neither the order of the messages nor later ones matter.
    for (int i = 0; i < EVT_ERRORS; i++)
      if (std::string(evt_ErrorRing[i].Text).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(FigureScripts, CreateQueryAndKill) {
  evt_t* s = Load("make.esc",
                  "int h; int g; void main() { h = CreateCharacter(\"figur_T\", 150.0, 0.0, -150.0);"
                  " Out(h != 0); Out(CharacterCount()); Out(FindInCharacterName(h, \"gur_\"));"
                  " Out(FindInCharacterName(h, \"KUH\")); Out(CharacterIdle(h));"
                  " KillCharacter(h); Out(CharacterCount()); Out(CharacterIdle(h)); }");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(evt_StartScript(s), 1);
  Run(s);
  // In order: handle not null, one character, "gur_" found in the name, "KUH" not found, idle;
  // then after the kill no character is left, and the idle query on the old handle gives 0.
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1", "1", "0", "1", "0", "0"}));
  EXPECT_TRUE(RingHas("CharacterIdle(): Invalid character")) << "the killed figure's handle is refused";
}

TEST_F(FigureScripts, WalkToDummyWaitsOnlyInSingleStep) {
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  // The script gets its figure by name, so the name has to lead back to this very figure.
  ASSERT_EQ(ch_GetCharacterByName(f->Mesh->Name), f);
  const int32_t d = Dummy("dummy_ZIEL", 12, 9);
  const std::string name = f->Mesh->Name;
  struct Case {
    const char* step;
    bool waits;
  } cases[] = {{"", false}, {"#singlestep ", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    // The first case leaves the figure at the dummy, so the second has to start from the same
    // place again.
    ch_SetPos(f, start);
    evt_t* s = Load("walk.esc", "int h; void main(int d) { " + std::string(k.step) + "h = GetCharacterHandle(\"" +
                                    name + "\"); WalkToDummy(h, d); Out(CharacterIdle(h)); }");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_RunScript(s, {d}), 1);
    Run(s, {f});
    ASSERT_EQ(g_out.size(), 1u);
    // Without single step the query runs while the figure is still walking and gives 0; with it
    // the script goes on only after the walk and gives 1.
    EXPECT_EQ(g_out[0], k.waits ? "1" : "0");
    // In the case that does not wait, the script is over long before the walk, so the queue is
    // worked off here before the position is checked.
    for (int i = 0; i < 4000 && f->Queue; i++) Frame(f);
    int c, r;
    CellOf(f, &c, &r);
    // One cell of tolerance, as the dummy stands on a corner where cells meet.
    EXPECT_NEAR(c, 12, 1);
    EXPECT_NEAR(r, 9, 1);
    g_out.clear();
  }
}

TEST_F(FigureScripts, RefusedCommandsReportAndDoNotWait) {
  float start[3];
  CellCentre(12, 9, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  f->BuildingId = -1;
  // Same cell as the figure's start, so the figure itself blocks the dummy. DummyBlocked therefore
  // returns its handle, and the comparison in the script prints 1.
  const int32_t d = Dummy("dummy_PLATZ", 12, 9);
  evt_t* s = Load("bad.esc",
                  "int h; void main(int d) { #singlestep h = GetCharacterHandle(\"" + std::string(f->Mesh->Name) +
                      "\"); WalkToDummyVerified(h, d, 40); WalkToDummy(12345, d); Out(DummyBlocked(d, 40) == h);"
                      " SetCharacterCamera(h, \"ego\"); GetCharacterHandle(\"niemand\"); Out(7); }");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(evt_RunScript(s, {d}), 1);
  const int frames = Run(s, {f}, 50);
  EXPECT_LT(frames, 50) << "none of the refused commands waited";
  // The 7 comes from the last command, which shows that the script ran on past every refusal.
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "7"}));
  EXPECT_TRUE(RingHas("WalkToDummyVerified(): dummy blocked"));
  EXPECT_TRUE(RingHas("WalkToDummy(): invalid character or dummy"));
  EXPECT_TRUE(RingHas("GetCharacterHandle(): character 'niemand' not found"));
  EXPECT_EQ(f->Queue, nullptr) << "nothing was queued";
}

TEST_F(FigureScripts, StepSampleNameIsKeptBounded) {
  evt_t* s = Load("step.esc", "void main() { SetCharacterStepSample(\"holz_s\"); }");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(evt_StartScript(s), 1);
  Run(s);
  EXPECT_STREQ(ch_StepSampleName, "holz_s");
  // A refused name must leave the earlier one in place, which the next check confirms.
  EXPECT_EQ(ch_SetStepSampleName(std::string(96, 'x').c_str()), 0) << "too long: refused";
  EXPECT_STREQ(ch_StepSampleName, "holz_s");
  // The name is global, so it is set again for the tests that follow.
  ch_SetStepSampleName("normal_s");
}

// The forest plot's harvest scripts of the demo data run on a forester's
// figure with the three arguments the harvest gives them: the start script
// works until it is stopped, the end script ends after its strokes, and
// neither reports an error.
TEST_F(FigureScripts, TheDemoHarvestScriptsRunOnTheForestersFigure) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  float start[3];
  CellCentre(6, 6, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  const std::string name = f->Mesh->Name;
  for (const char* tree : {"TANNE", "BUCHE", "EICHE"})
    for (const char* phase : {"start", "end"}) {
      const std::string file = std::string("Waldstueck_Ernten_") + phase + "_" + tree + ".esc";
      SCOPED_TRACE(file);
      FILE* in = fopen((std::string(data) + "/scripts/locations/Waldstueck/" + file).c_str(), "rb");
      ASSERT_NE(in, nullptr);
      std::string text;
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
      fclose(in);
      evt_t* s = Load(file, text);
      ASSERT_NE(s, nullptr);
      // Arguments are the figure's name and two integers, the same for all six scripts.
      ASSERT_EQ(evt_RunScript(s, {name.c_str(), 0, 2}), 1);
      const int frames = Run(s, {f}, 1500);
      if (std::string(phase) == "start") {
        // Reaching the frame limit is the expected result here, so the script has to be stopped by
        // hand.
        EXPECT_EQ(frames, 1500) << "the start script works until the harvest stops it";
        evt_StopScript(s);
      } else {
        EXPECT_LT(frames, 1500) << "the end script ends by itself";
      }
      // Two of the fragments lack their first letter so that they match in either case, as in
      // "Unknown" and "unknown".
      for (const char* fault : {"invalid", "nknown", "not found", "rror"}) EXPECT_FALSE(RingHas(fault)) << fault;
      evt_FreeScript(s);
      // The same figure serves all the scripts, so what is left of its actions is stopped before
      // the next one starts.
      ch_StopActions(f);
    }
}

}  // namespace
