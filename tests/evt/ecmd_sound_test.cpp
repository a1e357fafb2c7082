// The sound commands of scripts on the sample layer with the mixer driven
// by hand: only scripts of the shown location make sound, waiting for a
// sample, positioned and plain samples, bank handles and the speaker
// constants.
#include <unistd.h>

#include "d3snd.h"
#include "evt_fixture.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "sound_util.h"

namespace {

using namespace evt_test;

// Counts calls of the hook on its own, so a test can show that no speech was queued at all.
int g_queued;
// Takes the place of the voice queue and writes its arguments into g_out, in order with the
// script's own output. A missing bank is shown as "-" instead of being read.
int Queue(int speaker, sb_Bank* bank, const char* name, int variation, int delay) {
  g_queued++;
  g_out.push_back("queue " + std::to_string(speaker) + " " + (bank ? bank->name : "-") + " " + name + " " +
                  std::to_string(variation) + " " + std::to_string(delay));
  return 1;
}

// Opens the sound layers from the bottom up, with one bank holding the single sample "ton".
// Nothing is mixed in the background, so a sample moves on only when a test calls su_Mix.
class SoundCommands : public EvtTest {
 protected:
  std::string dir;
  void SetUp() override {
    EvtTest::SetUp();
    if (HasFatalFailure()) return;
    // The driver is chosen before sfx_Startup, which opens the output with it.
    pa_SetDriver("manual");
    ASSERT_EQ(sfx_Startup(), 0);
    dir = su_TempDir();
    ASSERT_EQ(sbf_Write(dir + "/test.sbf", "Test", {sbf_Item{"ton", 1, {sbf_Image{SBF_WAVE, su_DcWav(9000, 4410)}}}}),
              0);
    ASSERT_EQ(sb_Init(10000000, 16, 2, 16, 44100), 0);
    sb_SetDirectory(dir.c_str());
    ASSERT_NE(sb_LoadSampleBank("test.sbf", 1), nullptr);
    ASSERT_EQ(d3snd_Open(8), 1);
    ASSERT_EQ(ecmd_ImportSound(), 1);
    ecmd_QueueVoice = Queue;
    g_queued = 0;
  }
  // Closes the layers in reverse order. The hook and the driver choice are globals and are put
  // back, so that later tests do not run into them.
  void TearDown() override {
    ecmd_QueueVoice = nullptr;
    d3snd_Close();
    sb_Close();
    sfx_Shutdown();
    pa_SetDriver(nullptr);
    unlink((dir + "/test.sbf").c_str());
    rmdir(dir.c_str());
    EvtTest::TearDown();
  }
  // Counts the voices that sound at this moment; a sample that has ended or was stopped no longer
  // counts.
  static int Playing() {
    int n = 0;
    for (int i = 0; i < sb_VoiceCount(); i++) n += sb_SamplePlaying(sb_GetVoice(i)) ? 1 : 0;
    return n;
  }
};

TEST_F(SoundCommands, OnlyTheShownLocationMakesSound) {
  const char* text =
      "void main() { Out(PlaySample(\"ton\", 1)); SpeechQueued(3, GetSampleBankHandle(\"test\"), \"Hallo\", 2, 100); }";
  evt_t* s = Load("raum.esc", text);
  ASSERT_NE(s, nullptr);
  // A room script bound to its universe goes on after the player left.
  s->Location = 5;
  s->UniverseBound = 1;
  s->Universe = d3_CurUniverse;
  evt_CurLocation = 7;
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  // PlaySample gives 0 instead of a voice handle, and g_out has no "queue" line.
  EXPECT_EQ(g_out, (std::vector<std::string>{"0"}));
  EXPECT_EQ(g_queued, 0);
  EXPECT_EQ(Playing(), 0);

  g_out.clear();
  // The first script has ended, so the same text is loaded again, now with its location equal to
  // the shown one.
  s = Load("raum.esc", text);
  s->Location = 5;
  evt_CurLocation = 5;
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  ASSERT_EQ(g_out.size(), 2u);
  EXPECT_NE(g_out[0], "0") << "a voice handle";
  // The script asked for "test" and got the bank named "Test": bank names are found without regard
  // to case.
  EXPECT_EQ(g_out[1], "queue 3 Test Hallo 2 100");
  EXPECT_EQ(Playing(), 1);
}

TEST_F(SoundCommands, WaitForSampleWaitsOnlyInSingleStep) {
  evt_CurLocation = -1;
  evt_t* s = Load("warte.esc", "void main() { int v; v = PlaySample(\"ton\", 1); WaitForSample(v); Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  evt_Update();
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"1"})) << "normal steps go on while it plays";
  ASSERT_EQ(Playing(), 1);
  // Stops the voice of the first part and mixes a little, so that Playing() below counts only the
  // sample of the second part.
  for (int i = 0; i < sb_VoiceCount(); i++) sb_StopSample(sb_GetVoice(i), 0);
  su_Mix(64);

  g_out.clear();
  s = Load("warte.esc", "void main() { int v; #singlestep v = PlaySample(\"ton\", 1); WaitForSample(v); Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  // No mixing happens between these updates, so the sample cannot end, however many frames pass.
  for (int i = 0; i < 5; i++) evt_Update();
  EXPECT_TRUE(g_out.empty()) << "waits while the sample plays";
  // The sample was made with 4410, and the extra 64 carry the mixer past its last value.
  su_Mix(4410 + 64);   // the sample plays to its end
  // The voice's end is taken in before the script gets its next turn; only then can WaitForSample
  // let it go on.
  sb_Update();
  ASSERT_EQ(Playing(), 0);
  evt_Update();
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"1"}));
}

