// The figures' savegame section: persons' and carts' figures with their
// action queues survive a write and a read, and a damaged section is
// refused as a whole while the running figures stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ch_figure.h"
#include "ch_game.h"
#include "ch_room.h"
#include "scene_fio.h"
#include "scene_fixture.h"
#include "vfs.h"

namespace {

constexpr int kRecord = 255;  // bytes of one figure record
// Used both as the building's Prot and as the index into init_UniverseTab, so one constant keeps
// the two in step.
constexpr int kBuildingProt = 2;

// Build sets up the running figures, Save turns them into bytes, and Load hands bytes back to the
// reader. Load alone does not replace the running figures; a test has to call ch_CommitFigures
// afterwards to see the result.
class FigureSave : public SceneFigures {
 protected:
  // The file is closed before it is read back. If it can't be opened the result is empty, which
  // the tests assert against before using any offset.
  std::vector<uint8_t> Save() {
    t_vfs_file* f = vfs_Tfopen("figures.sav", "wbn", vfs_root);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    EXPECT_EQ(ch_SaveFigures(f), 1) << err_LastMessage();
    vfs_fclose(f);
    return Read("figures.sav");
  }
  int Load(std::vector<uint8_t> bytes) {
    // data() of an empty vector may be null, so one zero byte gives the memory file a real buffer.
    if (bytes.empty()) bytes.push_back(0);
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
    // -1 keeps a file that failed to open apart from the reader's own 0, so it can't pass as a
    // refused section.
    if (!f) return -1;
    int ok = ch_LoadFigures(f);
    vfs_fclose(f);
    return ok;
  }
  // Two persons (the second hidden, the first holding a box), a cart
  // pulled for the first, and queued work for both.
  void Build() {
    // Building 777 is mapped to universe 4, the same pair that the queued CH_ACT_UNIVERSE action
    // below carries.
    GebaeudeInst& g = lpGebaeudeINST[0];
    g.Prot = kBuildingProt;
    g.GebID = 777;
    init_UniverseTab[kBuildingProt] = 4;
    anna = Person(3, 5003);
    bert = Person(9, 5009);
    anna->Figur = ch_CreatePersonFigure(anna, "mann_MANN", 0, nullptr, nullptr);
    bert->Figur = ch_CreatePersonFigure(bert, "frau_FRAU", 0, nullptr, nullptr);
    ASSERT_NE(anna->Figur, 0u) << err_LastMessage();
    ASSERT_NE(bert->Figur, 0u) << err_LastMessage();
    const float at[3] = {40, 0, -25};
    ASSERT_EQ(ch_SetPos(anna->Figur, at), 1);
    ch_AttachObject(ch_FromHandle(anna->Figur), CH_PLACE_RIGHT, "kiste");
    ASSERT_EQ(ch_SetVisible(bert->Figur, 0), 1);
    // No figure is asked for here: creating the cart object has to give it one, as the check on
    // its Figur shows.
    cart = gm_CreateObjekt(anna->PlayerID, OBJ_CART_SMALL, 1);
    ASSERT_NE(cart, nullptr);
    ASSERT_NE(uint32_t{cart->Figur}, 0u) << err_LastMessage();
    ch_t* a = ch_FromHandle(anna->Figur);
    // The wait goes in first so that it heads the queue; the tests recognise an intact queue by
    // its 25.
    ASSERT_NE(ch_AddAction(a, CH_ACT_WAIT, 25), nullptr);
    ASSERT_NE(ch_AddAction(a, CH_ACT_UNIVERSE, 4, 777, -1), nullptr);
    ASSERT_EQ(ch_PlayAnimation(bert->Figur, "winken", 2), 1);
    ASSERT_NE(ch_AddAction(ch_FromHandle(cart->Figur), CH_ACT_WALK, 12, 9, 0), nullptr);
  }
  // What the savegame reader does to the model before the figures commit.
  void ForgetLinks() {
    // With the handles zeroed, any handle found after the commit must have been set by the load
    // and not left over from Build.
    anna->Figur = bert->Figur = 0;
    cart->Figur = 0;
  }
  PlayerRecord *anna = nullptr, *bert = nullptr;
  ObjektInst* cart = nullptr;
};

TEST_F(FigureSave, PersonsCartsAndTheirQueuesComeBack) {
  Build();
  // The slots are noted now because ForgetLinks clears the handles they are looked up through.
  const int anna_slot = ch_FromHandle(anna->Figur)->Slot, bert_slot = ch_FromHandle(bert->Figur)->Slot;
  const int cart_slot = ch_FromHandle(cart->Figur)->Slot;
  std::vector<uint8_t> bytes = Save();
  ASSERT_FALSE(bytes.empty());
  int32_t persons, carts;
  memcpy(&persons, bytes.data(), 4);
  // The cart count follows the person count and two person records: 4 + 2 * 255 = byte 514.
  memcpy(&carts, bytes.data() + 4 + 2 * kRecord, 4);
  EXPECT_EQ(persons, 2);
  EXPECT_EQ(carts, 1);
  // Two counts and three records make 8 + 765 = 773 bytes. The queue after them is written at its
  // full size, 242 bytes an entry, however few entries are in use.
  EXPECT_EQ(bytes.size(), 8u + 3u * kRecord + CH_QUEUE_SIZE * 242u);

  // The map of buildings to universes belongs to the run: after the load a
  // move into the building names the universe it has now.
  init_UniverseTab[kBuildingProt] = 6;
  ForgetLinks();
  ASSERT_EQ(Load(bytes), 1) << err_LastMessage();
  ch_CommitFigures();

  ch_t* a = ch_FromHandle(anna->Figur);
  ch_t* b = ch_FromHandle(bert->Figur);
  ch_t* c = ch_FromHandle(cart->Figur);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->Slot, anna_slot);
  EXPECT_EQ(b->Slot, bert_slot);
  EXPECT_EQ(c->Slot, cart_slot);
  EXPECT_STREQ(a->Mesh->Name, "sp_5003");
  EXPECT_STREQ(b->Mesh->Name, "sp_5009");
  // A cart's mesh is named by its ObjID, where a person's is named by the player id.
  EXPECT_STREQ(c->Mesh->Name, ("sp_" + std::to_string(cart->ObjID)).c_str());
  EXPECT_EQ(a->Mesh->GameRecord, anna);
  EXPECT_EQ(c->Mesh->GameRecord, cart);
  EXPECT_STREQ(a->Model, "mann_MANN");
  EXPECT_STREQ(b->BaseName, "frau");
  EXPECT_STREQ(b->MotionSet, "FRAU");
  EXPECT_NEAR(a->Mesh->Position[0], 40, 1e-3);
  EXPECT_NEAR(a->Mesh->Position[2], -25, 1e-3);
  EXPECT_STREQ(a->RightHandName, "kiste");
  EXPECT_NE(a->RightHand, nullptr);
  EXPECT_TRUE(b->Flags & CH_F_HIDDEN);
  EXPECT_EQ(b->Mesh->Kind, D3_KIND_HIDDEN);
  EXPECT_FALSE(a->Flags & CH_F_HIDDEN);
  ASSERT_NE(c->Cart, nullptr);
  EXPECT_NE(c->Cart->Object, nullptr);

