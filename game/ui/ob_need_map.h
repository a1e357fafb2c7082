// Entries of other parts of the interface that the town map chooser calls:
// the persons of one building (the person chooser) and the return of the
// camera to where a panel found it.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// The person chooser over the persons of one building; the chosen person
// or null. check (may be null) is asked for each chosen person.
typedef int (*ob_PersonCheckFn)(PlayerRecord* person, GebaeudeInst* building);
struct PersonFilter;
PlayerRecord* ob_ChooseGebaeudePerson(GebaeudeInst* g, const PersonFilter* filter, intptr_t title, ob_PersonCheckFn check);
// The general person chooser: the chosen person or null; the filter (null:
// everyone), a title (a text id or literal, 0 the chooser's own), and a
// check (may be null) that must accept the chosen person.
struct PersonFilter;
PlayerRecord* ob_ChoosePerson(const PersonFilter* filter, intptr_t title, int unused, ob_PersonCheckFn check);
// The camera's return after a panel.
#include "sv_camera.h"
