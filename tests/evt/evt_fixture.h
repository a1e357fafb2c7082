// A script folder in a temporary data tree, the script system open with
// the core commands, and test commands that record what scripts output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "d3.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

namespace evt_test {

// Inline variables exist once in the whole test program, so commands and tests in different source
// files share this list.
inline std::vector<std::string> g_out;
inline int g_wait_left;     // the test waiting command works while this is above 0
inline int g_wait_calls;

// A command gets an array of pointers to its arguments, not the values, so each one is read
// through a cast to its script type.
inline int32_t Out(void* const* a) {
  g_out.push_back(std::to_string(*static_cast<int32_t*>(a[0])));
  return 1;
}
inline int32_t OutF(void* const* a) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%g", *static_cast<float*>(a[0]));
  g_out.push_back(buf);
  return 1;
}
// The quotes make an empty string visible in the output and show where blanks begin and end.
inline int32_t OutS(void* const* a) {
  g_out.push_back(std::string("'") + *static_cast<char**>(a[0]) + "'");
  return 1;
}
inline int32_t Add3(void* const* a) {
  return *static_cast<int32_t*>(a[0]) + *static_cast<int32_t*>(a[1]) + *static_cast<int32_t*>(a[2]);
}
// Commands return 32 raw bits. A float result is therefore copied bit by bit: 5.0 gives the bits
// of 2.5, where a plain conversion would give the integer 2.
inline int32_t Half(void* const* a) {
  float f = *static_cast<float*>(a[0]) / 2;
  int32_t r;
  memcpy(&r, &f, 4);
  return r;
}
// A waiting command that follows the protocol of figure commands.
inline int32_t Work(void* const* a);
// The first call stores the count, and each resumed call takes one off. Setting WaitMarker asks to
// be called again. Work(2, "x") in single step runs three times: the count is 2, then 1, and at 0
// no marker is set. In other step modes the first call sets no marker, so the script does not
// wait.
inline int32_t Work(void* const* a) {
  g_wait_calls++;
  evt_t* s = evt_CurScript;
  bool resumed = evt_ResumedCommand && evt_ResumedCommand->Handler == Work;
  if (!resumed) {
    g_wait_left = *static_cast<int32_t*>(a[0]);
    g_out.push_back(std::string("work ") + *static_cast<char**>(a[1]));
  } else {
    g_wait_left--;
  }
  if (s && g_wait_left > 0 && (resumed || s->StepMode == 1)) s->WaitMarker = Work;
  return 1;
}

// Gives each test an empty script folder and a newly opened script system. A test writes and loads
// a script with Load, starts it and steps it with evt_Update or RunToEnd, then reads g_out and the
// error ring.
class EvtTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    // The error handler and the memory system are opened by the first test that needs them and
    // stay open; TearDown does not close them.
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "evt_test", 0);
    if (!m_IsOpen()) m_Open(48000);
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char tmpl[] = "/tmp/evt_test_XXXXXX";
    root = std::string(mkdtemp(tmpl)) + "/";
    std::filesystem::create_directories(root + "scripts");
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    ASSERT_EQ(evt_Open(), 1);
    ASSERT_EQ(ecmd_ImportBase(), 1);
    // The test commands are imported after evt_Open and before any script is loaded, so that their
    // names are known when scripts are read.
    evt_ImportCommand("Out", Out, EVT_VOID, 1, EVT_INT);
    evt_ImportCommand("OutF", OutF, EVT_VOID, 1, EVT_FLOAT);
    evt_ImportCommand("OutS", OutS, EVT_VOID, 1, EVT_STR);
    evt_ImportCommand("Add3", Add3, EVT_INT, 3, EVT_INT, EVT_INT, EVT_INT);
    evt_ImportCommand("Half", Half, EVT_FLOAT, 1, EVT_FLOAT);
    evt_ImportCommand("Work", Work, EVT_VOID, 2, EVT_INT, EVT_STR);
    snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
    evt_CurLocation = -1;
    tb_Ticks = 1000;
    g_out.clear();
    g_wait_left = g_wait_calls = 0;
    Remount();
  }
  void TearDown() override {
    // Scripts are closed before the files and the universes they may still refer to.
    evt_Close();
    vfs_Close(0);
    d3_ResetUniverses();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Mounts the folder again, so that files written since the last mount are found.
  void Remount() {
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 1), 1);
  }
  void Write(const std::string& name, const std::string& text) {
    FILE* f = fopen((root + "scripts/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    Remount();
  }
  // If writing fails, only Write returns early; the load is tried all the same, so callers check
  // the result for null.
  evt_t* Load(const std::string& name, const std::string& text) {
    Write(name, text);
    return evt_LoadScriptFile(name.c_str());
  }
  // Steps until the script is no longer running (at most n frames).
  static int RunToEnd(evt_t* s, int n = 500) {
    int frames = 0;
    while (frames < n && (s->Flags & EVT_RUNNING)) {
      evt_Update();
      frames++;
    }
    return frames;
  }
  // Copies the used entries in slot order, which need not be the order in which the errors
  // happened.
  static std::vector<std::string> Ring() {
    std::vector<std::string> out;
    for (int i = 0; i < EVT_ERRORS; i++)
      if (evt_ErrorRing[i].Text[0]) out.push_back(evt_ErrorRing[i].Text);
    return out;
  }
  // Looks for a part of the text, so tests need not spell out the script name and line around a
  // message.
  static bool RingHas(const std::string& text) {
    for (auto& e : Ring())
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace evt_test
