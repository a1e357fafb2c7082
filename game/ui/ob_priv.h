// The privilege dialogs: each takes the using person and the privilege
// request and answers with result bits (0x80: the dialog changed the state).
// A human player's path shows a dialog; the direct path of a computer
// player acts at once.
#pragma once

#include "prv.h"

int ob_PrivWerbung(PlayerRecord* p, PrivRequest* r);
int ob_PrivMedicus(PlayerRecord* p, PrivRequest* r);
int ob_PrivAnklageErheben(PlayerRecord* p, PrivRequest* r);
int ob_PrivErpressung(PlayerRecord* p, PrivRequest* r);
int ob_PrivBerufWechseln(PlayerRecord* p, PrivRequest* r);
int ob_PrivFurchtEinfloessen(PlayerRecord* p, PrivRequest* r);
int ob_PrivBeleidigung(PlayerRecord* p, PrivRequest* r);
int ob_PrivScheidung(PlayerRecord* p, PrivRequest* r);
int ob_PrivAbsetzungBeantragen(PlayerRecord* p, PrivRequest* r);
int ob_PrivGesetz(PlayerRecord* p, PrivRequest* r);
int ob_PrivBecircen(PlayerRecord* p, PrivRequest* r);
int ob_PrivGegenspionage(PlayerRecord* p, PrivRequest* r);
int ob_PrivUnterschlagung(PlayerRecord* p, PrivRequest* r);
int ob_PrivSesselVertauschen(PlayerRecord* p, PrivRequest* r);
int ob_PrivHassErzeugen(PlayerRecord* p, PrivRequest* r);
int ob_PrivVerhoer(PlayerRecord* p, PrivRequest* r);
int ob_PrivArbeiterAusweisen(PlayerRecord* p, PrivRequest* r);
int ob_PrivBekehren(PlayerRecord* p, PrivRequest* r);
int ob_PrivFriedenStiften(PlayerRecord* p, PrivRequest* r);
int ob_PrivAbbitteLeisten(PlayerRecord* p, PrivRequest* r);
int ob_PrivInquisitorBestellen(PlayerRecord* p, PrivRequest* r);
int ob_PrivWunderWirken(PlayerRecord* p, PrivRequest* r);

struct GebaeudeInst;
// The check dialogs the person chooser runs on the chosen person: 1 when
// they acted; they end the chooser's loops through the leave counter.
int ob_BeleidigungBrief(PlayerRecord* target, GebaeudeInst* unused);
int ob_FurchtDialog(PlayerRecord* target, GebaeudeInst* unused);
int ob_BecircenDialog(PlayerRecord* target, GebaeudeInst* unused);
// The blackmail's confirmation on a chosen offender: 1 when it came about.
int ob_PrivErpressungWahl(PlayerRecord* user, PlayerRecord* offender);
// The crimes of an offender the user holds evidence of, with the charge
// button; 16 when a trial was posted, 96 without evidence.
int ob_BeweisDetails(PlayerRecord* user, PlayerRecord* offender);
// The trial of the accused before the town judge, or before the special
// judge of the accuser's faith for the inquisitor: 16 posted, 64 no jury or
// judge, 0 no court.
int ob_AnklageErstellen(PlayerRecord* accuser, PlayerRecord* accused, int inquisitor);
// The insult texts for two draws 0..8.
int ob_PrivInsultTexts(int draw_grave, int draw_foul, int* grave, int* foul);
// 2 % of the two persons' joint wealth (nothing of a joint debt).
int32_t ob_PrivHatePrice(const PlayerRecord* a, const PlayerRecord* b);
// The miracle effect 0..5 worked by the user; 1 when it did something.
int ob_WunderEffekt(PlayerRecord* user, int effect);
