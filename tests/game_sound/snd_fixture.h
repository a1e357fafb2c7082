// The director over the real sample and music layers on the hand-driven
// mixer, with the scene, locations and model answers put in by the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "gm.h"
#include "mem.h"
#include "music.h"
#include "pa.h"
#include "sb.h"
#include "sbf_write.h"
#include "sfx.h"
#include "snd.h"
#include "sound_util.h"
#include "tb.h"

// What the fake scene answers.
struct FakeScene {
  int floor = 1;
  float cam[3] = {0, 600, 0};
  float ground = 0;
  int rain = 0;
  int season = 0;
  int universe = 0;
  int figures = 0;
  // Handed out only for a search radius of 900; with another radius the fake answers -1, so a
  // wrong radius shows up in the test.
  int figures_at = 0;
  GebaeudeInst* geb = nullptr;
  GebaeudeInst* objgeb = nullptr;
  ObjektInst* room = nullptr;
  int work = -1;
  int me = -1;
  // Keyed by the second person of the question alone; the first is ignored, and a person not
  // listed here gives -1.
  std::map<const PlayerRecord*, int> sympathy;
  int goods = 1;
  GebaeudeInst* market = nullptr;
  std::vector<int> selected;  // person slots
  PlayerRecord* commands[32] = {};
  // 3D sound calls, in order.
  std::vector<std::string> calls3d;
  // The last volume set. Volume changes are kept here and not in calls3d, so they do not disturb
  // the order checked there.
  int volume3d = -1;
  // Scripted draws (0..32767); when empty the default answers.
  std::deque<int> draws;
  // Given as often as asked once the script has run out, so a test need only list the draws it
  // cares about.
  int draw_default = 0;
};

// The services are plain function pointers and carry no data of their own, so the fakes reach the
// test's answers through this one object. It outlives a test, so each has to start by assigning a
// new FakeScene.
inline FakeScene& fs() {
  static FakeScene s;
  return s;
}

namespace fake {
inline int has_floor() { return fs().floor; }
inline int camera_pos(float out[3]) {
  // The size comes from the array in the scene, 12 bytes for three floats; out is only a pointer
  // here, and its sizeof would be that of a pointer.
  memcpy(out, fs().cam, sizeof fs().cam);
  return 1;
}
inline float ground_height(const float*) { return fs().ground; }
inline int rain() { return fs().rain; }
inline int season() { return fs().season; }
inline int universe() { return fs().universe; }
inline int count(int, int) { return fs().figures; }
inline int count_at(int, int, const float*, float tol) { return tol == 900.0f ? fs().figures_at : -1; }
inline GebaeudeInst* geb() { return fs().geb; }
inline GebaeudeInst* objgeb() { return fs().objgeb; }
inline ObjektInst* room() { return fs().room; }
inline int32_t work(const GebaeudeInst*) { return fs().work; }
inline int me() { return fs().me; }
inline int sympathy(const PlayerRecord*, const PlayerRecord* t) {
  auto it = fs().sympathy.find(t);
  return it == fs().sympathy.end() ? -1 : it->second;
}
inline int goods(GebaeudeInst*) { return fs().goods; }
inline GebaeudeInst* market() { return fs().market; }
// Puts every object at the origin and reports it as found.
inline int scene_pos(uint32_t, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  return 1;
}
inline int selected(int slot) {
  for (int s : fs().selected)
    if (s == slot) return 1;
  return 0;
}
// The index is not checked, so it has to be 0 to 31; an entry the test did not fill is null.
inline PlayerRecord* command(int i) { return fs().commands[i]; }
inline d3snd_Slot* attach(sb_Voice* v, uint32_t obj, int vol, float range) {
  // Object 5001 at volume 80 and range 600.5 is logged as "attach 5001 80 600"; the range loses
  // its fraction, and " null" is added when no voice came along.
  fs().calls3d.push_back("attach " + std::to_string(obj) + " " + std::to_string(vol) + " " +
                         std::to_string((int)range) + (v ? "" : " null"));
  // The voice itself stands in for the slot, so a test can tell which voice was attached and a
  // null voice gives a null slot. The result must not be read as a d3snd_Slot; the other fakes
  // ignore it.
  return reinterpret_cast<d3snd_Slot*>(v);
}
inline void set_active(d3snd_Slot*, int on) { fs().calls3d.push_back("active " + std::to_string(on)); }
inline void play(d3snd_Slot*) { fs().calls3d.push_back("play"); }
inline void set_volume(d3snd_Slot*, int v) { fs().volume3d = v; }
inline void stop(d3snd_Slot*, int fade) { fs().calls3d.push_back("stop " + std::to_string(fade)); }
inline void free_slot(d3snd_Slot*) { fs().calls3d.push_back("free"); }
// With draws {3, 7} and the default 0 the answers are 3, 7, 0, 0 and so on. Each call uses up one
// entry, so the script depends on the order in which the code under test draws.
inline int draw() {
  if (fs().draws.empty()) return fs().draw_default;
  int v = fs().draws.front();
  fs().draws.pop_front();
  return v;
}
}  // namespace fake

