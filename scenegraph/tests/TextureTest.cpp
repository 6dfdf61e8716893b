/*
 * Checks textures, their images, and the material and texture states that use them, both in memory
 * and through the object stream. The stream tests build a small object graph, save it at a chosen
 * version, load it back and compare fields, sizes or image bindings with the original. A registry
 * has to be alive before a load, because records become objects through its registered factories.
 * Objects are held by qzPointer, and tests with a TestHolder root finish with releaseHolders,
 * which empties the live holders so that their graphs can be freed.
 */
#include "ImageTestSupport.h"
#include "QzLogCapture.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzMaterialObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace qztest {
namespace {

using qz::qzImage;
using qz::qzPointer;
using qz::qzStreamVersion;
using qz::qzTexture;

// The version used where a test is not about an older record layout.
const qzStreamVersion kCurrent(6, 32);

// The pixel data is side * side * 4 bytes, so side 2 gives 16 and side 256 gives 262144, figures
// the size checks further down rely on. The cast comes first so that the product is computed in
// size_t.
qzPointer<qzImage> rgbaImage(int side, const char* name) {
  return new qzImage(qzImage::IT_RGBA8888, side, side, pattern(std::size_t(side) * side * 4), name);
}

/// The first object of a type among the objects a stream loaded.
template <class T> T* loadedOf(const qz::qzBaseStream& stream) {
  // The dynamic_cast also accepts classes derived from T, so the result is the first match in the
  // stream's object order. It is a plain pointer that adds no reference, and null when nothing
  // matches.
  for (int i = 0; i < stream.GetObjectCount(); ++i)
    if (auto* object = dynamic_cast<T*>(stream.GetObjectAt(i))) return object;
  return nullptr;
}

/// The 32-bit value at `at` bytes after the qzObject part of a record saved
/// alone (after the top-level marker).
std::int32_t ownField(const std::string& bytes, const qz::qzObject& object, qzStreamVersion version, std::size_t at) {
  // The size of the object part depends on the version, so the measuring stream has to carry the
  // one the bytes were saved at.
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  std::int32_t value = 0;
  // The marker takes 13 bytes: a 4-byte length and the 9 characters of "Top Level". The qualified
  // GetDiskUsed call bypasses the override and measures the qzObject part alone. The copy goes
  // through memcpy because the field can lie at an unaligned offset; the caller must make sure
  // that 4 bytes follow it.
  std::memcpy(&value, bytes.data() + 13 + object.qz::qzObject::GetDiskUsed(stream) + at, 4);
  return value;
}

// Up to 6.8 a record stores the texture type as an index into a list, and from 6.9 it stores the
// type word itself. The word 2048 is therefore written as 7 at 6.8 and as 2048 at 6.9, and it
// survives both.
TEST(Texture, LegacyTypeIndexUpToSixEight) {
  ImageRegistry registry;
  const qzStreamVersion v68(6, 8), v69(6, 9);
  qzPointer<qzTexture> texture = new qzTexture();
  texture->setBaseTexType(0);
  texture->setSubTexType(qzTexture::MIX_CACHE);
  ASSERT_EQ(texture->getTexType(), 2048);
  std::string bytes = saveAlone(texture, v68);
  EXPECT_EQ(ownField(bytes, *texture, v68, 0), 7);
  qzPointer<qz::qzRttiInterface> loaded = loadAlone(bytes, v68);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<qzTexture*>(loaded.get())->getTexType(), 2048);
  // The offset is measured on the original texture, which works because the loaded one has an
  // object part of the same size.
  EXPECT_EQ(ownField(saveAlone(loaded, v69), *texture, v69, 0), 2048);

  // A base type with a sub type is not in the list.
  texture->setBaseTexType(qzTexture::DIFFUSE);
  texture->setSubTexType(qzTexture::MIX_FIRST);
  bytes = saveAlone(texture, v68);
  // The combined word 1 + 512 has no index, so 13 is written in its place and reads back as type
  // 0. The combination is lost at 6.8, while 6.9 keeps it.
  EXPECT_EQ(ownField(bytes, *texture, v68, 0), 13);
  loaded = loadAlone(bytes, v68);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<qzTexture*>(loaded.get())->getTexType(), 0);
  EXPECT_EQ(static_cast<qzTexture*>(loadAlone(saveAlone(texture, v69), v69).get())->getTexType(), 1 + 512);
}

