// The session: one game from its start to its end. It starts the server when
// this machine hosts, connects, builds the world by the game mode, runs the
// rounds (round start, round screens, town phase, the rest of the day, the
// round transition with its yearly evaluation) and cleans up. Also the game
// clock's timer procedure, the movies and the autosave.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameTime;

// ------------------------------------------------------------ values
enum { MAIN_MAX_ROUNDS = 800 };
extern int main_Round;          // 1 at session start; the loop stops before 800
extern int main_TurnCount;      // local human turns taken in this round
extern int main_Difficulty;     // 0..4; 2 in network games
extern uint8_t main_PlayerCount;  // human players chosen when hosting
extern int main_AutoSave;       // always on
extern void* main_ServerLibrary;  // the loaded server library, null none
// The game clock's speed factor (speed x 0.00625 + 0.25), 4.9375 while the
// advance-game loop runs.
extern float main_ClockFactor;
// The name of the saved network game chosen in the menu (continue only).
extern char main_NetSaveName[64];
// The savegame a session of the load mode reads (the load menus set it).
extern char main_LoadPath[260];

#pragma pack(push, 1)
// Handed to the server library's "Init" by the hosting machine.
struct ServerStartRecord {
  uint16_t one;            // 0: 1
  uint16_t start_mode;     // 2: 1 new game, 4 continue a saved network game
  uint16_t size;           // 4: 106
  char city[32];           // 6
  uint8_t humans;          // 38
  uint8_t pad;             // 39
  uint16_t port;           // 40
  char save_name[32];      // 42
  uint8_t save_header[32]; // 74: bytes 100..131 of the savegame's header
};
#pragma pack(pop)
static_assert(sizeof(ServerStartRecord) == 106);
static_assert(offsetof(ServerStartRecord, humans) == 38);
static_assert(offsetof(ServerStartRecord, port) == 40);
static_assert(offsetof(ServerStartRecord, save_name) == 42);
static_assert(offsetof(ServerStartRecord, save_header) == 74);
extern ServerStartRecord main_ServerStart;

// The values a host hands its server when a saved network game continues,
// so that the server gives no id of the save again and starts its clock at
// the saved time (the optional export "SetResume" of the server library).
struct main_ResumeRecord {
  int32_t ids[5];          // next EntityId, HandlungId, crime id, cutscene id, plant plot id
  int32_t round;
  int32_t second;          // second of the day
};
typedef int (*main_ServerInitFn)(const void* start_record);
typedef int (*main_ServerResumeFn)(const main_ResumeRecord* resume);

// ------------------------------------------------------------ operations
void main_LoadSampleBanks();   // session set-up
void main_CloseSpiel();        // session clean-up
void main_PlayOutro();
// The autosave of a turn: the previous "autosave.sav" copied to
// "autosave.bak" first, then the game written. 1 when it was written.
int main_WriteAutoSave();
// Copies a file of the data tree byte for byte; 1 when the copy is complete
// (the target is replaced only then).
int main_CopyFile(const char* from, const char* to);
// The path of the next screenshot below main_GfxPath, advancing
// main_ScreenshotNumber past numbers whose file exists; 0 when all 10000
// numbers are taken or the path does not fit.
int main_NextScreenshotPath(char* out, int size);
// The first person of kind 6 at or after slot (below 768); 0xFFFF none.
int main_NextLocalPlayer(int slot);

// Round cycle.
void main_RundenBeginn();
void main_RundenInfo();
void main_RundenEnde();
void main_RundenWechsel();
void main_AiRunde(int slot);
void main_PersonenRunde();
void main_MeisterPruefung(int slot);
// The round screens on the parchment scroll; 1 when the player confirmed.
int main_RoundInfoScreen(int slot, int granted);
int main_BalanceScreen(int slot);
// The action points a person's year starts with: 4, plus 14 when he is the
// master of a building he occupies, plus his modifiers.
int main_RoundActionPoints(int master_bonus, int ap_delta);
// The opinion change of an owner towards a worker for a wage level and a
// work pace (Algorithms of the person's year).
int main_WageOpinionDelta(int wage_level, int pace, int opinion);

// When a step of the session failed: its message (empty while none did).
extern char main_SessionError[256];
// Ends the session for a failed step: keeps "<who>: <what> failed" (with the
// step's own report when one came after mark, the message count when the step
// began) as the session's error unless one is kept already.
void main_SessionStepFailed(const char* who, const char* what, unsigned mark);

