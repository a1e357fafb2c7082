// The registry of the 136 action types: their names and which alloc and
// run function each gets. Types whose handlers are not written yet get
// functions that say so through the error handler and end the action at
// once, so that nothing pretends to run.
#include <cstdio>

#include "err.h"
#include "gm.h"
#include "he_amt.h"
#include "he_apevent.h"
#include "he_barde.h"
#include "he_bau.h"
#include "he_death.h"
#include "he_gebaeude.h"
#include "he_penalty.h"
#include "he_quarrel.h"
#include "he_patrol.h"
#include "he_transport.h"
#include "he_thief.h"
#include "he_crime.h"
#include "he_effect.h"
#include "he_ernten.h"
#include "he_robber.h"
#include "he_sabotage.h"
#include "he_economy.h"
#include "he_fire.h"
#include "he_pacht.h"
#include "he_pest.h"
#include "he_reaper.h"
#include "he_score.h"
#include "he_town_events.h"
#include "he_watchman.h"
#include "he_help.h"
#include "he_exam.h"
#include "he_timers.h"
#include "he_unrest.h"
#include "he_ceremony.h"
#include "he_messenger.h"
#include "he_lover.h"
#include "he_works.h"
#include "he_workers.h"
#include "he_church.h"
#include "he_kidnap.h"
#include "he_kredit.h"
#include "he_staff.h"
#include "he_hiring.h"
#include "he_feast.h"
#include "he_courtship.h"
#include "he_gfx.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "randev.h"

// Builds two function tables, indexed by action type, from one compile-time table of rows that
// also supplies the type names. he_Init drives it: types 0 and 1 are registered by name, then
// register_group walks the rows once for each of the groups 2, 3 and 4. For each matching row,
// resolve turns the alloc and run codes into function pointers, asking own only for code O, and
// he_RegisterType stores the pair. Until that has happened both tables hold null pointers, so
// he_Init has to come before any use of them. he_TypeNotBuilt reads the filled tables, while
// he_TypeName needs only the constant names.
he_Fn he_AllocTable[HE_TYPES];
// Filled together with he_AllocTable by he_RegisterType, so both entries of a type come from the
// same call. A type that nobody registers keeps null in both; of the rows below that is 29.
he_Fn he_RunTable[HE_TYPES];