  ASSERT_NE(a->Queue, nullptr);
  EXPECT_EQ(a->Queue->Type, CH_ACT_WAIT);
  EXPECT_EQ(a->Queue->Data[0], 25);
  ch_Action* move = ch_NextAction(a->Queue);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->Type, CH_ACT_UNIVERSE);
  // Queued and saved as 4; the 6 can only come from the table as it stood at load time.
  EXPECT_EQ(move->Data[0], 6);
  EXPECT_EQ(move->Data[1], 777);
  EXPECT_EQ(ch_NextAction(move), nullptr);
  ASSERT_NE(b->Queue, nullptr);
  EXPECT_EQ(b->Queue->Type, CH_ACT_PLAY);
  EXPECT_STREQ(b->Queue->Name, "winken");
  EXPECT_EQ(b->Queue->Data[0], 2);
  ASSERT_NE(c->Queue, nullptr);
  EXPECT_EQ(c->Queue->Type, CH_ACT_WALK);
  EXPECT_EQ(c->Queue->Data[0], 12);
  EXPECT_EQ(c->Queue->Data[1], 9);
  // Two persons and one cart: the loaded figures take the place of the old ones and are not added
  // to them.
  EXPECT_EQ(ch_CountCharacters(-1, 1), 3);
}

TEST_F(FigureSave, ADamagedSectionIsRefusedAndChangesNothing) {
  Build();
  const std::vector<uint8_t> good = Save();
  ASSERT_FALSE(good.empty());
  const size_t queue = 8 + 3 * kRecord;
  auto i32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { memcpy(b.data() + at, &v, 4); };
  // Offsets follow the saved layout. A record begins with its slot, so the first two slots lie at
  // bytes 4 and 259, and the first model name at 4 + 46 = 50. The cut at 359 falls in the second
  // person's record, the one at 516 halfway through the cart count, and the one at 1773 in the
  // fifth queue entry.
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the queue's offset is
    // passed as an argument.
    void (*spoil)(std::vector<uint8_t>&, size_t queue);
    const char* message;
  } cases[] = {
      {"more persons than slots", [](std::vector<uint8_t>& b, size_t) { int32_t v = 769; memcpy(b.data(), &v, 4); },
       "ch_LoadFigures(): 769 person figures"},
      {"a slot outside the table", [](std::vector<uint8_t>& b, size_t) { int32_t v = 768; memcpy(b.data() + 4, &v, 4); },
       "a figure slot outside the table"},
      {"a negative slot", [](std::vector<uint8_t>& b, size_t) { int32_t v = -1; memcpy(b.data() + 4, &v, 4); },
       "a figure slot outside the table"},
      {"two figures in one slot",
       [](std::vector<uint8_t>& b, size_t) { memcpy(b.data() + 4 + kRecord, b.data() + 4, 4); }, "two figures in one slot"},
      {"a figure without a model", [](std::vector<uint8_t>& b, size_t) { b[4 + 46] = 0; }, "a figure without a model"},
      {"cut inside a record", [](std::vector<uint8_t>& b, size_t) { b.resize(4 + kRecord + 100); },
       "the file ends inside a figure record"},
      {"cut before the carts", [](std::vector<uint8_t>& b, size_t) { b.resize(4 + 2 * kRecord + 2); },
       "the file ends before the figures"},
      {"cut inside the queue", [](std::vector<uint8_t>& b, size_t q) { b.resize(q + 1000); },
       "the file ends inside the action queue"},
      {"an entry linked to itself",
       [](std::vector<uint8_t>& b, size_t q) {
         // Entry 0 is the first queued: its next link is the last word.
         int32_t self = 0;
         // The queue starts at 773, so this link lies at 773 + 242 - 4 = 1011, and a 0 there makes
         // entry 0 its own successor.
         memcpy(b.data() + q + 242 - 4, &self, 4);
       },
       "an entry linked to itself"},
  };
  (void)i32;
  // ForgetLinks is not called in this test, so these handles must stay valid through every refused
  // load.
  const uint32_t figs[3] = {anna->Figur, bert->Figur, cart->Figur};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes, queue);
    // Two neighbouring cases expect the same message, so a text left from the one before could
    // hide a missing report.
    err_Message("");
    EXPECT_EQ(Load(bytes), 0) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), c.message), nullptr) << c.what << ": " << err_LastMessage();
    // Nothing was staged: the commit leaves the running figures alone.
    ch_CommitFigures();
    for (uint32_t h : figs) EXPECT_NE(ch_FromHandle(h), nullptr) << c.what;
    EXPECT_EQ(ch_CountCharacters(-1, 1), 3) << c.what;
    EXPECT_EQ(ch_FromHandle(anna->Figur)->Queue->Data[0], 25) << c.what;
  }
}

