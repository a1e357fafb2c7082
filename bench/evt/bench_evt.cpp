// Runs of typical scripts (a counting loop with integer arithmetic, float
// arithmetic, calls of script functions, recursive calls, a text built
// through a native command, calls of a native command) through
// our interpreter, side by side in one run with Lua 5.4 running the same
// programs. Both sides call the same native handlers, and each run's result
// must be the same on both sides and equal to the one computed here.
//
// A run on our side loads the script file, starts it and steps it frame by
// frame until it ends (an ended script is freed, so every run of a scene
// event loads its script again); on Lua's side a run loads and compiles the
// same program's file and calls the chunk, which defines the functions and
// runs main.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_side.h"
#include "d3.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

namespace {

enum { WARM_UP = 3 };

// The native commands both sides call.
int32_t g_result;
float g_result_f;
int32_t Result(void* const* a) {
  g_result = *static_cast<int32_t*>(a[0]);
  return 1;
}
int32_t ResultF(void* const* a) {
  g_result_f = *static_cast<float*>(a[0]);
  return 1;
}
int32_t Add3(void* const* a) {
  return *static_cast<int32_t*>(a[0]) + *static_cast<int32_t*>(a[1]) + *static_cast<int32_t*>(a[2]);
}
// Builds a text: appends its argument to a buffer that starts again when it
// is full; gives the length so far.
enum { TEXT_ROOM = 4096 };
char g_text[TEXT_ROOM];
int g_text_len;
int32_t Append(void* const* a) {
  const char* t = *static_cast<char* const*>(a[0]);
  size_t n = strlen(t);
  if (g_text_len + n + 1 > TEXT_ROOM) g_text_len = 0;
  memcpy(g_text + g_text_len, t, n + 1);
  g_text_len += (int)n;
  return g_text_len;
}

int LuaResult(lua_State* L) {
  int32_t v = (int32_t)luaL_checkinteger(L, 1);
  void* a[1] = {&v};
  Result(a);
  return 0;
}
int LuaResultF(lua_State* L) {
  float v = (float)luaL_checknumber(L, 1);
  void* a[1] = {&v};
  ResultF(a);
  return 0;
}
int LuaAppend(lua_State* L) {
  // A copy of at most 95 characters, as our interpreter hands texts over.
  char copy[EVT_STRING];
  snprintf(copy, sizeof copy, "%s", luaL_checkstring(L, 1));
  char* p = copy;
  void* a[1] = {&p};
  lua_pushinteger(L, Append(a));
  return 1;
}
int LuaAdd3(lua_State* L) {
  int32_t x = (int32_t)luaL_checkinteger(L, 1), y = (int32_t)luaL_checkinteger(L, 2),
          z = (int32_t)luaL_checkinteger(L, 3);
  void* a[3] = {&x, &y, &z};
  lua_pushinteger(L, Add3(a));
  return 1;
}

// Our language evaluates from left to right without precedence: every
// program groups with parentheses so that both read it the same way.
struct Program {
  const char* name;
  const char* evt;
  const char* lua;
  bool is_float;
  double expected;
};

double ExpectedLoop() {
  int32_t s = 0;
  for (int32_t i = 0; i < 20000; i++) s += (i * 3) & 255;
  return s;
}
double ExpectedFloat() {
  float f = 0, x = 0;
  for (int i = 0; i < 10000; i++) {
    f = (f * 0.5f) + 1.0f;
    x = x + (f / 4.0f);
  }
  return x;
}
double ExpectedCalls() {
  int32_t r = 0;
  for (int32_t i = 0; i < 5000; i++) r += i & 7;
  return r;
}
double ExpectedRecursion() { return 500.0 * 55; }
double ExpectedText() {
  int len = 0;
  for (int i = 0; i < 5000; i++) {
    int n = (i & 1) ? 5 : 8;  // "town " and "merchant"
    if (len + n + 1 > TEXT_ROOM) len = 0;
    len += n;
  }
  return len;
}
double ExpectedNative() {
  int32_t r = 0;
  for (int32_t i = 0; i < 5000; i++) r = (r + i + 1) & 65535;
  return r;
}

const Program kPrograms[] = {
    {"loop",
     "void main() { int s; int i; s = 0; i = 0; while (i < 20000) { s = s + ((i * 3) & 255); i++; } Result(s); }",
     "function main() local s = 0 local i = 0 while i < 20000 do s = s + ((i * 3) & 255) i = i + 1 end Result(s) end\n"
     "main()",
     false, ExpectedLoop()},
    {"float",
     "void main() { float f; float x; int i; f = 0.0; x = 0.0; i = 0;"
     " while (i < 10000) { f = (f * 0.5) + 1.0; x = x + (f / 4.0); i++; } ResultF(x); }",
     "function main() local f = 0.0 local x = 0.0 local i = 0"
     " while i < 10000 do f = (f * 0.5) + 1.0 x = x + (f / 4.0) i = i + 1 end ResultF(x) end\n"
     "main()",
     true, ExpectedFloat()},
    {"calls",
     "int r; void add(int a, int b) { r = r + (a & b); }"
     " void main() { int i; r = 0; i = 0; while (i < 5000) { add(i, 7); i++; } Result(r); }",
     "r = 0 function add(a, b) r = r + (a & b) end\n"
     "function main() local i = 0 r = 0 while i < 5000 do add(i, 7) i = i + 1 end Result(r) end\n"
     "main()",
     false, ExpectedCalls()},
    {"recursion",
     "int c; void down(int n) { c = c + n; if (n > 0) { down(n - 1); } }"
     " void main() { int i; c = 0; i = 0; while (i < 500) { down(10); i++; } Result(c); }",
     "c = 0 function down(n) c = c + n if n > 0 then down(n - 1) end end\n"
     "function main() local i = 0 c = 0 while i < 500 do down(10) i = i + 1 end Result(c) end\n"
     "main()",
     false, ExpectedRecursion()},
    {"text",
     "void main() { string t; int i; int n; i = 0; n = 0;"
     " while (i < 5000) { if ((i & 1) == 1) { t = \"town \"; } else { t = \"merchant\"; } n = Append(t); i++; }"
     " Result(n); }",
     "function main() local t local i = 0 local n = 0"
     " while i < 5000 do if (i & 1) == 1 then t = \"town \" else t = \"merchant\" end n = Append(t) i = i + 1 end"
     " Result(n) end\n"
     "main()",
     false, ExpectedText()},
    {"native",
     "void main() { int r; int i; r = 0; i = 0; while (i < 5000) { r = Add3(r, i, 1) & 65535; i++; } Result(r); }",
     "function main() local r = 0 local i = 0 while i < 5000 do r = Add3(r, i, 1) & 65535 i = i + 1 end"
     " Result(r) end\n"
     "main()",
     false, ExpectedNative()},
};
constexpr int kCount = sizeof kPrograms / sizeof kPrograms[0];

std::string g_root;
lua_State* g_lua;

void Fail(const char* what) {
  fprintf(stderr, "bench_evt: %s: %s\n", what, err_LastMessage());
  exit(1);
}

void Setup() {
  if (g_lua) return;
  err_Open(nullptr, nullptr, "bench", 0);
  m_Open(48000);
  char tmpl[] = "/tmp/bench_evt_XXXXXX";
  g_root = std::string(mkdtemp(tmpl)) + "/";
  std::filesystem::create_directories(g_root + "scripts");
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  if (!evt_Open() || !ecmd_ImportBase()) Fail("no script system");
  evt_ImportCommand("Result", Result, EVT_VOID, 1, EVT_INT);
  evt_ImportCommand("ResultF", ResultF, EVT_VOID, 1, EVT_FLOAT);
  evt_ImportCommand("Add3", Add3, EVT_INT, 3, EVT_INT, EVT_INT, EVT_INT);
  evt_ImportCommand("Append", Append, EVT_INT, 1, EVT_STR);
  snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
  evt_CurLocation = -1;
  tb_Ticks = 1000;
  for (const Program& p : kPrograms) {
    for (int lua = 0; lua < 2; lua++) {
      FILE* f = fopen((g_root + "scripts/" + p.name + (lua ? ".lua" : ".esc")).c_str(), "wb");
      if (!f) Fail("cannot write a script");
      fputs(lua ? p.lua : p.evt, f);
      fclose(f);
    }
  }
  if (!vfs_init(g_root.c_str(), 1)) Fail("no data root");
  g_lua = luaL_newstate();
  luaL_openlibs(g_lua);
  lua_register(g_lua, "Result", LuaResult);
  lua_register(g_lua, "ResultF", LuaResultF);
  lua_register(g_lua, "Add3", LuaAdd3);
  lua_register(g_lua, "Append", LuaAppend);
}

double Got(const Program& p) { return p.is_float ? (double)g_result_f : (double)g_result; }
bool Same(const Program& p, double v) {
  return p.is_float ? std::fabs(v - p.expected) <= 1e-3 * std::fabs(p.expected) : v == p.expected;
}

// One run; false when it did not end or gave another result.
bool RunEvt(int k) {
  g_text_len = 0;
  g_result = -1;
  g_result_f = -1;
  evt_t* s = evt_LoadScriptFile((std::string(kPrograms[k].name) + ".esc").c_str());
  if (!s || !evt_StartScript(s)) return false;
  for (int frames = 0; (s->Flags & EVT_RUNNING) && frames < 100000; frames++) evt_Update();
  bool ended = !(s->Flags & EVT_RUNNING);
  if (!ended) evt_FreeScript(s);
  return ended && Same(kPrograms[k], Got(kPrograms[k]));
}
bool RunLua(int k) {
  g_text_len = 0;
  g_result = -1;
  g_result_f = -1;
  std::string path = g_root + "scripts/" + kPrograms[k].name + ".lua";
  if (luaL_loadfile(g_lua, path.c_str()) != LUA_OK || lua_pcall(g_lua, 0, 0, 0) != LUA_OK) {
    fprintf(stderr, "bench_evt: %s\n", lua_tostring(g_lua, -1));
    lua_pop(g_lua, 1);
    return false;
  }
  return Same(kPrograms[k], Got(kPrograms[k]));
}

// Both sides are single-threaded work: each is timed by the CPU time of
// this thread, so that time the thread spends waiting for a core of a
// shared machine counts on neither side.
double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// The median times of each reported run of a program on both sides (the
// runs that only find the number of iterations are not reported); with
// --benchmark_repetitions there is one per repetition, and the ratio line
// is the ratio of the medians over all of them.
std::vector<double> g_evt_times[kCount], g_lua_times[kCount];

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own reporter does.
  TimesReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      for (int k = 0; k < kCount; k++) {
        if (r.report_label != kPrograms[k].name) continue;
        auto evt = r.counters.find("evt_us"), lua = r.counters.find("lua_us");
        if (evt == r.counters.end() || lua == r.counters.end()) continue;
        g_evt_times[k].push_back(evt->second.value);
        g_lua_times[k].push_back(lua->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void BM_Script(benchmark::State& state) {
  Setup();
  const int k = (int)state.range(0);
  state.SetLabel(kPrograms[k].name);
  const char* err = nullptr;
  auto ours = [&] {
    double t = CpuNow();
    if (!RunEvt(k)) err = "our interpreter did not give the program's result";
    return CpuNow() - t;
  };
  auto lua = [&] {
    double t = CpuNow();
    if (!RunLua(k)) err = "Lua did not give the program's result";
    return CpuNow() - t;
  };
  double t_evt = 0, t_lua = 0;
  bench_Alternate(state, WARM_UP, ours, lua, &t_evt, &t_lua);
  if (err) {
    state.SkipWithError(err);
    return;
  }
  state.counters["evt_us"] = t_evt * 1e6;
  state.counters["lua_us"] = t_lua * 1e6;
  state.counters["evt/lua"] = t_lua > 0 ? t_evt / t_lua : 0;
}
BENCHMARK(BM_Script)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int k = 0; k < kCount; k++) {
    double evt = bench_Median(g_evt_times[k]), lua = bench_Median(g_lua_times[k]);
    if (evt <= 0 || lua <= 0) continue;
    size_t n = g_evt_times[k].size();
    if (n > 1)
      printf("side by side, %s: our interpreter takes %.1fx the time of Lua 5.4 (medians of %zu repetitions)\n",
             kPrograms[k].name, evt / lua, n);
    else
      printf("side by side, %s: our interpreter takes %.1fx the time of Lua 5.4\n", kPrograms[k].name, evt / lua);
  }
  if (g_lua) lua_close(g_lua);
  evt_Close();
  vfs_Close(0);
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
  benchmark::Shutdown();
  return 0;
}