TEST(Texture, TypeWordsFiltersAndNames) {
  qzPointer<qzTexture> texture = new qzTexture();
  texture->setSubTexType(0x0A00);
  texture->setBaseTexType(7);
  EXPECT_EQ(texture->getTexType(), 0x0A07);
  texture->SetFilterType(qzTexture::LINEAR_LINEAR);
  // The base type replaces the low byte instead of being or-ed into it: 7 | 5 would stay 7, but
  // the word has to become 0x0A05. The sub type bits and the filter are left as they were.
  texture->setBaseTexType(5);
  EXPECT_EQ(texture->getTexType(), 0x0A05);
  EXPECT_EQ(texture->GetFilterType(), qzTexture::LINEAR_LINEAR);
  // Choosing OPACITY, 0x40, also pulls the filter down from LINEAR_LINEAR to LINEAR.
  texture->setBaseTexType(qzTexture::OPACITY);
  EXPECT_EQ(texture->getTexType(), 0x0A40);
  EXPECT_EQ(texture->GetFilterType(), qzTexture::LINEAR);
  EXPECT_EQ(texture->getSubTexType(), 0x0A00);

  // Loading an opacity texture forces the filter as well.
  ImageRegistry registry;
  // Set again after setBaseTexType has forced the filter, so that the check below covers the load
  // and not the setter.
  texture->SetFilterType(qzTexture::LINEAR_LINEAR);
  qzPointer<qz::qzRttiInterface> loaded = loadAlone(saveAlone(texture, kCurrent), kCurrent);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<qzTexture*>(loaded.get())->GetFilterType(), qzTexture::LINEAR);

  // A name belongs to a single known bit. The value 9 is 8 + 1, two bits at once, and gives an
  // empty string, as do 0 and the sub type bits 256 and 16384.
  const std::pair<std::int32_t, const char*> names[] = {{16, "BUMP"},   {1, "DIFFUSE"}, {128, "LIGHT"},
                                                        {256, ""},      {9, ""},        {8192, "FALLOFF_SECOND"},
                                                        {16384, ""},    {0, ""},        {4, "SPECULAR"}};
  for (const auto& [type, name] : names) EXPECT_EQ(qzTexture::GetStringTexName(type), name) << type;

  // The filter given is on the left and the one a dynamic texture stores is on the right: the part
  // that picks between mip levels is dropped, so NEAREST_LINEAR becomes NEAREST.
  const std::pair<qzTexture::FilterType, qzTexture::FilterType> dynamic[] = {
      {qzTexture::LINEAR_LINEAR, qzTexture::LINEAR}, {qzTexture::NEAREST_LINEAR, qzTexture::NEAREST},
      {qzTexture::LINEAR, qzTexture::LINEAR},        {qzTexture::NEAREST_NEAREST, qzTexture::NEAREST},
      {qzTexture::LINEAR_NEAREST, qzTexture::LINEAR}};
  qzPointer<qz::qzDynamicTexture> single = new qz::qzDynamicTexture();
  for (const auto& [given, stored] : dynamic) {
    single->SetFilterType(given);
    EXPECT_EQ(single->GetFilterType(), stored) << given;
  }
}

TEST(Texture, GPUSizeIsAFullMipChainInSinglePrecision) {
  qzPointer<qzImage> image = rgbaImage(256, "big");
  ASSERT_EQ(image->getCPUSize(), 262144u);
  qzPointer<qzTexture> texture = new qzTexture(nullptr, image, qzTexture::CT_STANDARD, false);
  // A side of 256 halves eight times down to 1, which makes nine levels: 262144 + 65536 + ... + 4
  // = 349524 bytes.
  EXPECT_EQ(texture->getGPUSize(), 349524u);
  // With a null name the texture takes the name of its image.
  EXPECT_EQ(texture->GetName(), "big");
  EXPECT_EQ(qzPointer<qzTexture>(new qzTexture())->getGPUSize(), 0u);
  qzImage* faces[6];
  for (qzImage*& face : faces) face = image;
  qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture("sky", faces);
  // The nine levels of six faces as a geometric sum in single precision: 6 * 262144 * (1 - 0.25^9)
  // * 4/3, about 2097144 bytes, cut to an integer.
  EXPECT_EQ(cube->GetGPUSize(), std::uint32_t(float(6 * 262144) * (1.0f - std::pow(0.25f, 9.0f)) * 1.3333334f));
  EXPECT_EQ(cube->getDimension(), 2);
  EXPECT_EQ(cube->getFormat(), qzImage::IT_RGBA8888);
  EXPECT_EQ(qzPointer<qz::qzCubeTexture>(new qz::qzCubeTexture())->getFormat(), qzImage::IT_RGB888);
}

