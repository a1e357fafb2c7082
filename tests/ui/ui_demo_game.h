// The game state the interface tests draw from: the demo tables, the
// English texts and, for a town, its settings file, loaded as a played game
// has them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc_city.h"
#include "txt.h"

// data_root ends with '/'. town may be null (no town settings).
inline void ui_LoadDemoGame(const std::string& data_root, const char* town) {
  ASSERT_EQ(gm_LoadTables((data_root + "data/").c_str()), 0) << err_LastMessage();
  gm_CurrentTown = 0;
  gm_EvalCoinPrices();
  gm_ConnectFormatter();
  io_SetLanguage("english");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
  ASSERT_EQ(txt_LoadDefinition((data_root + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  if (town) {
    ASSERT_EQ(init_LeseStadtIni(town, 0), 1) << err_LastMessage();
  }
}
