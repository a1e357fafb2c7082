// What the town phase and the room loop hand over to: the build dialog, the
// object locations, the market place and the handlers of the room families.
#pragma once

struct GebaeudeInst;
struct ObjektInst;

// The build dialog of the building-site info panel.
void lc_BauDialog();
// The town click on a building or building site, once a frame: a left
// click on a free site shows the standard info panel with the build button
// (sv_BauButton); a click elsewhere, on a building or leaving the town
// closes it.
void lc_HandleBauplatzKlick();
// The loop of an object location (a building without rooms, such as a
// plot outside the walls).
void lc_HandleObjektLocation(GebaeudeInst* g);
// The deeds the robbers' camp sends its men out for, each from its contact
// (the camp): lying in wait on a road, an attack on a building, protection
// money, spying on a building and a raid.
void lc_StartLauern(GebaeudeInst* camp);
void lc_StartAngriff(GebaeudeInst* camp);
void lc_StartSchutzgeld(GebaeudeInst* camp);
void lc_StartSpionageGebaeude(GebaeudeInst* camp);
void lc_StartRaubzug(GebaeudeInst* camp);
// The spy reports of a thieves' information table (the shown building).
void lc_DiebeInformationen(GebaeudeInst* g);
// The market place's step of the town loop: stands, notice board, tribune.
void lc_HandleMarktplatz(GebaeudeInst* g);

// Room handlers: modal loops of one room, (the shown building, the room).
void lc_HandleArbeitszimmer(GebaeudeInst* g, ObjektInst* room);
void lc_HandleHinterzimmer(GebaeudeInst* g, ObjektInst* room);
void lc_HandleSchreibstube(GebaeudeInst* g, ObjektInst* room);
void lc_HandleWeinkeller(GebaeudeInst* g, ObjektInst* room);
void lc_HandleFestsaal(GebaeudeInst* g, ObjektInst* room);
void lc_HandleGeliebte(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKartenraum(GebaeudeInst* g, ObjektInst* room);
void lc_HandleDiebeLeer(GebaeudeInst* g, ObjektInst* room);
void lc_HandleDiebeHauptraum(GebaeudeInst* g, ObjektInst* room);
void lc_HandleDiebeAusruestung(GebaeudeInst* g, ObjektInst* room);
void lc_HandleDiebeTraining(GebaeudeInst* g, ObjektInst* room);
void lc_HandleDiebeKerker(GebaeudeInst* g, ObjektInst* room);
void lc_HandleSchmiede(GebaeudeInst* g, ObjektInst* room);
void lc_HandleTischlerei(GebaeudeInst* g, ObjektInst* room);
void lc_HandleSteinmetz(GebaeudeInst* g, ObjektInst* room);
void lc_HandleGeldleihe(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKerkerplanRaum(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKerkerZelle(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKerkerLeer(GebaeudeInst* g, ObjektInst* room);
void lc_HandleMischerei(GebaeudeInst* g, ObjektInst* room);
void lc_HandleRaumLeer(GebaeudeInst* g, ObjektInst* room);
void lc_HandleTeiche(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKirchenschiff(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKircheAblassraum(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKircheBeichtstuhl(GebaeudeInst* g, ObjektInst* room);
void lc_HandleKircheSchreibstube(GebaeudeInst* g, ObjektInst* room);
void lc_HandleRathausHalle(GebaeudeInst* g, ObjektInst* room);
void lc_HandleRathausKanzlei(GebaeudeInst* g, ObjektInst* room);
void lc_HandleRathausKasse(GebaeudeInst* g, ObjektInst* room);
void lc_HandleParfumerie(GebaeudeInst* g, ObjektInst* room);
void lc_HandleWirtshaus(GebaeudeInst* g, ObjektInst* room);
void lc_HandleBrauerei(GebaeudeInst* g, ObjektInst* room);
void lc_HandleZunfthausLevel2(GebaeudeInst* g, ObjektInst* room);
void lc_HandleZunfthausLevel1(GebaeudeInst* g, ObjektInst* room);
void lc_HandleZunfthausKasse(GebaeudeInst* g, ObjektInst* room);
void lc_HandleWacheTraining(GebaeudeInst* g, ObjektInst* room);
void lc_HandleWacheHauptraum(GebaeudeInst* g, ObjektInst* room);
void lc_HandleWacheArsenal(GebaeudeInst* g, ObjektInst* room);
// The money lender's list of a person's credits, drawn into a window (the
// player statistics' money tab refreshes it every frame).
struct PlayerRecord;
void lc_ShowKreditListe(const PlayerRecord* p, int window);
