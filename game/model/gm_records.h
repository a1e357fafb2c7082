// Record layouts of the game model. These layouts are at the same time the
// savegame format and the field-patch protocol (offsets are sent over the
// network), so every record is packed and its size and the offsets that
// other machines patch are fixed here.
//
// Where a field refers to another record it holds a 32-bit handle of the same
// size at the same offset, never a process pointer:
//   - object, building and plant-map links: table index + 1 (0 = none),
//   - scene objects and figures: the handle of the scene layer (0 = none),
//   - actions: the HandlungId (0 = none).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t gm_Handle;  // table index + 1, 0 = none

#pragma pack(push, 1)

// ------------------------------------------------------------- time
struct GameTime {
  int32_t round;
  uint16_t hour;
  int32_t minute;
  int32_t second;
};
static_assert(sizeof(GameTime) == 14);
static_assert(offsetof(GameTime, hour) == 4);
static_assert(offsetof(GameTime, minute) == 6);
static_assert(offsetof(GameTime, second) == 10);

struct GameDate {
  uint8_t day;
  uint8_t month;
  uint16_t year;
  uint8_t hour;
  uint8_t minute;
  int32_t second;
};
static_assert(sizeof(GameDate) == 10);

// ------------------------------------------------------- prototypes
struct GebaeudeProt {
  uint8_t Typ;                 // 0
  char Name[32];               // 1
  uint8_t RoomCount;           // 33
  uint8_t UsedSlots;           // 34
  uint16_t Slots[64];          // 35: bits 0..14 ObjProt, bit 15 pre-installed
  uint16_t Prereq[64][2];      // 163
  uint8_t SlotClass[64];       // 419
  uint8_t SlotValue[64];       // 483
  uint8_t Berufe[6];           // 547
  uint8_t BerufLohn[6];        // 553
  uint8_t ArbeiterKlasse[2];   // 559
  uint8_t ArbeiterPlaetze[2];  // 561
  uint8_t ArbeiterLohn[2];     // 563
  uint8_t unused565[8];        // 565
  uint8_t LagerRoh;            // 573
  uint8_t LagerProd;           // 574
  uint8_t LagerAllg;           // 575
  uint8_t LagerRohMax;         // 576
  uint8_t LagerProdMax;        // 577
  uint8_t LagerAllgMax;        // 578
  int32_t Bauzeit;             // 579
  uint8_t Level;               // 583
  uint8_t MaxLevel;            // 584
  int32_t BaseValue;           // 585
};
static_assert(sizeof(GebaeudeProt) == 589);
static_assert(offsetof(GebaeudeProt, Slots) == 35);
static_assert(offsetof(GebaeudeProt, Prereq) == 163);
static_assert(offsetof(GebaeudeProt, SlotClass) == 419);
static_assert(offsetof(GebaeudeProt, SlotValue) == 483);
static_assert(offsetof(GebaeudeProt, Berufe) == 547);
static_assert(offsetof(GebaeudeProt, ArbeiterLohn) == 563);
static_assert(offsetof(GebaeudeProt, LagerRoh) == 573);
static_assert(offsetof(GebaeudeProt, Bauzeit) == 579);
static_assert(offsetof(GebaeudeProt, Level) == 583);
static_assert(offsetof(GebaeudeProt, BaseValue) == 585);

struct ObjektProt {
  uint8_t Kind;            // 0
  char Name[32];           // 1
  uint8_t Gruppe;          // 33 producer group
  int32_t Zeit;            // 34 production time of one batch
  uint16_t RohMenge[4];    // 38
  uint16_t Roh[4];         // 46
  uint16_t Einheiten;      // 54 units per batch
  int32_t PreisBasis;      // 56
  uint8_t unused60[4];     // 60
  uint8_t NoBuy;           // 64
};
static_assert(sizeof(ObjektProt) == 65);
static_assert(offsetof(ObjektProt, Gruppe) == 33);
static_assert(offsetof(ObjektProt, Zeit) == 34);
static_assert(offsetof(ObjektProt, RohMenge) == 38);
static_assert(offsetof(ObjektProt, Roh) == 46);
static_assert(offsetof(ObjektProt, Einheiten) == 54);
static_assert(offsetof(ObjektProt, PreisBasis) == 56);
static_assert(offsetof(ObjektProt, NoBuy) == 64);

