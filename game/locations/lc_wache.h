// The town guard house's jobs and the requests they post.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct HandlungRequest;

// The requests of the jobs from the room's selection; each returns the
// number of persons selected for it (0: nothing is posted).
int lc_WacheStreifeRequest(const GebaeudeInst* house, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r);
int lc_WacheRazziaRequest(const GebaeudeInst* house, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r);
int lc_WacheUmlandRequest(const GebaeudeInst* house, const ObjektInst* room, const char* post, const PlayerRecord* me,
                          HandlungRequest* r);
// The inspection sends the first selected; the number selected.
int lc_WachePruefungRequest(const GebaeudeInst* house, const ObjektInst* room, const GebaeudeInst* b,
                            const PlayerRecord* me, HandlungRequest* r);
// The dummy of the house's cash box: "ob_ZOLLKASSE" for the plain box (also
// when both are there), the one with the secret compartment otherwise; null
// without a box.
const char* lc_WacheKassenDummy(GebaeudeInst* g);

void lc_WacheStreife(GebaeudeInst* g, ObjektInst* room);
void lc_WacheRazzia(GebaeudeInst* g, ObjektInst* room);
void lc_WacheUmland(GebaeudeInst* g, ObjektInst* room);
void lc_WachePruefung(GebaeudeInst* g, ObjektInst* room);
void lc_WacheStreifeZiel(GebaeudeInst* b);
void lc_WacheRazziaZiel(GebaeudeInst* b);
void lc_WacheUmlandZiel(const char* post);
void lc_WachePruefungZiel(GebaeudeInst* b);