TEST(Texture, PhysicalIdsAreSharedByImageAndBaseType) {
  qzPointer<qzImage> image = rgbaImage(4, "shared");
  // Built before there is a renderer, so it gets no physical id and its resource id falls back to
  // its own object id. It does not enter the map later either, which is why two entries are
  // expected below.
  qzPointer<qzTexture> lone = new qzTexture(nullptr, image, qzTexture::CT_STANDARD, true);
  EXPECT_EQ(lone->GetPhysicalId(), nullptr);  // no hardware renderer
  EXPECT_EQ(lone->getResourceID(), lone->GetID());

  // Must exist before the textures that follow, since their physical ids are entered in its map.
  TextureMapRenderer renderer;
  qzPointer<qzTexture> diffuse = new qzTexture(nullptr, image, qzTexture::CT_STANDARD, true);
  // Another name and another filter: neither takes part in the key, so this texture shares the id
  // of the first one.
  qzPointer<qzTexture> diffuse2 = new qzTexture("other", image, qzTexture::CT_STANDARD, true);
  diffuse2->SetFilterType(qzTexture::NEAREST);
  // Starts without an image, so that the base type is already BUMP when SetImage supplies the
  // other half of the key.
  qzPointer<qzTexture> bump = new qzTexture(nullptr, nullptr, qzTexture::CT_STANDARD, false);
  bump->setBaseTexType(qzTexture::BUMP);
  bump->SetImage(image);
  ASSERT_NE(diffuse->GetPhysicalId(), nullptr);
  EXPECT_EQ(diffuse->GetPhysicalId().get(), diffuse2->GetPhysicalId().get());
  ASSERT_NE(bump->GetPhysicalId(), nullptr);
  EXPECT_NE(bump->GetPhysicalId().get(), diffuse->GetPhysicalId().get());
  EXPECT_EQ(diffuse->getResourceID(), diffuse2->getResourceID());
  EXPECT_EQ(renderer.getTextureMap().size(), 2u);
  // The key holds the base type in its low bits, 1 for a diffuse texture, and the image's id from
  // bit 16 upwards.
  EXPECT_EQ(renderer.getTextureMap().count(std::uint64_t(1) | (image->GetID() << 16)), 1u);

  // The GPU texture arrives through one of them and is seen by both.
  EXPECT_FALSE(diffuse->isGPUResident());
  // Static, so that the captureless lambda below can reach it. Its address also serves as a
  // recognisable identifier.
  static int released = 0;
  auto* identifier = reinterpret_cast<qz::qzResourceIdentifier*>(&released);
  diffuse2->onLoad([](qz::qzBindable* bound) { ++released, bound->onRelease(bound->getIdentifier()); },
                   identifier);
  EXPECT_TRUE(diffuse->isGPUResident());
  EXPECT_EQ(diffuse->getIdentifier(), identifier);
  // Gives up this texture's hold on the shared id and nothing more; the other texture still sees
  // the GPU texture.
  diffuse->release();
  EXPECT_EQ(diffuse->GetPhysicalId(), nullptr);
  EXPECT_TRUE(diffuse2->isGPUResident());

  qzImage* faces[6];
  for (qzImage*& face : faces) face = image;
  qzPointer<qz::qzCubeTexture> cube1 = new qz::qzCubeTexture("a", faces);
  qzPointer<qz::qzCubeTexture> cube2 = new qz::qzCubeTexture("b", faces);
  // A cube texture gets its physical id from updatePhysicalID, not from its constructor, and two
  // cubes with the same faces still get separate ids.
  EXPECT_EQ(cube1->GetPhysicalId(), nullptr);
  cube1->updatePhysicalID();
  cube2->updatePhysicalID();
  ASSERT_NE(cube1->GetPhysicalId(), nullptr);
  EXPECT_NE(cube1->GetPhysicalId().get(), cube2->GetPhysicalId().get());
  // The renderer owns the map; its last reference goes with it.
  diffuse2 = nullptr;
  EXPECT_EQ(released, 0);
  // Both sharing textures have let go by now, so the map holds the last reference. Clearing it is
  // what runs the release callback, once.
  renderer.editTextureMap().clear();
  EXPECT_EQ(released, 1);
}

TEST(Texture, HandlerSnapshot) {
  ImageRegistry registry;
  qzPointer<qz::qzMipMapImage> chain = new qz::qzMipMapImage(qzImage::IT_RGB888, 8, 4, "chain");
  chain->SetData(pattern(96));
  chain->addMipMapLevel(new qzImage(qzImage::IT_RGB888, 4, 2, pattern(24), ""));
  qzPointer<qzTexture> texture = new qzTexture(nullptr, chain, qzTexture::CT_STANDARD, false);
  texture->SetFilterType(qzTexture::LINEAR_LINEAR);
  texture->SetWrapType(1, qzTexture::REPEAT);
  std::unique_ptr<qz::qzTextureHandler> handler(static_cast<qz::qzTextureHandler*>(texture->createHandler()));
  // The size covers the base image and its level: 8 * 4 * 3 = 96 bytes plus 4 * 2 * 3 = 24. The
  // level count of 1 below leaves the base image out.
  EXPECT_EQ(handler->mCPUSize, 120u);
  EXPECT_EQ(handler->mImageHandler, nullptr);  // a mip-map image has its own kind of handler
  EXPECT_EQ(handler->mMipLevels, 1);
  EXPECT_EQ(handler->mMipMapMode, 1);
  EXPECT_EQ((std::vector<int>{handler->mWidth, handler->mHeight, handler->mWrap[1], handler->mFormat}),
            (std::vector<int>{8, 4, qzTexture::REPEAT, qzImage::IT_RGB888}));
  texture->SetImage(rgbaImage(2, "plain"));
  // The handler is created afresh to pick up the new image. The filter is unchanged, yet the
  // mip-map mode goes from 1 to 2 because the image no longer brings its own levels.
  handler.reset(static_cast<qz::qzTextureHandler*>(texture->createHandler()));
  ASSERT_NE(handler->mImageHandler, nullptr);
  EXPECT_EQ(handler->mImageHandler->mCPUSize, 16u);
  EXPECT_EQ(handler->mMipMapMode, 2);
  qz::qzTextureHandler copy(*handler);
  ASSERT_NE(copy.mImageHandler, nullptr);
  // A copied handler gets an image handler of its own, so neither depends on the other's lifetime.
  EXPECT_NE(copy.mImageHandler.get(), handler->mImageHandler.get());
}

// ------------------------------------------------------------------ record sizes

/// A texture state of two textures on named images, one slot null.
qzPointer<qz::qzTextureState> textureState() {
  // Both slots exist from the start and the second is left null, so saving this state also covers
  // a null texture reference.
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState(2);
  (*state)[0] = new qzTexture(nullptr, rgbaImage(2, "wood"), qzTexture::CT_STANDARD, false);
  return state;
}

// The first map stays null. The mode is not the default one, so a version whose record lacks it
// can be told apart after loading. The tests below look up the image name "far".
qzPointer<qz::qzFalloffTexture> falloff() {
  qzPointer<qz::qzFalloffTexture> texture = new qz::qzFalloffTexture();
  texture->getFalloffAmount1() = 0.25f;
  texture->getColor2() = Wm4::ColorRGB(0.5f, 0.25f, 1.0f);
  texture->setFalloffMode(qz::qzFalloffTexture::FM_FRESNEL);
  texture->getMap2() = new qzTexture(nullptr, rgbaImage(2, "far"), qzTexture::CT_STANDARD, false);
  return texture;
}

