/*
 * Checks the camera and light classes of the scene graph through GoogleTest cases: default values,
 * derived matrices and frames, comparison, cloning and the bytes written at several stream
 * versions. Most cases build an object, change it through its setters and compare the getters with
 * values worked out by hand. The stream cases send an object through roundTrip, which saves and
 * reloads it at one version, and then check which fields survived and which fell back to defaults.
 * Camera matrices are derived state, so a case must call updateMatrices before it reads them;
 * loading does this by itself. One light case changes a class-wide shadow flag and has to put it
 * back.
 */
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLight.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qztest {
namespace {

using qz::qzCamera;
using qz::qzLight;
using qz::qzPointer;
using qz::qzStreamVersion;
using V = Wm4::Vector3<float>;
using V4 = Wm4::Vector4<float>;
using M4 = Wm4::Matrix4<float>;

void expectVector(const V& actual, const V& expected, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Entry i is row i / 4, column i % 4, so a failure at entry 6 means row 1, column 2. A tolerance
// of 0 demands exact equality.
void expectMatrix(const M4& actual, const M4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i / 4][i % 4], expected[i / 4][i % 4], tolerance) << "entry " << i;
}

/// Saves one object at a version (the save fails when the object writes
/// other than its GetDiskUsed) and loads it back.
template <class T> qzPointer<T> roundTrip(qz::qzObject* object, qzStreamVersion version, std::string* bytes = nullptr) {
  // The reader must use the same version as the writer, because the layout of a record depends on
  // it. A failed load and an object of another type both give null, so callers assert on the
  // result first. The returned qzPointer is built before the local reader is destroyed.
  qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(object);
  const std::string saved = saveToString(stream);
  EXPECT_FALSE(saved.empty());
  if (bytes) *bytes = saved;
  qzBaseStream reader;
  reader.SetVersion(version);
  if (!reader.Load(saved.data(), saved.size())) return nullptr;
  return dynamic_cast<T*>(reader.GetObjectAt(0));
}

// ------------------------------------------------------------------ camera

TEST(Camera, DefaultsMatricesAndPickRays) {
  qzCamera camera;
  EXPECT_TRUE(camera.isPerspective());
  const float defaults[6] = {1, 2, -0.5f, 0.5f, -0.5f, 0.5f};
  EXPECT_EQ(std::memcmp(camera.GetFrustum(), defaults, sizeof(defaults)), 0);
  EXPECT_EQ(camera.getView(), M4::ZERO);  // until updateMatrices

  camera.updateMatrices();
  // Vectors are rows multiplied from the left. The default camera looks along -z, and view space
  // counts depth as positive ahead of it, so the world point z = -5 lands at +5.
  const V4 eye = V4(0, 0, -5, 1) * camera.getView();
  EXPECT_EQ(eye, V4(0, 0, 5, 1));
  expectMatrix(camera.getView() * camera.getViewInverse(), M4::IDENTITY, 1e-6f);
  expectMatrix(camera.getProjection() * camera.getProjectionInverse(), M4::IDENTITY, 1e-5f);
  // With row vectors the view matrix comes first in the product. Zero tolerance means that the
  // stored matrix must match this product exactly.
  expectMatrix(camera.getViewProjection(), camera.getView() * camera.getProjection(), 0.0f);
  // Depth runs from -1 on the near plane to +1 on the far plane.
  for (const auto& [z, depth] : {std::pair{-1.0f, -1.0f}, std::pair{-2.0f, 1.0f}}) {
    const V4 clip = V4(0, 0, z, 1) * camera.getViewProjection();
    // Depth is only meaningful after the division by w. The two points lie at the default near
    // distance 1 and far distance 2.
    EXPECT_NEAR(clip[2] / clip[3], depth, 1e-6f);
  }

  V origin, direction;
  // Window coordinates run from 0 to 1, with (0.5, 0.5) at the centre. The ray starts on the near
  // plane, not at the eye, hence z = -1. Coordinates outside the range are refused with false.
  ASSERT_TRUE(camera.getPickRay(0.5f, 0.5f, origin, direction));
  expectVector(origin, V(0, 0, -1));
  expectVector(direction, V(0, 0, -1));
  EXPECT_FALSE(camera.getPickRay(1.5f, 0.5f, origin, direction));
  EXPECT_FALSE(camera.getPickRay(0.5f, -0.01f, origin, direction));

  // Pixel (0, 0) of 100 x 100, y downwards, is taken at its centre.
  V pixelOrigin, pixelDirection;
  ASSERT_TRUE(camera.getPickRay(0, 0, 100, 100, pixelOrigin, pixelDirection));
  // The pixel centre gives x = 0.5 / 100 = 0.005, and with y flipped, 1 - 0.5 / 100 = 0.995.
  // Across the default extents of -0.5 to 0.5 that is (-0.495, 0.495) on the near plane.
  ASSERT_TRUE(camera.getPickRay(0.005f, 0.995f, origin, direction));
  EXPECT_EQ(pixelOrigin, origin);
  EXPECT_EQ(pixelDirection, direction);
  expectVector(origin, V(-0.495f, 0.495f, -1), 1e-6f);

  // Without perspective all rays are parallel, so even a corner of the window gives the plain view
  // direction.
  camera.setPerspective(false);
  ASSERT_TRUE(camera.getPickRay(0.0f, 1.0f, origin, direction));
  EXPECT_EQ(direction, V(0, 0, -1));
}

TEST(Camera, FrustumFormsAndFieldsOfView) {
  qzCamera camera;
  // The six-value form takes R, U, D; the storage and the array form D, U, R.
  camera.SetFrustum(-3.0f, 4.0f, -1.0f, 2.0f, 0.5f, 50.0f);
  const float stored[6] = {0.5f, 50.0f, -1.0f, 2.0f, -3.0f, 4.0f};
  EXPECT_EQ(std::memcmp(camera.GetFrustum(), stored, sizeof(stored)), 0);
  EXPECT_EQ(camera.GetRMin(), -3.0f);
  EXPECT_EQ(camera.GetDMax(), 50.0f);
  qzCamera copy;
  copy.SetFrustum(stored);
  EXPECT_TRUE(copy.isCameraFrustumStrictlyEqual(camera));
  float r0, r1, u0, u1, d0, d1;
  copy.GetFrustum(r0, r1, u0, u1, d0, d1);
  EXPECT_EQ((std::vector<float>{r0, r1, u0, u1, d0, d1}), (std::vector<float>{-3, 4, -1, 2, 0.5f, 50}));

  struct Case {
    const char* label;
    float frustum[6];  // R, U, D order of the six-value form
    float vertical, horizontal;
    bool symmetric;
  };
  // The first case follows from the extents: 2 * atan(1 / 1) is 90 degrees and 2 * atan(2 / 1) is
  // 126.87. In the second only R is off centre, yet both angles are expected to be the fixed
  // values 25 and 60, although its U extents alone would give 90.
  const Case cases[] = {
      {"fov 90, aspect 2", {-2, 2, -1, 1, 1, 100}, 90.0f, 126.8699f, true},
      {"asymmetric", {-1, 2, -1, 1, 1, 10}, 25.0f, 60.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    camera.SetFrustum(c.frustum[0], c.frustum[1], c.frustum[2], c.frustum[3], c.frustum[4], c.frustum[5]);
    EXPECT_NEAR(camera.GetVerticalFov(), c.vertical, 1e-3f);
    EXPECT_NEAR(camera.GetHorizontalFov(), c.horizontal, 1e-3f);
    // The value -7 marks the outputs, so that a refused call can be seen to leave fov alone.
    float fov = -7, aspect = -7, dMin = -7, dMax = -7;
    EXPECT_EQ(camera.GetFrustum(fov, aspect, dMin, dMax), c.symmetric);
    if (!c.symmetric) {
      EXPECT_EQ(fov, -7.0f);  // untouched
    }
  }

  // The four-value form takes the vertical angle in degrees, the aspect ratio R / U, and the near
  // and far distances. Here U = 1 * tan(45) = 1 and R = 2 * 1 = 2.
  camera.SetFrustum(90.0f, 2.0f, 1.0f, 100.0f);
  EXPECT_NEAR(camera.GetUMax(), 1.0f, 1e-6f);
  EXPECT_EQ(camera.GetUMin(), -camera.GetUMax());
  EXPECT_NEAR(camera.GetRMax(), 2.0f, 1e-6f);
  EXPECT_EQ(camera.GetRMin(), -camera.GetRMax());
  float fov, aspect, dMin, dMax;
  ASSERT_TRUE(camera.GetFrustum(fov, aspect, dMin, dMax));
  EXPECT_NEAR(fov, 90.0f, 1e-4f);
  EXPECT_NEAR(aspect, 2.0f, 1e-6f);

  // A wider window keeps the horizontal angle under its policy.
  const float horizontal = camera.GetHorizontalFov();
  camera.SetAspectRatio(1.0f, qzCamera::CONSTANT_HORIZONTAL_FOV);
  EXPECT_NEAR(camera.GetHorizontalFov(), horizontal, 1e-3f);
  EXPECT_NEAR(camera.GetRMax() / camera.GetUMax(), 1.0f, 1e-5f);
  // The previous step kept R and raised U to match it, so the vertical angle now equals the old
  // horizontal one. Holding it constant while the aspect goes back to 2 must leave it there.
  camera.SetAspectRatio(2.0f, qzCamera::CONSTANT_VERTICAL_FOV);
  EXPECT_NEAR(camera.GetVerticalFov(), horizontal, 1e-3f);

  qzCamera ortho;
  ortho.setPerspective(false);
  // An orthographic camera scales extents in place of angles. Keeping U at 0.5 with aspect 2 gives
  // R = 1; keeping that R with aspect 4 then gives U = 1 / 4 = 0.25.
  ortho.SetAspectRatio(2.0f, qzCamera::CONSTANT_VERTICAL_FOV);
  EXPECT_EQ(ortho.GetRMin(), -1.0f);
  EXPECT_EQ(ortho.GetRMax(), 1.0f);
  EXPECT_EQ(ortho.GetUMax(), 0.5f);
  ortho.SetAspectRatio(4.0f, qzCamera::CONSTANT_HORIZONTAL_FOV);
  EXPECT_EQ(ortho.GetUMax(), 0.25f);
  ortho.updateMatrices();
  expectMatrix(ortho.getProjection() * ortho.getProjectionInverse(), M4::IDENTITY, 1e-6f);

  const Wm4::Frustum3<float> wm = [] {
    qzCamera c;
    c.SetFrustum(-0.75f, 0.75f, -0.5f, 0.5f, 1.0f, 100.0f);
    return c.GetFrustumEx();
  }();
  // The cached terms follow from the extents: 100 / 1 = 100, -2 * 0.5 * 100 = -100 and -2 * 0.75 *
  // 100 = -150.
  EXPECT_EQ(wm.GetDRatio(), 100.0f);
  EXPECT_EQ(wm.GetMTwoUF(), -100.0f);
  EXPECT_EQ(wm.GetMTwoRF(), -150.0f);
}

TEST(Camera, AxesAreRepairedOnlyWhenTheFrameIsOff) {
  qzCamera camera;
  // The arguments are in D, U, R order. A length of 2 is outside the tolerance, so U is
  // normalised, while the length 1.005 further down is close enough to stay untouched.
  camera.SetAxes(V(0, 0, -1), V(0, 2, 0), V(1, 0, 0));
  EXPECT_EQ(camera.GetUVector(), V(0, 1, 0));
  // Within the tolerance, the given vectors are kept as they are.
  camera.SetAxes(V(0, 0, -1), V(0, 1.005f, 0), V(1, 0, 0));
  EXPECT_EQ(camera.GetUVector(), V(0, 1.005f, 0));
  camera.SetAxes(V(0, 0, -3), V(1, 1, 0), V(0, 0, 0));
  expectVector(camera.GetDVector(), V(0, 0, -1));
  expectVector(camera.GetUVector(), V(0.70710678f, 0.70710678f, 0));
  EXPECT_EQ(camera.GetRVector(), V(0, 0, 0));  // a zero vector stays zero

  // multiplyProjMatrix with the identity changes nothing that counts.
  qzCamera projected;
  projected.updateMatrices();
  const M4 projection = projected.getProjection();
  const M4 inverse = projected.getProjectionInverse();
  projected.multiplyProjMatrix(M4::IDENTITY);
  expectMatrix(projected.getProjection(), projection, 0.0f);
  expectMatrix(projected.getProjectionInverse(), inverse, 1e-5f);
}

TEST(Camera, ComparisonsAndCopies) {
  qzCamera a, b;
  b.SetLocation(V(0.0005f, 0, 0));
  EXPECT_TRUE(a.Equals(&b));  // squared distance 2.5e-7
  EXPECT_FALSE(a.isCameraFrameStrictlyEqual(b));
  // The tolerance applies to the squared distance: the offset 0.0005 is larger than 1e-6, but its
  // square is not.
  EXPECT_TRUE(a.isCameraFrameSimilar(b, 1e-6f, 0.99f));
  b.SetAxes(V(0, 0, 1), V(0, -1, 0), V(1, 0, 0));
  EXPECT_TRUE(a.isCameraFrameSimilar(b, 1e-6f, 0.99f));  // opposite axes
  b.SetLocation(V(0, 0, 1));
  EXPECT_FALSE(a.isCameraFrameSimilar(b, 1e-6f, 0.99f));
  b.SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 2.001f);
  EXPECT_FALSE(a.isCameraFrustumStrictlyEqual(b));

  b.SetName("b");
  b.setPerspective(false);
  // The matrices must be computed before the copy. Those of a new camera are zero, so two cameras
  // that were never updated would match below without anything being copied.
  b.updateMatrices();
  b.copyCameraInfoTo(a);
  EXPECT_EQ(a.GetName(), "b");
  EXPECT_FALSE(a.isPerspective());
  EXPECT_EQ(a.getProjection(), b.getProjection());
  EXPECT_TRUE(a.isCameraFrameStrictlyEqual(b));

  qz::qzRttiInterface* clone = nullptr;
  // A null pointer makes Clone create the object. Equals still holds on the copy although the
  // projection mode differs, so that flag is not part of the comparison.
  ASSERT_TRUE(b.Clone(clone));
  qzPointer<qzCamera> copy = static_cast<qzCamera*>(clone);
  EXPECT_TRUE(copy->Equals(&b));
  EXPECT_TRUE(copy->isPerspective());            // not copied
  EXPECT_EQ(copy->getProjection(), M4::ZERO);  // not recomputed
  // An existing target of another type is rejected and stays with the caller, who deletes it.
  qz::qzRttiInterface* wrong = new qz::qzNode();
  EXPECT_FALSE(b.Clone(wrong));
  delete wrong;
}

TEST(Camera, ScriptTextForTheModellingTool) {
  qzCamera camera;
  camera.SetName("Cam");
  camera.SetFrame(V(1, 2, 3), V(-1, 0, 0), V(0, 1, 0), V(0, 0, -1));
  camera.SetFrustum(90.0f, 2.0f, 1.0f, 100.0f);
  std::string text;
  // The second argument scales the position, turning (1, 2, 3) into [10, 20, 30], while the clip
  // distances stay at 1 and 100. The variable gets one underscore before the name and the scene
  // node two.
  camera.getMaxScriptParameters(text, 10.0f);
  EXPECT_EQ(text,
            "_Cam = undefined \n"
            "if $__Cam == undefined then \n"
            "(\n"
            "\t_Cam = freecamera() \n"
            ")\n"
            "else\n"
            "(\n"
            "\t_Cam = $__Cam\n"
            ")\n"
            "_Cam.name = \"__Cam\"\n"
            "_Cam.clipManually = true\n"
            "_Cam.orthoProjection = false\n"
            "_Cam.fov = 90\n"
            "_Cam.nearclip = 1\n"
            "_Cam.farclip = 100\n"
            "_Cam.position = [10 , 20 , 30 ] \n"
            "_Cam.rotation = quat 0 0.707107 0 0.707107\n"
            "_Cam.position = [10 , 20 , 30 ] \n");
  camera.setPerspective(false);
  camera.getMaxScriptParameters(text, 1.0f);
  // The near clip line follows the projection line directly, which shows that no fov is written
  // for an orthographic camera.
  EXPECT_NE(text.find("_Cam.orthoProjection = true\n_Cam.nearclip = 1\n"), std::string::npos);
}

TEST(CameraStream, RecordAtBothLayouts) {
  SceneRegistry registry;
  qzPointer<qzCamera> camera = new qzCamera();
  camera->SetName("c");
  camera->SetFrame(V(1, 2, 3), V(0, 0, -1), V(0, 1, 0), V(1, 0, 0));
  camera->SetFrustum(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 80.0f);
  camera->setPerspective(false);
  // Both layouts begin with 18 floats, 72 bytes. From 6.2 on a single byte holds the projection
  // flag, giving 73; before that six more floats follow, giving 72 + 24 = 96.
  for (const auto& [version, ownBytes] : {std::pair{qzStreamVersion(6, 32), 73}, std::pair{qzStreamVersion(6, 1), 96}}) {
    SCOPED_TRACE(version.GetMinor());
    std::string bytes;
    qzPointer<qzCamera> loaded = roundTrip<qzCamera>(camera, version, &bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Equals(camera));
    // The older layout has no place for the flag, so the loaded camera keeps the perspective
    // default.
    EXPECT_EQ(loaded->isPerspective(), version < qzStreamVersion(6, 2));  // saved orthographic
    EXPECT_NE(loaded->getView(), M4::ZERO);  // PostLink ran updateMatrices
    // The record's own part, by hand.
    Bytes own;
    // The order is location, D, U and R vectors, then the frustum in its storage order D, U, R.
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, -1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f, 0.5f, 80.f, -1.f, 1.f, -2.f, 2.f})
      own.f32(f);
    if (version >= qzStreamVersion(6, 2))
      own.u8(0);
    else
      for (int i = 0; i < 6; ++i) own.f32(0.0f);
    ASSERT_EQ(int(own.data.size()), ownBytes);
    // The camera's own fields end the saved data, so comparing the tail avoids spelling out the
    // header and the base class part.
    EXPECT_EQ(bytes.substr(bytes.size() - own.data.size()), own.data);
  }
}

