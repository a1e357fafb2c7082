/*
 * Follows event lists through their whole life: read from a memory file, resolved to handlers,
 * stored in a table indexed by event id, fired and written back. A list is a 32-bit count followed
 * by pairs of zero-terminated strings, the event name and its text. d3e_Resolver is a global hook,
 * so the tests put their own in place before reading and restore the default at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bio.h"
#include "d3.h"
#include "d3_fixture.h"
#include "d3e.h"

namespace {

using D3Events = D3Test;

// Log of the handler calls as id:text:last argument; it is cleared before each firing that is
// checked.
std::vector<std::string> g_fired;
int Fire(void*, int id, const char* text, int zero) {
  g_fired.push_back(std::to_string(id) + ":" + text + ":" + std::to_string(zero));
  // 7 is distinct from the 0 that firing an empty slot returns, so the result tells whether the
  // handler ran.
  return 7;
}
d3e_Handler Resolve(void*, int, const char*) { return Fire; }

TEST_F(D3Events, IdsAndNames) {
  struct Case {
    const char* name;
    int id;
  } cases[] = {{"NONE", 0}, {"test", 1}, {"Zoom_In_Object", 2}, {"ZOOM_OUT_OBJECT", 3}, {"SCENE_ENTER", 4},
               {"SCENE_EXIT", 5}, {"SCENE_SUPERVISOR", 6}, {"SCENE", 0}, {"", 0}};
  // The lookup ignores case but needs the whole name: the bare prefix SCENE, like the empty
  // string, gives 0, the id of NONE.
  for (const auto& c : cases) EXPECT_EQ(d3e_GetEventId(c.name), c.id) << c.name;
  EXPECT_STREQ(d3e_EventName(1), "TEST");
  EXPECT_STREQ(d3e_EventName(6), "SCENE_SUPERVISOR");
  EXPECT_STREQ(d3e_EventName(9), "NONE");
}

// A count of -1 writes the true number of pairs; any other value is written as given, so that a
// list can claim more or fewer pairs than it holds.
std::string WriteList(const std::vector<std::pair<std::string, std::string>>& pairs, int64_t count = -1) {
  std::string out;
  int32_t n = count == -1 ? (int32_t)pairs.size() : (int32_t)count;
  out.append((const char*)&n, 4);
  for (auto& p : pairs) {
    out += p.first;
    out.push_back(0);
    out += p.second;
    out.push_back(0);
  }
  return out;
}

TEST_F(D3Events, ReadRegisterFireAndWrite) {
  d3e_Resolver = Resolve;
  d3_Object* o = SpawnObject(D3_KIND_MESH, "door");
  std::string text(200, 't');
  // The list mixes an unknown name, a repeated id in another case and a text of 200 characters,
  // and is still accepted as a whole.
  std::string data = WriteList({{"TEST", "first.esc"}, {"bogus", "x.esc"}, {"test", "second.esc"},
                                {"ZOOM_IN_OBJECT", text}});
  t_vfs_file* f = vfs_OpenMemory(data.data(), (uint32_t)data.size(), "RN");
  ASSERT_EQ(d3e_ReadObjectEvents(f, o), 1);
  vfs_fclose(f);
  ASSERT_NE(o->Events, nullptr);
  auto* t = static_cast<d3e_EventTable*>(o->Events);
  EXPECT_STREQ(t->Slots[1].Text, "second.esc") << "the second pair for an id wins";
  EXPECT_EQ(strlen(t->Slots[2].Text), 127u) << "texts are cut at the field";
  // The unknown name maps to id 0, yet slot 0 gets no handler.
  EXPECT_EQ(t->Slots[0].Handler, nullptr);
  g_fired.clear();
  EXPECT_EQ(d3e_FireObjectEvent(o, D3E_TEST), 7);
  EXPECT_EQ(d3e_FireObjectEvent(o, D3E_SCENE_EXIT), 0);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"1:second.esc:0"}));

  // Written back in id order with the first table name.
  std::vector<char> buf(1024);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  ASSERT_EQ(d3e_WriteEvents(w, t), 1);
  // Closing a file opened for writing returns the number of bytes written, which bounds the
  // comparison below.
  int len = vfs_fclose(w);
  std::string expect = WriteList({{"TEST", "second.esc"}, {"ZOOM_IN_OBJECT", std::string(127, 't')}});
  EXPECT_EQ(std::string(buf.data(), len), expect);

  // Emptying the last filled slot frees the table; writing gives count 0.
  EXPECT_EQ(RegisterEvent(o, 1, nullptr, nullptr), 1);
  ASSERT_NE(o->Events, nullptr);
  EXPECT_EQ(RegisterEvent(o, 2, nullptr, nullptr), 1);
  EXPECT_EQ(o->Events, nullptr);
  w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  d3e_WriteEvents(w, nullptr);
  // The four bytes are the count alone; a null table is written as an empty list.
  EXPECT_EQ(vfs_fclose(w), 4);
  EXPECT_EQ(std::string(buf.data(), 4), std::string("\0\0\0\0", 4));
  EXPECT_EQ(RegisterEvent(o, 0, Fire, "x"), 1);
  EXPECT_EQ(o->Events, nullptr) << "id 0 changes nothing";
  EXPECT_EQ(RegisterEvent(nullptr, 1, Fire, "x"), 0);
  d3_DisposeObject(o);
  d3e_Resolver = d3e_DefaultResolver;
}

TEST_F(D3Events, SceneEventsAndDamagedLists) {
  d3e_Resolver = Resolve;
  std::string data = WriteList({{"SCENE_ENTER", "room.esc"}});
  t_vfs_file* f = vfs_OpenMemory(data.data(), (uint32_t)data.size(), "RN");
  ASSERT_EQ(d3e_ReadSceneEvents(f), 1);
  vfs_fclose(f);
  g_fired.clear();
  EXPECT_EQ(d3e_FireSceneEvent(D3E_SCENE_ENTER), 7);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"4:room.esc:0"}));

  d3_Object* o = SpawnObject(D3_KIND_MESH, "o");
  std::string good = WriteList({{"TEST", "a.esc"}, {"SCENE_EXIT", "b.esc"}});
  // Reading is all or nothing: without its last byte the list still holds a complete TEST pair,
  // but that pair must not be registered either.
  const std::string broken[] = {
      good.substr(0, 3),                                 // no count
      good.substr(0, good.size() - 1),                   // last text unterminated
      good.substr(0, 12),                                // inside the second pair
      WriteList({{"TEST", "a.esc"}}, 1000000),           // count beyond the bytes there
      WriteList({{"TEST", "a.esc"}}, (int64_t)INT32_MIN),   // negative count
  };
  for (const auto& b : broken) {
    std::string copy = b;
    t_vfs_file* bf = vfs_OpenMemory(copy.data(), (uint32_t)copy.size(), "RN");
    EXPECT_EQ(d3e_ReadObjectEvents(bf, o), 0) << b.size();
    vfs_fclose(bf);
    EXPECT_EQ(o->Events, nullptr) << "a damaged list registers nothing";
  }
  // With no object the list is read and dropped.
  f = vfs_OpenMemory(good.data(), (uint32_t)good.size(), "RN");
  EXPECT_EQ(d3e_ReadObjectEvents(f, nullptr), 1);
  // The list has to be consumed to its end even without an object, so that a reader stands right
  // behind it.
  EXPECT_EQ(vfs_Remaining(f), 0);
  vfs_fclose(f);
  d3_DisposeObject(o);
  // The default resolver gives a handler that does nothing and returns 1.
  d3e_Resolver = d3e_DefaultResolver;
  EXPECT_EQ(d3e_Resolver(nullptr, 1, "x")(nullptr, 1, "x", 0), 1);
}
}  // namespace
