// Fuzz target: a texture set file (".TXS") beside a valid geometry file of
// two materials, read by the stock loader, which adopts the sets when they
// fit; the sets the object ends with must be terminated names, and nothing
// may stay allocated.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "asw.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_txs_adopted;

namespace {
std::string g_dir;

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_txs_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  mkdir((g_dir + "/objects").c_str(), 0755);
  asw_Model m;
  asw_Material a, b;
  a.base = "HOLZ.bmp";
  b.env = "SPIEGEL.bmp";
  m.materials = {a, b};
  asw_Mesh mesh;
  asw_AddBox(mesh, {0, 0, 0}, {1, 1, 1}, 0);
  asw_AddColumn(mesh, {3, 0, 0}, 0.5f, 1, 5, 1);
  m.meshes.push_back(mesh);
  asw_Bytes bgf = asw_BGF(m);
  FILE* f = fopen((g_dir + "/objects/f.bgf").c_str(), "wb");
  if (!f) return false;
  fwrite(bgf.data(), 1, bgf.size(), f);
  fclose(f);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  static bool ready = Setup();
  if (!ready || size > (1u << 20)) return 0;
  FILE* f = fopen((g_dir + "/objects/f.TXS").c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (!vfs_init(g_dir.c_str(), 0)) return 0;
  InitTextures(32, 1);
  d3_SetStockPath("objects/");
  if (d3_StockObject* so = d3_LoadStockObject("f", nullptr)) {
    if (so->SetCount > 1) fuzz_txs_adopted++;
    if (so->SetCount > 0 && !so->Sets) __builtin_trap();
    for (int i = 0; i < so->SetCount * so->MaterialCount; i++)
      if (!memchr(so->Sets[i], 0, 64)) __builtin_trap();
  }
  d3_FreeAllStockObjects();
  d3ts_Shutdown();
  vfs_Close(0);
  m_Stats t;
  m_GetTotals(&t);
  if (t.cur_blocks != 0) __builtin_trap();
  return 0;
}
