// io_Text on a set of typical interface texts (a price line, a count of
// goods, a noun with its article, a sale with a name, an amount and money,
// a long help text with a name and layout codes) against snprintf producing
// the same strings into the same window buffer. The reference looks the
// same text forms up and groups its numbers the same way, so both do the
// same work; the side-by-side run alternates them and prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d2.h"
#include "err.h"
#include "io.h"
#include "mem.h"
#include "txt.h"

namespace {

std::vector<std::string> g_store;
int g_win = -1;

void Set(int id, const std::string& forms, uint32_t flag) {
  g_store.push_back(forms + std::string(1, '\0'));
  txt_Texts[id] = g_store.back().c_str();
  txt_Flags[id] = flag;
}
std::string F8(std::initializer_list<const char*> f) {
  std::string s;
  for (const char* p : f) s += std::string(p) + '\0';
  return s;
}

// Grouped digits, as the window texts show numbers.
void Grouped(int32_t v, char* out, size_t size) {
  char d[16];
  uint32_t mag = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  int n = snprintf(d, sizeof d, "%u", mag);
  char t[20];
  int o = 0;
  if (v < 0) t[o++] = '-';
  for (int i = 0; i < n; i++) {
    if (i && (n - i) % 3 == 0) t[o++] = '.';
    t[o++] = d[i];
  }
  t[o] = 0;
  snprintf(out, size, "%s", t);
}
void Money(int32_t v, char* out, int size) {
  char g[20];
  Grouped(v, g, sizeof g);
  snprintf(out, (size_t)size, "%s%c", g, 17);
}
bool Person(int slot, io_PersonView* out) {
  if (slot != 7) return false;
  *out = {0, 3, 2, 5, 0, 0, "Hans", "Kunz"};
  return true;
}

const char* kHelp =
    "Der Markt oeffnet bei Sonnenaufgang.$AWer dort verkauft, zahlt dem Marktvogt eine Gebuehr, "
    "die vom Stand und der Ware abhaengt.$A$A%s hat heute die Aufsicht; wer betruegt, wird vor "
    "den Richter gebracht.$AAm Abend werden die Staende geraeumt und die Waren in die Lager gebracht.";

void Setup() {
  static bool done;
  if (done) return;
  done = true;
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  d2_OpenInterface();
  g_store.reserve(32);
  for (uint32_t& f : txt_Flags) f = TXT_FLAG_NONE;
  Set(57, F8({"die", "der", "der", "die", "die", "der", "den", "die"}), TXT_FEMININE);
  Set(60, F8({"eine", "einer", "einer", "eine", "einige", "einiger", "einigen", "einige"}), TXT_FEMININE);
  Set(200, F8({"Kerze", "Kerze", "Kerze", "Kerze", "Kerzen", "Kerzen", "Kerzen", "Kerzen"}), TXT_FEMININE);
  Set(527, "Richter", TXT_FLAG_NONE);
  Set(1000, "Marktpreis: %T$ABeste Qualitaet: %T$A", TXT_FLAG_NONE);
  Set(1001, "Im Lager: %i %s$A", TXT_FLAG_NONE);
  Set(1002, "%U%s fehlt noch.", TXT_FLAG_NONE);
  Set(1003, "%1N3 kauft %i %S fuer %T.", TXT_FLAG_NONE);
  Set(1004, kHelp, TXT_FLAG_NONE);
  txt_TextCount = 1100;
  txt_IsOpen = 1;
  io_SetLanguage("german");
  io_Game.money = Money;
  io_Game.person = Person;
  g_win = d2_OpenWindow(0, 0, 300, 200, D2_WIN_TEXT);
}

void Reset() { d2_Windows[g_win].text[0] = 0; }

void RunIo() {
  Reset();
  io_Text(1000, 15230, 1204500);
  io_Text(1001, 1234, 200);
  io_Text(1002, 200);
  io_Text(1003, 7, 12, 200, 98765);
  io_Text(1004, "Hans Kunz");
}

// The same strings through snprintf: the forms looked up, numbers grouped,
// the article capitalised, appended to the window text like io_Text does.
void RunRef() {
  Reset();
  char* w = d2_Windows[g_win].text;
  size_t len = 0;
  char buf[IO_BUFFER], a[32], b[32];
  auto add = [&](int n) {
    if (n < 0) return;
    size_t k = std::min((size_t)n, (size_t)IO_BUFFER - 1 - len);
    memcpy(w + len, buf, k);
    len += k;
    w[len] = 0;
  };
  Money(15230, a, sizeof a);
  Money(1204500, b, sizeof b);
  add(snprintf(buf, sizeof buf, "Marktpreis: %s$ABeste Qualitaet: %s$A", a, b));
  Grouped(1234, a, sizeof a);
  add(snprintf(buf, sizeof buf, "Im Lager: %s %s$A", a, txt_GetVariant(txt_Texts[200], 1, TXT_PLURAL)));
  int n = snprintf(buf, sizeof buf, "%s %s fehlt noch.", txt_GetVariant(txt_Texts[60], 1, TXT_SINGULAR),
                   txt_GetVariant(txt_Texts[200], 1, TXT_SINGULAR));
  buf[0] = (char)toupper((unsigned char)buf[0]);
  add(n);
  Grouped(12, a, sizeof a);
  Money(98765, b, sizeof b);
  add(snprintf(buf, sizeof buf, "%s %s %s kauft %s %s fuer %s.", txt_Texts[527], "Hans", "Kunz", a,
               txt_GetVariant(txt_Texts[200], 1, TXT_PLURAL), b));
  // The help text's own format is the table's text; "%s" is its only code.
  add(snprintf(buf, sizeof buf, txt_Texts[1004], "Hans Kunz"));
}

bool Same(benchmark::State& state) {
  RunIo();
  std::string io = d2_Windows[g_win].text;
  RunRef();
  std::string ref = d2_Windows[g_win].text;
  if (io == ref) return true;
  state.SkipWithError(("io_Text and snprintf differ:\n" + io + "\n" + ref).c_str());
  return false;
}

void WarmUp() {
  for (int i = 0; i < 2000; i++) RunIo(), RunRef();
}

void BM_IoText(benchmark::State& state) {
  Setup();
  if (!Same(state)) return;
  WarmUp();
  for (auto _ : state) {
    RunIo();
    benchmark::DoNotOptimize(d2_Windows[g_win].text[0]);
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_IoText);

void BM_Snprintf(benchmark::State& state) {
  Setup();
  if (!Same(state)) return;
  WarmUp();
  for (auto _ : state) {
    RunRef();
    benchmark::DoNotOptimize(d2_Windows[g_win].text[0]);
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_Snprintf);

// Both in one loop, alternating in blocks, with the ratio of their medians.
void BM_SideBySide(benchmark::State& state) {
  Setup();
  if (!Same(state)) return;
  WarmUp();
  using clk = std::chrono::steady_clock;
  std::vector<double> io, ref;
  for (auto _ : state) {
    auto t0 = clk::now();
    for (int i = 0; i < 64; i++) RunIo();
    auto t1 = clk::now();
    for (int i = 0; i < 64; i++) RunRef();
    auto t2 = clk::now();
    io.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 64);
    ref.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / 64);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  double mi = median(io), mr = median(ref);
  state.counters["io_Text_ns"] = mi;
  state.counters["snprintf_ns"] = mr;
  state.counters["ratio"] = mr > 0 ? mi / mr : 0;
}
BENCHMARK(BM_SideBySide)->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
