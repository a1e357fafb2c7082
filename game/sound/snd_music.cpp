// The music director: the music of the town by season and of each kind of
// building by room and season, with pauses between tracks, random
// interruptions when the player changes place, and the special tracks of
// cutscenes and combat.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gm.h"
#include "music.h"
#include "snd_internal.h"

// Picks the music and keeps it going, one track at a time. snd_UpdateMusic drives it: each call
// deals in turn with a change of season, the end of the track, a random interruption after a
// change of place, and the end of a pause. A new track comes from snd_StartLocationTrack or
// snd_SelectOutdoorTrack, which mark one group in snd_TrackGroups as playing and hand its name to
// the music system. The functions here keep at most one group marked. A special track takes over
// s_cur with no group marked, which also keeps it out of the random decisions.
snd_TrackGroup snd_TrackGroups[SND_TRACK_GROUPS];

// Unused places are zero and end the list for group_has. Types in one row share a remembered track
// and a chance, so 14 and 8 count as the same place. The SND_OUTSIDE row has to stay last, since
// OUTDOOR_GROUP is the last index.
static const int16_t kGroupTypes[SND_TRACK_GROUPS][5] = {
    {7}, {2}, {22}, {19}, {4}, {16}, {11}, {13}, {12}, {28}, {14, 8}, {6}, {18, 20, 21},
    {5}, {9}, {15}, {23}, {24}, {25}, {26}, {SND_OUTSIDE}};
enum { OUTDOOR_GROUP = SND_TRACK_GROUPS - 1 };

#define ROW18_ANY "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3", nullptr
#define ROW18_COLD \
  "cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"
#define FEST "cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3", nullptr, nullptr