// ------------------------------------------------------------------ light

/// A renderer-side light object that counts the notifications.
struct CountingIdentifier : qz::qzLightIdentifier {
  // The two weights keep the flags apart in one number: a call with true adds 1, a call with false
  // adds 100.
  void setDirty(bool dirty) override { calls += dirty ? 1 : 100; }
  int calls = 0;
};

TEST(Light, FrameFromADirection) {
  qzLight light(qzLight::LT_SPOT);
  EXPECT_FLOAT_EQ(light.getAngle(), Wm4::Math<float>::PI);
  EXPECT_EQ(light.getCosAngle(), -1.0f);
  EXPECT_EQ(light.getSizeShadowMap(), 512);
  light.setAngle(Wm4::Math<float>::PI / 4);
  // The sine and cosine follow setAngle and belong to the angle itself, not to half of it.
  EXPECT_NEAR(light.getCosAngle(), 0.70710678f, 1e-6f);
  EXPECT_NEAR(light.getSinAngle(), 0.70710678f, 1e-6f);

  // The direction is normalised and the other two axes are derived from it, with R = D x U. The
  // loop below repeats this for slanted directions and for one along an axis, none of which may
  // produce an invalid frame.
  light.setDirection(V(0, 0, 5));
  EXPECT_EQ(light.getDVector(), V(0, 0, 1));
  EXPECT_EQ(light.getUVector(), V(-1, 0, 0));
  EXPECT_EQ(light.getRVector(), V(0, -1, 0));
  EXPECT_TRUE(light.isValidFrame());
  for (const V& direction : {V(1, 2, 3), V(-4, 0.5f, 0.25f), V(0, -1, 0), V(0.3f, -7, 2)}) {
    light.setDirection(direction);
    EXPECT_TRUE(light.isValidFrame()) << direction[0] << " " << direction[1] << " " << direction[2];
  }
  light.setUVector(V(0, 0, 0));
  EXPECT_FALSE(light.isValidFrame());
}

