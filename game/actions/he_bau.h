// Constructions of buildings and objects: their handlers, the scaffold's
// stages and the arithmetic of the working time.
#pragma once

#include <cstdint>

struct Handlung;
struct d3_Object;

void he_AllocGebaeudeBauen(Handlung* h);
void he_RunGebaeudeBauen(Handlung* h);
void he_AllocObjektBauen(Handlung* h);
void he_RunObjektBauen(Handlung* h);
// Builds the scaffold and the hidden building at the site; the building's
// object, null when a group could not be loaded.
d3_Object* he_CreateBauScene(Handlung* h);
// The number of stages of the scaffold "he_<id>" (the largest last stage
// number among its objects, 0 when none).
int he_CountBauStages(Handlung* h);
void he_OnVegetationFelled(int32_t object_handle, int32_t action_id);
// Forgets what this machine ran for its constructions (their scripts are
// stopped): called when every action is freed.
void he_BauForgetAll();

// The stages an object's name gives: "_nn" at its end from stage nn on
// (from = to = nn), "_aa_bb" from aa to bb; false for other names.
bool he_BauStageRange(const char* name, int* from, int* to);
// 1 shown, 0 hidden at the stage, -1 a name without stages (left alone).
int he_BauStageVisible(const char* name, int stage);
// The scaffold group of a building prototype.
const char* he_BauScaffoldGroup(int prot);
// Working minutes of one stage: the construction days (1020 working
// minutes each) over the stages; 10 in god mode; at least one minute.
int he_BauMinutesPerStage(int days, int stages, bool god_mode);
// Adds counted minutes to the carry; the stages they complete are added to
// *stage and returned, the rest stays in *carry.
int he_BauAdvance(int counted, int* carry, int per_stage, int* stage);
struct GebaeudeInst;
// Whether a family house of the prototype just built becomes its builder's
// home, where he lives now (null: nowhere): unless it is that house, or a
// better family house (a higher residence prototype). A dwelling that is no
// family house, such as the tavern, is none.
bool he_BauBecomesHome(const GebaeudeInst* home, const GebaeudeInst* built, int prot);