// -------------------------------------------------------- instances
struct ObjektInst {
  uint16_t ObjProt;      // 0; 0 = free record
  int32_t ObjID;         // 2
  int32_t HolderID;      // 6
  int32_t OwnerID;       // 10
  int32_t Menge;         // 14
  uint8_t Zustand;       // 18
  uint8_t b19;           // 19
  gm_Handle Child;       // 20 first object of the own list (object index + 1)
  uint8_t unused24[4];   // 24
  uint8_t Werte[31];     // 28 values of the kind; int32 36 an action (HandlungId)
  uint32_t Figur;        // 59 figure handle of a cart
  gm_Handle Next;        // 63 next object in the same list (object index + 1)
};
static_assert(sizeof(ObjektInst) == 67);
static_assert(offsetof(ObjektInst, ObjID) == 2);
static_assert(offsetof(ObjektInst, HolderID) == 6);
static_assert(offsetof(ObjektInst, OwnerID) == 10);
static_assert(offsetof(ObjektInst, Menge) == 14);
static_assert(offsetof(ObjektInst, Zustand) == 18);
static_assert(offsetof(ObjektInst, Child) == 20);
static_assert(offsetof(ObjektInst, Werte) == 28);
static_assert(offsetof(ObjektInst, Figur) == 59);
static_assert(offsetof(ObjektInst, Next) == 63);

struct GebaeudeInst {
  uint8_t Prot;            // 0; 0 = free record
  int32_t GebID;           // 1
  char Name[32];           // 5
  uint16_t Owner;          // 37 person slot, 0xFFFF none
  uint16_t Occupant;       // 39
  uint16_t Hauptraum;      // 41
  int32_t v43;             // 43
  uint8_t v47;             // 47
  int32_t Weg;             // 48 way length for transports
  uint8_t v52;             // 52
  int32_t v53;             // 53
  int32_t Budget;          // 57
  int32_t Lohnniveau;      // 61
  int32_t Arbeitstempo;    // 65
  int32_t Preisniveau;     // 69
  float Preisfaktor;       // 73
  int32_t Einnahmen;       // 77
  uint8_t v81[4];          // 81
  int32_t Einnahmen2;      // 85
  uint8_t v89;             // 89
  uint16_t Flags;          // 90
  uint8_t Zustand;         // 92
  gm_Handle Child;         // 93 first object of the contents (object index + 1)
  uint32_t SceneObj;       // 97 scene object handle
  uint8_t Daten[48];       // 101 per prototype/type data
  int32_t Rauch;           // 149
  uint32_t Meister[4];     // 153..165
};
static_assert(sizeof(GebaeudeInst) == 169);
static_assert(offsetof(GebaeudeInst, GebID) == 1);
static_assert(offsetof(GebaeudeInst, Name) == 5);
static_assert(offsetof(GebaeudeInst, Owner) == 37);
static_assert(offsetof(GebaeudeInst, Occupant) == 39);
static_assert(offsetof(GebaeudeInst, Hauptraum) == 41);
static_assert(offsetof(GebaeudeInst, Weg) == 48);
static_assert(offsetof(GebaeudeInst, Budget) == 57);
static_assert(offsetof(GebaeudeInst, Lohnniveau) == 61);
static_assert(offsetof(GebaeudeInst, Arbeitstempo) == 65);
static_assert(offsetof(GebaeudeInst, Preisniveau) == 69);
static_assert(offsetof(GebaeudeInst, Preisfaktor) == 73);
static_assert(offsetof(GebaeudeInst, Einnahmen) == 77);
static_assert(offsetof(GebaeudeInst, Einnahmen2) == 85);
static_assert(offsetof(GebaeudeInst, Flags) == 90);
static_assert(offsetof(GebaeudeInst, Zustand) == 92);
static_assert(offsetof(GebaeudeInst, Child) == 93);
static_assert(offsetof(GebaeudeInst, SceneObj) == 97);
static_assert(offsetof(GebaeudeInst, Daten) == 101);
static_assert(offsetof(GebaeudeInst, Rauch) == 149);
static_assert(offsetof(GebaeudeInst, Meister) == 153);