// The reset comes first, since it would undo the fakes if it followed them. A service not set here
// keeps what the reset gave it.
inline void InstallFakes() {
  snd_ResetServices();
  snd_Svc.has_floor = fake::has_floor;
  snd_Svc.camera_pos = fake::camera_pos;
  snd_Svc.ground_height = fake::ground_height;
  snd_Svc.rain_particles = fake::rain;
  snd_Svc.season = fake::season;
  snd_Svc.cur_universe = fake::universe;
  snd_Svc.count_characters = fake::count;
  snd_Svc.count_characters_at = fake::count_at;
  snd_Svc.cur_gebaeude = fake::geb;
  snd_Svc.cur_objekt_gebaeude = fake::objgeb;
  snd_Svc.cur_raum = fake::room;
  snd_Svc.work_value = fake::work;
  snd_Svc.current_player = fake::me;
  snd_Svc.sympathy = fake::sympathy;
  snd_Svc.has_goods = fake::goods;
  snd_Svc.market_place = fake::market;
  snd_Svc.scene_pos = fake::scene_pos;
  snd_Svc.selected = fake::selected;
  snd_Svc.command_list = fake::command;
  snd_Svc.snd3d_attach = fake::attach;
  snd_Svc.snd3d_set_active = fake::set_active;
  snd_Svc.snd3d_play = fake::play;
  snd_Svc.snd3d_set_volume = fake::set_volume;
  snd_Svc.snd3d_stop = fake::stop;
  snd_Svc.snd3d_free = fake::free_slot;
  snd_Svc.random_next = fake::draw;
}

// One tick of audio for the 44.1 kHz device.
constexpr int kFramesPerTick = 44100 * 13 / 1000;