TEST_F(SoundCommands, PlaySample3DPlaysOnceAtTheObjectOtherwisePlain) {
  evt_CurLocation = -1;
  d3_Object* far = SpawnObject(D3_KIND_POINT, "fern");
  d3_LinkObject(far);
  d3_SetObjectPosition3f(far, 0, 0, 50000);   // far beyond any hearing range
  // The handle is made by hand and passed to main as its argument o, so the script needs no lookup
  // by name.
  const int32_t h = evt_NewHandle(EVT_H_OBJECT, far);
  ASSERT_NE(h, 0);
  evt_t* s = Load("drei.esc", "void main(int o, int loops) { Out(PlaySample3D(o, 1000, \"ton\", loops)); }");
  ASSERT_EQ(evt_RunScript(s, {h, 1}), 1);
  RunToEnd(s);
  EXPECT_EQ(Playing(), 0) << "once at the object: out of range, so silent";
  // The first run has ended its script, so the text is loaded again before it can run with loops =
  // 2.
  s = Load("drei.esc", "void main(int o, int loops) { Out(PlaySample3D(o, 1000, \"ton\", loops)); }");
  ASSERT_EQ(evt_RunScript(s, {h, 2}), 1);
  RunToEnd(s);
  ASSERT_EQ(Playing(), 1) << "twice: a plain sample, heard wherever the object is";
  for (int i = 0; i < sb_VoiceCount(); i++) {
    if (sb_SamplePlaying(sb_GetVoice(i))) {
      EXPECT_EQ(sb_GetVoice(i)->loop_count, 2);
    }
  }
  // The handle is given back before its object is disposed of, so it never refers to a dead
  // object.
  evt_FreeHandle(h);
  d3_DisposeObject(far);
}

TEST_F(SoundCommands, BanksByHandleAndSpeakerConstants) {
  evt_CurLocation = -1;
  // The thirteen outputs match the expected list in order: five lookups and calls, then eight
  // constants. StopSample gets a number that is no voice handle, and the script must simply run
  // on. After KillSampleBank the name is no longer found, which gives the fifth value, 0.
  evt_t* s = Load("bank.esc",
                  "void main() { int b; b = GetSampleBankHandle(\"TEST\"); Out(b != 0); Out(GetSampleHandle(b, \"ton\") != 0);"
                  " Out(GetSampleHandle(b, \"fehlt\")); Out(PlaySampleHandle(b, \"ton\"));"
                  " StopSample(12345); KillSampleBank(b); Out(GetSampleBankHandle(\"Test\"));"
                  " Out(SND_W2); Out(SND_W1); Out(SND_M1); Out(SND_M2); Out(SND_M3); Out(SND_HS); Out(SND_NONE);"
                  " Out(SND_VAR); }");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  // The start's own result: 0 when it started.
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1", "0", "0", "0", "-1", "-2", "-5", "-4", "-3", "-6", "-7",
                                               "-8"}));
  EXPECT_EQ(sb_FindSampleBank("Test"), nullptr) << "its last reference released, the bank is gone";
}

}  // namespace
