// city_world <data root> <city>: builds the world of the city from
// "scenes/stadt_<city>.ed3" and "gamedata/cities/<city>.ini" below the data
// root and writes it as "gamedata/cities/<city>/<city>.cty", the file every
// new game of the town starts from. Exit code 0 on success.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cm.h"
#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_world.h"
#include "ls.h"
#include "mem.h"
#include "nt.h"
#include "vfs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: city_world <data root> <city>\n");
    return 2;
  }
  std::string root = std::string(argv[1]) + "/";
  const char* city = argv[2];
  if (!init_IsPlainCityName(city)) {
    fprintf(stderr, "city_world: \"%s\" is not a city name\n", city);
    return 2;
  }
  err_Open(nullptr, nullptr, "city_world", 0);
  m_Open(1 << 16);
  if (gm_LoadTables((root + "data/").c_str()) != 0) {
    fprintf(stderr, "city_world: the prototype tables: %s\n", err_LastMessage());
    return 1;
  }
  if (vfs_init(root.c_str(), 0) != 1 || InitTextures(256, 1) != 1) {
    fprintf(stderr, "city_world: the data tree %s cannot be opened\n", root.c_str());
    return 1;
  }
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  d3_SetStockPath("objects/");
  d3ts_SetTexturePath("textures/");
  init_ResetUniverses();
  cm_Reset();
  nt_Connect(nullptr, 0);
  if (!cm_Init()) {
    fprintf(stderr, "city_world: the command layer: %s\n", err_LastMessage());
    return 1;
  }
  gm_InitMarkets();
  ls_ResetSections();

  if (init_CreateStadt(city) != 0) {
    fprintf(stderr, "city_world: the world of \"%s\" could not be built: %s\n", city, err_LastMessage());
    return 1;
  }
  // A city world starts at 06:00 before the first round.
  gm_Now = GameTime{0, 6, 0, 0};
  std::filesystem::create_directories(root + "gamedata/cities/" + city);
  std::string path = std::string("gamedata/cities/") + city + "/" + city + ".cty";
  if (ls_SaveGame(path.c_str(), "city", LS_FLAG_WORLD) != 1) {
    fprintf(stderr, "city_world: %s could not be written: %s\n", path.c_str(), err_LastMessage());
    return 1;
  }
  init_FreeUniverses();
  cm_Reset();
  vfs_Close(0);
  gm_FreeTables();
  return 0;
}
