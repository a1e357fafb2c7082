// The person choosers: the category wheel, the relations chooser with its
// eight tabs, and the persons of one building.
#pragma once

#include <cstdint>

#include "ob_card.h"
#include "ob_filter.h"
#include "ob_need_map.h"

struct GebaeudeInst;
struct PlayerRecord;

enum { OB_TABS = 8, OB_TAB_CARDS = 16, OB_TAB_NONE = 8, OB_REFRESH_TICKS = 216, OB_BUILDING_PERSONS = 16 };

// One tab of the relations chooser. collect(viewer, limit, cards, filter):
// with limit 0 only the count; otherwise fills at most limit cards and
// returns how many. draw(form, list window part, scroll part or -1, count,
// cards): 1, or 0 and nothing drawn for a count of 0.
struct ChooserTab {
  int32_t tab;
  int32_t count;
  int32_t button;
  int (*collect)(const PlayerRecord* viewer, int limit, PortraitCard* cards, const PersonFilter* filter);
  int (*draw)(int form, int list, int scroll, int count, PortraitCard* cards);
};
extern ChooserTab ob_ChooserTabs[OB_TABS];
// The tab shown last (0 at program start).
extern int ob_ChooserLastTab;

PlayerRecord* ob_PersonChooser(const PersonFilter* filter, intptr_t title, int first_tab, ob_PersonCheckFn check);
PlayerRecord* ob_GebaeudePersonen(GebaeudeInst* g, const PersonFilter* filter, intptr_t title, ob_PersonCheckFn check);
// The persons a building's chooser lists (at most 16): owner, occupant, the
// residents or the workers by the building's type. The number written.
int ob_CollectGebaeudePersonen(const GebaeudeInst* g, PlayerRecord** out);
// The tab's candidates without drawing (the counting half of the chooser).
int ob_CountTab(int tab, const PlayerRecord* viewer);
