// Fuzz target: a city description file from outside, read as the town to
// be played (with the neighbours it names). Whatever the file holds, every
// record's name must stay terminated inside its field and no record beyond
// the played town's three neighbours may be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "gm.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "mem.h"
#include "vfs.h"

int fuzz_city_read = 0;
int fuzz_city_unsound = 0;

namespace {
std::string g_root;

bool setup() {
  if (!m_IsOpen()) m_Open(48000);
  char tmpl[] = "/tmp/orvek_fuzzcity_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_root = std::string(tmpl) + "/";
  std::string dir = g_root + "gamedata";
  mkdir(dir.c_str(), 0700);
  dir += "/cities";
  mkdir(dir.c_str(), 0700);
  // A neighbour that the fuzzed file may name.
  FILE* n = fopen((dir + "/Nachbar.ini").c_str(), "wb");
  if (n) {
    fputs("[A - ALLGEMEIN]\nStadtname=Nachbar\nNachbarStadt=Fuzz\n", n);
    fclose(n);
  }
  FILE* f = fopen((dir + "/Fuzz.ini").c_str(), "wb");
  if (f) fclose(f);
  return vfs_init(g_root.c_str(), 0) == 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  static bool ready = setup();
  if (!ready || size > (1u << 16)) return 0;
  FILE* f = fopen((g_root + "gamedata/cities/Fuzz.ini").c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  for (int t = LC_CITY_RECORDS; t < LC_TOWNS; ++t) memset(&init_StadtRecords[t], 0x7E, sizeof(StadtRecord));
  if (init_LeseStadtIni("Fuzz", 0) != 1) abort();
  ++fuzz_city_read;
  for (int t = 0; t < LC_CITY_RECORDS; ++t)
    if (!memchr(init_StadtRecords[t].Name, 0, sizeof init_StadtRecords[t].Name)) ++fuzz_city_unsound;
  for (int t = LC_CITY_RECORDS; t < LC_TOWNS; ++t)
    if (init_StadtRecords[t].Name[0] != 0) ++fuzz_city_unsound;   // cleared with the table, never filled
  return 0;
}