// Fills the first two maps and leaves the third, the mix map, null. A test that needs it adds it.
qzPointer<qz::qzMixTexture> mix() {
  qzPointer<qz::qzMixTexture> texture = new qz::qzMixTexture();
  texture->getMixAmount() = 0.75f;
  texture->getColor1() = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);
  texture->getMap1() = new qzTexture(nullptr, rgbaImage(2, "one"), qzTexture::CT_STANDARD, false);
  texture->getMap2() = new qzTexture(nullptr, rgbaImage(2, "two"), qzTexture::CT_STANDARD, false);
  return texture;
}

// The specular level and the glow differ from their defaults, so a record too old to hold them
// loads as an unequal state.
qzPointer<qz::qzMaterialState> material() {
  qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
  state->SetName("steel");
  state->setSpecularLevel(0.5f);
  state->setGlow(true);
  state->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.2f));
  return state;
}

TEST(ImageTextureStream, RecordSizesOfEveryClassAndVersion) {
  ImageRegistry registry;
  qzPointer<qz::qzMipMapImage> chain = new qz::qzMipMapImage(qzImage::IT_RGB888, 2, 2, "chain");
  chain->SetData(pattern(12));
  chain->addMipMapLevel(new qzImage(qzImage::IT_RGB888, 1, 1, pattern(3), "level"));
  qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture();
  qzPointer<qz::qzDynamicTexture> dynamic = new qz::qzDynamicTexture();
  // The extra sizes are written as sums of parts. A texture state with two slots is a 4-byte count
  // and two 8-byte keys, 4 + 16. The falloff texture's own part grows from 48 to 52 bytes at 5.24,
  // when its mode joins the record.
  const struct {
    const char* label;
    qzPointer<qz::qzObject> object;
    qzStreamVersion version;
    int extra;  // after qzObject's part
    bool lossy = false;  // the version lacks fields the object sets
  } cases[] = {
      {"image", rgbaImage(2, "i"), kCurrent, 24 + 16},
      {"image at 4.4", rgbaImage(2, "i"), {4, 4}, 24 + 16},
      {"mip-map image", chain, kCurrent, 24 + 12 + 4 + 8},
      {"texture 4.4", new qzTexture(), {4, 4}, 53},
      {"texture 4.5", new qzTexture(), {4, 5}, 49},
      {"texture 4.6", new qzTexture(), {4, 6}, 53},
      {"texture 4.10", new qzTexture(), {4, 10}, 61},
      {"texture 5.5", new qzTexture(), {5, 5}, 65},
      {"texture 5.24", new qzTexture(), {5, 24}, 69},
      {"texture 6.3", new qzTexture(), {6, 3}, 68},
      {"texture 6.4", new qzTexture(), {6, 4}, 72},
      {"texture 6.32", new qzTexture(), kCurrent, 72},
      {"cube texture", cube, kCurrent, 72},
      {"dynamic texture", dynamic, {5, 5}, 65},
      {"falloff texture 5.23", falloff(), {5, 23}, 65 + 48, true},
      {"falloff texture 5.24", falloff(), {5, 24}, 69 + 52},
      {"mix texture", mix(), kCurrent, 72 + 52},
      {"mix texture 4.4", mix(), {4, 4}, 53 + 52},
      {"material state 4.8", material(), {4, 8}, 56, true},
      {"material state 4.9", material(), {4, 9}, 60, true},
      {"material state 4.11", material(), {4, 11}, 60, true},
      {"material state 4.12", material(), {4, 12}, 61},
      {"material state 6.32", material(), kCurrent, 61},
      {"texture state with a null slot", textureState(), kCurrent, 4 + 16},
      {"empty texture state", new qz::qzTextureState(), {5, 0}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qz::qzBaseStream stream;
    stream.SetVersion(c.version);
    // The qualified call measures the qzObject part alone, so the difference is what the derived
    // classes add.
    EXPECT_EQ(c.object->GetDiskUsed(stream) - c.object->qz::qzObject::GetDiskUsed(stream), c.extra);
    // The stream checks every record against its announced size, and the
    // record reads back equal.
    const std::string bytes = saveAlone(c.object, c.version);
    ASSERT_FALSE(bytes.empty());
    // Starts as true, so the check passes only if loadAlone has reported success.
    bool error = true;
    qzPointer<qz::qzRttiInterface> loaded = loadAlone(bytes, c.version, &error);
    ASSERT_FALSE(error);
    ASSERT_NE(loaded, nullptr);
    // A lossy case has to compare unequal, which shows that the missing fields really came back as
    // defaults. Equality is asked from both sides because Equals is called on a different object
    // each time.
    EXPECT_EQ(loaded->Equals(c.object), !c.lossy);
    EXPECT_EQ(c.object->Equals(loaded), !c.lossy);
  }
}

TEST(ImageTextureStream, OlderRecordsKeepTheDefaultsOfWhatTheyLack) {
  ImageRegistry registry;
  qzPointer<qz::qzFalloffTexture> texture = falloff();
  qzPointer<qz::qzRttiInterface> loaded = loadAlone(saveAlone(texture, {5, 23}), {5, 23});
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<qz::qzFalloffTexture*>(loaded.get())->getFalloffMode(), qz::qzFalloffTexture::FM_PERPENDICULAR_PARALLEL);

  qzPointer<qz::qzMaterialState> state = material();
  loaded = loadAlone(saveAlone(state, {4, 8}), {4, 8});
  ASSERT_NE(loaded, nullptr);
  auto* old = static_cast<qz::qzMaterialState*>(loaded.get());
  EXPECT_EQ(old->getSpecularLevel(), 0.0f);
  EXPECT_FALSE(old->getGlow());
  EXPECT_EQ(old->getAmbient(), state->getAmbient());

  // The three values are set away from their defaults, so reading 1, 5 and (0, 0) after a round
  // trip at 4.5 proves that they were left out of the record.
  qzPointer<qzTexture> plain = new qzTexture();
  plain->SetAnisotropyValue(8.0f);
  plain->setTiling(2);
  plain->SetUVOffset({0.5f, 0.5f});
  loaded = loadAlone(saveAlone(plain, {4, 5}), {4, 5});
  ASSERT_NE(loaded, nullptr);
  auto* early = static_cast<qzTexture*>(loaded.get());
  EXPECT_EQ(early->GetAnisotropyValue(), 1.0f);
  EXPECT_EQ(early->getTiling(), 5);
  EXPECT_EQ(early->GetUVOffset(), Wm4::Vector2<float>(0.0f, 0.0f));
}

