/*
 * Checks how kalMaterialInfo flattens a material and its texture tree into a 68-byte block plus
 * 184-byte records, and how it hashes them. The tests build scene-graph states, pass them through
 * setMaterial and setTextureState, then often read the result back as raw 32-bit words, so a moved
 * or resized field shows up as a wrong word. The helpers at the top supply small images, texture
 * states and word access. Further tests cover trees that share maps, loop back or grow too large,
 * and the state left by copies and moves.
 */
#include <KalKernel/kalMaterialInfo.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzTextureState.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kal {

/// Reaches the private hash helpers, whose values are fixed by stored data.
struct kalMaterialInfoAccess {
  static unsigned hash(const char* data, int length) { return kalMaterialInfo::hash(data, length); }
  static unsigned addHash(const char* data, int length, unsigned& running) {
    return kalMaterialInfo::addHash(data, length, running);
  }
  /// The block's 17 words as they lie in memory.
  static std::vector<std::uint32_t> words(const kalMaterialInfo& info) {
    // Seventeen 4-byte words make the 68 bytes copied below; memcpy gives the bit patterns
    // whatever the fields' types.
    std::vector<std::uint32_t> out(17);
    EXPECT_EQ(info.getSize(), 68);
    std::memcpy(out.data(), info.getPtr(), 68);
    return out;
  }
};

namespace {

using qz::qzPointer;
using qz::qzTexture;
using Access = kalMaterialInfoAccess;

std::uint32_t bits(float value) {
  std::uint32_t word = 0;
  std::memcpy(&word, &value, 4);
  return word;
}

// Offsets count bytes from the start of the record; offset plus 4 must stay within its 184 bytes.
std::uint32_t wordAt(const kalMaterialInfo::TextureInfo& info, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(&info) + offset, 4);
  return word;
}

qzPointer<qz::qzImage> image(const char* name) {
  return new qz::qzImage(qz::qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{1, 2, 3, 4}, name);
}

std::uint32_t idOf(const qz::qzImage* image) { return std::uint32_t(image->getResourceID()); }

// Null entries are passed on to addTexture as they are. The caller owns the returned state, and
// where only get() is used on the result it dies at the end of that statement.
qzPointer<qz::qzTextureState> stateOf(std::initializer_list<qzTexture*> textures) {
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  for (qzTexture* texture : textures) state->addTexture(texture);
  return state;
}

