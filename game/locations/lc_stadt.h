// The town records (the town being played and its neighbours, as read from
// the city description) and the building-plot size table. Both are part of
// every city world file and savegame.
#pragma once

#include <cstddef>
#include <cstdint>

enum { LC_TOWNS = 9, LC_BKSIZE_MAX = 256 };

#pragma pack(push, 1)
struct StadtUmland {
  uint8_t GebProt;
  uint8_t Anzahl;
  uint16_t Objekte[8];
};
static_assert(sizeof(StadtUmland) == 18);

struct StadtRecord {
  char Name[32];               // 0 "Stadtname"; a town exists while Name[0] != 0
  char DisplayName[32];        // 32
  int32_t KartenPosition[2];   // 64
  uint8_t MaxPlayer;           // 72
  uint8_t Glaube;              // 73
  uint8_t pad74[2];
  int32_t HistorieStart;       // 76
  int32_t HistorieEnde;        // 80
  uint16_t Waehrung;           // 84 ObjProt of the town's coin
  uint8_t Extra86[8];          // 86
  uint8_t pad94[2];
  uint8_t Land;                // 96
  uint8_t Sprache;             // 97
  uint8_t Extra98[2];          // 98
  uint8_t pad100[4];
  int32_t Einwohner[10][2];    // 104 year, value
  int32_t Prunk[10][2];        // 184
  int32_t Regen[4];            // 264
  int32_t Schnee[4];           // 280
  int32_t Zufrieren;           // 296
  uint8_t Privilegien[11];     // 300
  uint8_t Extra311[12];        // 311
  uint8_t pad323;
  StadtUmland Umland[8];       // 324
  int32_t Extra468[2];         // 468
  uint8_t Gesetze[208];        // 476 the six law groups
  uint16_t Import[16];         // 684
  uint16_t Export[16];         // 716
  int32_t KartenOffset[2];     // 748
};
static_assert(sizeof(StadtRecord) == 756);
static_assert(offsetof(StadtRecord, HistorieStart) == 76);
static_assert(offsetof(StadtRecord, Waehrung) == 84);
static_assert(offsetof(StadtRecord, Land) == 96);
static_assert(offsetof(StadtRecord, Einwohner) == 104);
static_assert(offsetof(StadtRecord, Regen) == 264);
static_assert(offsetof(StadtRecord, Privilegien) == 300);
static_assert(offsetof(StadtRecord, Umland) == 324);
static_assert(offsetof(StadtRecord, Gesetze) == 476);
static_assert(offsetof(StadtRecord, Import) == 684);
static_assert(offsetof(StadtRecord, KartenOffset) == 748);

// One row of the building-plot sizes: a site kind and the corners of its plot.
struct BKSize {
  char Name[64];
  float Min[3];
  uint8_t pad76[4];
  float Max[3];
  uint8_t pad92[4];
};
static_assert(sizeof(BKSize) == 96);
#pragma pack(pop)

extern StadtRecord init_StadtRecords[LC_TOWNS];
// Hands the towns of the records to the markets (gm_TownInfo: name,
// population and splendour curves); run whenever the records are read or
// restored.
void init_StadtMarktKurven();
extern BKSize rd_BKSizes[LC_BKSIZE_MAX];
extern int32_t rd_BKSizeCount;
