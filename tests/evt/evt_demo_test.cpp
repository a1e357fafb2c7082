// The demo scripts of the data tree: a scene event starts a script that
// starts the room clock, which uses an included helper script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "d3e.h"
#include "evt_fixture.h"

namespace evt_test {
namespace {

// Reads the first four bytes of a script variable as an integer. A null script or an unknown name
// gives -12345, which also passes the upper limit checked in the test.
int32_t Global(evt_t* s, const char* name) {
  for (int i = 0; s && i < s->VarCount; i++)
    if (strcmp(s->Vars[i].Name, name) == 0) {
      int32_t v;
      memcpy(&v, s->Vars[i].Data, 4);
      return v;
    }
  return -12345;
}

// Starts at -1, so a clock that never printed anything cannot pass for a sum.
int32_t g_printed = -1;
int32_t PrintInt(void* const* a) {
  g_printed = *static_cast<int32_t*>(a[0]);
  return 1;
}

TEST_F(EvtTest, DemoScriptsRunFromTheDataTree) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  std::string root_dir = std::string(data) + "/";
  if (access((root_dir + "scripts/scene_enter.esc").c_str(), R_OK) != 0) GTEST_SKIP() << "demo scripts not built";
  // The fixture had mounted its temporary folder; the data tree replaces it here.
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root_dir.c_str(), 0), 1);
  // Swaps the handler of the command already imported, so the scripts call PrintInt as usual and
  // the number ends up in g_printed.
  evt_FindCommand("PrintInt")->Handler = PrintInt;
  evt_InstallObjectHook();
  ASSERT_EQ(RegisterSceneEvent(d3_CurUniversePtr, D3E_SCENE_ENTER, d3e_Resolver(nullptr, 4, "scene_enter.esc"),
                               "scene_enter.esc"),
            1);
  d3e_FireSceneEvent(D3E_SCENE_ENTER);
  evt_t* enter = evt_GetScript(evt_LastEventScript);
  ASSERT_NE(enter, nullptr);
  evt_t* clock = nullptr;
  // An ended script has an empty name in its slot, which ends the loop. The 400 frames are a limit
  // for scripts that never finish.
  for (int frame = 0; frame < 400 && enter->Name[0]; frame++) {
    tb_Ticks = tb_Ticks + 1;
    evt_Update();
    // The clock is started by the first script some frames later. Once found, the pointer is kept,
    // because the name is cleared when the clock ends and a search would then fail.
    if (!clock) clock = evt_GetScriptByName("demo_clock.esc");
    if (clock && clock->Name[0]) {
      EXPECT_LE(Global(clock, "strikes"), 4);
    }
  }
  EXPECT_FALSE(RingHas("Unknown symbol")) << Ring().back();
  EXPECT_EQ(enter->Name[0], 0) << "the event script ended";
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->Name[0], 0) << "and stopped the clock";
  EXPECT_EQ(g_printed, 1 + 2 + 3 + 4) << "the clock's exit printed the sum of its strikes";
  // The resolver is global, so the default is put back for the tests that follow.
  d3e_Resolver = d3e_DefaultResolver;
}
}  // namespace
}  // namespace evt_test
