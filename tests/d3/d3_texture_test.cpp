/*
 * Checks the bookkeeping of the texture table without creating a display device: which loads share
 * an entry, which become copies, and who owns the picture as references go. Tests that need
 * pictures write them first and then call Mount, whose argument is the number of table entries.
 * Entries are told apart by name, alpha, format bits and scroll byte, and a copy refers to its
 * base by table index. Loads are paired with releases, because d3ts_InUse falling to 0 is how
 * several tests show that no entry is left behind.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d3_asset_fixture.h"

namespace {

using TextureStock = D3Assets;

TEST_F(TextureStock, SharingByNameAndDrawingMode) {
  Write("textures/sub/WAND.BMP", Square(32));
  Mount(16);
  d3_Texture* a = d3ts_Load("wand", 255, 0, 0);
  ASSERT_NE(a, nullptr) << "found anywhere below the texture folder, whatever the case";
  EXPECT_EQ(a->Size, 32);
  // For an entry that owns its picture this is the texel count less one, here 1023; a copy uses
  // the same field for its base's index.
  EXPECT_EQ(a->SizeMask, 32 * 32 - 1);
  EXPECT_EQ(d3ts_Index(a), 0) << "opaque entries come from the start of the table";
  EXPECT_EQ(d3ts_Load("WAND", 255, 0, 0), a);
  EXPECT_EQ(a->RefCount, 2);
  d3_Texture* half = d3ts_Load("WAND", 128, 0, 0);
  ASSERT_NE(half, nullptr);
  EXPECT_NE(half, a);
  EXPECT_EQ(d3ts_Index(half), 15) << "transparent entries gather at the end";
  EXPECT_TRUE(half->Flags & D3TS_COPY);
  EXPECT_EQ(half->SizeMask, d3ts_Index(a)) << "a copy names its base";
  EXPECT_EQ(half->Device, a->Device);
  // Another scroll byte, two-sided bit or environment bit is another copy.
  d3_Texture* scroll = d3ts_Load("WAND", 255, 0, 0x21);
  d3_Texture* env = d3ts_Load("WAND", 255, 1, 0);
  EXPECT_NE(scroll, a);
  EXPECT_EQ(scroll->Scroll, 0x21);
  EXPECT_NE(env, a);
  EXPECT_TRUE(env->Flags & D3TS_ENVMAP);
  // Five loads but four entries: the second opaque load only raised the count of a.
  EXPECT_EQ(d3ts_InUse, 4);
  // a is listed twice for its two references. It goes first, while three copies still live, so the
  // picture has to change owner on the way to 0.
  for (d3_Texture* t : {a, a, half, scroll, env}) d3ts_Release(t);
  EXPECT_EQ(d3ts_InUse, 0);
}

TEST_F(TextureStock, TheLastReferenceOfABaseHandsThePictureToItsCopy) {
  Write("textures/WAND.BMP", Square(16));
  Mount(8);
  d3_Texture* base = d3ts_Load("WAND", 255, 0, 0);
  d3_Texture* copy1 = d3ts_Load("WAND", 100, 0, 0);
  d3_Texture* copy2 = d3ts_Load("WAND", 50, 0, 0);
  ASSERT_TRUE(base && copy1 && copy2);
  // Kept for later, since copy2's own SizeMask holds the base's index until it takes over the
  // picture; for 16 x 16 the mask is 255.
  int mask = base->SizeMask;
  d3ts_Release(base);
  EXPECT_EQ(base->RefCount, 0);
  // Transparent entries fill the table from its end: copy2 lies before copy1.
  ASSERT_LT(d3ts_Index(copy2), d3ts_Index(copy1));
  // In a table of 8, copy1 took index 7 and copy2 index 6, so table order and not load order picks
  // the heir.
  EXPECT_FALSE(copy2->Flags & D3TS_COPY) << "the first live copy owns the picture now";
  EXPECT_EQ(copy2->SizeMask, mask);
  EXPECT_TRUE(copy1->Flags & D3TS_COPY);
  EXPECT_EQ(copy1->SizeMask, d3ts_Index(copy2)) << "the other copies follow the new owner";
  d3ts_Release(copy1);
  d3ts_Release(copy2);
  EXPECT_EQ(d3ts_InUse, 0);
}

TEST_F(TextureStock, AnimatedFamiliesAndTheirFrames) {
  for (int i = 0; i < 3; i++) Write("textures/FEUER_A" + std::to_string(i) + ".BMP", Square(16, (uint8_t)(50 * i)));
  Write("textures/FEUER_A4.BMP", Square(16));  // not reached: frame 3 is missing
  Mount(16);
  // Speed index 10 (one frame per tick) in format bits 2..5.
  d3_Texture* f0 = d3ts_Load("FEUER_A0", 255, 10 << 2, 0);
  ASSERT_NE(f0, nullptr);
  // One load call brought in frames 0 to 2 as three entries.
  EXPECT_EQ(d3ts_InUse, 3);
  EXPECT_EQ(f0->FrameCount, 3);
  d3_Texture* f2 = d3ts_FindTexture("FEUER_A2");
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f2->Family, f0->Family);
  EXPECT_EQ(f2->Frame, 2);
  EXPECT_EQ(d3ts_FindTexture("FEUER_A4"), nullptr);
  // A frame other than 0 loaded on its own is a plain texture.
  d3_Texture* lone = d3ts_Load("FEUER_A4", 255, 0, 0);
  ASSERT_NE(lone, nullptr);
  // Family -1 marks an entry that belongs to no animation.
  EXPECT_EQ(lone->Family, -1);
  d3ts_Release(lone);

  // An object showing the texture draws frame (time + CRC of its address) mod 3.
  d3_Object* o = SpawnObject(D3_KIND_MESH, "flamme");
  ASSERT_NE(o, nullptr);
  d3_ModelSlot slot = {};
  // tex[0] is the texture the material was given and tex[1] the one drawn; the animation changes
  // only the second, so the family can be looked up afresh each time.
  void* tex[2] = {f0, f0};
  slot.MaterialCount = 1;
  slot.Textures = tex;
  slot.DrawTextures = tex + 1;
  o->Model = &slot;
  const void* addr = o;
  // The CRC runs over the bytes of the pointer, not over the object. With a CRC of 4, time 7 gives
  // 11 % 3 = frame 2.
  uint32_t crc = CalcCrc32(&addr, sizeof(addr));
  for (uint32_t t : {0u, 1u, 2u, 7u, 100u}) {
    d3ts_AnimateObjectTextures(o, t);
    d3_Texture* shown = (d3_Texture*)tex[1];
    EXPECT_EQ(shown->Frame, (t + crc) % 3) << "time " << t;
    EXPECT_EQ(shown->Family, f0->Family);
  }
  // slot and tex live on the stack, so the object lets go of them before it is disposed of.
  o->Model = nullptr;
  d3_DisposeObject(o);
  // Releasing frame 0 releases the whole family.
  d3ts_Release(f0);
  EXPECT_EQ(d3ts_InUse, 0);
}

TEST_F(TextureStock, FormatsFlagsAndRefusals) {
  Write("textures/WASSER_NM.BMP", Square(16));
  Write("textures/GITTER_NS.BMP", Square(16));
  Write("textures/PLAIN.BMP", Square(16));
  std::vector<uint8_t> px(16 * 8 * 3);
  Write("textures/FLACH.BMP", asw_BMP24(16, 8, px));
  Mount(4);
  d3_Texture* nm = d3ts_Load("WASSER_NM", 255, 0, 0);
  d3_Texture* ns = d3ts_Load("GITTER_NS", 255, 0, 0);
  // The key flag travels in the alpha argument above the low byte, so a name without _NS can be
  // keyed too.
  d3_Texture* keyed = d3ts_Load("PLAIN", 255 | D3TS_KEYED, 0, 0);
  ASSERT_TRUE(nm && ns && keyed);
  EXPECT_EQ(nm->PixelFormat, D3TS_FMT_DXT3);
  EXPECT_TRUE(nm->Flags & D3TS_NM);
  EXPECT_EQ(ns->PixelFormat, D3TS_FMT_DXT1);
  EXPECT_TRUE(ns->Flags & D3TS_COLORKEY);
  EXPECT_TRUE(keyed->Flags & D3TS_COLORKEY);
  EXPECT_EQ(d3ts_Load("FLACH", 255, 0, 0), nullptr) << "not square";
  d3_Texture* none = d3ts_Load("FEHLT", 255, 0, 0);
  ASSERT_NE(none, nullptr) << "a missing picture gives an entry without picture";
  EXPECT_EQ(none->Size, 0);
  EXPECT_EQ(d3ts_Upload(none), 0);
  // nm, ns, keyed and none hold the four entries, and the refused FLACH took none. Plain PLAIN
  // differs from the keyed one, so it would need a fifth.
  EXPECT_EQ(d3ts_Load("PLAIN", 255, 0, 0), nullptr) << "the table of 4 is full";
  // The mirror bit stays only on entries that are not opaque; the tint byte
  // repeats into the three channels.
  d3ts_Release(none);
  // 0x3380 splits into alpha 0x80, which is not opaque, and tint byte 0x33. The entry fits only
  // because none was released just before.
  d3_Texture* mirror = d3ts_Load("PLAIN", 0x3380, 0x40, 0);
  ASSERT_NE(mirror, nullptr);
  EXPECT_TRUE(mirror->Flags & D3TS_MIRROR);
  EXPECT_EQ(mirror->Tint, 0x333333u);
  for (d3_Texture* t : {nm, ns, keyed, mirror}) d3ts_Release(t);
}

TEST_F(TextureStock, ScrollOffsetsWrapWithinOne) {
  Mount(4);
  d3ts_UpdateScroll(0);
  d3ts_UpdateScroll(1000);
  // Speed 15 moves 0.0016667 per tick: 1.6667 after 1000 ticks, wrapped.
  EXPECT_NEAR(d3ts_ScrollFwd[0][15], 0.6667f, 1e-3);
  EXPECT_NEAR(d3ts_ScrollBack[0][15], 1 - 0.6667f, 1e-3);
  // Row 1 holds slower speeds: 1000 x 0.00004 = 0.04, which does not reach the wrap.
  EXPECT_NEAR(d3ts_ScrollFwd[1][8], 0.04f, 1e-5) << "the 8th speed is 0.00004";
}

}  // namespace
