// The music director: location rows, outdoor draws, groups and their
// chances, pauses, season changes and special tracks.
#include "snd_fixture.h"

namespace {

// A row without tracks and no row at all are different results: type 28 has a row whose first
// track is null, turned into "" for the compare below, while type 3 has no row and ends at the
// null check. For type 18 the order of the table counts, as winter must meet its own row first.
TEST(SndMusicTables, LocationRowByTypeRoomAndSeason) {
  struct Case {
    int type, room, season;
    const char* first;  // first track of the row; "" a row without tracks; null no row
  } cases[] = {
      {18, 0, GM_WINTER, "cd1\\ImmerKalt.mp3"},      // the winter row before the any-season row
      {18, 0, GM_AUTUMN, "cd1\\ImmerKalt.mp3"},
      {18, 0, GM_SUMMER, "cd1\\DieTaeglichMueh.mp3"},
      {20, 99, GM_WINTER, "cd1\\ImmerKalt.mp3"},
      {21, 0, GM_SPRING, "cd1\\DieTaeglichMueh.mp3"},
      {13, 0, GM_WINTER, "cd1\\Immerkalt.mp3"},
      {13, 0, GM_SPRING, "cd1\\Hungerlohn.mp3"},
      {12, 0, GM_AUTUMN, "cd1\\Immerkalt.mp3"},
      {2, 23, GM_SUMMER, "cd1\\AufDemBall.mp3"},
      {2, 21, GM_SUMMER, "cd2\\DerSeuchenzug.mp3"},
      {2, 22, GM_SUMMER, "cd1\\finsterePlaene.mp3"},
      {2, 30, GM_SUMMER, nullptr},                    // no row for that room
      {7, 247, GM_SPRING, "cd1\\LichtUndGnade.mp3"},  // any room
      {28, 0, GM_SPRING, ""},
      {3, 0, GM_SPRING, nullptr},
      {26, 0, GM_WINTER, "cd1\\AufDemBall.mp3"},
  };
  for (const Case& c : cases) {
    const snd_LocationTrack* r = snd_FindLocationRow(c.type, c.room, c.season);
    if (!c.first) {
      EXPECT_EQ(r, nullptr) << c.type << "/" << c.room;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.type << "/" << c.room << "/" << c.season;
    EXPECT_STREQ(r->tracks[0] ? r->tracks[0] : "", c.first) << c.type << "/" << c.room << "/" << c.season;
  }
  int rows18 = 0;
  for (const snd_LocationTrack& r : snd_LocationTracks) rows18 += r.type == 18 || r.type == 20 || r.type == 21;
  EXPECT_EQ(rows18, 9);
}

TEST(SndMusicTables, OutdoorTracksByDraw) {
  // Rows are the seasons 0 to 3 from spring to winter, columns the draws 0 to 2. Draw 0 gives a
  // track that two seasons share; draws 1 and 2 differ in winter alone, so elsewhere the season's
  // own track comes up for two draws of three.
  const char* want[4][3] = {
      {"cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3", "cd1\\ImFruehling.mp3"},
      {"cd1\\Burgfraeulein.mp3", "cd1\\ZurSommerzeit.mp3", "cd1\\ZurSommerzeit.mp3"},
      {"cd1\\AufDenStrassen.mp3", "cd1\\ImHerbst.mp3", "cd1\\ImHerbst.mp3"},
      {"cd1\\AufDenStrassen.mp3", "cd1\\InkalterNovembernacht.mp3", "cd1\\ImmerKalt.mp3"},
  };
  for (int s = 0; s < 4; ++s)
    for (int d = 0; d < 3; ++d) EXPECT_STREQ(snd_OutdoorTrack(s, d), want[s][d]) << s << " " << d;
}

TEST(SndMusicTables, GroupsByBuildingType) {
  snd_Reset();
  for (int t : {14, 8}) EXPECT_EQ(snd_FindGroup(t), snd_FindGroup(14));
  for (int t : {18, 20, 21}) EXPECT_EQ(snd_FindGroup(t), snd_FindGroup(18));
  EXPECT_NE(snd_FindGroup(18), snd_FindGroup(14));
  EXPECT_EQ(snd_FindGroup(3), nullptr);
  EXPECT_EQ(snd_FindGroup(10), nullptr);
  ASSERT_NE(snd_FindGroup(SND_OUTSIDE), nullptr);
  // A draw interrupts when it is below the chance, so at -20 none from 0 up can do it. One outdoor
  // start raises the chance by 30 to 10.
  for (const snd_TrackGroup& g : snd_TrackGroups) {
    EXPECT_EQ(g.chance, -20);
    EXPECT_EQ(g.playing, 0);
    EXPECT_EQ(g.track[0], 0);
  }
}

class SndMusic : public SndTest {
 protected:
  // ImHerbst.mp3 must stay out of this list: MissingTrackFileWaitsBeforeTryingAgain needs a draw
  // whose file is not there.
  void SetUp() override {
    SndTest::SetUp();
    for (const char* t : {"cd1/ImFruehling.mp3", "cd1/Burgfraeulein.mp3", "cd1/ZurSommerzeit.mp3",
                          "cd1/ImmerKalt.mp3", "cd1/DieTaeglichMueh.mp3", "cd1/Hungerlohn.mp3",
                          "cd2/AufDemMarkt.mp3", "cd1/AufDemBall.mp3", "cd1/RuestetEuch.mp3",
                          "cd1/FinsterePlaene.mp3", "cd1/InkalterNovembernacht.mp3"})
      Track(t, 40000);
    // At 300 ms this track ends well within the 20 frames of 52 ms that the tests wait for it.
    Track("cd1/AufDenStrassen.mp3", 300);
    Track("special.mp3", 40000);
  }
  // A frame of the director with 50 ms of audio and time and a music step.
  void Frame(int ms = 52) {
    // The director runs before the audio, so a track it starts is mixed in the same frame. With 52
    // ms the mixer makes 44100 x 52 / 1000 = 2293 samples and the clock moves 52 / 13 = 4 ticks; a
    // length that is no multiple of 13 would let the two drift apart.
    snd_UpdateMusic();
    su_Mix(44100 * ms / 1000);
    tb_Ticks = tb_Ticks + (uint32_t)(ms / 13);
    music_Step();
  }
};

TEST_F(SndMusic, TownMusicStartsAndAChosenTrackIsRemembered) {
  fs().season = GM_SPRING;
  fs().draws = {1};  // d = 1: "ImFruehling"
  snd_UpdateMusic();
  music_Track* t = snd_CurrentTrack();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "cd1\\ImFruehling.mp3");
  snd_TrackGroup* outdoor = snd_FindGroup(SND_OUTSIDE);
  EXPECT_EQ(outdoor->playing, 1);
  EXPECT_EQ(outdoor->chance, -20 + 30);
  EXPECT_STREQ(outdoor->track, "cd1\\ImFruehling.mp3");
  EXPECT_STREQ(snd_LastTrace(), "Outdoor-Track for GM_SPRING selected: cd1\\ImFruehling.mp3.");
}

TEST_F(SndMusic, OutdoorDrawAvoidsTheLastTrack) {
  fs().season = GM_WINTER;
  Frame();  // AufDenStrassen (d 0), 300 ms long
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd1\\AufDenStrassen.mp3");
  for (int i = 0; i < 20 && snd_CurrentTrack(); ++i) Frame();
  ASSERT_EQ(snd_CurrentTrack(), nullptr) << "ended";
  EXPECT_STREQ(snd_LastTrackName(), "cd1\\AufDenStrassen.mp3");
  // Two memories part here: the last name stays, to keep the next draw from repeating it, while
  // the group's own track is cleared, because a track played to its end leaves nothing to resume.
  EXPECT_EQ(snd_FindGroup(SND_OUTSIDE)->track[0], 0) << "ended whole: forgotten";
  // After the pause the next draw may not repeat it: 0, 0 and then 2.
  snd_MusicAmount = 1.0f;  // no pause from here on
  Jump(120000);
  // 117 divides by 3 without a rest, so it picks the same track as the 0 before it and is refused
  // as well; 2 is the first draw to name another track.
  fs().draws = {0, 117, 2};
  snd_UpdateMusic();
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd1\\ImmerKalt.mp3");
  EXPECT_EQ(snd_LastTrackName()[0], 0);
}

// The pairs fit 240000 x (1 - amount): 0.25 leaves 0.75 x 240000 = 180000 ms, 0.5 leaves 120000
// and full music leaves none.
TEST_F(SndMusic, PauseLengthFollowsTheMusicAmount) {
  struct Case {
    float amount;
    int32_t pause;
  } cases[] = {{0.25f, 180000}, {0.5f, 120000}, {1.0f, 0}};
  for (const Case& c : cases) {
    snd_Reset();
    // A round with a pause ends with a track started by its last update. Unless that is stopped
    // here, the loop below would wait on a track of 40000 ms.
    music_StopTrack(music_FindCurrentTrack(), 0);
    snd_MusicAmount = c.amount;
    fs().season = GM_WINTER;
    fs().draws = {0};
    Frame();
    ASSERT_NE(snd_CurrentTrack(), nullptr);
    for (int i = 0; i < 20 && snd_CurrentTrack(); ++i) Frame();
    ASSERT_EQ(snd_CurrentTrack(), nullptr);
    EXPECT_EQ(snd_PauseLength(), c.pause) << c.amount;
    char want[96];
    snprintf(want, sizeof want, "Pause starting at %d, pauseLength is %d ", (int)snd_PauseStart(), (int)c.pause);
    EXPECT_STREQ(snd_LastTrace(), want);
    if (c.pause > 0) {
      // The first update comes 200 ms before the end of the pause, the second 100 ms after it.
      // Draw 1 is InkalterNovembernacht and not the track that just ended, so one draw is enough,
      // and it must still be unspent after the first update.
      Jump(c.pause - 200);
      fs().draws = {1};
      snd_UpdateMusic();
      EXPECT_EQ(snd_CurrentTrack(), nullptr) << "still pausing";
      Jump(300);
      snd_UpdateMusic();
      EXPECT_NE(snd_CurrentTrack(), nullptr) << "the pause is over";
    }
  }
}

TEST_F(SndMusic, EnteringABuildingInterruptsByChance) {
  fs().me = 9;
  fs().season = GM_WINTER;
  fs().draws = {1};
  Frame();
  music_Track* town = snd_CurrentTrack();
  ASSERT_NE(town, nullptr);
  snd_TrackGroup* outdoor = snd_FindGroup(SND_OUTSIDE);
  // Into a smithy: within 40 s nothing is decided.
  fs().geb = Building(2, 18);
  Jump(20000);
  Frame();
  EXPECT_EQ(snd_CurrentTrack(), town);
  // After 40 s: the outdoor chance is 10; a draw of 10 or more keeps the track.
  Jump(21000);
  fs().draws = {10};
  Frame();
  EXPECT_EQ(snd_CurrentTrack(), town);
  // The place is the one of that decision now: no further decision.
  fs().draws = {0};
  // A draw of 0 would interrupt at a chance of 10, so the track surviving this frame shows that
  // nothing was decided.
  Jump(41000);
  Frame();
  EXPECT_EQ(snd_CurrentTrack(), town);
  // Leave and enter again: a draw below 10 interrupts; winter in a smithy.
  fs().geb = nullptr;
  // Stepping out is a change of place too and takes its own decision after the wait; 127 is above
  // the chance and keeps the track. Without this frame the smithy would still be the place last
  // decided on, and entering it again would change nothing.
  fs().draws = {127};
  Jump(41000);
  Frame();
  fs().geb = Building(2, 18);
  Jump(41000);
  fs().draws = {9, 0};
  Frame();
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd1\\ImmerKalt.mp3") << "the winter row of type 18";
  EXPECT_EQ(outdoor->playing, 0);
  EXPECT_EQ(outdoor->chance, 10 - 30);
  snd_TrackGroup* smithy = snd_FindGroup(18);
  EXPECT_EQ(smithy->playing, 1);
  EXPECT_EQ(smithy->chance, -20 + 20) << "the player owns no smithy";
  EXPECT_STREQ(smithy->track, "cd1\\ImmerKalt.mp3");
}

TEST_F(SndMusic, OwnersChancesMoveBy30) {
  fs().me = 9;
  // Owning counts for the group and not for the building entered: type 20 shares the group of type
  // 18, so the start adds 30 here, where the player without such a building got 20.
  Building(7, 20, 9);  // the player owns a joinery: same group as the smithy
  fs().geb = Building(2, 18);
  fs().season = GM_SUMMER;
  fs().draws = {2};
  snd_StartLocationTrack();
  snd_TrackGroup* g = snd_FindGroup(18);
  EXPECT_EQ(g->chance, -20 + 30);
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd2\\AufDemMarkt.mp3");
  EXPECT_STREQ(snd_LastTrace(), "Starting location-track cd2\\AufDemMarkt.mp3");
  fs().geb = nullptr;
  snd_SelectOutdoorTrack();
  EXPECT_EQ(g->chance, -20 + 30 - 30);
  EXPECT_EQ(g->playing, 0);
  // Back in: the remembered track resumes.
  fs().geb = Building(2, 18);
  snd_StartLocationTrack();
  EXPECT_STREQ(snd_LastTrace(), "Resuming location-track cd2\\AufDemMarkt.mp3");
  // Outdoor rose to 10 when its track was selected and fell back to -20 when the smithy took over.
  // Resuming a track costs the outgoing group as much as a new start does.
  EXPECT_EQ(snd_FindGroup(SND_OUTSIDE)->chance, -20 + 30 - 30);
}

TEST_F(SndMusic, TypesWithoutMusicPlayNothing) {
  for (int type : {28, 3}) {
    snd_Reset();
    fs().geb = Building(2, type);
    snd_StartLocationTrack();
    EXPECT_EQ(snd_CurrentTrack(), nullptr) << type;
  }
}

TEST_F(SndMusic, SeasonChangeStopsTheTownTrack) {
  fs().season = GM_SUMMER;
  fs().draws = {1};
  Frame();
  music_Track* summer = snd_CurrentTrack();
  ASSERT_NE(summer, nullptr);
  EXPECT_STREQ(summer->name, "cd1\\ZurSommerzeit.mp3");
  fs().season = GM_AUTUMN;
  fs().draws = {0};
  snd_UpdateMusic();
  // The summer track fades out and, with the pause ended, the autumn track
  // follows at once; the chance fell by 30 and rose by 30 again.
  EXPECT_EQ(summer->fade_state, MUSIC_FADE_OUT);
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd1\\AufDenStrassen.mp3");
  snd_TrackGroup* outdoor = snd_FindGroup(SND_OUTSIDE);
  EXPECT_EQ(outdoor->chance, -20 + 30 - 30 + 30);
  EXPECT_STREQ(outdoor->track, "cd1\\AufDenStrassen.mp3");
}

TEST_F(SndMusic, LocationTrackOutlivesTheSeason) {
  fs().geb = Building(2, 22);
  fs().season = GM_SUMMER;
  fs().draws = {0};
  Track("cd1/AufspielZumTanz.mp3", 40000);
  Frame();
  music_Track* t = snd_CurrentTrack();
  ASSERT_NE(t, nullptr);
  // An outdoor track fades out on this same change, as SeasonChangeStopsTheTownTrack shows; a
  // track started for a building plays on.
  fs().season = GM_AUTUMN;
  Frame();
  EXPECT_EQ(snd_CurrentTrack(), t);
  EXPECT_STREQ(snd_LastTrace(), "Track still running after seasonchange is cd1\\AufspielZumTanz.mp3");
}

TEST_F(SndMusic, MissingTrackFileWaitsBeforeTryingAgain) {
  fs().season = GM_AUTUMN;
  fs().draws = {1};  // "ImHerbst": not in the test tree
  snd_UpdateMusic();
  EXPECT_EQ(snd_CurrentTrack(), nullptr);
  snd_TrackGroup* outdoor = snd_FindGroup(SND_OUTSIDE);
  EXPECT_EQ(outdoor->playing, 0);
  EXPECT_EQ(outdoor->track[0], 0) << "the next try draws anew";
  EXPECT_GT(snd_PauseLength(), 0);
  fs().draws = {0};
  snd_UpdateMusic();
  // The unspent draw is the proof: a new try would have taken the 0 from the list.
  EXPECT_EQ(fs().draws.size(), 1u) << "no new try in the next frame";
  Jump(snd_PauseLength() + 13);
  snd_UpdateMusic();
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  EXPECT_STREQ(snd_CurrentTrack()->name, "cd1\\AufDenStrassen.mp3");
}

TEST_F(SndMusic, SpecialTrackTakesOverAndGivesBack) {
  fs().season = GM_SPRING;
  fs().draws = {1};
  Frame();
  ASSERT_NE(snd_CurrentTrack(), nullptr);
  snd_PlaySpecialTrack("special.mp3");
  EXPECT_EQ(snd_AmbienceOn, 0);
  ASSERT_NE(snd_SpecialTrack(), nullptr);
  EXPECT_EQ(snd_CurrentTrack(), snd_SpecialTrack());
  EXPECT_STREQ(snd_SpecialTrack()->name, "special.mp3");
  EXPECT_EQ(snd_FindGroup(SND_OUTSIDE)->playing, 0);
  // If this call saved the ambience switch again, it would save the 0 set by the first call, and
  // snd_EndSpecialTrack would leave the ambience off.
  snd_PlaySpecialTrack(nullptr);  // a second one: the switch was remembered once
  // No decision while the special track plays, whatever the place.
  fs().geb = Building(2, 18);
  Jump(50000);
  fs().draws = {0};
  Frame();
  EXPECT_EQ(snd_CurrentTrack(), snd_SpecialTrack());
  snd_EndSpecialTrack();
  EXPECT_EQ(snd_AmbienceOn, 1) << "restored";
}

TEST_F(SndMusic, SpecialWithoutNameLowersTheMusic) {
  snd_AmbienceOn = 1;
  snd_PlaySpecialTrack(nullptr);
  uint32_t start = tb_Ticks;
  // 155 ticks of 13 ms are 2015 ms, by when the music must be down at 0.4; the way back gets 231
  // ticks, 3003 ms. Setting the clock is enough, as music_Step takes the fade from the ticks.
  tb_Ticks = start + 155;
  music_Step();
  EXPECT_NEAR(music_Modifier(), 0.4f, 0.001f);
  snd_EndSpecialTrack();
  EXPECT_EQ(snd_AmbienceOn, 1);
  tb_Ticks = start + 155 + 231;
  music_Step();
  EXPECT_NEAR(music_Modifier(), 1.0f, 0.001f);
}

TEST_F(SndMusic, SwitchedOffOrSilentDirectorDoesNothing) {
  // Each case leaves the other setting usable, so either one must stop the director by itself.
  for (auto [on, amount] : std::vector<std::pair<int, float>>{{0, 0.5f}, {1, 0.0f}}) {
    snd_Reset();
    snd_MusicOn = on;
    snd_MusicAmount = amount;
    Frame();
    EXPECT_EQ(snd_CurrentTrack(), nullptr);
  }
}

}  // namespace
