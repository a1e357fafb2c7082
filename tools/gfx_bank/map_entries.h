// The graphics bank entries of the town map chooser: building icons by
// prototype, the frame-piece sets of its modes, the small coats of arms of
// figures, the site and ambush marks and the office-group filter buttons.
#pragma once

#include <vector>

#include "gfxw.h"

enum {
  TM_BUILDING_ICONS = 1082, TM_BUILDING_PROTS = 72,  // 1082 + prototype
  TM_FRAME_SETS = 2016,                              // four sets of four pieces
  TM_MARKS = 1258,                                   // 1260..1267 small arms, 1268 site, 1269 ambush
  TM_FILTER_BUTTONS = 1334,                          // eight
};

std::vector<gfxw_Entry> tm_BuildingIcons();
std::vector<gfxw_Entry> tm_FrameSets();
std::vector<gfxw_Entry> tm_Marks();
std::vector<gfxw_Entry> tm_FilterButtons();