struct PlantRecord {
  int32_t id;
  uint8_t pad4[4];
  uint8_t x, y;
  uint16_t type;
  uint8_t size;
  uint8_t stage;   // 255 empty
  uint8_t pad14[2];
  int32_t v16;
  uint32_t scene;  // scene object handle
};
static_assert(sizeof(PlantRecord) == 24);

struct DesireValue {
  float value, step, limit;
};

struct PlayerRecord {
  uint16_t Slot;            // 0; 0xFFFF free
  uint8_t Kind;             // 2
  uint8_t pad3;
  int32_t PlayerID;         // 4
  uint8_t Alive;            // 8
  uint8_t Sex;              // 9
  uint16_t Age;             // 10
  uint8_t Faith;            // 12
  uint8_t Stand;            // 13 social standing
  uint8_t pad14[2];
  float VitInit;            // 16
  float VitLoss;            // 20
  float VitMaxCross;        // 24
  float VitMax;             // 28
  float VitCrossAge;        // 32
  int32_t VitMod;           // 36
  int16_t DeathRound;       // 40
  uint8_t pad42[2];
  uint32_t Krankheiten;     // 44
  char FirstName[16];       // 48
  char FamilyName[16];      // 64
  uint16_t Family;          // 80
  uint8_t pad82[2];
  int32_t Wappen;           // 84 shape number of the coat of arms, GM_WAPPEN_NONE for none
  uint8_t Generation;       // 88
  uint8_t pad89[3];
  int32_t Spouse;           // 92
  int32_t Father;           // 96
  int32_t Mother;           // 100
  int32_t Children[5];      // 104
  float BirthProgress;      // 124
  uint8_t Talente[5];       // 128
  uint8_t pad133[3];
  DesireValue Desires[14];  // 136
  uint8_t AiWork[52];       // 304
  uint8_t Beruf;            // 356
  uint8_t ArbeiterKlasse;   // 357
  uint8_t Amt;              // 358
  uint8_t Amt2;             // 359
  uint8_t Amt3;             // 360
  uint8_t Zunft;            // 361
  uint8_t pad362[2];
  gm_Handle Arbeitsplatz;   // 364 building index + 1
  gm_Handle Wohnung;        // 368 building index + 1
  int32_t Dienstzeit;       // 372
  gm_Handle Child;          // 376 first object of the inventory (object index + 1)
  int32_t Handlung;         // 380 HandlungId of the current work action
  uint8_t UiState;          // 384
  uint8_t pad385[3];
  uint32_t Figur;           // 388 figure handle
  uint8_t Work392[4];       // 392 (working state, not stored)
  int32_t Portrait;         // 396
  int32_t APGranted;        // 400
  int32_t APLeft;           // 404
  int32_t Stats[4];         // 408
  int32_t Wealth;           // 424
  int32_t Spenden;          // 428
  uint8_t Piety;            // 432
  uint8_t Kerker;           // 433
  uint8_t pad434[2];
  int32_t MeisterState[4];  // 436
  uint8_t AiState[4];       // 452
  uint32_t Flags456;        // 456
  float PersFactor;         // 460
  int32_t WealthHist[4];    // 464
  float WealthTrend;        // 480
  uint32_t Flags484;        // 484
  int32_t UiState2;         // 488
  int32_t Avatar;           // 492
  char Model[24];           // 496
  int32_t v520;             // 520
  int32_t Target;           // 524
  uint8_t v528;             // 528
  uint8_t AiStatus1;        // 529
  uint8_t AiStatus2;        // 530
  uint8_t Appearance;       // 531
  uint8_t v532;             // 532
  uint8_t pad533[3];
};
static_assert(sizeof(PlayerRecord) == 536);
static_assert(offsetof(PlayerRecord, Kind) == 2);
static_assert(offsetof(PlayerRecord, PlayerID) == 4);
static_assert(offsetof(PlayerRecord, Alive) == 8);
static_assert(offsetof(PlayerRecord, Age) == 10);
static_assert(offsetof(PlayerRecord, Stand) == 13);
static_assert(offsetof(PlayerRecord, VitInit) == 16);
static_assert(offsetof(PlayerRecord, VitMod) == 36);
static_assert(offsetof(PlayerRecord, DeathRound) == 40);
static_assert(offsetof(PlayerRecord, Krankheiten) == 44);
static_assert(offsetof(PlayerRecord, FirstName) == 48);
static_assert(offsetof(PlayerRecord, FamilyName) == 64);
static_assert(offsetof(PlayerRecord, Family) == 80);
static_assert(offsetof(PlayerRecord, Wappen) == 84);

