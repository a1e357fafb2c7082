// The masters of the town guard, the thieves' hideout and the robbers'
// camp: their business, the men they send out every third hour and the
// spy-then-attack decision they share.
//
// Their choices run on the one machine that thinks for the master and draw
// from the computer players' own generator; what they decide leaves as
// action requests.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct GebaeudeInst;
struct ObjektInst;
struct HandlungRequest;

enum {
  AI_GEB_WACHE = 19, AI_GEB_DIEBE = 4, AI_GEB_RAEUBER = 16,
  AI_OBJ_WACHE_LAGER = 42, AI_OBJ_WACHE_TRAINING = 52, AI_OBJ_SPY_REPORT = 202,
  AI_OBJ_BANDE_LAGER = 278, AI_OBJ_ZELLE = 101, AI_OBJ_DIEBE_TRAINING = 96,
  AI_HE_ENTFUEHREN = 60, AI_HE_EINBRUCH = 63, AI_HE_SPIONAGE = 64, AI_HE_STREIFE = 67, AI_HE_UEBERFALL = 72,
  AI_HE_ANGRIFF = 73, AI_HE_TASCHENDIEB = 97, AI_HE_SCHUTZGELD = 98, AI_HE_PRUEFUNG = 100, AI_HE_PATROL = 101,
  AI_BAND_MAX = 16,
};

// One evaluation's view of a band: its building, holder and men.
struct ai_Band {
  PlayerRecord* master;
  GebaeudeInst* home;
  PlayerRecord* holder;
  int32_t idle[AI_BAND_MAX];  // the idle present men, in table order
  int idle_count;             // may exceed the ids kept
  int present_count;
};
// Fills the band of a master; 0 without a workplace or holder.
int ai_GetBand(PlayerRecord* master, ai_Band* band);

// The master's target building (-1 none). It lives on the machine that
// thinks for the master, like its other evaluation state.
int32_t& ai_MeisterTarget(const PlayerRecord* master);

// The spy-then-attack decision: 0 when nothing was done, 1 when a spying
// or an attack was posted or is still under way.
int ai_CalcAngriff(PlayerRecord* master, int idle);

// ------------------------------------------------ shared with the thieves

// A draw of the computer players' generator in 0..1.
float ai_RandUnit();
// The crime score of a town cell (row * 8 + column) and the highest one of
// all cells (1 when all are 0).
float ai_CellCrime(int cell);
float ai_MaxCellCrime();
// The cell factor of a building: 1 - its cell's crime / the highest crime,
// 0 when it stands in no cell.
float ai_CellFactor(const GebaeudeInst* g, float max_score);
// Whether the building's holder is a human player's character.
bool ai_HumanHeld(const GebaeudeInst* g);
// The spy report of the band's home on a building, null none; its quality
// and the byte its spying wrote.
ObjektInst* ai_SpyReport(GebaeudeInst* home, int32_t target);
// The thieves' hideout's store: the first general store standing in one of
// its rooms; null none.
ObjektInst* ai_HideoutStorage(GebaeudeInst* g);
int ai_ReportQuality(const ObjektInst* report);
int ai_ReportSecurity(const ObjektInst* report);
// Whether an action of a type whose data names target (+0) and, when home
// is not -1, the base (+4) runs.
bool ai_ActionAgainst(int type, int32_t target, int32_t home);
// Drops a target that is gone or now belongs to the band's own holder.
void ai_CheckTarget(const ai_Band& band);
// A request of the band: owner the holder, target the home, start now.
void ai_BandRequest(HandlungRequest* r, const ai_Band& band, int type, int flags);
// Puts up to max idle men into the participants; the number put.
int ai_PutMembers(HandlungRequest* r, const ai_Band& band, int max);
// The business every band master runs first (plans, weapons, trade,
// workers, investments, training); training when train is set.
void ai_BandBusiness(PlayerRecord* master, ObjektInst* storage, bool train);
// The third-hour gate and the head count: 1 when the men may go out now.
int ai_BandMayGo(PlayerRecord* master, const ai_Band& band, const char* fn);
// Forgets the targets (a new game starts).
void ai_ResetBandTargets();