TEST(MaterialInfoHash, ElfHashOfBytesAndStrings) {
  // Each byte is added to 16 times the running value: 97, then 97 * 16 + 98 = 1650, then 1650 * 16
  // + 99 = 26499.
  EXPECT_EQ(Access::hash("abc", 3), 26499u);
  // Length 0 means up to the terminating zero, while a negative length hashes no bytes at all.
  EXPECT_EQ(Access::hash("abc", 0), 26499u);
  EXPECT_EQ(Access::hash("abc", -1), 0u);
  unsigned running = 0;
  EXPECT_EQ(Access::addHash("abc", 3, running), 26499u);
  EXPECT_EQ(running, 26499u);
  EXPECT_EQ(Access::addHash("", 0, running), 26499u);
  EXPECT_EQ(Access::addHash("x", -4, running), 26499u);
  // Continuing a running value equals hashing the joined bytes.
  unsigned split = 0;
  Access::addHash("ab", 2, split);
  Access::addHash("c", 1, split);
  EXPECT_EQ(split, 26499u);
  // Bytes above 127 are taken unsigned, and the result stays below 2^28.
  const char high[] = {char(0xFF), char(0xFE), char(0x80), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
  EXPECT_LT(Access::hash(high, 8), 1u << 28);
  EXPECT_EQ(Access::hash(high, 1), 0xFFu);
}

TEST(MaterialInfoHash, DefaultDescriptionHashesToZero) {
  kalMaterialInfo info;
  EXPECT_EQ(info.buildHash(), 0u);
  EXPECT_EQ(info.getTextureCount(), 0);
}

TEST(MaterialInfo, GoldenBlockAndRecordsOfGlowingMixAndCube) {
  qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
  material->setSpecular(Wm4::ColorRGB(1.0f, 0.0f, 0.5f));
  material->setSpecularLevel(2.0f);
  material->setGlow(true);

  qzPointer<qz::qzImage> a = image("a"), b = image("b");
  // The missing third face must come out as id 0, not as the -1 used for an absent map.
  qzPointer<qz::qzImage> faces[6] = {image("f0"), image("f1"), nullptr, image("f3"), image("f4"), image("f5")};
  qz::qzImage* const rawFaces[6] = {faces[0].get(), faces[1].get(), nullptr, faces[3].get(), faces[4].get(), faces[5].get()};
  qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
  mix->getMixAmount() = 0.5f;
  mix->getColor1() = Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
  mix->getMap1() = new qzTexture("A", a.get());
  mix->getMap2() = new qzTexture("B", b.get());
  mix->getMap2()->setTiling(3);
  qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture("cube", rawFaces);

  kalMaterialInfo info;
  info.setMaterial(material.get());
  // The null slot between the two textures adds no record.
  info.setTextureState(stateOf({cube.get(), nullptr, mix.get()}).get());

  const std::vector<std::uint32_t> block = Access::words(info);
  // Five rows of three words, then the glow flag and the record count, make 17.
  const std::vector<std::uint32_t> expected = {
      0, 0, 0,                                               // emissive
      bits(material->getAmbient()[0]), bits(material->getAmbient()[1]), bits(material->getAmbient()[2]),
      bits(0.25f), bits(0.5f), bits(0.75f),                  // diffuse
      bits(1.0f), bits(0.0f), bits(0.5f),                    // specular
      bits(2.0f), bits(material->getAlpha()), bits(material->getShininess()),
      1,                                                     // glow
      4};                                                    // cube, mix, map 1, map 2
  EXPECT_EQ(block, expected);

  const auto& records = info.getTextures();
  ASSERT_EQ(records.size(), 4u);
  // Word 64 tells the kind of texture, here 6 for a cube, 1 for a mix and 0 for a plain map; word
  // 72 is the image id, which is -1 for the cube.
  EXPECT_EQ(wordAt(records[0], 64), 6u);
  EXPECT_EQ(wordAt(records[0], 72), 0xFFFFFFFFu);
  const std::uint32_t cubeIds[6] = {idOf(faces[0].get()), idOf(faces[1].get()), 0, idOf(faces[3].get()),
                                    idOf(faces[4].get()), idOf(faces[5].get())};
  // Six face ids fill bytes 156 to 179, so the falloff word follows at 180 and ends the record at
  // 184.
  for (int face = 0; face < 6; ++face) EXPECT_EQ(wordAt(records[0], 156 + 4 * face), cubeIds[face]) << face;
  EXPECT_EQ(wordAt(records[0], 180), 0xFFFFFFFFu);  // falloff mode's "else"

  // The mix record carries its maps' image ids, -1 for the absent mix map.
  EXPECT_EQ(wordAt(records[1], 64), 1u);
  EXPECT_EQ(wordAt(records[1], 76), bits(0.5f));
  EXPECT_EQ(wordAt(records[1], 80), idOf(a.get()));
  EXPECT_EQ(wordAt(records[1], 84), idOf(b.get()));
  EXPECT_EQ(wordAt(records[1], 88), 0xFFFFFFFFu);
  EXPECT_EQ(wordAt(records[1], 92), bits(1.0f));
  EXPECT_EQ(wordAt(records[1], 124), 0xFFFFFFFFu);
  EXPECT_EQ(wordAt(records[1], 128), 0xFFFFFFFFu);
  for (std::size_t offset = 156; offset < 180; offset += 4) EXPECT_EQ(wordAt(records[1], offset), 0u);

  // Then the maps, in order, as plain records with their own images.
  EXPECT_EQ(wordAt(records[2], 64), 0u);
  EXPECT_EQ(wordAt(records[2], 72), idOf(a.get()));
  EXPECT_EQ(wordAt(records[3], 72), idOf(b.get()));
  EXPECT_EQ(wordAt(records[3], 52), 3u);
  EXPECT_EQ(wordAt(records[3], 80), 0xFFFFFFFFu);

  // The hash runs over the block and every record.
  unsigned running = 0;
  // Order matters to a running hash: the 68-byte block goes first, then four records of 184 bytes,
  // 804 bytes in all.
  Access::addHash(reinterpret_cast<const char*>(block.data()), 68, running);
  for (const auto& record : records) Access::addHash(reinterpret_cast<const char*>(&record), 184, running);
  EXPECT_EQ(info.buildHash(), running);
}

TEST(MaterialInfo, UnknownCompoundTypeYieldsNoRecordAndSaysSo) {
  qzPointer<qz::qzImage> a = image("a");
  qzPointer<qzTexture> odd = new qzTexture("odd", a.get(), qzTexture::CT_3D);
  qzPointer<qzTexture> plain = new qzTexture("plain", a.get());
  kalMaterialInfo info;
  // Capturing has to begin before setTextureState, which prints the message while it builds the
  // records.
  testing::internal::CaptureStdout();
  info.setTextureState(stateOf({odd.get(), plain.get()}).get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown texture type\n");
  EXPECT_EQ(info.getTextureCount(), 1);
  ASSERT_EQ(info.getTextures().size(), 1u);
  EXPECT_EQ(info.getTextures()[0].imageId, std::int32_t(idOf(a.get())));
}

TEST(MaterialInfo, TreeReferringBackToItselfEndsAndCountsMatch) {
  // A loaded file may link a mix map back to its parent, or two falloff
  // textures to each other.
  qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
  qzPointer<qz::qzFalloffTexture> falloff = new qz::qzFalloffTexture();
  // Links to a texture already on the path from the root are dropped, so mix under itself and mix
  // under falloff add nothing: 1 mix + 1 falloff + 1 plain map = 3.
  mix->getMap1() = mix.get();
  mix->getMap2() = falloff.get();
  falloff->getMap1() = mix.get();
  falloff->getMap2() = new qzTexture();
  kalMaterialInfo info;
  info.setTextureState(stateOf({mix.get()}).get());
  EXPECT_EQ(info.getTextureCount(), 3);  // mix, falloff, the plain map
  ASSERT_EQ(info.getTextures().size(), 3u);
  EXPECT_EQ(info.getTextures()[1].compoundType, 2);
  EXPECT_EQ(info.getTextures()[2].compoundType, 0);
  // Break the cycles: the pointers keep each other alive.
  mix->getMap1() = nullptr;
  falloff->getMap1() = nullptr;
}

// Levels of mix textures whose three maps are all the texture one level
// down, over one plain texture: level k unfolds to (3^(k+1) - 1) / 2
// records, one per path.
qzPointer<qz::qzTextureState> sharedMixes(int levels) {
  qzPointer<qzTexture> below = new qzTexture();
  // Each level contributes its own record plus three copies of the level below: 1, 4, 13, 40, 121,
  // 364. The objects themselves grow by just one per level.
  for (int level = 0; level < levels; ++level) {
    qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
    mix->getMap1() = below;
    mix->getMap2() = below;
    mix->getMixMap() = below;
    below = mix.get();
  }
  return stateOf({below.get()});
}

TEST(MaterialInfo, SharedMapsUnfoldUpToTheBoundAndAreRefusedPastIt) {
  struct Case {
    int levels;
    bool described;
    int records;
  };
  // 5 levels: 364 records; 6: 1093, past the bound; 13 made 797,161 records
  // (147 MB), 20 overflowed the count.
  const Case cases[] = {{5, true, 364}, {6, false, 0}, {13, false, 0}, {40, false, 0}};
  // Refusal leaves count and records at zero instead of a partial list. The 40-level case can
  // finish only if expansion stops at the bound, since its full tree has more than 10^19 records.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    kalMaterialInfo info;
    EXPECT_EQ(info.setTextureState(sharedMixes(c.levels).get()), c.described);
    EXPECT_EQ(info.getTextureCount(), c.records);
    EXPECT_EQ(info.getTextures().size(), std::size_t(c.records));
  }
  // A chain of maps deeper than the bound is refused without walking it.
  qzPointer<qzTexture> below = new qzTexture();
  for (int level = 0; level < 200000; ++level) {
    qzPointer<qz::qzMixTexture> mix = new qz::qzMixTexture();
    mix->getMap1() = below;
    below = mix.get();
  }
  kalMaterialInfo chain;
  EXPECT_FALSE(chain.setTextureState(stateOf({below.get()}).get()));
  // Released level by level: the chain's own destruction would recurse.
  while (below->getCompoundType() == qzTexture::CT_MIX) {
    // next must take its reference before the link is cleared, or the rest of the chain would be
    // destroyed here. Assigning it to below then frees just the one upper mix.
    qzPointer<qzTexture> next = static_cast<qz::qzMixTexture*>(below.get())->getMap1();
    static_cast<qz::qzMixTexture*>(below.get())->getMap1() = nullptr;
    below = next;
  }
}

TEST(MaterialInfo, IdAndNameAreNotDescribed) {
  // Everything but id and name is the same on both calls. The local material and texture pointers
  // end with the lambda, so the comparisons rest on what the description itself keeps.
  auto describe = [](std::uint32_t id, const char* name) {
    qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
    material->setMaterialId(id);
    material->SetName(name);
    material->setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    kalMaterialInfo info;
    info.setMaterial(material.get());
    qzPointer<qzTexture> plain = new qzTexture();
    info.setTextureState(stateOf({plain.get()}).get());
    return info;
  };
  const kalMaterialInfo one = describe(2, "Steel"), other = describe(9, "Iron");
  EXPECT_EQ(Access::words(one), Access::words(other));
  EXPECT_EQ(one.buildHash(), other.buildHash());
  // Guards against both hashes being equal merely because nothing was described.
  EXPECT_NE(one.buildHash(), kalMaterialInfo().buildHash());
}

TEST(MaterialInfo, MoveTakesRecordsCopyKeepsThem) {
  qzPointer<qzTexture> plain = new qzTexture();
  kalMaterialInfo info;
  info.setTextureState(stateOf({plain.get(), plain.get()}).get());
  // Taken before the move, the copy later serves as the reference for the hash.
  kalMaterialInfo copy(info);
  EXPECT_EQ(copy.getTextures().size(), 2u);
  EXPECT_EQ(info.getTextures().size(), 2u);
  kalMaterialInfo moved(std::move(info));
  EXPECT_EQ(moved.getTextures().size(), 2u);
  EXPECT_TRUE(info.getTextures().empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(moved.getTextureCount(), 2);
  kalMaterialInfo& self = moved;
  // A self-move through a second name must keep the two records and the hash, not clear them as
  // for an ordinary source.
  moved = std::move(self);
  EXPECT_EQ(moved.getTextures().size(), 2u);
  EXPECT_EQ(moved.buildHash(), copy.buildHash());
}

} // namespace
} // namespace kal
