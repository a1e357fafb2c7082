// The player's control of a battle on his own machine: panels, health bars,
// the time bar, the pointer's hover and clicks, and the orders they give.
#pragma once

#include <cstddef>
#include <cstdint>

struct CutInfo;
struct CombatFigure;
struct PlayerRecord;

// The object icons (206 + prototype) and the fighting-talent pips of the
// combat's panels.
enum { CMB_ICONS = 206, CMB_TALENT_STRIP = 1174 };
// A fighter's portrait (the face of nobody when he has none) and the
// prototype of the weapon icon he shows, -1 for the bare hands.
int cmb_PortraitEntry(const PlayerRecord* p);
int cmb_WeaponIcon(const PlayerRecord* p);

void cmb_BuildPanels();
void cmb_UpdatePanels();
void cmb_ClosePanels();
// The panels open now.
int cmb_PanelCount();
void cmb_UpdateHealthBars(CutInfo* info);
int cmb_AddHealthBar(CutInfo* info, CombatFigure* f);
void cmb_CloseHealthBars();
// The health bars open this frame.
int cmb_HealthBarCount();
// The bar of the decision time left, in a window of the heads-up display.
void cmb_OpenTimeBar(int window);
void cmb_UpdateTimeBar();
void cmb_CloseTimeBar();
void cmb_UpdateHover();
void cmb_PickUnderMouse();
void cmb_HandleSelection(CutInfo* info);
void cmb_ClearSelection();
// The order a left click gives the fighter; non-zero when one was given.
int cmb_OrderByClick(CutInfo* info, CombatFigure* f);
// A fighter's line in the panels and on the start screen: his name and his
// health in percent.
void cmb_FighterLine(const CombatFigure* f, char* out, size_t size);