namespace {

// How a type is registered: O its own function, N the empty function, E
// he_End, W he_AllocRunNow, S he_AllocRunAtStart, T he_AllocRunSoon, X none.
enum Fn : char { O, N, E, W, S, T, X };
// One row per type; the row's position is the type number, since no field holds it. A row missing
// at the end of the table would be zero-filled: no name, group 0, and O in both columns, because O
// is the first enumerator.
struct TypeRow {
  // Points at a string literal, which lives as long as the program, so he_TypNamen can keep the
  // same pointer instead of a copy.
  const char* name;
  // The two codes are independent: row 10 has N and O, so its alloc is he_Nothing while its run
  // function comes from own.
  Fn alloc, run;
  // Decides which registration call picks the row up. Groups 1 and 0 are never passed to
  // register_group in this file, so the codes of such rows take no effect through it.
  int group;  // 1 he_Init, 2..4 he_RegisterHandlersB..D, 0 none
};
// The order is binding: inserting, dropping or swapping a row gives the wrong number to the types
// it moves, and the trailing numbers are only comments that nothing checks. Being constexpr, the
// table is ready before any code runs and can be tested by the assertions below it.
constexpr TypeRow k_types[HE_TYPES] = {
    {"HE_NULL", O, O, 1},  //  0
    {"HE_HISTORIE", N, N, 1},  // 1
    {"HE_UPGRADE_DUMMY", O, O, 3},  // 2
    {"HE_ABBAU", O, O, 4},  // 3
    {"HE_PRODUKTION", O, O, 4},  // 4
    {"HE_PRODUKTION_FERTIG_MSG", E, N, 4},  // 5
    {"HE_ARBEITER_EINSTELLEN", O, O, 3},  // 6
    {"HE_MEISTER_EINSTELLEN", O, O, 3},  // 7
    {"HE_VORKOMMEN_SUCHEN", O, O, 4},  // 8
    {"HE_NEUE_VORKOMMEN_SUCHEN", O, O, 4},  // 9
    {"HE_NEUE_VORKOMMEN_SUCHEN_MSG", N, O, 4},  // 10
    {"HE_AI_WATCH_TRANSPORT", O, O, 4},  // 11
    {"HE_OBJEKT_BAUEN", O, O, 4},  // 12
    {"HE_GEBAEUDE_BAUEN", O, O, 4},  // 13
    {"HE_MAUER_BAUEN", N, N, 4},  // 14
    {"HE_TRANSPORT", O, O, 3},  // 15
    {"HE_REPARATUR", O, O, 3},  // 16
    {"HE_MESSAGEBOX", O, O, 3},  // 17
    {"HE_LAGERSLOTS_BAUEN", O, O, 3},  // 18
    {"HE_LAGER_ERWEITERN", O, O, 3},  // 19
    {"HE_KRAEUTER_SAMMELN", O, O, 3},  // 20
    {"HE_GETIER_FANGEN", O, O, 3},  // 21
    {"HE_SPIELER_TRAINIEREN", O, O, 3},  // 22
    {"HE_GEHEIM_TREFFEN", O, O, 3},  // 23
    {"HE_SPIONAGE", O, O, 3},  // 24
    {"HE_SABOTAGE", O, O, 3},  // 25
    {"HE_PRUEGEL", O, O, 3},  // 26
    {"HE_GEB_VERKAUFEN", O, O, 3},  // 27
    {"HE_GEB_RENOVIEREN", O, O, 3},  // 28
    {"HE_GEB_VERMIETEN_DUMMY", X, X, 0},  // 29
    {"HE_GEB_UPGRADEN", O, O, 3},  // 30
    {"HE_GEB_RAUM_UPGRADEN", O, O, 3},  // 31
    {"HE_GEB_ABREISSEN", O, O, 3},  // 32
    {"HE_GEB_KAUFANGEBOT", O, O, 3},  // 33
    {"HE_SITZUNG", N, N, 2},  // 34
    {"HE_KREDIT", O, O, 3},  // 35
    {"HE_MEISTER_PRUEFUNG", S, O, 3},  // 36
    {"HE_MEISTER_PRUEFUNG_MSG", W, O, 3},  // 37
    {"HE_MEISTER_BESTANDEN", O, O, 3},  // 38
    {"HE_GELDBOTE", O, O, 3},  // 39
    {"HE_ERNTEN", O, O, 3},  // 40
    {"HE_STAMMTISCH_MSG", W, E, 2},  // 41
    {"HE_STAMMTISCH", O, O, 2},  // 42
    {"HE_GOTTESDIENST", O, O, 2},  // 43
    {"HE_PROZESS", O, O, 2},  // 44
    {"HE_DROHEN_MSG", E, E, 2},  // 45
    {"HE_DROHEN", O, O, 2},  // 46
    {"HE_ANSCHWAERZEN_MSG", W, O, 2},  // 47
    {"HE_BUCH_SCHREIBEN", E, E, 2},  // 48
    {"HE_ENTLASSEN", T, O, 3},  // 49
    {"HE_BEFOERDERN", O, O, 3},  // 50
    {"HE_PERSONAL_KUENDIGEN", S, O, 3},  // 51
    {"HE_PERSONAL_STEHLEN", S, O, 3},  // 52
    {"HE_PAMPHLET", O, O, 2},  // 53
    {"HE_FEST_MSG", O, O, 2},  // 54
    {"HE_FEST", O, O, 2},  // 55
    {"HE_GELAGE", O, O, 3},  // 56
    {"HE_KERKER_MEISTER_BESTECHEN", O, O, 3},  // 57
    {"HE_SIM_PERSONAL", O, O, 3},  // 58
    {"HE_MARKT_SUPERVISOR", O, O, 3},  // 59
    {"HE_ENTFUEHREN", O, O, 3},  // 60
    {"HE_SPIELER_ENTFUEHRT", O, O, 3},  // 61
    {"HE_LOESEGELD", O, O, 3},  // 62
    {"HE_EINBRUCH", O, O, 3},  // 63
    {"HE_GEB_SPIONAGE", T, O, 3},  // 64
    {"HE_WERBUNG", O, O, 2},  // 65
    {"HE_RANDOM_EVENT", O, O, 2},  // 66
    {"HE_STREIFE", O, O, 2},  // 67
    {"HE_RAZZIA", O, O, 2},  // 68
    {"HE_ERPRESSUNG", O, O, 2},  // 69
    {"HE_BELEIDIGUNG_MSG", O, O, 2},  // 70
    {"HE_BELEIDIGUNG", O, O, 2},  // 71
    {"HE_UEBERFALL", O, O, 3},  // 72
    {"HE_ANGRIFF", T, O, 3},  // 73
    {"HE_RANDOM_GESELLE", O, O, 2},  // 74
    {"HE_FURCHT_EINFLOESSEN", O, O, 2},  // 75
    {"HE_MISSION_SUPERVISOR", O, O, 4},  // 76
    {"HE_MISSION_DONE_MSG", E, N, 4},  // 77
    {"HE_EVT_GROSS_BRAND", O, O, 3},  // 78
    {"HE_EVT_BRAND", O, O, 3},  // 79
    {"HE_EVT_WIRBELSTURM", O, O, 3},  // 80
    {"HE_EVT_RAUBRITTER", O, O, 2},  // 81
    {"HE_EVT_KOMMENTARE", O, O, 2},  // 82
    {"HE_EVT_STADTFEST", O, O, 2},  // 83
    {"HE_EVT_SPENDE", S, O, 2},  // 84
    {"HE_EVT_BETEILIGUNG_MSG", O, O, 2},  // 85
    {"HE_EVT_BETEILIGUNG", O, O, 2},  // 86
    {"HE_EVT_SOELDNER_PLUENDERN", O, O, 2},  // 87
    {"HE_EVT_SOELDNER_MARODIEREN", O, O, 2},  // 88
    {"HE_EVT_PEST", O, O, 2},  // 89
    {"HE_ESKORTE_VERHINDERN", O, O, 2},  // 90
    {"HE_GELDSTRAFE", O, O, 2},  // 91
    {"HE_PRANGER", O, O, 2},  // 92
    {"HE_NACHWUCHS", O, O, 2},  // 93
    {"HE_BERUFSAUSBILDUNG", O, O, 2},  // 94
    {"HE_UNI", O, O, 2},  // 95
    {"HE_TALENT_SPIELER", O, O, 2},  // 96
    {"HE_TASCHENDIEB", O, O, 2},  // 97
    {"HE_SCHUTZGELD", O, O, 2},  // 98
    {"HE_SCHUTZGELD_MSG", O, O, 2},  // 99
    {"HE_BETRIEBS_PRUEFUNG", O, O, 2},  // 100
    {"HE_UMLAND_PATROL", O, O, 2},  // 101
    {"HE_SIM_UNFALL", O, O, 2},  // 102
    {"HE_PACHT", O, O, 2},  // 103
    {"HE_SIM_WIRTSHAUS", O, O, 2},  // 104
    {"HE_TITEL_VERGABE", O, O, 2},  // 105
    {"HE_AMT_VERGABE", O, O, 2},  // 106
    {"HE_BARDE", O, O, 2},  // 107
    {"HE_HEILEN", O, O, 3},  // 108
    {"HE_SIM_EINWANDERUNG", O, O, 2},  // 109
    {"HE_INIT_BETRIEB", O, O, 3},  // 110
    {"HE_GELIEBTE", O, O, 2},  // 111
    {"HE_SIM_KRANKHEITEN", O, O, 2},  // 112
    {"HE_DIE_PLAYER", O, O, 3},  // 113
    {"HE_KILL_PLAYER", O, O, 3},  // 114
    {"HE_NACHTWAECHTER", O, O, 3},  // 115
    {"HE_DUNKLE_ECKE", O, O, 2},  // 116
    {"HE_RAUBZUG", T, O, 3},  // 117
    {"HE_OBJEKT_EFFEKT", O, O, 2},  // 118
    {"HE_GEB_RAEUMEN", O, O, 2},  // 119
    {"HE_EVT_SENSENMANN", O, O, 2},  // 120
    {"HE_GEWINNPUNKTE", O, O, 2},  // 121
    {"HE_SIM_POLITIKER", O, O, 2},  // 122
    {"HE_LEER", E, E, 2},  // 123
    {"HE_MEISTER_PRUEFUNG_CHECK", O, O, 3},  // 124
    {"HE_EVT_AUFSTAND", O, O, 2},  // 125
    {"HE_BESTAETIGUNG_MSG", O, O, 2},  // 126
    {"HE_EVT_BELAGERUNG", O, O, 2},  // 127
    {"HE_COUNTDOWN", O, O, 2},  // 128
    {"HE_EVT_GLAUBENSWECHSEL", O, O, 2},  // 129
    {"HE_MARKER", O, O, 2},  // 130
    {"HE_HELP_EVENTS", O, O, 3},  // 131
    {"HE_TIPPS", O, O, 3},  // 132
    {"HE_KAMERA_TOUR", O, O, 3},  // 133
    {"HE_AMT_TAGESEVENT", O, O, 2},  // 134
    {"HE_TUTORIAL_MAIN", O, O, 2},  // 135
};
// Row 29 is the only one with group 0, so this pins its place. If a row before it were dropped,
// HE_GEB_UPGRADEN with group 3 would move to 29 and the build would stop. Two rows swapped within
// one group still pass.
static_assert(k_types[HE_MESSAGEBOX].group == 3 && k_types[HE_GEB_VERMIETEN_DUMMY].group == 0);
// Catches a table that is too short: with one row left out, the last element would be zero-filled
// and have group 0 instead of 2. Too many rows are already refused by the array bound.
static_assert(k_types[135].group == 2);

// Stands in the alloc table for an O type that own has no case for. Its address also serves as the
// mark that he_TypeNotBuilt looks for, so giving such a type another placeholder would make it
// count as built.
void not_built_alloc(Handlung* h) {
  // The name is taken from k_types and not from he_TypeName, which answers with an empty string
  // from HE_NAMED_TYPES on. Typ is used as an index unchecked, so it must lie within the table, as
  // it does when the call comes through the entry of that type.
  err_Messagef("he_Alloc(): not built yet: %s", k_types[h->Typ].name);
  // Comes last, since the message still reads h->Typ and h must not be touched once it is freed.
  he_Free(h);
}
// The run half is a function of its own so that the message tells which of the two calls reached
// the type. It ends the action as well, so an action that got past alloc is not run again and
// again with the same message.
void not_built_run(Handlung* h) {
  err_Messagef("he_Run(): not built yet: %s", k_types[h->Typ].name);
  he_Free(h);
}

// The pair for type 0. It reports and leaves the action in place, unlike the not-built pair, which
// frees it.
void he_AllocNone(Handlung* h) {
  const PlayerRecord* p = gm_GetPlayerById(h->OwnerId);
  // The owner may be unknown, in which case gm_GetPlayerById gives null; the empty string then
  // keeps %s from receiving a null pointer.
  err_Messagef("he_AllocNone(): Invalid HE-Type : %i, von Spieler %s", h->Typ, p ? p->FirstName : "");
}
void he_RunNone(Handlung* h) {
  const PlayerRecord* p = gm_GetPlayerById(h->OwnerId);
  err_Messagef("he_RunNone(): Invalid HE-Type : %i, von Spieler %s", h->Typ, p ? p->FirstName : "");
}

// The type's own functions where they are built.
he_Fn own(int type, bool alloc) {
  // Labels mix names and plain numbers, and their order has no meaning. Two labels with the same
  // value do not compile, so a type cannot be entered twice under its name and its number. A case
  // takes effect only for the column where the type's row says O.
  switch (type) {
    // he_Init registers this same pair directly, because row 0 is in group 1; a change made only
    // here would not reach the tables.
    case HE_NULL: return alloc ? he_AllocNone : he_RunNone;
    case HE_MESSAGEBOX: return alloc ? he_AllocMessagebox : he_RunMessagebox;
    case HE_RANDOM_EVENT: return alloc ? he_AllocRandomEvent : he_RunRandomEvent;
    case HE_ABBAU: return alloc ? he_AllocAbbau : he_RunAbbau;
    case HE_PRODUKTION: return alloc ? he_AllocProduktion : he_RunProduktion;
    case HE_VORKOMMEN_SUCHEN: return alloc ? he_AllocVorkommenSuchen : he_RunVorkommenSuchen;
    case HE_NEUE_VORKOMMEN_SUCHEN: return alloc ? he_AllocNeueVorkommenSuchen : he_RunNeueVorkommenSuchen;
    // Row 10 has N for alloc, so resolve answers he_Nothing before asking here and only the run
    // half is used. The same holds for the alloc halves of the rows with W, S or T, such as 36, 47
    // and 73: to change one of those, change the code in the row.
    case 10: return alloc ? he_Nothing : he_RunNeueVorkommenSuchenMsg;
    case 11: return alloc ? he_AllocAiWatchTransport : he_RunAiWatchTransport;
    case 15: return alloc ? he_AllocTransport : he_RunTransport;
    case 76: return alloc ? he_AllocMissionSupervisor : he_RunMissionSupervisor;
    case 12: return alloc ? he_AllocObjektBauen : he_RunObjektBauen;
    case HE_GEBAEUDE_BAUEN: return alloc ? he_AllocGebaeudeBauen : he_RunGebaeudeBauen;
    case 16: return alloc ? he_AllocReparatur : he_RunReparatur;
    // Types 18 and 19 share he_AllocLager and differ only in what they run, so a change to that
    // alloc affects both.
    case 18: return alloc ? he_AllocLager : he_RunLagerslotsBauen;
    case 19: return alloc ? he_AllocLager : he_RunLagerErweitern;
    case 20: return alloc ? he_AllocKraeuterSammeln : he_RunKraeuterSammeln;
    case 21: return alloc ? he_AllocGetierFangen : he_RunGetierFangen;
    case HE_SPIELER_TRAINIEREN: return alloc ? he_AllocSpielerTrainieren : he_RunSpielerTrainieren;
    case 23: return alloc ? he_AllocGeheimTreffen : he_RunGeheimTreffen;
    case HE_MARKT_SUPERVISOR: return alloc ? he_AllocMarktSupervisor : he_RunMarktSupervisor;
    case HE_PROZESS: return alloc ? he_AllocProzess : he_RunProzess;
    case 46: return alloc ? he_AllocDrohen : he_RunDrohen;
    case 47: return alloc ? he_AllocRunNow : he_RunAnschwaerzenMsg;
    case 67: return alloc ? he_AllocStreife : he_RunStreife;
    case 68: return alloc ? he_AllocRazzia : he_RunRazzia;
    case HE_ERPRESSUNG: return alloc ? he_AllocErpressung : he_RunErpressung;
    case 70: return alloc ? he_AllocBeleidigungMsg : he_RunBeleidigungMsg;
    case HE_BELEIDIGUNG: return alloc ? he_AllocBeleidigung : he_RunBeleidigung;
    case 74: return alloc ? he_AllocRandomGeselle : he_RunRandomGeselle;
    case 75: return alloc ? he_AllocFurchtEinfloessen : he_RunFurchtEinfloessen;
    case 90: return alloc ? he_AllocEskorteVerhindern : he_RunEskorteVerhindern;
    // he_AllocStrafe also serves type 92; only the run functions tell the two apart.
    case 91: return alloc ? he_AllocStrafe : he_RunGeldstrafe;
    case 92: return alloc ? he_AllocStrafe : he_RunPranger;
    case 93: return alloc ? he_AllocNachwuchs : he_RunNachwuchs;
    case 94: return alloc ? he_AllocBerufsausbildung : he_RunBerufsausbildung;
    case 95: return alloc ? he_AllocUni : he_RunUni;
    case 96: return alloc ? he_AllocTalentSpieler : he_RunTalentSpieler;
    case HE_GEB_VERKAUFEN: return alloc ? he_AllocGebVerkaufen : he_RunGebVerkaufen;
    case HE_GEB_RENOVIEREN: return alloc ? he_AllocGebRenovieren : he_RunGebRenovieren;
    case HE_GEB_UPGRADEN: return alloc ? he_AllocGebUpgraden : he_RunGebUpgraden;
    case HE_GEB_RAUM_UPGRADEN: return alloc ? he_AllocGebRaumUpgraden : he_RunGebRaumUpgraden;
    case 32: return alloc ? he_AllocGebAbreissen : he_RunGebAbreissen;
    case 33: return alloc ? he_AllocGebKaufangebot : he_RunGebKaufangebot;
    case 108: return alloc ? he_AllocHeilen : he_RunHeilen;
    case 35: return alloc ? he_AllocKredit : he_RunKredit;
    case 110: return alloc ? he_AllocInitBetrieb : he_RunInitBetrieb;
    case 113: return alloc ? he_AllocDiePlayer : he_RunDiePlayer;
    case 114: return alloc ? he_AllocKillPlayer : he_RunKillPlayer;
    case 134: return alloc ? he_AllocAmtTagesevent : he_RunAmtTagesevent;
    case HE_EVT_GROSS_BRAND: return alloc ? he_AllocEvtGrossBrand : he_RunEvtGrossBrand;
    case HE_EVT_BRAND: return alloc ? he_AllocEvtBrand : he_RunEvtBrand;
    case HE_EVT_WIRBELSTURM: return alloc ? he_AllocEvtWirbelsturm : he_RunEvtWirbelsturm;
    case HE_EVT_PEST: return alloc ? he_AllocEvtPest : he_RunEvtPest;
    case HE_EVT_SENSENMANN: return alloc ? he_AllocEvtSensenmann : he_RunEvtSensenmann;
    case HE_NACHTWAECHTER: return alloc ? he_AllocNachtwaechter : he_RunNachtwaechter;
    case HE_GEWINNPUNKTE: return alloc ? he_AllocGewinnpunkte : he_RunGewinnpunkte;
    case HE_SIM_POLITIKER: return alloc ? he_AllocSimPolitiker : he_RunSimPolitiker;
    case HE_MEISTER_PRUEFUNG: return alloc ? he_AllocRunAtStart : he_RunMeisterPruefung;
    case HE_MEISTER_PRUEFUNG_MSG: return alloc ? he_AllocRunNow : he_RunMeisterPruefungMsg;
    case HE_MEISTER_BESTANDEN: return alloc ? he_AllocMeisterBestanden : he_RunMeisterBestanden;
    case HE_MEISTER_PRUEFUNG_CHECK: return alloc ? he_AllocMeisterPruefungCheck : he_RunMeisterPruefungCheck;
    case HE_GELIEBTE: return alloc ? he_AllocGeliebte : he_RunGeliebte;
    case HE_GELDBOTE: return alloc ? he_AllocGeldbote : he_RunGeldbote;
    case HE_PACHT: return alloc ? he_AllocPacht : he_RunPacht;
    case HE_BARDE: return alloc ? he_AllocBarde : he_RunBarde;
    case HE_ERNTEN: return alloc ? he_AllocErnten : he_RunErnten;
    case HE_TITEL_VERGABE: return alloc ? he_AllocTitelVergabe : he_RunTitelVergabe;
    case HE_AMT_VERGABE: return alloc ? he_AllocAmtVergabe : he_RunAmtVergabe;
    // Alloc sets state 12, which the first run turns into 0 after the announcement. The next six
    // runs handle one office group each in states 0 to 5, an hour apart, and the run that finds
    // state 6 frees the action.
    case HE_EVT_AUFSTAND: return alloc ? he_AllocEvtAufstand : he_RunEvtAufstand;
    // This dialog is requested by the run function of HE_EVT_BELAGERUNG, which passes its own
    // action id along. A yes is written into the siege's data only if the action found under that
    // id has that very type and the same owner slot, so the two types depend on each other's
    // numbers.
    case HE_BESTAETIGUNG_MSG: return alloc ? he_AllocBestaetigungMsg : he_RunBestaetigungMsg;
    // The first run asks the helper and sets the next one eight hours ahead, while the dialog
    // gives up two hours after its alloc. The answer is therefore due before the second run reads
    // it, pays or declines, and frees the siege.
    case HE_EVT_BELAGERUNG: return alloc ? he_AllocEvtBelagerung : he_RunEvtBelagerung;
    case HE_COUNTDOWN: return alloc ? he_AllocCountdown : he_RunCountdown;
    // Uses the alloc function of HE_COUNTDOWN with a run function of its own, so whatever that
    // alloc prepares has to suit both.
    case HE_EVT_GLAUBENSWECHSEL: return alloc ? he_AllocCountdown : he_RunEvtGlaubenswechsel;
    case HE_MARKER: return alloc ? he_AllocMarker : he_RunMarker;
    case HE_HELP_EVENTS: return alloc ? he_AllocHelpEvents : he_RunHelpEvents;
    case HE_TIPPS: return alloc ? he_AllocTipps : he_RunTipps;
    case HE_KAMERA_TOUR: return alloc ? he_AllocKameraTour : he_RunKameraTour;
    case 24: return alloc ? he_AllocSpionage : he_RunSpionage;
    case 25: return alloc ? he_AllocSabotage : he_RunSabotage;
    case 26: return alloc ? he_AllocPruegel : he_RunPruegel;
    case 72: return alloc ? he_AllocUeberfall : he_RunUeberfall;
    case 73: return alloc ? he_AllocRunSoon : he_RunAngriff;
    case 116: return alloc ? he_AllocDunkleEcke : he_RunDunkleEcke;
    case 118: return alloc ? he_AllocObjektEffekt : he_RunObjektEffekt;
    case 119: return alloc ? he_AllocGebRaeumen : he_RunGebRaeumen;
    case 63: return alloc ? he_AllocEinbruch : he_RunEinbruch;
    case 64: return alloc ? he_AllocRunSoon : he_RunGebSpionage;
    case 117: return alloc ? he_AllocRunSoon : he_RunRaubzug;
    case 97: return alloc ? he_AllocTaschendieb : he_RunTaschendieb;
    case 98: return alloc ? he_AllocSchutzgeld : he_RunSchutzgeld;
    case 99: return alloc ? he_AllocSchutzgeldMsg : he_RunSchutzgeldMsg;
    case 100: return alloc ? he_AllocBetriebsPruefung : he_RunBetriebsPruefung;
    case 101: return alloc ? he_AllocUmlandPatrol : he_RunUmlandPatrol;
    case 42: return alloc ? he_AllocStammtisch : he_RunStammtisch;
    case 43: return alloc ? he_AllocGottesdienst : he_RunGottesdienst;
    case 60: return alloc ? he_AllocEntfuehren : he_RunEntfuehren;
    case 61: return alloc ? he_AllocSpielerEntfuehrt : he_RunSpielerEntfuehrt;
    case 62: return alloc ? he_AllocLoesegeld : he_RunLoesegeld;
    case 2: return alloc ? he_AllocUpgradeDummy : he_RunUpgradeDummy;
    // Types 6 and 7 start alike through he_AllocEinstellen and part only when they run.
    case 6: return alloc ? he_AllocEinstellen : he_RunArbeiterEinstellen;
    case 7: return alloc ? he_AllocEinstellen : he_RunMeisterEinstellen;
    case 49: return alloc ? he_AllocRunSoon : he_RunEntlassen;
    case 50: return alloc ? he_AllocBefoerdern : he_RunBefoerdern;
    case 51: return alloc ? he_AllocRunAtStart : he_RunPersonalKuendigen;
    case 52: return alloc ? he_AllocRunAtStart : he_RunPersonalStehlen;
    case HE_PAMPHLET: return alloc ? he_AllocPamphlet : he_RunPamphlet;
    case HE_FEST_MSG: return alloc ? he_AllocFestMsg : he_RunFestMsg;
    case HE_FEST: return alloc ? he_AllocFest : he_RunFest;
    case HE_WERBUNG: return alloc ? he_AllocWerbung : he_RunWerbung;
    case 56: return alloc ? he_AllocGelage : he_RunGelage;
    // Type 57 borrows the alloc function of type 62, although the two have different run
    // functions.
    case 57: return alloc ? he_AllocLoesegeld : he_RunKerkerMeisterBestechen;
    case 58: return alloc ? he_AllocSimPersonal : he_RunSimPersonal;
    // he_AllocSim is shared with type 112.
    case 102: return alloc ? he_AllocSim : he_RunSimUnfall;
    case 112: return alloc ? he_AllocSim : he_RunSimKrankheiten;
    case 104: return alloc ? he_AllocSimWirtshaus : he_RunSimWirtshaus;
    case 109: return alloc ? he_AllocSimEinwanderung : he_RunSimEinwanderung;
    case 81: return alloc ? he_AllocEvtRaubritter : he_RunEvtRaubritter;
    case 82: return alloc ? he_AllocEvtKommentare : he_RunEvtKommentare;
    case 83: return alloc ? he_AllocEvtStadtfest : he_RunEvtStadtfest;
    case 84: return alloc ? he_AllocRunAtStart : he_RunEvtSpende;
    case 85: return alloc ? he_AllocEvtBeteiligungMsg : he_RunEvtBeteiligungMsg;
    // Type 86 is prepared by the alloc function of type 81, so changing that one changes the start
    // of both events.
    case 86: return alloc ? he_AllocEvtRaubritter : he_RunEvtBeteiligung;
    // Types 87 and 88 share he_AllocEvtSoeldner.
    case 87: return alloc ? he_AllocEvtSoeldner : he_RunEvtSoeldnerPluendern;
    case 88: return alloc ? he_AllocEvtSoeldner : he_RunEvtSoeldnerMarodieren;
    // Reached by a type whose row says O but which has no case above. Adding the case is enough to
    // replace the placeholder; the row can stay as it is.
    default: return alloc ? not_built_alloc : not_built_run;
  }
}

// Turns one column of a row into a function pointer. Only O looks at the type and at alloc; the
// other codes give the same function in either column, so E in the run column of row 41 and in the
// alloc column of row 5 both mean he_End.
he_Fn resolve(int type, Fn f, bool alloc) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when Fn gets a new code.
  switch (f) {
    case O: return own(type, alloc);
    case N: return he_Nothing;
    case E: return he_End;
    case W: return he_AllocRunNow;
    case S: return he_AllocRunAtStart;
    case T: return he_AllocRunSoon;
    case X: break;
  }
  // Null for X, the code for no function. he_RegisterType would store it as it is, without a
  // check.
  return nullptr;
}

