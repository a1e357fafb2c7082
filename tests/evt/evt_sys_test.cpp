/*
 * Checks the script system's tables and its ties to the host program: commands, loaded scripts,
 * scene events, imported variables and the clock. Scripts are loaded from text through the shared
 * fixture, started, and run on by updates, while what they pass to Out is read back from g_out.
 * Refusals are judged by the return value together with err_LastMessage, so the message has to be
 * read before a later failing call replaces it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bio.h"
#include "d3e.h"
#include "evt_fixture.h"

namespace evt_test {
namespace {

using EvtSys = EvtTest;

int32_t Other(void* const*) { return 2; }

TEST_F(EvtSys, CommandRegistration) {
  evt_CommandEntry* first = evt_FindCommand("Print");
  ASSERT_NE(first, nullptr);
  // Kept so that the refused second import of "Print" can be shown to have left the old handler in
  // place.
  evt_Handler h = first->Handler;
  EXPECT_EQ(evt_ImportCommand("Print", Other, EVT_VOID, 0), 0);
  EXPECT_STREQ(err_LastMessage(), "evt_ImportCommand: Commandname already exists...");
  EXPECT_EQ(evt_FindCommand("Print")->Handler, h);
  // The limit lies between these two calls: 32 characters are refused, 31 are accepted. The
  // accepted name takes a table slot, which the count below subtracts.
  EXPECT_EQ(evt_ImportCommand(std::string(32, 'c').c_str(), Other, EVT_INT, 0), 0);
  EXPECT_STREQ(err_LastMessage(), "evt_ImportCommand: Commandnamelength is invalid...");
  EXPECT_EQ(evt_ImportCommand(std::string(31, 'c').c_str(), Other, EVT_INT, 0), 1);
  EXPECT_EQ(evt_FindCommand("print"), nullptr) << "names compare with case";
  int n = 0;
  for (int i = 0; i < 300; i++) n += evt_ImportCommand(("x" + std::to_string(i)).c_str(), Other, EVT_INT, 0);
  EXPECT_EQ(n, EVT_COMMANDS - 16 - 6 - 1) << "16 core, 6 test commands and one above";
  EXPECT_STREQ(err_LastMessage(), "evt_ImportCommand: Too many commands!");
}

TEST_F(EvtSys, ScriptTableCountsFindsAndFills) {
  evt_t* s = Load("Room.esc", "void main() { }");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->Name, "Room.esc");
  EXPECT_EQ(evt_CountScripts(), 1) << "loaded, never started";
  EXPECT_EQ(evt_GetScriptByName("ROOM.ESC"), s);
  EXPECT_EQ(evt_GetScript(s->Id), s);
  EXPECT_EQ(evt_GetScript(-1), nullptr);
  EXPECT_EQ(evt_HandlePointer(EVT_H_SCRIPT, evt_ScriptHandle(s)), s);
  EXPECT_GT(evt_ScriptSize(s), (int)sizeof(evt_t));
  // The script s already holds one slot, so the loop starts at 1 and adds EVT_SCRIPTS - 1 more.
  int32_t last_id = s->Id;
  for (int i = 1; i < EVT_SCRIPTS; i++) {
    evt_t* t = evt_LoadScriptFile("Room.esc");
    ASSERT_NE(t, nullptr);
    EXPECT_GT(t->Id, last_id) << "ids grow and are never reused";
    last_id = t->Id;
  }
  EXPECT_EQ(evt_LoadScriptFile("Room.esc"), nullptr) << "the 129th script";
  EXPECT_EQ(evt_CountScripts(), EVT_SCRIPTS);
  // The table is still full here, yet the error names the file: failing to open it is reported
  // ahead of the lack of a slot.
  EXPECT_EQ(evt_LoadScriptFile("missing.esc"), nullptr);
  EXPECT_STREQ(err_LastMessage(), "evt_LoadScript: Could not open t_vfs_file: scripts/missing.esc!");
  // Taken before the scripts are freed, because s must not be read afterwards.
  int32_t h = evt_ScriptHandle(s);
  evt_FreeScripts();
  EXPECT_EQ(evt_CountScripts(), 0);
  EXPECT_EQ(evt_HandlePointer(EVT_H_SCRIPT, h), nullptr) << "a stale handle resolves to nothing";
}

TEST_F(EvtSys, SceneEventsStartScripts) {
  Write("enter.esc", "void main() { Out(31); }");
  evt_InstallObjectHook();
  std::string list;
  // The event list is a four-byte count of pairs, then for each pair the event name and the script
  // name, both ended by a zero byte.
  int32_t two = 2;
  list.append((const char*)&two, 4);
  for (const char* p : {"SCENE_ENTER", "enter.esc", "SCENE_EXIT", "nothere.esc"}) {
    list += p;
    list.push_back(0);
  }
  t_vfs_file* f = vfs_OpenMemory(list.data(), (uint32_t)list.size(), "RN");
  ASSERT_EQ(d3e_ReadSceneEvents(f), 1);
  vfs_fclose(f);
  EXPECT_EQ(d3e_FireSceneEvent(D3E_SCENE_ENTER), 1);
  ASSERT_NE(evt_LastEventScript, -1);
  evt_t* s = evt_GetScript(evt_LastEventScript);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->Name, "enter.esc");
  EXPECT_TRUE(s->Flags & EVT_RUNNING);
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"31"}));
  d3e_FireSceneEvent(D3E_SCENE_EXIT);
  EXPECT_EQ(evt_LastEventScript, -1) << "a missing script";
  // The resolver is global, so it is put back for the tests that follow.
  d3e_Resolver = d3e_DefaultResolver;
}

TEST_F(EvtSys, ImportedVariablesAreSeenByEveryScript) {
  int32_t volume = 5;
  // Bound by address: the script's assignment lands in the local variable, which must therefore
  // outlive the run.
  evt_ImportVariable("SND_VOLUME", &volume, EVT_INT);
  evt_t* s = Load("imp.esc", "void main() { Out(SND_VOLUME); SND_VOLUME = 8; }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"5"}));
  EXPECT_EQ(volume, 8);
}

TEST_F(EvtSys, GetTimeIsTicksTimesFourteen) {
  // 1000 ticks times 14 give the 14000 expected below.
  tb_Ticks = 1000;
  evt_t* s = Load("t.esc", "void main() { Out(GetTime()); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"14000"}));
}
}  // namespace
}  // namespace evt_test
