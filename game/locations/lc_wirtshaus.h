// The tavern's taproom: the dice table (a game against a stranger), the
// regulars' table and the dark corner where information about crimes is
// sold. The dice and the stranger live on the player's machine; the money
// and the family's two dice values change by command.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct Dynastie;

// Where the family record keeps the dice lead value and the invitation
// chance (floats; the round information starts them at 1.0 and 0.5) and the
// total of credits repaid (int32). They lie clear of the town camera's pose
// (128 to 143 and 148 to 159), which each machine keeps for itself.
enum { LC_DYN_DICE_LEAD = 24, LC_DYN_INVITATION = 144, LC_DYN_REPAID = 160 };

float lc_DiceLead(const Dynastie* d);
float lc_InvitationChance(const Dynastie* d);
// Sends a family float by command; 1 when posted.
int lc_SendFamilyFloat(const Dynastie* d, int offset, float value);

// The stranger's invitation: 1 when he invites (the draw below the chance,
// after 11 o'clock and a wealth above 9999). *chance becomes its new value:
// x 0.66 - 0.1 after an invitation, x 0.66 - 0.02 after 11 o'clock without
// one, unchanged before noon.
int lc_WirtshausEinladung(float draw, int hour, int32_t wealth, float* chance);

// The dialogs of the three contacts and the rules form.
void lc_WirtshausWuerfeln(GebaeudeInst* g);
void lc_WirtshausRegeln();
void lc_WirtshausStammtisch(GebaeudeInst* g, ObjektInst* room);
void lc_WirtshausDunkleEcke(GebaeudeInst* g, ObjektInst* room);

// The regulars' table: 1 when the person sits at the table of any tavern
// other than this one.
int lc_StammtischAnderswo(const GebaeudeInst* here, int32_t player_id);
// The join of a visitor, posted in its group: the request slot to await,
// -1 when nothing was posted.
int lc_StammtischBeitreten(GebaeudeInst* g, const PlayerRecord* me);
// Buying a slot of the dark corner: 1 bought (the purchase, the evidence
// and the price posted in one group), 0 the crime is gone from the corner
// (the message shown, nothing paid), -1 refused (no money, no occupant).
int lc_DunkleEckeKaufen(GebaeudeInst* g, const PlayerRecord* me, int32_t crime, int32_t price);
