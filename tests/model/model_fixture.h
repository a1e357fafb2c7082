// Shared set-up of the model tests: the demo tables or small hand-made ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "gm.h"
#include "mem.h"
#include "test_util.h"

inline std::string DemoFolder() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/data/";
}

// Tables that a test builds by hand and writes into its own folder.
struct HandTables {
  GebaeudeProt geb[GM_GEB_PROTS];
  ObjektProt obj[GM_OBJ_PROTS];
  HandTables() {
    memset(geb, 0, sizeof geb);
    memset(obj, 0, sizeof obj);
  }
  void Obj(int n, int kind, int group, const char* name) {
    obj[n].Kind = static_cast<uint8_t>(kind);
    obj[n].Gruppe = static_cast<uint8_t>(group);
    snprintf(obj[n].Name, sizeof obj[n].Name, "%s", name);
  }
  void Geb(int n, int type, const char* name, std::initializer_list<uint16_t> slots) {
    geb[n].Typ = static_cast<uint8_t>(type);
    snprintf(geb[n].Name, sizeof geb[n].Name, "%s", name);
    int i = 0;
    for (uint16_t s : slots) geb[n].Slots[i++] = s;
    geb[n].UsedSlots = static_cast<uint8_t>(i);
  }
  // The first n bytes of a table, padded with zeros beyond its end.
  static std::string Bytes(const void* p, size_t size, size_t n) {
    std::string s(n, '\0');
    memcpy(s.data(), p, n < size ? n : size);
    return s;
  }
  // Writes both files into dir; the sizes may be cut for broken-file tests.
  void Write(const TempDir& dir, size_t geb_bytes = sizeof(geb), size_t obj_bytes = sizeof(obj)) const {
    WriteFile(dir / "A_Geb.dat", Bytes(geb, sizeof geb, geb_bytes));
    WriteFile(dir / "A_Obj.dat", Bytes(obj, sizeof obj, obj_bytes));
  }
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_IsOpen()) m_Open(48000);
    gm_Opt = {};
    gm_Now = {2, 8, 0, 0};
    gm_CurrentTown = 0;
    gm_NextId = 1000;
  }
  void TearDown() override {
    gm_FreeTables();
    gm_ResetPlayers();
  }
  void LoadDemo() { ASSERT_EQ(gm_LoadTables(DemoFolder().c_str()), 0) << err_LastMessage(); }
};
