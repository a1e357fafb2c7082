// The world of a playable city, built once from the town scene and the
// city description: buildings from the scene's building objects, the site
// markers turned into plain dummies with their plot sizes, the town person
// with its treasury, first stock of the extraction places, the trading
// posts' goods and the markets. The create-save tool saves the result as
// the city world file every new game of the town starts from.
#pragma once

struct d3_Object;

enum {
  LC_TOWN_PERSON_KIND = 10,
  LC_MAX_SITE_OBJECTS = 512,           // objects of one site kind converted
  LC_TOWN_MONEY = 200000000,           // stored money units of each currency
};

// The site kinds converted and measured, in this order.
extern const char* const init_SiteKinds[14];

// 0 on success, 1 when the town scene cannot be loaded (or, with a message,
// when a batch of the build does not come back).
int init_CreateStadt(const char* city);
// Its steps in order, each 1 on success: the description and the scene
// with its buildings and sites; the town's two buildings and the town
// person with its money; first stock, trading-post goods and the town's own
// buildings; the town values and markets; the town universe's supermap.
int init_StadtSzene(const char* city);
int init_StadtPerson();
int init_StadtAusstattung();
int init_StadtMaerkte();
void init_StadtSupermap();
// Scene walks: a building object becomes a building instance (trading posts
// take the neighbour town their name ends in); a point takes the game record
// of its parent.
void init_OnSceneObject(d3_Object* object);
void init_FindObjectOwner(d3_Object* object);
// Converts the sites of one kind into plain dummies named exactly the kind
// and measures the kind's plot size once.
void init_RegistriereBK(const char* kind);
// First stock of the forestries, quarries and mines; goods lists of the
// trading posts. Both post their commands; the caller waits.
void init_AbbauorteAusstatten();
void init_KontorwarenVerteilen();