// ------------------------------------------------------------------ rebinding by name

TEST(ImageTextureStream, TexturesAreBoundAgainToTheStreamsImagesByName) {
  ImageRegistry registry;
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  state->addTexture(new qzTexture(nullptr, rgbaImage(2, "wood"), qzTexture::CT_STANDARD, false));
  // A texture whose name no image bears.
  state->addTexture(new qzTexture("ghost", rgbaImage(2, "metal"), qzTexture::CT_STANDARD, false));
  state->addTexture(nullptr);
  qzPointer<qz::qzFalloffTexture> fall = falloff();
  qzPointer<qz::qzMixTexture> blend = mix();
  // The map's image "two" still goes into the stream, but no image is called "nowhere", so the map
  // loads without one.
  blend->getMap2()->SetName("nowhere");
  state->addTexture(fall);
  state->addTexture(blend);
  // A second image named "wood" in the stream: the first one stays.
  qzPointer<TestHolder> root = new TestHolder();
  // This image has side 1 and the first "wood" has side 2, so the bound read from the catalogue
  // tells which one won. The temporary pointer dies with this statement; by then refs holds its
  // own reference.
  root->refs = {state.get(), rgbaImage(1, "wood").get()};

  qz::qzBaseStream reader;
  ASSERT_TRUE(reload(root, reader));
  auto* holder = loadedOf<TestHolder>(reader);
  ASSERT_NE(holder, nullptr);
  auto* loaded = dynamic_cast<qz::qzTextureState*>(holder->refs[0].get());
  ASSERT_NE(loaded, nullptr);
  // The null texture keeps its slot, so the falloff texture is at 3 and the mix texture at 4.
  // Index 5 is just past the end and gives null.
  ASSERT_EQ(loaded->getNbTexture(), 5);
  const qz::qzCatalog<qzImage>& catalog = reader.GetImgCatalog();
  ASSERT_NE(catalog.find("wood"), nullptr);
  EXPECT_EQ(catalog.find("wood")->GetBound(0), 2);
  EXPECT_EQ(loaded->getTexture(0)->GetImage(), catalog.find("wood"));
  EXPECT_EQ(loaded->getTexture(1)->GetImage(), nullptr);
  EXPECT_NE(catalog.find("metal"), nullptr);
  EXPECT_EQ(loaded->getTexture(2), nullptr);
  EXPECT_EQ(loaded->getTexture(5), nullptr);
  auto* loadedFall = dynamic_cast<const qz::qzFalloffTexture*>(loaded->getTexture(3));
  auto* loadedMix = dynamic_cast<const qz::qzMixTexture*>(loaded->getTexture(4));
  ASSERT_NE(loadedFall, nullptr);
  ASSERT_NE(loadedMix, nullptr);
  EXPECT_EQ(loadedFall->getMap1(), nullptr);
  ASSERT_NE(loadedFall->getMap2(), nullptr);
  EXPECT_EQ(loadedFall->getMap2()->GetImage(), catalog.find("far"));
  EXPECT_EQ(loadedMix->getMap1()->GetImage(), catalog.find("one"));
  EXPECT_EQ(loadedMix->getMap2()->GetImage(), nullptr);
  EXPECT_EQ(loadedMix->getMixMap(), nullptr);
  std::vector<qz::qzDynamicLoadingResource*> resources;
  EXPECT_TRUE(loadedFall->getResources(resources));
  // One entry, from the one map that is set; the null first map adds nothing.
  EXPECT_EQ(resources.size(), 1u);
  EXPECT_FALSE(loaded->getTexture(0)->getResources(resources));
  // Mix maps are on the GPU only when every map is; with no map, trivially.
  EXPECT_FALSE(loadedMix->isGPUResident());
  EXPECT_TRUE(qzPointer<qz::qzMixTexture>(new qz::qzMixTexture())->isGPUResident());

  // The static look-up makes a texture only for a name the catalogue has.
  std::unique_ptr<qzTexture> found(qzTexture::Load("far", catalog));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetImage(), catalog.find("far"));
  // A loaded texture bears this name but no image does, and the look-up goes by images.
  EXPECT_EQ(qzTexture::Load("ghost", catalog), nullptr);
  // Empties the refs of the root and of the loaded holder, so the plain pointers taken from the
  // graph must not be used after this.
  releaseHolders();
}

