// Building sites: the marker objects of the town scene ("bk_" and a site
// kind) where buildings may stand, which building prototypes go on which
// kind, which sites are still free, the vegetation growing on them, and
// where a building stands and which way it faces.
#pragma once

#include <cstdint>

struct d3_Object;
struct GebaeudeInst;

enum {
  LC_BK_ROWS = 12, LC_BK_PROTS = 12, LC_BK_NAME = 32,
  LC_MAX_SITES = 256,       // free sites kept by one collection
  LC_MAX_VEGETATION = 32,   // vegetation objects considered under one site
};

// Two points are near when each coordinate differs by at most this much:
// a building stands on a site when its origin is that close to the marker.
constexpr float LC_SITE_NEAR = 100.0f;

// The site kinds and the building prototypes each takes (0 = unused entry).
struct BKTabelleRow {
  char Name[LC_BK_NAME];
  int32_t Prots[LC_BK_PROTS];
};
static_assert(sizeof(BKTabelleRow) == 80);
extern const BKTabelleRow BKTabelle[LC_BK_ROWS];

// Where a building stands: the site marker's name from its "bk_" on, the
// building's world position and the marker itself.
struct lc_BauplatzInfo {
  char Name[64];
  float Position[3];
  d3_Object* Site;
};

// The up to 256 site markers of one collection; entries that are taken by a
// building are left empty, and the count includes them.
struct lc_SiteList {
  d3_Object* Sites[LC_MAX_SITES];
};

// Whether each coordinate of a and b differs by at most LC_SITE_NEAR.
bool lc_IsNear(const float a[3], const float b[3]);
// Whether an object's name is a site of the kind: it begins with the kind
// (any case), or one mark character and then the kind.
bool lc_IsSiteName(const char* name, const char* kind);

// The site kind of a building prototype (the first row that lists it) into
// out (LC_BK_NAME bytes); 1, or 0 with out empty when no row lists it.
// Prototype 0 is refused: it would match the unused entries.
int lc_GetBKName(int prot, char* out);
// The free sites of a kind (any "bk_" site for null) in the current
// universe; the number of entries, taken ones left null.
int lc_CollectBauplaetze(const char* kind, lc_SiteList* out);
// Shows the vegetation of every free site and hides it where a building
// stands on or next to the site.
void lc_UpdateBauplaetze();
// The vegetation objects ("vg_" in the name) below a site, at most `max`;
// their number.
int lc_CollectVegetation(d3_Object* site, d3_Object** out, int max);
// The site the building stands on, in the town universe; 1 when found.
// The universe current before is selected again.
int lc_GetGebaeudeBauplatz(lc_BauplatzInfo* out, const GebaeudeInst* g);
// Puts the object's origin at the world position (town universe).
void lc_SetGebaeudePosition(const float pos[3], d3_Object* object);
// The heading of an object as the rotation (0, y, 0) (town universe).
void lc_GetGebaeudeGroesse(float rot[3], d3_Object* site);
// The non-empty entry nearest to the position in x and z when nearer than
// LC_SITE_NEAR; null otherwise. Ties keep the earlier entry.
d3_Object* lc_FindNearestBauplatz(const float pos[3], const lc_SiteList* list, int count);
// Sets the object to the position and onto the ground, never below the
// position's height.
void lc_SetGebaeudeHoehe(d3_Object* object, const float pos[3]);
// The interactive placement of a new building; the chosen site, with the
// building's object group name in group_out, or null with it empty.
d3_Object* lc_GebaeudeAusrichten(int prot, char* group_out, int group_size);