// Registers the rows of one group in rising type order and returns 1 at the first refusal, 0
// otherwise. A group number that no row has registers nothing and also returns 0.
int register_group(int group) {
  for (int t = 0; t < HE_TYPES; ++t) {
    const TypeRow& r = k_types[t];
    if (r.group != group) continue;
    // he_RegisterType refuses only numbers outside the table, and t stays inside it, so this
    // return guards against a later change of that rule. Entries stored before it would remain.
    if (he_RegisterType(t, resolve(t, r.alloc, true), resolve(t, r.run, false))) return 1;
  }
  return 0;
}

}  // namespace

// Fourteen N8 blocks of eight give the names 0 to 111, and three single ones bring the count to
// 115, ending with type 114. HE_NAMED_TYPES must match this: a smaller value does not compile,
// while a larger one leaves null entries at the end that he_TypeName would hand out.
const char* const he_TypNamen[HE_NAMED_TYPES] = {
#define N8(a) k_types[a].name, k_types[a + 1].name, k_types[a + 2].name, k_types[a + 3].name, \
              k_types[a + 4].name, k_types[a + 5].name, k_types[a + 6].name, k_types[a + 7].name
    N8(0), N8(8), N8(16), N8(24), N8(32), N8(40), N8(48), N8(56), N8(64), N8(72), N8(80), N8(88),
    N8(96), N8(104), k_types[112].name, k_types[113].name, k_types[114].name,
#undef N8
};