// The columns are building type, room (0 fits any room), season (-1 fits any season) and up to
// four names. Type 2 has rows for certain rooms only, so in its other rooms no row is found. The
// row of type 28 holds no name, which also starts nothing.
const snd_LocationTrack snd_LocationTracks[SND_LOCATION_TRACKS] = {
    {7, 0, -1, {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3", "cd1\\Sakral.mp3", "cd2\\AmKuehlenGrabe.mp3"}},
    {2, 23, -1, {"cd1\\AufDemBall.mp3"}},
    {2, 20, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\RuestetEuch.mp3", "cd1\\FinstererPriester.mp3"}},
    {2, 19, -1, {"cd1\\Rittersleut.mp3", "cd1\\Burgfraeulein.mp3"}},
    {2, 21, -1, {"cd2\\DerSeuchenzug.mp3", "cd1\\ImDunklenTann.mp3"}},
    {2, 24, -1, {"cd1\\AufDemBall.mp3"}},
    {2, 22, -1, {"cd1\\finsterePlaene.mp3"}},
    {22, 0, -1, {"cd1\\AufspielZumTanz.mp3", "cd1\\ZurSommerzeit.mp3", "cd2\\KraeuterUndPhiolen.mp3"}},
    {19, 0, -1, {"cd1\\RuestetEuch.mp3", "cd1\\ImDunklenTann.mp3", "cd1\\Flucht.mp3", "cd1\\Rittersleut.mp3"}},
    {4, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\Flucht.mp3", "cd2\\ImKerker.mp3", "cd1\\Hungerlohn.mp3"}},
    {16, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\flucht.mp3", "cd1\\Hungerlohn.mp3", "cd1\\ImDunklenTann.mp3"}},
    {11, 0, -1, {"cd1\\BeiDerQuelle.mp3", "cd1\\ImDunklenTann.mp3"}},
    {13, 0, GM_AUTUMN, {"cd1\\Immerkalt.mp3"}},
    {13, 0, GM_WINTER, {"cd1\\Immerkalt.mp3"}},
    {13, 0, -1, {"cd1\\Hungerlohn.mp3"}},
    {12, 0, GM_AUTUMN, {"cd1\\Immerkalt.mp3"}},
    {12, 0, GM_WINTER, {"cd1\\Immerkalt.mp3"}},
    {12, 0, -1, {"cd1\\Hungerlohn.mp3"}},
    {28, 0, -1, {nullptr}},
    {14, 0, -1, {"cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3", "cd2\\KraeuterUndPhiolen.mp3"}},
    {8, 0, -1, {"cd2\\KraeuterUndPhiolen.mp3", "cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3"}},
    {6, 0, -1, {"cd2\\ArmerDelinquent.mp3", "cd2\\ImKerker.mp3"}},
    {18, 0, -1, {ROW18_ANY}},
    {18, 0, GM_AUTUMN, {ROW18_COLD}},
    {18, 0, GM_WINTER, {ROW18_COLD}},
    {20, 0, -1, {ROW18_ANY}},
    {20, 0, GM_AUTUMN, {ROW18_COLD}},
    {20, 0, GM_WINTER, {ROW18_COLD}},
    {21, 0, -1, {ROW18_ANY}},
    {21, 0, GM_AUTUMN, {ROW18_COLD}},
    {21, 0, GM_WINTER, {ROW18_COLD}},
    {5, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}},
    {9, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}},
    {15, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3", "cd1\\mauerundtor.mp3"}},
    {23, 0, -1, {FEST}},
    {24, 0, -1, {FEST}},
    {25, 0, -1, {FEST}},
    {26, 0, -1, {FEST}},
};

// Any d is folded into 0..2, negative ones too: -1 becomes 2. Outside winter one name answers to d
// = 0 and the other to 1 and 2, so an even draw takes the second twice as often.
const char* snd_OutdoorTrack(int season, int d) {
  d = ((d % 3) + 3) % 3;
  switch (season) {
    case GM_SPRING: return d ? "cd1\\ImFruehling.mp3" : "cd1\\Burgfraeulein.mp3";
    case GM_SUMMER: return d ? "cd1\\ZurSommerzeit.mp3" : "cd1\\Burgfraeulein.mp3";
    case GM_AUTUMN: return d ? "cd1\\ImHerbst.mp3" : "cd1\\AufDenStrassen.mp3";
    default:
      return d == 0 ? "cd1\\AufDenStrassen.mp3" : d == 1 ? "cd1\\InkalterNovembernacht.mp3"
                                                     : "cd1\\ImmerKalt.mp3";
  }
}

static const char* const kSeasonNames[4] = {"GM_SPRING", "GM_SUMMER", "GM_AUTUMN", "GM_WINTER"};

// ================================================================== state

static music_Track* s_cur;
// The name s_cur was started with. It must be set together with s_cur, because current_ended
// compares it with the name the music system reports.
static char s_cur_name[MUSIC_NAME_LEN];
static music_Track* s_special;
// The track that ended last, which the next outdoor draw tries to avoid. Empty means nothing is
// avoided.
static char s_last[MUSIC_NAME_LEN];
static uint32_t s_pause_start;
static int32_t s_pause_len;
static uint32_t s_last_decision;
// The place at the last decision. snd_UpdateMusic compares these pointers with the present place
// to see whether the player has moved.
static GebaeudeInst* s_dec_location;
static ObjektInst* s_dec_room;
// -1 until the first update, so that the first season seen does not count as a change.
static int s_season = -1;
// The ambience switch as it was before a special track; -1 while nothing is saved.
static int s_saved_ambience = -1;
// A track that cannot be opened is tried again only after this pause.
enum { RETRY_PAUSE_MS = 10000 };

music_Track* snd_CurrentTrack() { return s_cur; }
music_Track* snd_SpecialTrack() { return s_special; }
const char* snd_LastTrackName() { return s_last; }
uint32_t snd_PauseStart() { return s_pause_start; }
int32_t snd_PauseLength() { return s_pause_len; }

// Clears the director's memory without stopping a track that sounds. With a pause length of 0, the
// next update with music on may start a track at once.
void snd_ResetMusic() {
  for (int i = 0; i < SND_TRACK_GROUPS; ++i) {
    snd_TrackGroup& g = snd_TrackGroups[i];
    memset(&g, 0, sizeof g);
    memcpy(g.types, kGroupTypes[i], sizeof g.types);
    // The first start adds 20 or 30, so a group begins its first turn with a chance of 0 or 10.
    g.chance = -20;
  }
  s_cur = s_special = nullptr;
  s_cur_name[0] = s_last[0] = 0;
  s_pause_start = 0;
  s_pause_len = 0;
  s_last_decision = 0;
  s_dec_location = nullptr;
  s_dec_room = nullptr;
  s_season = -1;
  s_saved_ambience = -1;
}

// The groups start out initialised even before the first reset.
static struct GroupInit {
  // This runs during static initialisation, so snd_ResetMusic must keep to this file's own
  // variables and not call other modules.
  GroupInit() { snd_ResetMusic(); }
} s_group_init;

static void copy_name(char* dst, const char* src) { snprintf(dst, MUSIC_NAME_LEN, "%s", src ? src : ""); }

static bool group_has(const snd_TrackGroup& g, int type) {
  for (int i = 0; i < 4 && g.types[i]; ++i)
    if (g.types[i] == type) return true;
  return false;
}

snd_TrackGroup* snd_FindGroup(int type) {
  if (type <= 0) return nullptr;
  for (snd_TrackGroup& g : snd_TrackGroups)
    if (group_has(g, type)) return &g;
  return nullptr;
}

// The first fitting row wins within a pass. Type 13 in winter finds its winter row in the first
// pass; in summer the first pass finds nothing and the second returns the row for any season.
const snd_LocationTrack* snd_FindLocationRow(int type, int room, int season) {
  // A row for the season comes before the row for any season.
  for (int pass = 0; pass < 2; ++pass)
    for (const snd_LocationTrack& r : snd_LocationTracks) {
      if (r.type != type || (r.room != 0 && r.room != room)) continue;
      if (pass == 0 ? r.season == season : r.season == -1) return &r;
    }
  return nullptr;
}

static snd_TrackGroup* playing_group() {
  for (snd_TrackGroup& g : snd_TrackGroups)
    if (g.playing) return &g;
  return nullptr;
}

// The sum is formed as int and clamped before it is stored, so repeated changes cannot overflow
// the 16-bit field.
static void add_chance(snd_TrackGroup* g, int d) {
  int c = g->chance + d;
  g->chance = (int16_t)(c < -30000 ? -30000 : c > 30000 ? 30000 : c);
}

// Whether this machine's player owns a building of one of the group's types.
static bool player_owns(const snd_TrackGroup& g) {
  int me = snd_Svc.current_player ? snd_Svc.current_player() : -1;
  if (me < 0 || me >= GM_PLAYERS || !lpGebaeudeINST) return false;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.Prot && b.Owner == me && group_has(g, gm_GebTyp(&b))) return true;
  }
  return false;
}

// Ends the group's turn in the books and takes back the chance its start had added. The track name
// stays, so the group's next turn resumes it, and the sounding track is not touched here.
static void stop_playing_group(bool always30) {
  snd_TrackGroup* g = playing_group();
  if (!g) return;
  g->playing = 0;
  bool big = always30 || g == &snd_TrackGroups[OUTDOOR_GROUP] || player_owns(*g);
  add_chance(g, big ? -30 : -20);
}

static void begin_pause(int32_t length) {
  s_pause_start = snd_Now();
  s_pause_len = length;
}

// Full amount gives no pause, 0.5 gives 120000 ms and 0.25 gives 180000 ms. Without the clamp an
// amount above 1 would give a negative length.
static int32_t pause_length() {
  float a = snd_MusicAmount;
  if (a > 1) a = 1;
  return (int32_t)((1.0f - a) * 240000.0f);
}

// Hands over to the group's track. A track that cannot be opened leaves the
// group silent and forgotten, so that the next try draws anew.
static void play_group_track(snd_TrackGroup* g) {
  music_Track* t = music_PlayTrack(g->track, 0);
  if (!t) {
    g->playing = 0;
    g->track[0] = 0;
    // If the old track still sounds, no pause is set here; its own end will begin one.
    if (!s_cur) begin_pause(RETRY_PAUSE_MS);
    return;
  }
  s_cur = t;
  copy_name(s_cur_name, g->track);
}

// When no group, row or name is found, no group is left playing. A track that still runs then
// stays until its end, because snd_UpdateMusic makes no random decision without a playing group.
void snd_StartLocationTrack() {
  stop_playing_group(false);
  GebaeudeInst* b = snd_CurLocation();
  if (!b) return;
  int type = gm_GebTyp(b);
  snd_TrackGroup* g = snd_FindGroup(type);
  if (!g) return;
  if (g->track[0]) {
    snd_Tracef("Resuming location-track %s", g->track);
  } else {
    ObjektInst* room = snd_Svc.cur_raum ? snd_Svc.cur_raum() : nullptr;
    const snd_LocationTrack* row = snd_FindLocationRow(type, room ? room->ObjProt : 0, snd_Season());
    if (!row) return;
    int n = 0;
    const char* names[4];
    // Empty places are skipped, so a row with two names draws evenly between those two.
    for (const char* t : row->tracks)
      if (t && *t) names[n++] = t;
    if (n == 0) return;
    copy_name(g->track, names[snd_Rand(n)]);
    snd_Tracef("Starting location-track %s", g->track);
  }
  g->playing = 1;
  add_chance(g, player_owns(*g) ? 30 : 20);
  play_group_track(g);
}

void snd_SelectOutdoorTrack() {
  stop_playing_group(true);
  snd_TrackGroup* g = &snd_TrackGroups[OUTDOOR_GROUP];
  if (g->track[0]) {
    snd_Tracef("Resuming Outdoor-Track %s !", g->track);
  } else {
    int season = snd_Season();
    const char* name = nullptr;
    // Drawn again until it differs from the track that ended last; bounded,
    // since a draw source may keep answering alike.
    for (int tries = 0; tries < 16; ++tries) {
      // 117 is a multiple of 3, so an even draw gives each remainder the same share.
      name = snd_OutdoorTrack(season, snd_Rand(117) % 3);
      if (strcasecmp(name, s_last) != 0) break;
    }
    copy_name(g->track, name);
    snd_Tracef("Outdoor-Track for %s selected: %s.", kSeasonNames[season], g->track);
  }
  // The ended track is avoided for one selection; after that it may come up again.
  s_last[0] = 0;
  add_chance(g, 30);
  g->playing = 1;
  play_group_track(g);
}

// The place is noted after the start, as the base for later comparisons. If nothing could be
// started and no retry pause was set, the old pause stays expired and the next update tries again.
static void start_new_track() {
  if (snd_CurLocation())
    snd_StartLocationTrack();
  else
    snd_SelectOutdoorTrack();
  s_last_decision = snd_Now();
  s_dec_location = snd_CurLocation();
  s_dec_room = snd_Svc.cur_raum ? snd_Svc.cur_raum() : nullptr;
}

// The current track has ended: neither playing nor waiting, or its record
// was taken for another name meanwhile.
static bool current_ended(const music_TrackState& t) {
  return strcmp(t.name, s_cur_name) != 0 || (!t.active && !t.queued);
}

void snd_UpdateMusic() {
  // While music is off the remembered season stays as it was, so a change in the meantime is
  // noticed at the first update after switching on.
  if (!snd_MusicOn || !(snd_MusicAmount > 0)) return;
  uint32_t now = snd_Now();
  int season = snd_Season();
  snd_TrackGroup* outdoor = &snd_TrackGroups[OUTDOOR_GROUP];

  if (s_season != -1 && season != s_season) {
    if (outdoor->playing) {
      snd_Tracef("Outdoortrack %s stopped because of seasonchange !", outdoor->track);
      add_chance(outdoor, -30);
      outdoor->playing = 0;
      if (s_cur) {
        music_StopTrack(s_cur, 1);
        copy_name(s_last, s_cur_name);
      }
      // With no pause and no current track, this same call goes on to start a track for the new
      // season. The old name in s_last keeps a track shared by both seasons from being drawn again
      // straight away.
      s_pause_len = 0;
      s_cur = nullptr;
    } else {
      snd_Tracef("Track still running after seasonchange is %s", s_cur ? s_cur_name : "");
    }
    // The remembered town track belongs to the old season.
    outdoor->track[0] = 0;
  }
  s_season = season;

  music_TrackState cur;
  music_ReadTrack(s_cur, &cur);
  if (s_cur && current_ended(cur)) {
    snd_TrackGroup* g = playing_group();
    if (g) {
      g->playing = 0;
      // A track with less than 20000 left counts as finished and is forgotten. With length 200000
      // and position 60000, 140000 remain, so the name is kept and the group resumes it next time.
      if (strcmp(cur.name, s_cur_name) != 0 || cur.length - cur.position < 20000)
        g->track[0] = 0;
    }
    snd_Tracef("track %s has reached its end!", s_cur_name);
    copy_name(s_last, s_cur_name);
    if (s_cur == s_special) s_special = nullptr;
    s_cur = nullptr;
    begin_pause(pause_length());
    snd_Tracef("Pause starting at %d, pauseLength is %d ", (int)s_pause_start, (int)s_pause_len);
    return;
  }

  if (s_cur) {
    if ((uint32_t)(now - s_last_decision) < 40000u) return;
    if (s_special && s_cur == s_special) return;
    GebaeudeInst* loc = snd_CurLocation();
    ObjektInst* room = snd_Svc.cur_raum ? snd_Svc.cur_raum() : nullptr;
    bool room_change = loc && gm_GebTyp(loc) == 2 && room != s_dec_room;
    // The decision time is left alone here, so once 40000 ms have passed the next move of the
    // player is judged at once.
    if (loc == s_dec_location && !room_change) return;
    s_last_decision = now;
    s_dec_location = loc;
    s_dec_room = room;
    // Without a playing group (a special track ended the group's turn)
    // there is no chance to read: the track is kept.
    snd_TrackGroup* g = playing_group();
    if (!g) return;
    // A chance of 10 interrupts on the draws 0 to 9, that is 10 of 128. At 0 or below the track is
    // kept, and from 128 on it is given up.
    if (snd_Rand(128) >= g->chance) {
      // The place was already noted above, so even after this shorter wait a further move is
      // needed before the next draw.
      s_last_decision = now - 15000;  // the next decision 25000 ms later
      return;
    }
    // The running track still suits the new place, as when the player goes from type 18 to type
    // 20.
    if (group_has(*g, loc ? gm_GebTyp(loc) : SND_OUTSIDE)) return;
    snd_Tracef("Random decision: interrupt running track %s, propability was %d.", s_cur_name,
               (int)g->chance);
    start_new_track();
    return;
  }

  // The unsigned difference stays right when the clock wraps around.
  if ((uint32_t)(now - s_pause_start) >= (uint32_t)(s_pause_len > 0 ? s_pause_len : 0)) start_new_track();
}

void snd_PlaySpecialTrack(const char* name) {
  // Saved on the first call only; a second special track before the end would otherwise save the 0
  // set below.
  if (s_saved_ambience < 0) s_saved_ambience = snd_AmbienceOn;
  snd_AmbienceOn = 0;
  // The ambience is already off at this point even if no music can play, and snd_EndSpecialTrack
  // brings it back.
  if (!music_IsOpen() || snd_MusicAmount == 0) return;
  if (!name) {
    music_FadeTo(0.4f, 2000);
    return;
  }
  if (s_cur) music_StopTrack(s_cur, 1);
  // The group loses its turn without losing chance, and its track name is kept for later.
  if (snd_TrackGroup* g = playing_group()) g->playing = 0;
  music_Track* t = music_PlayTrack(name, 0);
  s_cur = s_special = t;
  copy_name(s_cur_name, t ? name : "");
}

void snd_EndSpecialTrack() {
  if (s_saved_ambience >= 0) {
    snd_AmbienceOn = s_saved_ambience;
    s_saved_ambience = -1;
  }
  // A special track that is still current is left to run out, and snd_UpdateMusic clears s_special
  // at its end. Otherwise the volume goes back to full, which undoes the fade to 0.4 made for a
  // call without a name.
  if (!s_cur || s_cur != s_special) {
    s_special = nullptr;
    music_FadeTo(1.0f, 3000);
  }
}

void snd_FadeMusic(float target, int ms) {
  if (s_cur) music_FadeTo(target, ms);
}