// The coat of arms is a bank shape number; 1341 means none. A cart mesh
// shows the shields as texture sets 1..8 (shape minus 1341).
constexpr int32_t GM_WAPPEN_NONE = 1341;
inline int gm_CartTextureSet(const PlayerRecord* p) {
  if (!p || p->Kind < 5 || p->Kind > 7 || p->Wappen <= GM_WAPPEN_NONE) return 0;
  return p->Wappen - GM_WAPPEN_NONE;
}
static_assert(offsetof(PlayerRecord, Generation) == 88);
static_assert(offsetof(PlayerRecord, Spouse) == 92);
static_assert(offsetof(PlayerRecord, Children) == 104);
static_assert(offsetof(PlayerRecord, BirthProgress) == 124);
static_assert(offsetof(PlayerRecord, Talente) == 128);
static_assert(offsetof(PlayerRecord, Desires) == 136);
static_assert(offsetof(PlayerRecord, AiWork) == 304);
static_assert(offsetof(PlayerRecord, Beruf) == 356);
static_assert(offsetof(PlayerRecord, Zunft) == 361);
static_assert(offsetof(PlayerRecord, Arbeitsplatz) == 364);
static_assert(offsetof(PlayerRecord, Wohnung) == 368);
static_assert(offsetof(PlayerRecord, Dienstzeit) == 372);
static_assert(offsetof(PlayerRecord, Child) == 376);
static_assert(offsetof(PlayerRecord, Handlung) == 380);
static_assert(offsetof(PlayerRecord, Figur) == 388);
static_assert(offsetof(PlayerRecord, Portrait) == 396);
static_assert(offsetof(PlayerRecord, APGranted) == 400);
static_assert(offsetof(PlayerRecord, Wealth) == 424);
static_assert(offsetof(PlayerRecord, Piety) == 432);
static_assert(offsetof(PlayerRecord, Kerker) == 433);
static_assert(offsetof(PlayerRecord, MeisterState) == 436);
static_assert(offsetof(PlayerRecord, Flags456) == 456);
static_assert(offsetof(PlayerRecord, PersFactor) == 460);
static_assert(offsetof(PlayerRecord, WealthHist) == 464);
static_assert(offsetof(PlayerRecord, WealthTrend) == 480);
static_assert(offsetof(PlayerRecord, Flags484) == 484);
static_assert(offsetof(PlayerRecord, Avatar) == 492);
static_assert(offsetof(PlayerRecord, Model) == 496);
static_assert(offsetof(PlayerRecord, v520) == 520);
static_assert(offsetof(PlayerRecord, Target) == 524);
static_assert(offsetof(PlayerRecord, Appearance) == 531);
static_assert(offsetof(PlayerRecord, v532) == 532);

struct Dynastie {
  uint16_t Number;        // 0; 0xFFFF free
  char Name[16];          // 2
  uint8_t Totals[94];     // 18 family totals of statistics and computer players
  uint8_t Berufe[14];     // 112: entry 112 + group
  uint8_t pad126[2];
  float v128;             // 128
  uint8_t Rest[32];       // 132
};
static_assert(sizeof(Dynastie) == 164);
static_assert(offsetof(Dynastie, Berufe) == 112);
static_assert(offsetof(Dynastie, v128) == 128);

#pragma pack(pop)
