// The main view: 3D view input, places, HUD, labels, status line, hotkeys,
// panels and missions.
#pragma once

#include <cstdint>

// State of the main view that the frame reads; nothing sets it until the
// main view exists, so no place, no HUD and no mission.
extern int32_t sv_CurGebaeude;        // current building, -1 none
extern int32_t sv_CurLocation;        // current object location, -1 none
extern int32_t sv_CurRaum;            // current room, -1 none
extern int sv_LocationChangePending;
extern int sv_HudExists;
extern int sv_HoverTargetHeld;        // a 3D hover target is held
extern int sv_SelectionRectOpen;
extern int sv_CursorItemsSuppressed;

void sv_HandleViewInput(uint32_t flags);
void sv_SetDaylight();
void sv_CollectRoomCharacters();
void sv_UpdateRoomScripts(int32_t place);
void sv_UpdatePlayerBar(int32_t place);
void sv_HoverGates();
void sv_HandleObjects();
void sv_HandleCharacterClicks();
void sv_LabelHoveredPerson();
// Forgets the hovered object and person.
void sv_ForgetHover();
// Whether the object under the pointer keeps the info text.
int sv_KeepInfoText();
void sv_UpdateSelectionRect();
void sv_UpdateCombatSelectionRect();
void sv_DrawSelectionRect();
void sv_DrawStatusPanel();
void sv_DrawObjectLabels();
void sv_DrawStatusTexts();
void sv_DrawRoomObjectLabels();
void sv_DrawFormCaptions();
void sv_DrawPanArrows();
// The info panel of the focused thing: chosen, rebuilt and refreshed once
// a frame.
void sv_InfoPanelStep();
void sv_DrawStatusLine();
void sv_SetStatusLine(intptr_t text);
// A window with a background entry takes that picture's size and the
// insets of the framed forms.
void sv_SetFormMargins(int window);
// The HUD panel button clicked in this frame (0..5), -1 none.
int sv_HudButtonClicked();
// Opens the panel of a HUD button for the current player.
void sv_OpenHudPanel(int button);
// The function keys of the town phase.
void hk_HandleKeys();
void hk_HandleMiscKeys();
void auf_HandleAuftragEnde(uint32_t flags);

struct PlayerRecord;
// The rain particle list of the current weather, null without rain; its
// first int32 is the number of rain particles.
extern const int32_t* sv_RainParticles;
// The character selection of the main screen, one byte per person slot.
extern uint8_t sv_CharacterSelection[768];
// The persons the player can command in the current building (null: empty).
extern PlayerRecord* sv_CommandList[32];

struct GebaeudeInst;
// The building entry request (sv_EnterGebaeude) and the focus building live
// with the town view's hover state.
#include "sv_hover.h"
// Whether an entry request waits for the town loop.
int sv_EntryPending();
// The building focused in the town view, null when none is.
GebaeudeInst* sv_GetFocusedGebaeude();
struct PlayerRecord;
// The person clicked in this frame (or whose figure object was), null none.
PlayerRecord* sv_GetClickedPerson();
