// What the new-game population and the town scene need of the building
// sites: the site kind of a prototype, the free sites of a kind, a site's
// heading and the vegetation on free sites.
#pragma once

#include <cstdint>

struct d3_Object;

enum { LC_BK_NAME = 32, LC_MAX_SITES = 256 };

// The up to 256 site markers of one collection; entries that are taken by a
// building are left empty, and the count includes them.
struct lc_SiteList {
  d3_Object* Sites[LC_MAX_SITES];
};

// The site kind of a building prototype into out (LC_BK_NAME bytes); 1, or
// 0 with out empty when no row lists it.
int lc_GetBKName(int prot, char* out);
// The free sites of a kind (any "bk_" site for null) in the current
// universe; the number of entries, taken ones left null.
int lc_CollectBauplaetze(const char* kind, lc_SiteList* out);
// Shows the vegetation of every free site and hides it where a building
// stands on or next to the site.
void lc_UpdateBauplaetze();
// The heading of an object as the rotation (0, y, 0) (town universe).
void lc_GetGebaeudeGroesse(float rot[3], d3_Object* site);