TEST(Light, BoundingPlanesEncloseTheLitVolume) {
  struct Case {
    qzLight::LightType type;
    unsigned count;
    std::size_t planes;
  };
  for (const Case& c : {Case{qzLight::LT_POINT, 8, 34}, Case{qzLight::LT_POINT, 1, 2}, Case{qzLight::LT_SPOT, 8, 10},
                        Case{qzLight::LT_DIRECTIONAL, 8, 0}, Case{qzLight::LT_AMBIENT, 8, 0}}) {
    SCOPED_TRACE(qzLight::ms_aacType[c.type] + std::string(" ") + std::to_string(c.count));
    qzLight light(c.type);
    light.setPosition(V(1, 2, 3));
    light.setFarAttenuationEnd(c.type == qzLight::LT_POINT ? 1.0f : 10.0f);
    light.setDirection(V(0, 0, -1));
    light.setAngle(0.5f);
    // The marker plane in slot 0 shows that the call appends instead of clearing, and it is why
    // the loop starts at 1.
    std::vector<Wm4::Vector4<double>> planes{Wm4::Vector4<double>(9, 9, 9, 9)};
    light.computeBoundingVolume(c.count, planes);
    ASSERT_EQ(planes.size(), c.planes + 1);  // appended after what was there
    auto side = [&](const Wm4::Vector4<double>& p, const V& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3]; };
    // The spot stands at z = 3 and shines down -z with a reach of 10, so z = -2 is 5 along its
    // axis and z = -14 is 17, past the end. For the point light of radius 1 the outside point is
    // 1.5 away.
    const V inside = c.type == qzLight::LT_POINT ? V(1, 2, 3) : V(1, 2, -2);
    const V outside = c.type == qzLight::LT_POINT ? V(1, 2, 4.5f) : V(1, 2, -14);
    bool outsideCut = false;
    for (std::size_t i = 1; i < planes.size(); ++i) {
      EXPECT_NEAR(planes[i][0] * planes[i][0] + planes[i][1] * planes[i][1] + planes[i][2] * planes[i][2], 1.0, 1e-9);
      // Normals have unit length and point inwards, so a lit point must be on the positive side of
      // each plane. A point outside needs only one plane to cut it off.
      EXPECT_GT(side(planes[i], inside), 0.0);
      outsideCut = outsideCut || side(planes[i], outside) < 0.0;
    }
    // Directional and ambient lights add no planes, so nothing could cut the outside point.
    if (c.planes) {
      EXPECT_TRUE(outsideCut);
    }
  }
}