TEST(ImageTextureStream, AMapSharedWithAnotherSlotKeepsTheNextMapsInTheSave) {
  ImageRegistry registry;
  // The blend's first map is the state's first texture, saved before the
  // blend: the blend's other maps are saved all the same.
  qzPointer<qz::qzMixTexture> blend = mix();
  blend->getMixMap() = new qzTexture(nullptr, rgbaImage(2, "mask"), qzTexture::CT_STANDARD, false);
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  // Added ahead of the blend, so the shared map is already known to the stream when the blend's
  // turn comes.
  state->addTexture(blend->getMap1());
  state->addTexture(blend);
  qzPointer<TestHolder> root = new TestHolder();
  root->refs = {state.get()};

  qz::qzBaseStream reader;
  ASSERT_TRUE(reload(root, reader));
  auto* holder = loadedOf<TestHolder>(reader);
  ASSERT_NE(holder, nullptr);
  auto* loaded = dynamic_cast<qz::qzTextureState*>(holder->refs[0].get());
  ASSERT_NE(loaded, nullptr);
  auto* loadedMix = dynamic_cast<const qz::qzMixTexture*>(loaded->getTexture(1));
  ASSERT_NE(loadedMix, nullptr);
  // The same object, not an equal copy: the shared map is written once and both references lead to
  // it.
  EXPECT_EQ(loadedMix->getMap1().get(), loaded->getTexture(0));
  ASSERT_NE(loadedMix->getMap2(), nullptr);
  EXPECT_EQ(loadedMix->getMap2()->GetImage(), reader.GetImgCatalog().find("two"));
  ASSERT_NE(loadedMix->getMixMap(), nullptr);
  EXPECT_EQ(loadedMix->getMixMap()->GetImage(), reader.GetImgCatalog().find("mask"));
  releaseHolders();
}