const char* he_TypeName(int type) {
  // Numbers out of range give an empty string and not null, so the result can be printed directly.
  // The range test has to come first, as it guards the index.
  return type >= 0 && type < HE_NAMED_TYPES ? he_TypNamen[type] : "";
}

// Compares what is registered now, not what the rows say. Before he_Init the answer is false for
// every type, because the entries are null; type 29 gives false afterwards too, for the same
// reason. One placeholder of the two is enough for true.
bool he_TypeNotBuilt(int type) {
  return type >= 0 && type < HE_TYPES &&
         (he_AllocTable[type] == not_built_alloc || he_RunTable[type] == not_built_run);
}

// Returns 0 when stored and 1 for a number outside the table, in which case neither entry changes.
// A second call for the same type silently replaces the first pair, so the last registration wins.
int he_RegisterType(int type, he_Fn alloc, he_Fn run) {
  if (type < 0 || type >= HE_TYPES) return 1;
  he_AllocTable[type] = alloc;
  he_RunTable[type] = run;
  return 0;
}

// The letters B, C and D stand for groups 2, 3 and 4 of the rows. The groups share no type, so the
// three calls may come in any order, and repeating one stores the same pointers again.
int he_RegisterHandlersB() { return register_group(2); }
int he_RegisterHandlersC() { return register_group(3); }
int he_RegisterHandlersD() { return register_group(4); }

// Returns 0 on success and 1 if a registration was refused.
int he_Init() {
  // Zero means success, so the chain goes on while the calls return 0 and the first nonzero result
  // skips the rest. Types of the skipped groups would then keep the entries they had.
  int failed = he_RegisterType(HE_NULL, he_AllocNone, he_RunNone) ||
               he_RegisterType(HE_HISTORIE, he_Nothing, he_Nothing) || he_RegisterHandlersB() ||
               he_RegisterHandlersC() || he_RegisterHandlersD();
  // This call and the three after it stand outside the chain, so they also run when a registration
  // failed.
  he_ClearRundenBericht();
  he_ClearApEvents();
  he_ClearGfxInfos();
  he_SensenmannForget(-1);
  return failed ? 1 : 0;
}

// Ends the actions through he_FreeAll and always returns 0. It does not itself reset the two
// tables; a later he_Init simply writes them again.
int he_Done() {
  he_FreeAll();
  return 0;
}
