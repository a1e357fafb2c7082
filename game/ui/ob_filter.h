// The criteria record of the person and building choosers, which the
// computer players' target searches fill as well, and the tests on it.
#pragma once

#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// The caller clears the whole record, then fills it. A null record, or one
// whose condition word is 0, lets every valid person through.
#pragma pack(push, 1)
struct PersonFilter {
  uint8_t ShowAll;           // 0 the building's persons list also shows those refused, disabled
  uint8_t pad1[3];
  uint32_t Conditions;       // 4 OB_F_* bits, all set ones must hold
  uint32_t TypeMask;         // 8 bit n admits building type n; bits 31 and 30 see below
  uint8_t OccupantMode;      // 12 0..7, see ob_FilterObject
  uint8_t Options;           // 13 OB_FO_* bits
  uint16_t Excluded[4];      // 14 person slots, 0xFFFF empty
  uint8_t pad22[2];
  int32_t SympathyOn;        // 24
  float SympathyMin;         // 28 the viewer's sympathy for the candidate, 0..100,
  float SympathyMax;         // 32 both ends included
  int32_t FrameEntry;        // 36 the town map's frame pieces, 0 by mode
};
#pragma pack(pop)
static_assert(sizeof(PersonFilter) == 40);
static_assert(offsetof(PersonFilter, Conditions) == 4);
static_assert(offsetof(PersonFilter, TypeMask) == 8);
static_assert(offsetof(PersonFilter, OccupantMode) == 12);
static_assert(offsetof(PersonFilter, Options) == 13);
static_assert(offsetof(PersonFilter, Excluded) == 14);
static_assert(offsetof(PersonFilter, SympathyOn) == 24);
static_assert(offsetof(PersonFilter, SympathyMin) == 28);
static_assert(offsetof(PersonFilter, SympathyMax) == 32);
static_assert(offsetof(PersonFilter, FrameEntry) == 36);

// Condition bits: what the candidate must be.
enum : uint32_t {
  OB_F_NOT_SEX1 = 0x1,            // not of sex value 1
  OB_F_NOT_SEX0 = 0x2,            // not of sex value 0
  OB_F_FAMILY = 0x4,              // of the viewer's family, or married to the viewer
  OB_F_OTHER_FAMILY = 0x8,        // of another family and not married to the viewer
  OB_F_TOWNSFOLK_WORKER = 0x10,   // a town person (kind 0) with a worker class
  OB_F_NO_FLAG30 = 0x20,          // bit 30 of the status flag word clear
  OB_F_MASTER_NPC = 0x40,         // a town master (kind 1)
  OB_F_FIELD = 0x80,              // the person's second flag word non-zero
  OB_F_PLAYER_OR_OFFICE = 0x100,  // of kinds 5..7, or holding a town office or Zunft rank
  OB_F_CHILD = 0x200,
  OB_F_ADULT = 0x400,
  OB_F_OFFICE = 0x800,            // holding a town office or Zunft rank
  OB_F_UNMARRIED = 0x1000,        // no living spouse
  OB_F_NO_FIGURE = 0x2000,
  OB_F_NOT_PLAYER = 0x4000,       // not of kinds 5..7
  OB_F_PLAYER = 0x8000,           // of kinds 5..7
  OB_F_RESIDENCE = 0x10000,
  OB_F_NO_FLAG23 = 0x20000,       // bit 23 of the status flag word clear
  OB_F_ROLE_HUMAN = 0x40000,      // role group (any set one): kinds 6, 7
  OB_F_ROLE_FAMILY_HEAD = 0x80000,//   kind 5
  OB_F_ROLE_AI_MASTER = 0x100000, //   a computer master not of kind 5
  OB_F_ROLE_TOWNSFOLK = 0x200000, //   kind 0
  OB_F_ROLES = 0x3C0000,
  OB_F_LEVEL_SHIFT = 22,          // bits 22..26 the office-level distance d
  OB_F_LEVEL_MASK = 0x7C00000,
  OB_F_LEVEL = 0x8000000,         // office levels within d, or both of kinds 5..7
};
// Option bits.
enum : uint8_t { OB_FO_EXCLUDED_OCCUPANTS = 1, OB_FO_EXCLUDED_PERSONS = 2, OB_FO_STAY_OPEN = 4 };
// Building type mask bits.
enum : uint32_t { OB_MASK_NOT_HIDDEN = 0x80000000u, OB_MASK_NO_TOWN = 0x40000000u, OB_TOWN_TYPES = 0x0F82806Fu };

// 1 when the candidate slot may be chosen by the viewer slot.
int ob_IsPersonSelectable(int viewer, int candidate, const PersonFilter* filter);
// The level-distance bits for distance d (0..31), 0 when flag is 1.
uint32_t ob_GetPersonFilterMask(const PlayerRecord* ignored, int flag, int d);
// 1 when the building passes the filter's type mask, occupant mode and
// excluded occupants for the viewer. ob_FilterObject also refuses, with
// mask bit 31, buildings without a 3D object; ob_FilterMapBuilding refuses,
// with mask bit 30, the town's own kinds of building.
int ob_FilterObject(const PlayerRecord* viewer, const PersonFilter* filter, const GebaeudeInst* g);
int ob_FilterMapBuilding(int viewer, const PersonFilter* filter, const GebaeudeInst* g);