TEST(ImageTextureStream, ALoadedCubeTextureSavesAgainWithoutItsFaces) {
  ImageRegistry registry;
  qzImage* faces[6];
  // Owns the images while the faces array holds plain pointers to them.
  std::vector<qzPointer<qzImage>> keep;
  for (int face = 0; face < 6; ++face) {
    keep.push_back(rgbaImage(2, ("face" + std::to_string(face)).c_str()));
    faces[face] = keep.back();
  }
  qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture("sky", faces);
  qz::qzBaseStream reader;
  ASSERT_TRUE(reload(cube, reader));
  EXPECT_EQ(reader.GetImgCatalog().size(), 6u);  // the faces are objects of their own
  auto* loaded = dynamic_cast<qz::qzCubeTexture*>(reader.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  // The cube's record does not lead back to its faces. They are null after a load, saving has to
  // cope with that, and the caller puts them back by name through SetImages.
  EXPECT_EQ(loaded->getCubeImage(0), nullptr);
  EXPECT_FALSE(saveAlone(loaded, kCurrent).empty());
  qzPointer<qzImage> replacement[6];
  for (int face = 0; face < 6; ++face) replacement[face] = reader.GetImgCatalog().find("face" + std::to_string(face));
  loaded->SetImages(replacement);
  EXPECT_EQ(loaded->getCubeImage(5)->GetName(), "face5");
}

// ------------------------------------------------------------------ render states

TEST(MaterialState, DefaultsComparisonsAndClone) {
  qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
  EXPECT_EQ(state->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  EXPECT_EQ(state->getAlpha(), 1.0f);
  EXPECT_EQ(state->getEmissive(), Wm4::ColorRGB::BLACK);
  EXPECT_EQ(state->getShininess() + state->getSpecularLevel(), 0.0f);
  EXPECT_FALSE(state->getGlow());
  EXPECT_EQ(state->GetStateType(), qz::qzGlobalState::MATERIAL);
  state->SetName("paint");
  state->setMaterialId(12);
  state->setDiffuse(Wm4::ColorRGB(1, 0, 0));
  state->setGlow(true);
  // Resets the colours and the glow but leaves the name and the material id, which identify the
  // state.
  state->setToDefault();
  EXPECT_EQ(state->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  EXPECT_FALSE(state->getGlow());
  EXPECT_EQ(state->GetName(), "paint");
  EXPECT_EQ(state->getMaterialId(), 12u);

  qzPointer<qz::qzMaterialState> other = new qz::qzMaterialState();
  other->SetName("paint");
  EXPECT_TRUE(*state == *other);  // the material id is not compared
  EXPECT_TRUE(state->Equals(other));
  // The comparison operators are exact while Equals allows a small tolerance: a difference of 5e-7
  // counts for the first and not for the second, and 0.01 counts for both.
  other->setAlpha(1.0f - 5e-7f);
  EXPECT_TRUE(*state != *other);
  EXPECT_TRUE(state->Equals(other));
  other->setAlpha(0.99f);
  EXPECT_FALSE(state->Equals(other));

  // With a null target Clone creates the object itself. A target of another class, as below, makes
  // it return false and stays the caller's to delete.
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(other->Clone(target));
  qzPointer<qz::qzMaterialState> clone = static_cast<qz::qzMaterialState*>(target);
  EXPECT_TRUE(*clone == *other);
  EXPECT_EQ(clone->getMaterialId(), 0u);
  qz::qzRttiInterface* wrong = new qz::qzTextureState();
  EXPECT_FALSE(other->Clone(wrong));
  delete wrong;
}

TEST(MaterialState, ControllersAreAttachedInOrderAndSavedAsLinks) {
  SceneRegistry registry;
  qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
  EXPECT_EQ(state->GetControllerQuantity(), 0);
  EXPECT_EQ(state->GetController(0), nullptr);
  EXPECT_FALSE(state->SetController(0, nullptr));
  qzPointer<TestController> a = new TestController(), b = new TestController(), c = new TestController();
  EXPECT_FALSE(state->AttachController(nullptr));
  // The fourth call attaches a again. It answers true but adds no second entry, so the quantity is
  // 3.
  for (TestController* controller : {a.get(), b.get(), c.get(), a.get()}) EXPECT_TRUE(state->AttachController(controller));
  EXPECT_EQ(state->GetControllerQuantity(), 3);
  EXPECT_EQ(b->GetObject(), state.get());
  // Detaching clears the controller's object pointer and closes the gap, which moves c from slot 2
  // to slot 1.
  EXPECT_TRUE(state->DetachController(b));
  EXPECT_FALSE(state->DetachController(b));
  EXPECT_EQ(b->GetObject(), nullptr);
  EXPECT_EQ(state->GetController(1), c.get());
  EXPECT_EQ(state->GetController(2), nullptr);

  qzPointer<qz::qzRttiInterface> loaded = loadAlone(saveAlone(state, kCurrent), kCurrent);
  ASSERT_NE(loaded, nullptr);
  auto* back = static_cast<qz::qzMaterialState*>(loaded.get());
  ASSERT_EQ(back->GetControllerQuantity(), 2);
  EXPECT_NE(dynamic_cast<TestController*>(back->GetController(1)), nullptr);
  state->SetControllerQuantity(1);
  EXPECT_EQ(state->GetControllerQuantity(), 1);
  // Compared as a difference, because the count also includes references held outside the state,
  // such as the local pointer.
  const int references = a->GetReferences();
  state->DetachAllControllers();
  EXPECT_EQ(a->GetReferences(), references - 1);
  EXPECT_EQ(state->GetControllerQuantity(), 0);
}

TEST(TextureState, AddingRemovingAndSharing) {
  qzPointer<qzTexture> t1 = new qzTexture(), t2 = new qzTexture(), t3 = new qzTexture();
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  EXPECT_EQ(state->editTextureArray(), nullptr);
  for (qzTexture* texture : {t1.get(), t2.get(), t3.get()}) state->addTexture(texture);
  // The unsigned literal picks the overload that takes an index. The later textures move down, so
  // t3 lands in slot 1.
  state->removeTexture(1u);
  ASSERT_EQ(state->getNbTexture(), 2);
  EXPECT_EQ(state->getTexture(0), t1.get());
  EXPECT_EQ(state->getTexture(1), t3.get());
  // An index past the end, and below it a texture that is not held, change nothing.
  state->removeTexture(7u);
  state->removeTexture(t2.get());
  EXPECT_EQ(state->getNbTexture(), 2);
  EXPECT_EQ(state->GetStateType(), qz::qzGlobalState::TEXTURE);

  state->addTexture(t1);
  // The slots are t1, t3, t1. Both references to t1 go, but the array shrinks by one slot only, so
  // t3 moves to the front and a null is left behind it.
  state->removeTexture(t1.get());  // held twice in three slots
  ASSERT_EQ(state->getNbTexture(), 2);
  EXPECT_EQ(state->getTexture(0), t3.get());
  EXPECT_EQ(state->getTexture(1), nullptr);
  EXPECT_EQ(t1->GetReferences(), 1);

  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(state->Clone(target));
  qzPointer<qz::qzTextureState> clone = static_cast<qz::qzTextureState*>(target);
  EXPECT_EQ(clone->getTexture(0), t3.get());
  // The clone has its own slots but shares the textures in them, so the new amount shows through
  // the original, while the slot assignment below does not reach it.
  clone->editTexture(0)->SetAmount(0.5f);
  EXPECT_EQ(state->getTexture(0)->GetAmount(), 0.5f);
  (*clone)[1] = t2;
  EXPECT_TRUE(clone->Equals(state));  // the textures are not compared
  clone->setImageName("one");
  EXPECT_FALSE(clone->Equals(state));
  // The array made with new[] is handed over to the state; the test keeps no pointer to free it
  // with.
  state->setTextureArray(new qz::qzTextureState::tTexturePtr[1]{t1}, 1);
  EXPECT_EQ(state->getNbTexture(), 1);
  EXPECT_EQ(state->getTexture(0), t1.get());
}

TEST(MaterialKeys, OrderAndReferences) {
  auto* m1 = new qz::qzMaterialState();
  auto* m2 = new qz::qzMaterialState();
  auto* tA = new qz::qzTextureState();
  auto* tB = new qz::qzTextureState();
  // One reference held for each object, so the counts below start from 1 and nothing is deleted
  // when the keys go.
  qzPointer<qz::qzMaterialState> holdM1(m1), holdM2(m2);
  qzPointer<qz::qzTextureState> holdA(tA), holdB(tB);
  // Which object has the lower address varies from run to run, so the pairs are sorted first.
  // std::less gives a total order even for unrelated pointers.
  auto* lowM = std::min(m1, m2, std::less<>());
  auto* highM = lowM == m1 ? m2 : m1;
  auto* lowT = std::min(tA, tB, std::less<>());
  auto* highT = lowT == tA ? tB : tA;
  // The material decides first and the texture only breaks ties, with null sorting below a real
  // pointer.
  EXPECT_TRUE(qz::qzMaterialObject(lowM, highT) < qz::qzMaterialObject(highM, lowT));
  EXPECT_TRUE(qz::qzMaterialObject(lowM, lowT) < qz::qzMaterialObject(lowM, highT));
  EXPECT_FALSE(qz::qzMaterialObject(lowM, lowT) < qz::qzMaterialObject(lowM, lowT));
  EXPECT_TRUE(qz::qzMaterialObject(nullptr, highT) < qz::qzMaterialObject(lowM, nullptr));

  {
    qz::qzMaterialObjectPtr key(m1, tA);
    EXPECT_EQ(m1->GetReferences(), 2);
    qz::qzMaterialObjectPtr copy(key);
    EXPECT_EQ(m1->GetReferences(), 3);
    EXPECT_EQ(tA->GetReferences(), 3);
    qz::qzMaterialObjectPtr moved(std::move(copy));
    // Moving a key takes another reference and leaves the source holding its own: the four are the
    // local pointer, key, copy and moved.
    EXPECT_EQ(tA->GetReferences(), 4);
    // The assignment gives up m1 and tA and takes m2. The temporary is gone by the next line, so
    // m2 counts the local pointer and moved.
    moved = qz::qzMaterialObjectPtr(m2, nullptr);
    EXPECT_EQ(tA->GetReferences(), 3);
    EXPECT_EQ(m2->GetReferences(), 2);
    moved = moved;
    EXPECT_EQ(m2->GetReferences(), 2);
    // Keys with equal pointers are one entry to the set, so the second key is dropped.
    std::set<qz::qzMaterialObjectPtr> keys{key, moved, key};
    EXPECT_EQ(keys.size(), 2u);
  }
  EXPECT_EQ(m1->GetReferences(), 1);
  EXPECT_EQ(m2->GetReferences(), 1);
  EXPECT_EQ(tA->GetReferences(), 1);
}

// ------------------------------------------------------------------ damaged streams

TEST(ImageTextureStream, EveryTruncationFailsCleanlyOrEndsOnARecord) {
  ImageRegistry registry;
  qzPointer<qz::qzTextureState> state = textureState();
  state->addTexture(falloff());
  state->addTexture(mix());
  qzPointer<qz::qzMipMapImage> chain = new qz::qzMipMapImage(qzImage::IT_RGB888, 2, 1, "chain");
  chain->SetData(pattern(6));
  chain->addMipMapLevel(new qzImage(qzImage::IT_RGB888, 1, 1, pattern(3), "level"));
  state->addTexture(new qzTexture(nullptr, chain, qzTexture::CT_STANDARD, false));
  qzPointer<TestHolder> root = new TestHolder();
  root->refs = {state.get(), material().get()};
  // Three versions with different record layouts, since the length and the fields of a texture
  // record depend on the version.
  for (qzStreamVersion version : {kCurrent, qzStreamVersion(5, 10), qzStreamVersion(4, 4)}) {
    SCOPED_TRACE(version.GetMinor());
    expectEveryTruncationFailsOrEndsOnARecord(root, version);
  }
  releaseHolders();
}

TEST(ImageTextureStream, DamagedReferencesMakeNoCycles) {
  ImageRegistry registry;
  // A saved reference is the object's address as a 64-bit number, so this gives the very key that
  // the stream wrote.
  const auto keyOf = [](const void* object) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(object)); };
  // A falloff texture whose first map names the texture itself.
  qzPointer<qz::qzFalloffTexture> texture = falloff();
  texture->getMap1() = new qzTexture();
  std::string bytes = saveAlone(texture, kCurrent);
  qz::qzBaseStream measure;
  measure.SetVersion(kCurrent);
  // The first map's key comes after the 13-byte marker, the plain texture's part of the record and
  // 32 bytes for two amounts and two colours of three floats: 2 * 4 + 2 * 12.
  const std::size_t mapAt = 13 + std::size_t(texture->qzTexture::GetDiskUsed(measure)) + 32;
  const std::uint64_t self = keyOf(texture.get());
  std::memcpy(&bytes[mapAt], &self, 8);
  qzPointer<qz::qzRttiInterface> loaded = loadAlone(bytes, kCurrent);
  ASSERT_NE(loaded, nullptr);
  auto* back = static_cast<qz::qzFalloffTexture*>(loaded.get());
  // The reference to itself is dropped to null, as it would keep the texture alive for ever, and
  // the second map is still linked.
  EXPECT_EQ(back->getMap1(), nullptr);
  EXPECT_NE(back->getMap2(), nullptr);

  // A mip-map image whose level is the image itself (the level key ends
  // the stream: levels are written before their chain).
  qzPointer<qz::qzMipMapImage> chain = new qz::qzMipMapImage(qzImage::IT_RGB888, 1, 1, "chain");
  chain->SetData(pattern(3));
  chain->addMipMapLevel(new qzImage(qzImage::IT_RGB888, 1, 1, pattern(3), "level"));
  bytes = saveAlone(chain, kCurrent);
  const std::uint64_t own = keyOf(chain.get());
  std::memcpy(&bytes[bytes.size() - 8], &own, 8);
  loaded = loadAlone(bytes, kCurrent);
  ASSERT_NE(loaded, nullptr);
  // The level slot stays and is counted, but it holds null in place of the image itself.
  ASSERT_EQ(static_cast<qz::qzMipMapImage*>(loaded.get())->getMaxLevel(), 1);
  EXPECT_EQ(static_cast<qz::qzMipMapImage*>(loaded.get())->getMipMapImage(0), nullptr);
}

} // namespace
} // namespace qztest
