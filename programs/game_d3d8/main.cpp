// game_d3d8: opens the base services on the data tree named by the settings
// file, shows what it mounted, and closes them again in reverse order. The
// window, the display device and the menus are not built yet.
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "mem.h"
#include "os.h"
#include "tb.h"
#include "vfs.h"

static int count_files(t_vfs_dir* d, int depth, int max_depth) {
  int n = 0;
  for (; d; d = d->next) {
    if (depth <= max_depth) printf("%*s%s (%d files)\n", depth * 2, "", d->name, d->num_files);
    n += d->num_files + count_files(d->child, depth + 1, max_depth);
  }
  return n;
}

int main(int argc, char** argv) {
  os_Init(argc, argv);
  if (!os_AcquireInstanceLock("Die Orvek")) return 1;

  std::string ini = std::string(os_ProgramDir()) + "game.ini";
  FILE* probe = os_fopen(ini.c_str(), "rb");
  if (!probe) ini = std::string(os_ProgramDir()) + "orvek.ini";
  else fclose(probe);
  char gfx_path[260];
  os_GetProfileString("General", "GfxPath", "", gfx_path, sizeof(gfx_path), ini.c_str());

  err_Open(nullptr, nullptr, "game_d3d8", ERR_CRASH_ALL);
  int ok = m_Open(48000) && tr_startup(128) == 0;
  ok = ok && vfs_init(gfx_path, 0);
  ok = ok && tb_Open(14, 0);
  if (ok) {
    printf("data root %s\n", gfx_path);
    int files = count_files(vfs_root, 0, 1);
    printf("%d files in the data tree\n", files);
    uint32_t t0 = tb_Ticks;
    os_Sleep(500);
    printf("time base: %u ticks in 500 ms\n", (unsigned)(tb_Ticks - t0));
    printf("The window, display and main menu are not built yet; ending.\n");
  } else {
    fprintf(stderr, "game_d3d8: start-up failed (data root \"%s\")\n", gfx_path);
  }
  if (tb_IsOpen()) tb_Close();
  vfs_Close(1);
  tr_shutdown();
  m_Close();
  err_Close();
  os_ReleaseInstanceLock();
  return ok ? 0 : 1;
}