TEST(Light, SortingDirtyNotificationAndNewShadowFlag) {
  qzPointer<qzLight> a = new qzLight(qzLight::LT_POINT), b = new qzLight(qzLight::LT_SPOT),
                     c = new qzLight(qzLight::LT_POINT);
  b->setCastShadow(true);
  c->setCastShadow(true);
  std::vector<qzLight*> lights{a, b, c};
  qzLight::sortLightVector(lights);
  // Lights that cast shadows come first, which moves a to the end.
  EXPECT_EQ(lights, (std::vector<qzLight*>{b, c, a}));

  CountingIdentifier identifier;
  a->setDirty(false);  // unbound: nobody to tell
  a->onLoad(nullptr, &identifier);
  a->setDirty(false);
  EXPECT_FALSE(a->isDirty());
  a->setDirty(true);
  // Two calls with true add up to 2. Had the false been passed on, the sum would be 101. The call
  // made before onLoad is not counted.
  EXPECT_EQ(identifier.calls, 2);  // told "changed" whatever the flag
  // The identifier is declared after the light and so destroyed before it; the light has to be
  // released from it first.
  a->onRelease(&identifier);

  EXPECT_FALSE(a->shouldUpdateShadow());
  qzLight::setShouldAllNewShadowsBeUpdated(true);
  EXPECT_TRUE(qzLight(qzLight::LT_POINT).shouldUpdateShadow());
  // The flag is shared by all lights, so leaving it set would change the lights that later tests
  // create.
  qzLight::setShouldAllNewShadowsBeUpdated(false);
}

