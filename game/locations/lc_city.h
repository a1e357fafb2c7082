// The city description file: one INI text per playable town in
// "gamedata/cities", read into the town records (the town played and its
// neighbours).
#pragma once

#include <cstdint>

// Reads "gamedata/cities/<city>.ini" into record `index` (0..3). Index 0 is
// the town to be played: the whole table is cleared first and the towns of
// its `NachbarStadt` list are read into records 1..3. A missing file or key
// gives the defaults (a missing file a town named "Unknown"). 1 on success;
// 0 when the city is not a plain file name or the index is outside the
// table, with a message and the table left as it was.
int init_LeseStadtIni(const char* city, int index);
// Up to `count` comma-separated decimal integers of `text` into `values`;
// the number of values stored.
int init_LeseZahlenliste(const char* text, int32_t* values, int count);
// Whether a name read from a file or the settings may become part of a
// path: not empty, short, and without folders, drive letters or dots
// leading out of "gamedata/cities".
bool init_IsPlainCityName(const char* city);

// Longest city name kept in a record, and the most neighbours read.
enum { LC_CITY_NAME = 31, LC_NEIGHBOURS = 3, LC_CITY_RECORDS = 4 };
