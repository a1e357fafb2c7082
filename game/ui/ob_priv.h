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