qzPointer<qzLight> richLight() {
  // The values differ from the defaults, such as 2048 against 512 for the shadow map, so that a
  // field lost in saving or cloning shows up. The ignore mark is set to prove that it is not
  // carried over.
  qzPointer<qzLight> light = new qzLight(qzLight::LT_SPOT);
  light->SetName("spot");
  light->setPosition(V(1, 2, 3));
  light->setDirection(V(1, -1, 0));
  light->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1));
  light->setAngle(0.3f);
  light->setNearAttenuationStart(0.5f);
  light->setFarAttenuationStart(2.0f);
  light->setFarAttenuationEnd(40.0f);
  light->setHotSpot(0.2f);
  light->setCastShadow(true);
  light->setSizeShadowMap(2048);
  light->setBleedValue(12.0f);
  light->setCascadeScattering(0.5f);
  light->forceIgnore(true);
  return light;
}

TEST(LightStream, EveryVersionBranchRoundTrips) {
  SceneRegistry registry;
  qzPointer<qzLight> light = richLight();
  struct Case {
    qzStreamVersion version;
    int ownBytes;
  };
  // Each version was picked for a change in size or as the newest layout: 4.7 adds 4 bytes, 4.8
  // another 64, 5.10 another 13, 5.18 another 12 and 5.20 the last 4. The getters below expect the
  // default for a field that the version does not hold yet.
  for (const Case& c : {Case{{4, 6}, 116}, Case{{4, 7}, 120}, Case{{4, 8}, 184}, Case{{5, 10}, 197},
                        Case{{5, 18}, 209}, Case{{5, 20}, 213}, Case{{6, 32}, 213}}) {
    SCOPED_TRACE(std::to_string(c.version.GetMajor()) + "." + std::to_string(c.version.GetMinor()));
    qzBaseStream measure;
    measure.SetVersion(c.version);
    // The qualified call bypasses the virtual override and measures the base class part alone,
    // leaving the light's own bytes.
    EXPECT_EQ(light->GetDiskUsed(measure) - light->qz::qzObject::GetDiskUsed(measure), c.ownBytes);
    qzPointer<qzLight> loaded = roundTrip<qzLight>(light, c.version);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "spot");
    EXPECT_EQ(loaded->getType(), c.version >= qzStreamVersion(4, 7) ? qzLight::LT_SPOT : qzLight::LT_AMBIENT);
    EXPECT_EQ(loaded->getCastShadow(), c.version >= qzStreamVersion(4, 8));
    EXPECT_EQ(loaded->getBleedValue(), c.version >= qzStreamVersion(5, 10) ? 12.0f : 50.0f);
    EXPECT_EQ(loaded->getCascadeScattering(), c.version >= qzStreamVersion(5, 20) ? 0.5f : 0.022f);
    EXPECT_FALSE(loaded->isIgnored());  // not stored
    // Equality already holds at 5.10, where the cascade scattering still comes back as 0.022 and
    // not 0.5, so Equals does not compare that field.
    if (c.version >= qzStreamVersion(5, 10)) {
      EXPECT_TRUE(loaded->Equals(light));
    }
  }
}