TEST_F(FigureSave, AFigureWhosePersonIsGoneIsDroppedWithItsActions) {
  Build();
  const std::vector<uint8_t> bytes = Save();
  ForgetLinks();
  // The savegame's persons no longer hold the first one.
  bert->Slot = GM_NO_SLOT;
  // The bytes are undamaged, so the load succeeds; a missing person is no reason to refuse the
  // section.
  ASSERT_EQ(Load(bytes), 1) << err_LastMessage();
  err_Message("");
  ch_CommitFigures();
  // The first person and the cart remain.
  EXPECT_EQ(ch_CountCharacters(-1, 1), 2);
  EXPECT_EQ(ch_GetCharacterByName("sp_5009"), nullptr);
  EXPECT_NE(ch_GetCharacterByName("sp_5003"), nullptr);
  // Its motion entry went with it.
  int plays = 0;
  // The dropped figure's own list can't be followed any more, so the whole table is searched.
  // Build queues just one CH_ACT_PLAY, the dropped person's "winken", so any hit would be a
  // leftover of it.
  for (int i = 0; i < CH_QUEUE_SIZE; i++) plays += ch_ActionQueue[i].Handler && ch_ActionQueue[i].Type == CH_ACT_PLAY;
  EXPECT_EQ(plays, 0);
}

}  // namespace