// ------------------------------------------------------------ outside steps
// What the session and the round cycle ask of the other modules, in one
// table, so that a test can record the order and stand in for modules that
// are not built yet. Steps return 1 when done and 0 when they failed (a
// module that is not built yet fails); queries return their answer.
struct main_SessionSteps {
  // session start
  int (*init_offices)();
  int (*set_chronicle_mode)(int mode);
  int (*start_server)(const ServerStartRecord* rec, const main_ResumeRecord* resume);
  int (*connect)(const char* host, int port);     // the socket, -1 none
  int (*open_broadcast)(int port);
  void (*sleep_ms)(uint32_t ms);
  int (*cm_init)();
  int (*show_loading)();
  void (*loading_progress)(int percent);
  void (*end_loading)();
  int (*pump)();
  int (*create_family)();
  int (*receive_network_world)(const char* net_file);
  int (*load_game)(const char* path, int flags);
  int (*read_resume)(const char* save_name, main_ResumeRecord* out);
  int (*populate_city)();          // populate, name the buildings, fill the market
  int (*debug_workshops)();
  int (*load_network_save)(const char* name);
  int (*options_difficulty)();
  int (*season_daytimes)(const GameTime* t);
  int (*prepare_geb_universe)();
  int (*load_chronicle)();
  int (*load_map)();
  int (*create_hud)();
  int (*select_universe)(int universe);
  int (*prepare_town_scene)();     // town scene, its static objects, default hotkeys
  int (*apply_options)();          // game options and the 3D viewport
  int (*day_weather)();
  int (*enter_saved_place)();      // the building or room the savegame was left in
  int (*start_tutorial)();
  int (*stop_tutorial)();
  int (*message_box)(intptr_t text);
  // set-up and clean-up of the per-game modules
  int (*open_actions)();           // action types, crimes, event bar, round report
  int (*open_scene)();             // animals, figures' location, stock object "Buch"
  int (*open_interface)();         // status texts, building hotkeys
  int (*open_locations)();         // universes and the current location
  int (*open_cutscenes)();
  int (*reset_simulation)();
  int (*load_session_banks)();
  int (*close_game)();             // everything the clean-up frees, in its order
  // round loop
  int (*spawn_round_actions)(int local);
  int (*event_bar_show)(int slot);
  int (*town_phase)();
  int (*update_town_camera)();
  int (*restore_panels)();
  int (*council_session_due)();    // 1 due, 0 not, -1 failed
  int (*validate_offices)();
  int (*load_thumbnail)(const char* path);
  int (*save_game)(const char* path, const char* description, int flags);
  // round start and round screens
  int (*register_ap_event)(int slot, int text, int ap, int money, const char* arg);
  int (*ap_delta)(int slot, int* out);
  int (*ap_money_delta)(int slot, int* out);
  int (*age_ap_events)(int slot);          // rounds left of the new entries 2 -> 1
  int (*round_info_screen)(int slot, int granted);
  int (*round_end_screen)(int slot);
  int (*random_events)(int slot);
  int (*bankrupt)(int slot, int with_costs);  // 1 bankrupt, 0 not, -1 failed
  int (*bankruptcy_cutscene)(int slot);
  int (*refresh_richest)();
  int (*weather_seed)(int round);          // system message 0, awaited
  // round transition, in its order
  int (*count_wealth)();
  int (*run_round_start_actions)();
  int (*ready_cutscenes)();
  int (*age_reports)();
  int (*grow_gardens)();
  int (*town_values)();
  int (*store_history)();
  int (*crimes)();
  int (*persons_year)();
  int (*wealth_trend)();
  int (*tax_pass)(int mode);
  int (*collect_taxes)();
  int (*pay_salaries)();
  int (*craft_halls)();
  int (*round_start_spawns)();
  int (*titles)();
  int (*npc_traits)();
  int (*town_simulation)();
  int (*catastrophes)(int difficulty);
  int (*city_economy)();
  int (*scale_opinions)();
  int (*decay_opinions)();
  int (*chronicle)(int evaluating);
  int (*ai_year)(int slot);                // one person's year (main_AiRunde)
  int (*person_upkeep)();                  // main_PersonenRunde
  // queries
  int (*network_game)();                   // a server connection exists
  int (*round_master)();                   // this machine drives the network game
  int (*network_step)();
  void (*network_sync)(uint32_t flags);
  int (*master)(uint32_t flags);           // one frame of the round loop
};
extern main_SessionSteps main_Steps;
extern const main_SessionSteps main_DefaultSteps;
