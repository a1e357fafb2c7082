// The thieves' hideout's dialogs and the requests they post (the guard
// house's armoury shares the spying and the spy reports).
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct HandlungRequest;

// A spy report (object 202): the spied building's GebID (int32 at object
// byte 28), the byte the spying wrote (byte 54) and its quality 0..100
// (byte 55).
int32_t lc_SpyReportBuilding(const ObjektInst* report);
int lc_SpyReportByte(const ObjektInst* report);
int lc_SpyReportQuality(const ObjektInst* report);
// The reports of the base on other buildings and the player's spyings
// under way on buildings none covers; their sum.
int lc_CountSpying(const GebaeudeInst* base, const PlayerRecord* me, int* reports, int* running);
// The chance of a held player's break-out.
double lc_AusbruchChance(const PlayerRecord* p);

// The requests of the jobs, cleared and filled from the room's selection;
// each returns the number of participants (0: the job is not posted).
int lc_DiebeEinbruchRequest(const GebaeudeInst* base, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r);
int lc_DiebeSpionageRequest(const GebaeudeInst* base, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r);
int lc_DiebeTaschendiebRequest(const GebaeudeInst* base, HandlungRequest* r);
int lc_DiebeAngriffRequest(const GebaeudeInst* base, const GebaeudeInst* b, HandlungRequest* r);
int lc_DiebeEntfuehrungRequest(const GebaeudeInst* base, const PlayerRecord* victim, const GebaeudeInst* place,
                               const PlayerRecord* me, HandlungRequest* r);
void lc_DiebeLoesegeldRequest(const GebaeudeInst* base, const PlayerRecord* captive, const PlayerRecord* me,
                              int32_t ransom, HandlungRequest* r);
// Posts a kidnapping as one group: the request, the three action points and
// the crime against the victim. The request's slot.
int lc_DiebeEntfuehrungPosten(HandlungRequest* r, const PlayerRecord* me, const PlayerRecord* victim);

// The dialogs (the shown hideout) and the choosers' callbacks.
void lc_DiebeEinbruch(GebaeudeInst* g);
void lc_DiebeSpionage(GebaeudeInst* g);
void lc_DiebeAngriff(GebaeudeInst* g);
void lc_DiebeTaschendiebstahl(GebaeudeInst* g);
void lc_DiebeEntfuehrung(GebaeudeInst* g);
void lc_DiebeLoesegeld(GebaeudeInst* g);
void lc_DiebeAusbrechen(GebaeudeInst* g);
void lc_DiebeEinbruchZiel(GebaeudeInst* b);
void lc_DiebeSpionageZiel(GebaeudeInst* b);
void lc_DiebeAngriffZiel(GebaeudeInst* b);
void lc_DiebeEntfuehrungZiel(PlayerRecord* victim);
