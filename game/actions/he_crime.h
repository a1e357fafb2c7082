// Building espionage, burglary and the robbers' raid (action types 63, 64
// and 117).
#pragma once

struct Handlung;

void he_AllocEinbruch(Handlung* h);
void he_RunEinbruch(Handlung* h);
void he_RunGebSpionage(Handlung* h);
void he_RunRaubzug(Handlung* h);

// How long spies of an average scaled talent watch a building of a class:
// class x 120 x (252 / talent) / spies minutes, at most 2880.
int he_SpyWatchMinutes(int klass, int avg_talent, int spies);
// The quality of their report: spies x talent (at least 42) x 0.25 / class
// plus the draw (0..3) minus 2, kept within 2..100.
int he_SpyQuality(int spies, int avg_talent, int klass, int draw4);
// Whether burglars get in: the draw (0..1) against the report's quality (a
// hundredth each; 0.001 without a report) less the building's security.
bool he_BurglarySucceeds(float draw, int quality, bool has_report, int security);
