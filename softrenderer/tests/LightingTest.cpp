/*
 * Renders one flat square into a small buffer, runs the deferred lighting step over it and
 * compares the resulting pixels with values worked out by hand from the light's distance, angle
 * and intensity. A shared fixture draws the square when built, so a test can only alter the buffer
 * or the lights between that and the lighting call. Expected values allow for an ordered dither,
 * which on an unlit pixel comes out as 0 or 1. The last test leaves pixels aside and drives the
 * render pass that gathers lights from a scene graph, where a changed flag in the shared context
 * decides whether a run gathers again.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassComputeLighting.h>
#include <qzSoftwareRenderer/srLightingComputation.h>

#include "RasterTestSupport.h"
#include "ShadingTestSupport.h"

#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzScene.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace srtest;
using qz::qzLight;
using qz::qzPointer;

namespace {

// The dither an unlit pixel ends up with, for exact comparison. The 4 by 4 pattern repeats over
// the screen: pixel (1, 0) has t = 9 and 9 / 17 = 0.53 rounds to 1, while t = 8 gives 0.47 and
// rounds to 0.
int ditherByte(std::uint32_t x, std::uint32_t y) {
  static const int table[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 16, 8}, {2, 10, 14, 6}};
  return table[y % 4][x % 4] >= 9 ? 1 : 0; // t / 17 rounded
}

// White in both ambient and diffuse, so that the intensity alone scales the result and the three
// channels stay equal on a white surface.
qzPointer<qzLight> makeLight(qzLight::LightType type, float intensity = 1.0f) {
  qzPointer<qzLight> light = new qzLight(type);
  light->setAmbient(Wm4::ColorRGB(1, 1, 1));
  light->setDiffuse(Wm4::ColorRGB(1, 1, 1));
  light->setIntensity(intensity);
  light->setOn(true);
  return light;
}

/// A white, non-specular square of half side 3 (or `half`) seen from 4
/// units up the z axis (perspective, 40 degrees), lit by `lights`.
struct LitSquare {
  // The surface word is set after the draw because it replaces what the draw left there. At 4
  // units and 40 degrees the view reaches 4 tan 20 = 1.46 to each side, so the default half side
  // of 3 fills the whole image and a half side of 1 leaves a border of background.
  explicit LitSquare(float half = 3.0f, std::uint32_t surface = 0x00FFFFFFu) {
    scene.add(facingSquare(half));
    scene.lookDownZ(tVec(0, 0, 4), true);
    scene.update();
    scene.draw();
    scene.setSurface(surface);
  }
  // Lights the buffer drawn by the constructor. Camera and buffer are handed over as plain
  // pointers into scene, and everything has to be set before computeLighting runs.
  void light(const std::vector<const qzLight*>& lights) {
    lighting.setNoThreads(4);
    lighting.setCamera(scene.camera.get());
    lighting.setDrawBuffer(&scene.buffer);
    lighting.setLights(lights);
    lighting.computeLighting();
  }
  /// The red channel at the pixel of world point (x, y, 0).
  int at(float x, float y) const {
    const auto [px, py] = scene.pixelOf(tVec(x, y, 0));
    return int(channel(scene.color(px, py), 0));
  }

  // The order matters: exact is in place before scene is built and drawn, and lighting, which is
  // given pointers into scene, is destroyed before it.
  ExactMode exact;
  ShadedScene scene{64, 64, 32};
  sr::srLightingComputation lighting;
};

} // namespace

TEST(Lighting, WithoutLightsEachChannelIsTheRoundedDither) {
  qzPointer<qzLight> off = makeLight(qzLight::LT_DIRECTIONAL);
  off->setOn(false);
  // An empty list and a list holding only an unlit light and a null must give the same picture.
  for (const std::vector<const qzLight*>& lights : {std::vector<const qzLight*>{}, {off.get(), nullptr}}) {
    // Half side 1 covers about 44 by 44 of the 64 by 64 pixels, so both counts below pass 500
    // comfortably and neither branch goes untested.
    LitSquare lit(1.0f);
    lit.light(lights);
    int covered = 0, background = 0;
    for (std::uint32_t y = 0; y < 64; ++y)
      for (std::uint32_t x = 0; x < 64; ++x) {
        const std::uint32_t word = lit.scene.color(x, y);
        // A depth of zero or less marks a pixel the square did not cover; lighting must leave its
        // colour word untouched, without even the dither.
        if (lit.scene.depth(x, y) <= 0.0f) {
          EXPECT_EQ(word, sBackground);
          ++background;
          continue;
        }
        const std::uint32_t d = std::uint32_t(ditherByte(x, y));
        EXPECT_EQ(word, 0xFF000000u | d << 16 | d << 8 | d) << x << "," << y;
        ++covered;
      }
    EXPECT_GT(covered, 500);
    EXPECT_GT(background, 500);
  }
}

TEST(Lighting, NullOffAndUnknownLightsTakeNoRecordAndListsHoldReferences) {
  qzPointer<qzLight> off = makeLight(qzLight::LT_SPOT), unknown = makeLight(qzLight::LT_POINT);
  off->setOn(false);
  // A value outside the known types: the light is on, yet no kind may take it.
  unknown->setType(qzLight::LightType(7));
  qzPointer<qzLight> ambient = makeLight(qzLight::LT_AMBIENT), point = makeLight(qzLight::LT_POINT);
  LitSquare lit;
  const int before = ambient->GetReferences();
  lit.light({nullptr, off.get(), unknown.get(), ambient.get(), point.get()});
  // The count is that of the list as given, null included; only the records further down leave out
  // lights that cannot contribute.
  EXPECT_EQ(lit.lighting.getNoLights(), 5u);
  const std::uint32_t expected[4] = {1, 0, 1, 0};
  for (std::uint32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(lit.lighting.getNoRecords(kind), expected[kind]) << kind;
  EXPECT_EQ(ambient->GetReferences(), before + 1);
  // Setting a list that shares a light with the previous one must neither add a second reference
  // nor drop the one held.
  lit.lighting.setLights({ambient.get()});
  EXPECT_EQ(ambient->GetReferences(), before + 1);
  lit.lighting.setLights({});
  EXPECT_EQ(ambient->GetReferences(), before);
}

TEST(Lighting, FlatTermsAndSaturation) {
  // Light from the eye onto the facing square: n . l = 1 at every pixel.
  struct Case {
    const char* name;
    qzLight::LightType type;
    float intensity;
    // The low 24 bits are the base colour and the top byte governs the highlight: on black, 0x00
    // leaves only the dither and 0xFF brings red to at least 250.
    std::uint32_t surface;
    int low, high; // red channel at the centre
  } cases[] = {
      {"ambient half", qzLight::LT_AMBIENT, 0.5f, 0x00FFFFFFu, 128, 128}, // 127.5 + dither
      {"directional white saturates", qzLight::LT_DIRECTIONAL, 3.0f, 0x00FFFFFFu, 255, 255},
      {"directional on black, no specular", qzLight::LT_DIRECTIONAL, 1.0f, 0x00000000u, 0, 1},
      {"directional on black, full specular", qzLight::LT_DIRECTIONAL, 1.0f, 0xFF000000u, 250, 255},
  };
  for (const Case& c : cases) {
    LitSquare lit(3.0f, c.surface);
    qzPointer<qzLight> light = makeLight(c.type, c.intensity);
    light->setDVector(tVec(0, 0, -1));
    lit.light({light.get()});
    const int red = lit.at(0, 0);
    EXPECT_GE(red, c.low) << c.name;
    EXPECT_LE(red, c.high + 1) << c.name;
    // Three times full intensity must clamp in every channel at every pixel; a sum that wrapped or
    // spilled into the next channel would show here.
    if (c.surface == 0x00FFFFFFu && c.intensity >= 3.0f) {
      for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) ASSERT_EQ(lit.scene.color(x, y), 0xFFFFFFFFu) << c.name;
    }
    if (c.surface == 0u) {
      for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) ASSERT_LE(channel(lit.scene.color(x, y), 1), 1u) << c.name;
    }
  }
}

TEST(Lighting, PointLightFarAttenuation) {
  // One unit above the square's centre: distance sqrt(1 + r^2), n . l = 1 / distance.
  for (bool far : {false, true}) {
    LitSquare lit;
    qzPointer<qzLight> light = makeLight(qzLight::LT_POINT);
    light->setPosition(tVec(0, 0, 1));
    // The range is set in both rounds, so the switch alone accounts for the difference between
    // them.
    light->setFarOn(far ? 1.0f : 0.0f);
    light->setFarAttenuationStart(1.2f);
    light->setFarAttenuationEnd(1.8f);
    lit.light({light.get()});
    const float nearR = 0.3f, farR = 1.4f; // distances 1.044 and 1.72
    EXPECT_NEAR(lit.at(nearR, 0), 255.0f / std::sqrt(1 + nearR * nearR), 3.0f) << far;
    const float farDistance = std::sqrt(1 + farR * farR);
    // At radius 1.4 the distance is 1.72 and the factor (1.8 - 1.72) / 0.6 = 0.13, which brings
    // red from about 148 down to about 20. The near point at 1.044 lies before the start and keeps
    // its full 244 either way.
    const float att = far ? std::clamp((1.8f - farDistance) / 0.6f, 0.0f, 1.0f) : 1.0f;
    EXPECT_NEAR(lit.at(farR, 0), 255.0f * att / farDistance, 4.0f) << far;
    // From the end on nothing: the corner of the view lies 2.3 away.
    EXPECT_LE(lit.at(1.4f, 1.4f), far ? 1 : 255) << far;
    // Without attenuation this point, 2.22 from the light, still gets about 115. The limits 255
    // and -1 hold for any channel value, so each round is really tested by one of the two checks.
    EXPECT_GT(lit.at(1.4f, 1.4f), far ? -1 : 100) << far;
  }
}

TEST(Lighting, SpotWithHotSpotEqualToFalloffHasAHardEdge) {
  LitSquare lit;
  qzPointer<qzLight> spot = makeLight(qzLight::LT_SPOT);
  spot->setPosition(tVec(0, 0, 1));
  spot->setDVector(tVec(0, 0, -1));
  // Both are full cone angles in degrees. Being equal, they leave no width over which the light
  // could fade.
  spot->setHotSpot(60.0f);
  spot->setFalloff(60.0f);
  lit.light({spot.get()});
  // Half-angle 30 degrees: the edge lies at radius tan 30 = 0.577.
  for (float r = 0.0f; r <= 1.3f; r += 0.05f) {
    // A pixel is about 0.045 wide here, so the samples within a few pixels of the edge are
    // skipped, where rounding decides the side.
    if (r > 0.5f && r < 0.65f) continue;
    const int red = lit.at(r, 0);
    if (r < 0.5f)
      EXPECT_NEAR(red, 255.0f / std::sqrt(1 + r * r), 3.0f) << r;
    else
      EXPECT_LE(red, 1) << r;
  }
}

TEST(Lighting, NormalCodesBeyondTheDiscDecodeToTheRim) {
  // (0.5, 0.5, 0.8) is longer than 1 and encodes to a^2 + b^2 = 1.25; an
  // unguarded square root turned it into NaN colours.
  LitSquare lit;
  // Gives a = 0.5 / sqrt(0.4) = 0.79, stored as 2047 * 0.79 + 2047 = 3665. The cap at 1 keeps the
  // code at 4094 or less, inside its 12 bits, so it cannot run into the second field.
  const float a = 0.5f / std::sqrt(2.0f - 2.0f * 0.8f);
  const auto field = std::uint32_t(std::lround(2047.0f * std::min(a, 1.0f) + 2047.0f));
  // Both 12-bit fields get the same code, replacing the normals the draw wrote, before any
  // lighting has read them.
  for (std::size_t i = 0; i < lit.scene.noWords(); ++i) lit.scene.buffer.editNormalChannel()[i] = field | field << 12;
  qzPointer<qzLight> light = makeLight(qzLight::LT_DIRECTIONAL);
  light->setDVector(tVec(0, 0, -1));
  lit.light({light.get()});
  // The rim normal (0, 0, 1) faces away from the eye: no light, only the dither.
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const std::uint32_t d = std::uint32_t(ditherByte(x, y));
      ASSERT_EQ(lit.scene.color(x, y), 0xFF000000u | d << 16 | d << 8 | d) << x << "," << y;
    }
}

TEST(LightingPass, GathersVisibleLightsDepthFirstOnlyWhenChanged) {
  qz::qzSoftwareRendererEngine engine;
  qzPointer<qz::qzScene> scene = new qz::qzScene();
  qzPointer<qz::qzNode> group = new qz::qzNode(), hidden = new qz::qzNode();
  qzPointer<qzLight> a = makeLight(qzLight::LT_POINT), b = makeLight(qzLight::LT_SPOT), c = makeLight(qzLight::LT_AMBIENT);
  qzPointer<qz::qzLightNode> la = new qz::qzLightNode(a.get()), lb = new qz::qzLightNode(b.get()),
                             lc = new qz::qzLightNode(c.get());
  // Children before their parent: b below la comes first.
  la->attachChild(lb.get());
  group->attachChild(la.get());
  hidden->attachChild(lc.get());
  // The culling mode sits on the parent, not on the light node, so c is left out only if the walk
  // skips the whole subtree.
  hidden->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  scene->attachChild(group.get());
  scene->attachChild(hidden.get());

  qz::qzSoftwareRenderingContext& context = *engine.editSoftwareContext();
  context.scene = scene.get();
  qzPointer<qz::qzSoftwareRendererPassComputeLighting> pass = new qz::qzSoftwareRendererPassComputeLighting("standard");
  pass->setCurrentContext(&context);
  context.lightsChanged = true;
  pass->run();
  EXPECT_FALSE(context.lightsChanged);
  EXPECT_EQ(pass->getLights(), (std::vector<const qzLight*>{b.get(), a.get()}));
  EXPECT_EQ(pass->getLighting().getNoLights(), 2u);

  // Not gathered again until the flag is set.
  hidden->setCullingMode(qz::qzSpatial::CULL_DYNAMIC);
  // The scene now shows three lights, but with the flag clear the run must keep the two gathered
  // before.
  pass->run();
  EXPECT_EQ(pass->getLights().size(), 2u);
  context.lightsChanged = true;
  pass->run();
  EXPECT_EQ(pass->getLights().size(), 3u);

  // A root light node without lights below it gives an empty list.
  qzPointer<qz::qzNode> empty = new qz::qzNode();
  // From here on the walk starts at this node instead of the context's scene. The flag is set
  // again so that the new root is read, and the old lights must leave the lighting as well as the
  // list.
  pass->setRootLightNode(empty.get());
  context.lightsChanged = true;
  pass->run();
  EXPECT_TRUE(pass->getLights().empty());
  EXPECT_EQ(pass->getLighting().getNoLights(), 0u);

  // A node's first empty slot ends its children; the subtree before it
  // still comes children first.
  qzPointer<qzLight> d = makeLight(qzLight::LT_POINT), e = makeLight(qzLight::LT_POINT), f = makeLight(qzLight::LT_POINT);
  qzPointer<qz::qzLightNode> ld = new qz::qzLightNode(d.get());
  ld->attachChild(new qz::qzLightNode(f.get()));
  qzPointer<qz::qzNode> slots = new qz::qzNode();
  // Slot 1 stays empty, so the walk ends there and e in slot 2 is never gathered; slot 0 gives f
  // before its parent d.
  slots->setNbChildren(3);
  slots->setChild(0, ld.get());
  slots->setChild(2, new qz::qzLightNode(e.get()));
  pass->setRootLightNode(slots.get());
  context.lightsChanged = true;
  pass->run();
  EXPECT_EQ(pass->getLights(), (std::vector<const qzLight*>{f.get(), d.get()}));
}