TEST(LightStream, AFarEndBeforeTheStartIsMovedPastIt) {
  SceneRegistry registry;
  qzPointer<qzLight> light = new qzLight(qzLight::LT_POINT);
  light->setFarAttenuationStart(100.0f);
  light->setFarAttenuationEnd(0.0f);
  qzPointer<qzLight> loaded = roundTrip<qzLight>(light, qzStreamVersion(6, 32));
  ASSERT_NE(loaded, nullptr);
  // The end becomes the start plus a thousandth of it: 100 * 0.001 + 100 = 100.1. This comparison
  // is exact, so the expression must keep the same order of float operations as the loader.
  EXPECT_EQ(loaded->getFarAttenuationEnd(), 100.0f * 0.001f + 100.0f);
  EXPECT_NEAR(loaded->getFarAttenuationEnd(), 100.1f, 1e-4f);
}

TEST(Light, CloneCopiesTheParametersOnly) {
  qzPointer<qzLight> light = richLight();
  light->setForcedShadowNear(3.0f);
  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(light->Clone(clone));
  qzPointer<qzLight> copy = static_cast<qzLight*>(clone);
  EXPECT_TRUE(copy->Equals(light));
  EXPECT_EQ(copy->getSizeShadowMap(), 2048);
  EXPECT_FALSE(copy->isShadowNearForced());
  // The source has 0.5 here, so the default shows that Clone leaves the scattering out, as it does
  // the forced shadow distance and the ignore mark.
  EXPECT_EQ(copy->getCascadeScattering(), 0.022f);
  EXPECT_FALSE(copy->isIgnored());
  // The shape does take part in the comparison, so changing it alone is enough to make the two
  // differ.
  copy->setShape(7);
  EXPECT_FALSE(copy->Equals(light));
}

} // namespace
} // namespace qztest