// Gives each test its own temporary folder of small generated banks, running sample and music
// layers, and empty building and person tables. Tests put answers into fs(), call the director,
// move time on with Advance or Jump and look at the voices through Playing.
class SndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs() = FakeScene{};
    // Memory is opened before the layers that use it, and TearDown closes it after them, so its
    // block count there covers the whole test.
    ASSERT_EQ(m_Open(4096), 1);
    pa_SetDriver("manual");
    ASSERT_EQ(sfx_Startup(), 0);
    dir = su_TempDir();
    // Track opens its file with fopen, which makes no folders, so those a track name may lead to
    // have to exist already.
    for (const char* sub : {"natur", "sprache_german", "sprache", "cd1", "cd2", "Athmos"})
      mkdir((dir + "/" + sub).c_str(), 0700);
    // The banks have to be on disk before the two loads below ask for them.
    WriteBanks();
    tb_Ticks = 1000;
    ASSERT_EQ(sb_Init(10000000, 48, 2, 16, 44100), 0);
    sb_SetDirectory(dir.c_str());
    ASSERT_NE(sb_LoadSampleBank("natur\\regen.sbf", 0), nullptr);
    ASSERT_NE(sb_LoadSampleBank("natur\\tiere.sbf", 0), nullptr);
    ASSERT_EQ(music_Open(2, 16, 44100), 0);
    music_SetDirectory((dir + "/").c_str());
    music_SetFadeTime(1000);

    InstallFakes();
    snd_Reset();
    snd_SetLanguage("german");
    snd_SpeechVolume = 1.0f;
    snd_MusicAmount = 0.5f;
    snd_MusicOn = 1;
    snd_AmbienceOn = 1;

    // Building prototype i has type i, so a building's Prot is its type.
    saved_prot = lpGebaeudePROT;
    saved_inst = lpGebaeudeINST;
    prots = new GebaeudeProt[GM_GEB_PROTS]();
    insts = new GebaeudeInst[GM_GEB_INST]();
    for (int i = 0; i < GM_GEB_PROTS; ++i) prots[i].Typ = (uint8_t)i;
    lpGebaeudePROT = prots;
    lpGebaeudeINST = insts;
    memset(gm_Players, 0, sizeof gm_Players);
    // Zero is a real slot number, so the cleared records would all pass for person 0 without this.
    for (int i = 0; i < GM_PLAYERS; ++i) gm_Players[i].Slot = GM_NO_SLOT;
  }

  void TearDown() override {
    snd_Reset();
    snd_ResetServices();
    music_Close();
    sb_Close();
    sfx_Shutdown();
    // The globals go back to the earlier tables before the arrays are deleted, so they never point
    // at freed memory.
    lpGebaeudePROT = saved_prot;
    lpGebaeudeINST = saved_inst;
    delete[] prots;
    delete[] insts;
    // Taken once the layers have closed, when their blocks should be gone, and before m_Close ends
    // the counting.
    m_Stats t;
    m_GetTotals(&t);
    EXPECT_EQ(t.cur_blocks, 0) << "every queue node, bank and voice is given back";
    m_Close();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  // An entry with one image of constant level: 200 ms gives 44100 * 200 / 1000 = 8820 samples. The
  // product is an int, so ms has to stay below about 48,000.
  static sbf_Item Dc(const std::string& name, int ms, int16_t value = 4000) {
    return sbf_Item{name, 1, {sbf_Image{SBF_WAVE, su_DcWav(value, 44100 * ms / 1000)}}};
  }
  // Variant i has the level 1000 * (i + 1), so the loudness of the mix tells which one was picked.
  // Beyond 32 variants the level would no longer fit 16 bits.
  static sbf_Item Var(const std::string& name, int n, int ms) {
    sbf_Item it{name, 2, {}};
    for (int i = 0; i < n; ++i) it.images.push_back(sbf_Image{SBF_WAVE, su_DcWav((int16_t)(1000 * (i + 1)), 44100 * ms / 1000)});
    return it;
  }
  void Bank(const std::string& file, const char* name, const std::vector<sbf_Item>& items) {
    ASSERT_EQ(sbf_Write(dir + "/" + file, name, items), 0) << file;
  }
  void WriteBanks() {
    Bank("natur/regen.sbf", "regen",
         {Dc("LeichtNah_l_01", 1000), Dc("LeichtFern_l_01", 1000), Dc("MittelNah_l_01", 1000),
          Dc("MittelFern_l_01", 1000), Dc("StarkNah_l_01", 1000), Dc("StarkFern_l_01", 1000),
          Dc("Tropfen_s", 100)});
    Bank("natur/tiere.sbf", "tiere",
         {Dc("Boehe_Leicht_s", 200), Dc("Boehe_Mittel_s", 200), Dc("Boehe_Stark_s", 200),
          Dc("Voegel_s", 200), Dc("Grillen_l", 200), Dc("Gackern_s", 200), Dc("Wiehern_s", 200),
          Dc("Schnauben_s", 200), Dc("Bellt_s", 200), Dc("Athmo_Marktplatz_Mono_4Bit", 500)});
    std::vector<sbf_Item> voices;
    // The empty suffix makes a plain "Hallo" beside the six speaker forms, so lookups with and
    // without a speaker's own recording can both be tried.
    for (const char* s : {"", "_W1", "_W2", "_M1", "_M2", "_M3", "_HS"}) voices.push_back(Dc(std::string("Hallo") + s, 100));
    voices.push_back(Dc("Rede_W103", 100));
    voices.push_back(Var("Gruss_W1", 4, 100));
    voices.push_back(Dc("Line_a", 200));
    voices.push_back(Dc("Line_b", 200));
    voices.push_back(Dc("Fanfare_Amt", 300));
    voices.push_back(Dc("MausclickLinks_01", 200));
    Bank("sprache_german/voices.sbf", "voices", voices);
    std::vector<sbf_Item> cmd;
    // Three moods times five speakers make 15 entries of two variants. These names have no leading
    // underscore, while the greetings and clicks below do, and lookups depend on that spelling.
    for (const char* l : {"SCHLECHTE_GUNST", "MITTLERE_GUNST", "GUTE_GUNST"})
      for (const char* s : {"_W1", "_W2", "_M1", "_M2", "_M3"}) cmd.push_back(Var(std::string(l) + s, 2, 100));
    Bank("sprache_german/ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "befehl", cmd);
    std::vector<sbf_Item> greet;
    for (const char* l : {"_SCHLECHTE_GUNST", "_MITTLERE_GUNST", "_GUTE_GUNST"})
      for (const char* s : {"_W1", "_W2", "_M1", "_M2", "_M3"}) greet.push_back(Var(std::string(l) + s, 4, 100));
    // Only in the folder of no language: found through the fallback.
    Bank("sprache/BEGRUESSUNG_WIRTSHAUS.sbf", "gruss", greet);
    std::vector<sbf_Item> click;
    for (const char* s : {"_W1", "_W2", "_M1", "_M2", "_M3"})
      click.push_back(Var(std::string("_ARBEITER_KOMMENTARE_KLICK") + s, 2, 100));
    Bank("sprache_german/ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "klick", click);
  }

  // A track file (WAVE content; the player tells the format by content).
  void Track(const std::string& name, int ms) {
    std::string p = dir + "/" + name;
    // Track names use backslashes, as in "cd1\a.wav"; without the change the file would land in
    // the top folder with the backslash in its name.
    for (char& c : p)
      if (c == '\\') c = '/';
    // Mono at 22050, unlike the stereo 44100 output, so playing a track also needs its format
    // converted.
    std::vector<uint8_t> w = su_DcWav(8000, 22050 * ms / 1000, 22050, 1);
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fwrite(w.data(), 1, w.size(), f);
    fclose(f);
  }

  // Time and audio move on together: ms of audio is mixed, the clock
  // advances by the same, and the sample update runs.
  void Advance(int ms) {
    // Rounds up to whole ticks of 13 ms: Advance(100) runs 8 steps, which is 104 ms and 8 * 573 =
    // 4584 frames.
    for (int done = 0; done < ms; done += 13) {
      su_Mix(kFramesPerTick);
      tb_Ticks = tb_Ticks + 1;
      sb_Update();
    }
  }

  // Time passes without audio (nothing heard is measured meanwhile).
  void Jump(int ms) { tb_Ticks = tb_Ticks + (uint32_t)(ms / 13 + 1); }

  // The type serves as the prototype number, which works because SetUp gives prototype i the type
  // i; it has to be below GM_GEB_PROTS. The ID is 5000 plus the index, so index 3 gets 5003 and
  // the two cannot be mixed up unnoticed. The pointer is good until TearDown.
  GebaeudeInst* Building(int index, int type, int owner = GM_NO_SLOT) {
    GebaeudeInst* g = &insts[index];
    g->Prot = (uint8_t)type;
    g->GebID = 5000 + index;
    g->Owner = (uint16_t)owner;
    g->Occupant = GM_NO_SLOT;
    return g;
  }
  // Keeps Slot equal to the index in gm_Players, so the record can be found by either.
  PlayerRecord* Person(int slot, int sex, int32_t id) {
    PlayerRecord* p = &gm_Players[slot];
    p->Slot = (uint16_t)slot;
    p->Sex = (uint8_t)sex;
    p->PlayerID = id;
    p->Alive = 1;
    return p;
  }
  // Voices of the pool that play the named entry.
  std::vector<sb_Voice*> Playing(const char* entry) {
    std::vector<sb_Voice*> out;
    for (int i = 0; i < sb_VoiceCount(); ++i) {
      sb_Voice* v = sb_GetVoice(i);
      // A voice without an entry is passed over before its name is read. The comparison ignores
      // case, so a test may spell the entry differently from the bank.
      if (v->entry && strcasecmp(v->entry->name, entry) == 0 && sb_SamplePlaying(v)) out.push_back(v);
    }
    return out;
  }

  // Has no slash at the end; sb_SetDirectory gets it like this, while music_SetDirectory is given
  // one with the slash added.
  std::string dir;
  GebaeudeProt* prots = nullptr;
  GebaeudeInst* insts = nullptr;
  GebaeudeProt* saved_prot = nullptr;
  GebaeudeInst* saved_inst = nullptr;
};
