/*
 * Exercises the scene graph's special nodes, the scene itself, the cut plane numbering and the
 * material helpers by building small graphs and reading back their state. The usual path is to
 * attach nodes, set local transforms or bounds, run UpdateGS to carry them into world space, then
 * check what the nodes and the objects they carry received. Dirty flags are the shared state to
 * watch: tests call Clean_Flags first so that later bits come from the edit under test. Stream
 * tests save one graph at several versions and load it with a reader set to the same version,
 * because the bytes are read back according to that number.
 */
#include "SceneTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzMaterialStateUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace qztest {
namespace {

using qz::qzBillboardNode;
using qz::qzCamera;
using qz::qzCameraNode;
using qz::qzCutPlane;
using qz::qzCutPlaneManager;
using qz::qzDummy;
using qz::qzLight;
using qz::qzLightNode;
using qz::qzLODNode;
using qz::qzMaterialStateUtils;
using qz::qzNode;
using qz::qzPointer;
using qz::qzScene;
using qz::qzSpatial;
using qz::qzStreamVersion;
using qz::qzXRefNode;
using V = Wm4::Vector3<float>;

// Compares with an absolute tolerance per component, for results that went through a rotation,
// where the cosine of 90 degrees in floats is only nearly zero. Values that are merely copied are
// compared exactly elsewhere. A failure reports a line inside this helper, so callers that loop
// over cases rely on SCOPED_TRACE to tell which case failed.
void expectVector(const V& actual, const V& expected, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// The axis-angle constructor takes radians, hence the conversion. A positive angle turns X towards
// Y, so 90 degrees takes (1, 0, 0) to (0, 1, 0) within rounding.
Wm4::Matrix3<float> turnAboutZ(float degrees) {
  return Wm4::Matrix3<float>(V(0, 0, 1), degrees * Wm4::Math<float>::DEG_TO_RAD);
}

/// Captures the standard output or error stream while it lives.
class StreamCapture {
public:
  // Calling rdbuf with a new buffer installs it and returns the previous one, so this single
  // expression both redirects the stream and remembers what to restore.
  explicit StreamCapture(std::ostream& stream) : mStream(stream), mOld(stream.rdbuf(mBuffer.rdbuf())) {}
  // The destructor body runs before the members are destroyed, so the stream gets its old buffer
  // back while mBuffer still exists. Without this the stream would keep pointing into a dead
  // object.
  ~StreamCapture() { mStream.rdbuf(mOld); }
  std::string text() const { return mBuffer.str(); }

private:
  std::ostream& mStream;
  // Must stay declared before mOld: members are initialised in declaration order, and the
  // initialiser of mOld already uses this buffer.
  std::ostringstream mBuffer;
  // Borrowed from the stream and handed back on destruction; it is not owned here.
  std::streambuf* mOld;
};

// Sets the version before the root is inserted and saved, since the layout of the records depends
// on it. Callers treat an empty result as a failed save.
std::string saveAt(qz::qzObject* root, qzStreamVersion version) {
  qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(root);
  return saveToString(stream);
}

// ------------------------------------------------------------------ camera and light nodes

TEST(CameraNode, ConventionsGiveTheCameraFrame) {
  struct Case {
    qzCameraNode::FacingConvention convention;
    // The expected direction, up and right axes for an identity transform. In both rows right is
    // direction cross up: (0, 0, -1) x (0, 1, 0) gives (1, 0, 0), and (1, 0, 0) x (0, 1, 0) gives
    // (0, 0, 1).
    V d, u, r;
  };
  for (const Case& c : {Case{qzCameraNode::FACING_NEGATIVE_Z, V(0, 0, -1), V(0, 1, 0), V(1, 0, 0)},
                        Case{qzCameraNode::FACING_POSITIVE_X, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}}) {
    SCOPED_TRACE(int(c.convention));
    qzPointer<qzNode> parent = new qzNode();
    qzPointer<qzCameraNode> node = new qzCameraNode(nullptr, c.convention);
    parent->attachChild(node);
    node->SetCamera(new qzCamera());
    // Resetting the transform after SetCamera makes the expected axes depend on the convention
    // alone, which allows the exact comparisons below.
    node->editLocalTransform(true).MakeIdentity();
    parent->UpdateGS(true);
    const qzCamera& camera = *node->getCamera();
    EXPECT_EQ(camera.GetDVector(), c.d);
    EXPECT_EQ(camera.GetUVector(), c.u);
    EXPECT_EQ(camera.GetRVector(), c.r);
    EXPECT_EQ(node->getLocalDVector(), c.d);
    EXPECT_EQ(node->getLocalRVector(), c.r);

    // A parent turned by 90 degrees about Z turns the camera with it, and the
    // flag-driven update recomputes its matrices.
    parent->editLocalTransform(true).SetRotate(turnAboutZ(90));
    parent->editLocalTransform(false).SetTranslate(V(0, 0, 4));
    parent->UpdateGS_Flags();
    // Both axes are checked because one of them lies on the turning axis in each case. For
    // negative Z the direction stays (0, 0, -1) and only the right axis moves, to (0, 1, 0); for
    // positive X the direction moves and the right axis stays.
    const Wm4::Matrix3<float> turn = turnAboutZ(90);
    expectVector(camera.GetDVector(), turn * c.d);
    expectVector(camera.GetRVector(), turn * c.r);
    EXPECT_EQ(camera.GetLocation(), V(0, 0, 4));
    // The view matrix is applied to a row vector, and w is 1 so that its translation counts. The
    // camera's own position must land on the view origin; a squared length below 1e-12 means a
    // distance below 1e-6.
    const Wm4::Vector4<float> eye = Wm4::Vector4<float>(0, 0, 4, 1) * camera.getView();
    EXPECT_NEAR(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2], 0.0f, 1e-12f);
  }

  // A camera given at construction places the node; setting a local axis
  // writes the rotation column of the convention.
  auto* camera = new qzCamera();
  // These axes are exactly those of the negative Z convention, so the node's rotation comes out as
  // the identity and only the translation makes the whole transform differ from it.
  camera->SetFrame(V(1, 2, 3), V(0, 0, -1), V(0, 1, 0), V(1, 0, 0));
  qzPointer<qzCameraNode> node = new qzCameraNode(camera, qzCameraNode::FACING_NEGATIVE_Z);
  EXPECT_EQ(node->getLocalTranslate(), V(1, 2, 3));
  EXPECT_TRUE(node->getLocalTransform().GetRotate() == Wm4::Matrix3<float>::IDENTITY);
  EXPECT_FALSE(node->getLocalTransform().IsIdentity());
  // Under this convention the direction is the negated Z axis, so asking for (1, 0, 0) stores (-1,
  // 0, 0) in column 2.
  node->setLocalDVector(V(1, 0, 0), false);
  EXPECT_EQ(node->getLocalTransform().GetRotate().GetColumn(2), V(-1, 0, 0));
  // The value 2 matches neither convention used above. Reading an axis then yields the zero
  // vector, and column 1 keeps the (0, 1, 0) it had from the identity rotation.
  node->setFacingConvention(qzCameraNode::FacingConvention(2));
  EXPECT_EQ(node->getLocalDVector(), V(0, 0, 0));
  node->setLocalUVector(V(5, 5, 5), false);  // another convention writes nothing
  EXPECT_EQ(node->getLocalTransform().GetRotate().GetColumn(1), V(0, 1, 0));
}

TEST(CameraNode, EditingMarksTheNode) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzCameraNode> node = new qzCameraNode(new qzCamera());
  root->attachChild(node);
  root->UpdateGS(true);
  // Attaching and updating may leave bits set, so the flags are cleared before each edit whose
  // marks are compared exactly.
  root->Clean_Flags();
  node->editCamera(false, false);
  EXPECT_EQ(root->getDirtinessFlags(), 0u);
  node->editCamera(true, false);
  EXPECT_EQ(node->getDirtinessFlags(), 0x5u);
  // The root is compared through a mask because only the arrival of the node's bits matters here,
  // not whether the root carries others too.
  EXPECT_EQ(root->getDirtinessFlags() & 0x5u, 0x5u);
  root->Clean_Flags();
  node->editCamera(true, true);
  // The second argument adds bit 0x10 to the 0x5 that the first one sets, giving 0x15.
  EXPECT_EQ(node->getDirtinessFlags(), 0x15u);
  EXPECT_NE(root->getDirtinessFlags() & qzSpatial::SF_CAMERA, 0u);
}

TEST(LightNode, TheLightFollowsTheWorldFrame) {
  auto* light = new qzLight(qzLight::LT_SPOT);
  light->setDirection(V(1, 0, 0));
  qzPointer<qzLightNode> node = new qzLightNode(light);
  // The node takes its rotation from the light at construction: the light's direction becomes
  // column 0, so the direction has to be set before the node is built.
  EXPECT_EQ(node->getLocalTransform().GetRotate().GetColumn(0), V(1, 0, 0));
  qzPointer<qzNode> parent = new qzNode();
  parent->attachChild(node);
  // The parent is only moved, not turned, so the update must change the light's position and leave
  // its direction at (1, 0, 0).
  parent->editLocalTransform(true).SetTranslate(V(3, 0, 0));
  parent->UpdateGS(true);
  EXPECT_EQ(light->getPosition(), V(3, 0, 0));
  EXPECT_EQ(light->getDVector(), V(1, 0, 0));
  EXPECT_TRUE(light->isValidFrame());

  parent->Clean_Flags();
  light->setDirty(false);
  // No flag is passed, yet the call must still mark the carried light and set the node's 0x2802
  // bits. Both were cleaned just above, so neither mark can be left over from the update.
  node->setDirty(0, true, true);
  EXPECT_TRUE(light->isDirty());
  EXPECT_EQ(node->getDirtinessFlags() & 0x2802u, 0x2802u);

  qzPointer<qzLightNode> empty = new qzLightNode();
  // A node without a light must get through the downward marking as well, and then reports the
  // lowest bit alone.
  EXPECT_EQ(empty->setDirtyDown(true), 0x1u);
}

TEST(Billboard, TurnsItsChildrenToTheCamera) {
  struct Case {
    V eye;
    // The turn about Y that brings +Z towards the eye. An eye at (1, 0, 0) needs 90 degrees and
    // one at (0, 0, -2) needs 180, while one straight above at (0, 5, 0) gives no horizontal
    // direction and leaves the angle at 0.
    float degrees;
  };
  for (const Case& c : {Case{V(1, 0, 0), 90.0f}, Case{V(0, 5, 0), 0.0f}, Case{V(0, 0, -2), 180.0f}}) {
    SCOPED_TRACE(c.degrees);
    auto* camera = new qzCamera();
    camera->SetLocation(c.eye);
    qzPointer<qzBillboardNode> billboard = new qzBillboardNode(camera);
    qzPointer<qzNode> child = new qzNode();
    child->SetName("face");
    child->editLocalTransform(true).SetTranslate(V(0, 0, 1));
    billboard->attachChild(child);
    billboard->UpdateGS(true);
    const float radians = c.degrees * Wm4::Math<float>::DEG_TO_RAD;
    // The child sits one unit along the billboard's Z axis, so a turn by the angle puts it at
    // (sin, 0, cos). For 90 degrees that is (1, 0, 0), on the side of the eye; its height stays 0
    // because the turn is about Y only.
    expectVector(child->getWorldTransform().GetTranslate(), V(std::sin(radians), 0, std::cos(radians)));
    EXPECT_EQ(billboard->GetObjectByName("face"), child.get());
  }
  // Without a camera there is nothing to face, and the update must leave the world transform
  // alone.
  qzPointer<qzBillboardNode> plain = new qzBillboardNode();
  plain->UpdateGS(true);
  EXPECT_TRUE(plain->getWorldTransform().IsIdentity());
}

TEST(SpecialNodes, SearchesReachTheCarriedObjects) {
  auto* camera = new qzCamera();
  camera->SetName("eye");
  auto* light = new qzLight(qzLight::LT_POINT);
  light->SetName("lamp");
  qzPointer<qzNode> root = new qzNode();
  root->attachChild(new qzCameraNode(camera));
  root->attachChild(new qzLightNode(light));
  root->attachChild(new qzBillboardNode(camera));
  EXPECT_EQ(root->GetObjectByName("eye"), camera);
  EXPECT_EQ(root->GetObjectByName("lamp"), light);
  EXPECT_EQ(root->GetObjectByID(light->GetID()), light);
  std::vector<qz::qzObject*> all;
  root->GetAllObjectsByName("eye", all);
  // The camera is carried by both the camera node and the billboard. The collecting search reports
  // it once per carrier and does not remove duplicates.
  EXPECT_EQ(all, (std::vector<qz::qzObject*>{camera, camera}));
}

TEST(Dummy, KeepsTheBoundItsOwnerGivesAndItsControllers) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzDummy> dummy = new qzDummy();
  root->attachChild(dummy);
  // The extent (2, 2, 1) gives a radius of sqrt(4 + 4 + 1) = 3. The update must keep this bound
  // instead of recomputing it, and the root, with the dummy as its only child, takes the same
  // radius.
  dummy->editWorldBound().setBoxExtent(V(2, 2, 1));
  root->UpdateGS(true);
  EXPECT_EQ(dummy->getWorldBound().getRadius(), 3.0f);
  EXPECT_EQ(root->getWorldBound().getRadius(), 3.0f);

  root->Clean_Flags();
  auto* controller = new TestController();
  EXPECT_TRUE(dummy->AttachController(controller));
  EXPECT_EQ(controller->GetObject(), dummy.get());
  // The root was cleaned before the controller was attached, so this bit shows that attaching
  // marks the ancestors and not just the dummy.
  EXPECT_NE(root->getDirtinessFlags() & qzSpatial::SF_CONTROLLER, 0u);
  EXPECT_TRUE(dummy->DetachController(controller));
  EXPECT_EQ(dummy->GetControllerQuantity(), 0);
  EXPECT_EQ(dummy->setDirtyDown(true) & 0x1u, 0x1u);
}

// ------------------------------------------------------------------ records

/// A scene that uses every record of this layer.
qzPointer<qzScene> richScene() {
  // The order in which children are attached is a contract: the round trip test finds them by
  // index, from the camera node at 0 to the cut plane at 5. The scene values differ from the
  // defaults, such as 60 against a default frame rate of 25, so a field lost on the way shows up.
  qzPointer<qzScene> scene = new qzScene();
  scene->SetName("scene");
  scene->setColor(V(0.2f, 0.3f, 0.4f));
  scene->setAmbiant(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
  scene->setMAXUnitReference(2.5f);
  scene->setMAXFramerate(60);
  auto* physics = new qz::qzPhysicsSceneParameters();
  physics->setGravity(V(0, 0, -9.81f));
  scene->setPhysicsParameters(physics);
  auto* camera = new qzCamera();
  camera->SetName("eye");
  scene->attachChild(new qzCameraNode(camera, qzCameraNode::FACING_NEGATIVE_Z));
  auto* light = new qzLight(qzLight::LT_SPOT);
  light->setFarAttenuationEnd(50.0f);
  scene->attachChild(new qzLightNode(light));
  // Shares the camera of the first child, which lets the round trip check that a shared object is
  // still one object after loading.
  scene->attachChild(new qzBillboardNode(camera));
  auto* xref = new qzXRefNode();
  xref->setUtf8FilePath("parts/wheel.qeb");
  // Loading must not bring this flag back, so it is set here to tell a dropped flag from one that
  // was never set.
  xref->setLoaded(true);
  scene->attachChild(xref);
  auto* lod = new qzLODNode();
  // Starting at level 1 leaves slot 0 empty, so the saved child list contains a null entry that
  // has to survive the round trip.
  lod->attachLODChild(1, new qzDummy());
  scene->attachChild(lod);
  auto* plane = new qzCutPlane();
  plane->setColor(Wm4::ColorRGB(1, 0, 0));
  plane->setCutPlaneEnabled(false);
  scene->attachChild(plane);
  scene->UpdateGS(true);
  return scene;
}

TEST(SceneStream, EveryRecordRoundTripsAtEveryVersionBranch) {
  SceneRegistry registry;
  qzPointer<qzScene> scene = richScene();
  for (const qzStreamVersion version :
       {qzStreamVersion(6, 32), qzStreamVersion(6, 5), qzStreamVersion(5, 15), qzStreamVersion(5, 14),
        qzStreamVersion(5, 13), qzStreamVersion(5, 10), qzStreamVersion(5, 5), qzStreamVersion(5, 3),
        qzStreamVersion(5, 1), qzStreamVersion(4, 11), qzStreamVersion(4, 10)}) {
    SCOPED_TRACE(std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()));
    // The save checks every record against its GetDiskUsed.
    const std::string bytes = saveAt(scene, version);
    ASSERT_FALSE(bytes.empty());
    qzBaseStream reader;
    reader.SetVersion(version);
    // Has to be set before Load, because the loaded scene takes its file path from it.
    reader.setFilenameToLoad("/models/scene.qeb");
    ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
    auto* loaded = dynamic_cast<qzScene*>(reader.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    // Below 5.3 the frame rate is not in the record, so the loaded scene falls back to 25 while
    // the source has 60, and Equals may then report a difference.
    EXPECT_TRUE(loaded->Equals(scene) || version < qzStreamVersion(5, 3));
    EXPECT_EQ(loaded->getFilePath(), "/models/scene.qeb");
    EXPECT_EQ(loaded->getColor(), V(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(loaded->getAmbiant(), version >= qzStreamVersion(4, 11) ? scene->getAmbiant() : Wm4::ColorRGB());
    EXPECT_EQ(loaded->getMAXFramerate(), version >= qzStreamVersion(5, 3) ? 60 : 25);
    // The physics parameters are stored from 5.1 on; older records leave the pointer null, which
    // is why the comparison below is guarded. They need their own check because the scene's Equals
    // ignores them.
    EXPECT_EQ(loaded->getPhysicsParameters() != nullptr, version >= qzStreamVersion(5, 1));
    if (version >= qzStreamVersion(5, 1)) {
      EXPECT_TRUE(loaded->getPhysicsParameters()->Equals(scene->getPhysicsParameters()));
    }

    auto* cameraNode = dynamic_cast<qzCameraNode*>(loaded->getChild(0));
    ASSERT_NE(cameraNode, nullptr);
    ASSERT_NE(cameraNode->getCamera(), nullptr);
    EXPECT_EQ(cameraNode->getCamera()->GetName(), "eye");
    // Before 5.14 the record holds no convention, and the node comes back with positive X although
    // it was saved with negative Z.
    EXPECT_EQ(cameraNode->getFacingConvention(),
              version >= qzStreamVersion(5, 14) ? qzCameraNode::FACING_NEGATIVE_Z : qzCameraNode::FACING_POSITIVE_X);
    auto* lightNode = dynamic_cast<qzLightNode*>(loaded->getChild(1));
    ASSERT_NE(lightNode, nullptr);
    ASSERT_NE(lightNode->GetLight(), nullptr);
    auto* billboard = dynamic_cast<qzBillboardNode*>(loaded->getChild(2));
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->getCamera(), cameraNode->getCamera());  // one camera, saved once
    auto* xref = dynamic_cast<qzXRefNode*>(loaded->getChild(3));
    ASSERT_NE(xref, nullptr);
    EXPECT_EQ(xref->getUtf8FilePath(), "parts/wheel.qeb");
    EXPECT_FALSE(xref->isLoaded());
    auto* lod = dynamic_cast<qzLODNode*>(loaded->getChild(4));
    ASSERT_NE(lod, nullptr);
    // Two children, not one: the empty slot 0 is kept, so the dummy stays at level 1.
    EXPECT_EQ(lod->getNbChildren(), 2);
    EXPECT_NE(dynamic_cast<qzDummy*>(lod->getChild(1)), nullptr);
    auto* plane = dynamic_cast<qzCutPlane*>(loaded->getChild(5));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getColor(), Wm4::ColorRGB(1, 0, 0));
    EXPECT_FALSE(plane->isCutPlaneEnabled());
    // A loaded plane has no id; ids come from a manager.
    EXPECT_EQ(plane->getCutPlaneId(), qzCutPlane::kNoId);
  }
}

TEST(SceneStream, ObsoleteFieldsAndOwnBytesByVersion) {
  SceneRegistry registry;
  qzPointer<qzScene> scene = new qzScene();
  scene->setMAXFramerate(30);
  struct Case {
    qzStreamVersion version;
    // The scene's part of the record, without the node's. It grows as fields are added: 12, 12 +
    // 12 = 24, + 8 = 32, + 8 = 40, then 48, 52 and 63 with the obsolete fields. At 5.15 those 23
    // bytes are gone, which brings it back to 40.
    int ownBytes;
  };
  // Colour 12, ambient 12, physics key 8, limits 8, obsolete 8 + 4 + 11.
  for (const Case& c : {Case{{4, 10}, 12}, Case{{4, 11}, 24}, Case{{5, 1}, 32}, Case{{5, 3}, 40}, Case{{5, 4}, 48},
                        Case{{5, 7}, 52}, Case{{5, 10}, 63}, Case{{5, 15}, 40}}) {
    SCOPED_TRACE(std::to_string(c.version.GetMajor()) + "." + std::to_string(c.version.GetMinor()));
    qzBaseStream measure;
    measure.SetVersion(c.version);
    // The qualified call bypasses the virtual function and measures the base part alone, so the
    // difference is what the scene itself adds.
    EXPECT_EQ(scene->GetDiskUsed(measure) - scene->qzNode::GetDiskUsed(measure), c.ownBytes);
    const std::string bytes = saveAt(scene, c.version);
    ASSERT_FALSE(bytes.empty());
    if (c.version == qzStreamVersion(5, 10)) {
      // Spells out the 63 bytes in file order: colour, ambient, a null physics key, unit and frame
      // rate, then the zeroed obsolete fields. They can be compared with the end of the file
      // because the scene is the only object and writes its own fields last.
      Bytes own;
      own.f32(0.1f).f32(0.1f).f32(0.5f).f32(0).f32(0).f32(0).key(nullptr).f32(1.0f).i32(30);
      own.f32(0).i32(0).i32(0).f32(0).i32(0).u8(0).u8(0).u8(0);
      EXPECT_EQ(bytes.substr(bytes.size() - own.data.size()), own.data);
    }
  }
}

TEST(CameraNodeStream, RecordCarriesTheConventionFrom514) {
  SceneRegistry registry;
  qzPointer<qzCameraNode> node = new qzCameraNode(nullptr, qzCameraNode::FACING_NEGATIVE_Z);
  // From 5.14 the record ends with the convention, stored as 1 for negative Z; at 5.13 it ends
  // with the null camera key.
  for (const auto& [version, tail] :
       {std::pair{qzStreamVersion(5, 14), Bytes().key(nullptr).i32(1).data},
        std::pair{qzStreamVersion(5, 13), Bytes().key(nullptr).data}}) {
    const std::string bytes = saveAt(node, version);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  }
}

TEST(SceneStream, EveryTruncationFailsCleanlyOrEndsOnARecordBoundary) {
  SceneRegistry registry;
  qzPointer<qzScene> scene = richScene();
  // The second version, 5.10, has the longest scene part in the size table above, so truncation
  // also runs through the obsolete fields.
  for (const qzStreamVersion version : {qzStreamVersion(6, 32), qzStreamVersion(5, 10)}) {
    SCOPED_TRACE(version.GetMinor());
    expectEveryTruncationFailsOrEndsOnARecord(scene, version);
  }
}

TEST(SpecialNodes, CloneAndEqualsKeepTheirOwnFieldsOnly) {
  qzPointer<qzXRefNode> xref = new qzXRefNode();
  xref->setUtf8FilePath("a.qeb");
  xref->setLoaded(true);
  xref->setNbChildren(2);
  // Starting from null, Clone supplies the new object through this reference. The result goes
  // straight into a qzPointer, which then holds it.
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(xref->Clone(target));
  qzPointer<qzXRefNode> copy = static_cast<qzXRefNode*>(target);
  EXPECT_EQ(copy->getUtf8FilePath(), "a.qeb");
  EXPECT_FALSE(copy->isLoaded());
  EXPECT_EQ(copy->getNbChildren(), 2);
  // The copy lost the loaded flag and is still equal, so Equals must not look at that flag. The
  // path does count, as the changed copy shows below.
  EXPECT_TRUE(copy->Equals(xref));
  copy->setUtf8FilePath("b.qeb");
  EXPECT_FALSE(copy->Equals(xref));

  qzPointer<qzCameraNode> cameraNode = new qzCameraNode(new qzCamera(), qzCameraNode::FACING_NEGATIVE_Z);
  target = nullptr;
  ASSERT_TRUE(cameraNode->Clone(target));
  qzPointer<qzCameraNode> cameraCopy = static_cast<qzCameraNode*>(target);
  EXPECT_EQ(cameraCopy->getCamera(), nullptr);
  EXPECT_EQ(cameraCopy->getFacingConvention(), qzCameraNode::FACING_POSITIVE_X);
  // Neither the camera nor the convention is cloned, yet the two nodes compare equal. Code that
  // needs the same camera or convention must set them on the copy itself.
  EXPECT_TRUE(cameraCopy->Equals(cameraNode));
  // A target that already points to an object of another type must be refused instead of
  // overwritten.
  qz::qzRttiInterface* wrong = xref.get();
  EXPECT_FALSE(cameraNode->Clone(wrong));
  EXPECT_FALSE(cameraNode->Equals(xref));

  qzPointer<qzScene> scene = richScene();
  target = nullptr;
  ASSERT_TRUE(scene->Clone(target));
  qzPointer<qzScene> sceneCopy = static_cast<qzScene*>(target);
  EXPECT_EQ(sceneCopy->getMAXFramerate(), 60);
  EXPECT_EQ(sceneCopy->getPhysicsParameters(), nullptr);
  // Equality holds although the copy has no physics parameters, so a true result says nothing
  // about them.
  EXPECT_TRUE(sceneCopy->Equals(scene));
}

// ------------------------------------------------------------------ scene

TEST(Scene, DefaultsCameraNodesAndDurations) {
  qzPointer<qzScene> scene = new qzScene();
  EXPECT_EQ(scene->getColor(), V(0.1f, 0.1f, 0.5f));
  EXPECT_EQ(scene->getAmbiant(), Wm4::ColorRGB(0, 0, 0));
  EXPECT_EQ(scene->getMAXUnitReference(), 1.0f);
  EXPECT_EQ(scene->getMAXFramerate(), 25);
  EXPECT_EQ(scene->getPhysicsParameters(), nullptr);
  EXPECT_TRUE(scene->getFilePath().empty());

  auto* hidden = new qzNode();
  auto* first = new qzCameraNode();
  auto* second = new qzCameraNode();
  auto* inner = new qzCameraNode();
  scene->attachChild(hidden);
  hidden->attachChild(new qzCameraNode());
  scene->attachChild(first);
  first->attachChild(inner);  // a camera node below another one
  scene->attachChild(second);
  second->setCullingMode(qzSpatial::CULL_ALWAYS);  // still a camera of the scene
  hidden->forceIgnore(true, false, false);
  // The walk is depth first with a parent before its children, hence first, inner, second. The
  // camera node below the ignored one is left out.
  EXPECT_EQ(scene->getCameraNodes(true), (std::vector<qzCameraNode*>{first, inner, second}));
  scene->removeChild(second);
  // Only the count is compared, so nothing follows the pointer to the node that was just removed.
  EXPECT_EQ(scene->getCameraNodes(false).size(), 3u);  // the cache is not refreshed
  scene->forceIgnore(true, false, false);
  EXPECT_TRUE(scene->getCameraNodes(true).empty());

  struct Case {
    double ms, minutes, seconds, milliseconds;
  };
  // Minutes are not folded into hours, and fractions of a millisecond are cut, not rounded.
  // 3723456 ms is 62 minutes (3720000) plus 3 seconds plus 456 ms, and 59999.5 stays at 59 seconds
  // and 999 ms.
  for (const Case& c : {Case{100000, 1, 40, 0}, Case{0, 0, 0, 0}, Case{59999.5, 0, 59, 999}, Case{3723456, 62, 3, 456}}) {
    // The function cannot return -1 for these cases, so a result it forgot to write would be
    // noticed.
    double m = -1, s = -1, r = -1;
    qzScene::MillisecondToMSS(c.ms, m, s, r);
    EXPECT_EQ(m, c.minutes) << c.ms;
    EXPECT_EQ(s, c.seconds) << c.ms;
    EXPECT_EQ(r, c.milliseconds) << c.ms;
  }

  qzBaseStream stream;
  scene->printSceneGraph(stream);
  EXPECT_TRUE(stream.IsTopLevel(scene));
}

TEST(Scene, ADifferenceIsExplainedOnTheStandardOutput) {
  qzPointer<qzScene> a = new qzScene(), b = new qzScene();
  b->setMAXFramerate(30);
  StreamCapture out(std::cout);
  EXPECT_FALSE(a->Equals(b));
  // In each line the argument's values come before those of the object asked: the last line shows
  // 30 from b, then 25 from a.
  EXPECT_EQ(out.text(), "QzScene not equal !!!\n0.1 0.1 0.5 0.1 0.1 0.5\n0 0 0 0 0 0\n1 1\n30 25\n");
}

// ------------------------------------------------------------------ levels of detail

/// A LOD node with four dummy levels and its bound at the origin.
qzPointer<qzLODNode> fourLevels() {
  qzPointer<qzLODNode> lod = new qzLODNode();
  for (int i = 0; i < 4; ++i) {
    auto* level = new qzDummy();
    level->SetName("level" + std::to_string(i));
    level->editWorldBound().setBoxExtent(V(1, 1, 1));
    lod->attachLODChild(i, level);
  }
  // The bound is set by hand because the policy test runs no update that would derive it from the
  // levels.
  lod->editWorldBound().setBoxExtent(V(1, 1, 1));
  return lod;
}

TEST(LOD, TheDistancePolicyCutsTheFarDistanceIntoBands) {
  qzPointer<qzLODNode> lod = fourLevels();
  struct Case {
    float z, far;
    int level;
  };
  // The expected levels fit floor(4 * z / far) limited to 0..3. 30 of 100 gives 1.2 and level 1,
  // while 150 gives 6 and is held at 3. A far distance of 0 ends on the last level, even for 0 /
  // 0, and a negative one on level 0.
  for (const Case& c : {Case{30, 100, 1}, Case{150, 100, 3}, Case{0, 100, 0}, Case{99, 100, 3}, Case{30, 0, 3},
                        Case{0, 0, 3}, Case{30, -100, 0}}) {
    SCOPED_TRACE(std::to_string(c.z) + " / " + std::to_string(c.far));
    qzCamera camera;
    camera.SetLocation(V(0, 0, c.z));
    camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, c.far);
    qzSpatial* item = nullptr;
    lod->computeVisibleLOD(camera, *qzLODNode::GetBasePolicy(), item);
    EXPECT_EQ(item, lod->getChild(c.level));
    EXPECT_EQ(lod->getSelectedItem(), item);
  }
  qzPointer<qzLODNode> empty = new qzLODNode();
  qzCamera camera;
  // Starts as a non-null pointer, so finding null afterwards proves that the call writes its
  // result even when the node has no levels.
  qzSpatial* item = lod.get();
  empty->computeVisibleLOD(camera, *qzLODNode::GetBasePolicy(), item);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(qzLODNode::GetBasePolicy()->selectItem(*lod, nullptr), nullptr);
}

TEST(LOD, OnlyTheSelectedLevelIsDrawn) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzLODNode> lod = new qzLODNode();
  root->attachChild(lod);
  for (int i = 0; i < 2; ++i) {
    auto* leaf = new TestLeaf();
    leaf->mModelBound.setBoxExtent(V(1, 1, 1));
    lod->attachLODChild(i, leaf);
  }
  root->UpdateGS(true);
  root->Clean_Flags();
  qzCamera camera;
  // With two levels and a far distance of 100, a distance of 60 gives 2 * 60 / 100 = 1.2, which
  // selects level 1.
  camera.SetLocation(V(0, 0, 60));
  camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);

  qz::qzCuller culler;
  culler.SetCamera(&camera);
  root->OnGetVisibleSet(culler, true, false);
  EXPECT_TRUE(culler.GetVisibleSet().empty());  // no policy, nothing drawn

  culler.setLODPolicy(qzLODNode::GetBasePolicy());
  root->OnGetVisibleSet(culler, true, false);
  ASSERT_EQ(culler.GetVisibleSet().size(), 1u);
  EXPECT_EQ(culler.GetVisibleSet()[0], lod->getChild(1));
  // The switch marks the new level and its ancestors.
  EXPECT_NE(lod->getChild(1)->getDirtinessFlags(), 0u);
  EXPECT_NE(root->getDirtinessFlags(), 0u);
  // Cleared again so that the next pass from the same camera position can show that an unchanged
  // selection marks nothing.
  root->Clean_Flags();
  culler.ClearVisibleSet();
  root->OnGetVisibleSet(culler, true, false);
  EXPECT_EQ(root->getDirtinessFlags(), 0u);  // same level: no marking
}

TEST(LOD, ChildrenEnterOnlyByLevel) {
  qzPointer<qzLODNode> lod = new qzLODNode();
  qzPointer<qzDummy> mesh = new qzDummy();
  lod->attachLODChild(3, mesh);
  // Attaching at level 3 grows the empty node to four slots, with null in the unused ones.
  ASSERT_EQ(lod->getNbChildren(), 4);
  EXPECT_EQ(lod->getChild(0), nullptr);
  EXPECT_EQ(lod->getChild(3), mesh.get());
  qzPointer<qzDummy> refused = new qzDummy();
  lod->attachLODChild(-1, refused);  // refused silently
  EXPECT_EQ(lod->getNbChildren(), 4);
  EXPECT_EQ(lod->removeLODChild(3), mesh.get());
  // Removing a level empties its slot without shrinking the list, so other levels would keep their
  // index.
  EXPECT_EQ(lod->getNbChildren(), 4);
  EXPECT_EQ(lod->getChild(3), nullptr);
  EXPECT_EQ(lod->removeLODChild(9), nullptr);

  StreamCapture err(std::cerr);
  EXPECT_EQ(lod->attachChild(refused), -1);
  EXPECT_EQ(err.text(), "Can't use AttachChild With LOD Nodes, you have to use AttachLODChild instead\n");
}

TEST(LODStream, AnOldRecordSkipsItsObsoleteList) {
  SceneRegistry registry;
  qzPointer<qzLODNode> lod = new qzLODNode();
  const std::string bytes = saveAt(lod, qzStreamVersion(6, 5));
  ASSERT_FALSE(bytes.empty());
  // At this version the record ends with the count of the obsolete list, written as zero.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), Bytes().i32(0).data);
  // The same record with a list of two values, record size mended.
  std::string withList = bytes.substr(0, bytes.size() - 4) + Bytes().i32(2).i32(7).i32(8).data;
  // Steps over everything that precedes the record size: 13 bytes, 4 more and the type name.
  const std::size_t sizeAt = 13 + 4 + std::string(qzLODNode::TYPE.GetName()).size();
  std::uint32_t size = 0;
  // The offset depends on the length of the name and need not be aligned for an integer, so the
  // value is copied out and back with memcpy.
  std::memcpy(&size, &withList[sizeAt], 4);
  // The count was already part of the record; only the two added values of four bytes each make it
  // longer.
  size += 8;
  std::memcpy(&withList[sizeAt], &size, 4);
  qzBaseStream reader;
  reader.SetVersion(qzStreamVersion(6, 5));
  ASSERT_TRUE(reader.Load(withList.data(), withList.size()));
  EXPECT_NE(dynamic_cast<qzLODNode*>(reader.GetObjectAt(0)), nullptr);
}

// ------------------------------------------------------------------ cut planes

/// An engine that draws one scene.
TEST(CutPlaneManager, IdsAreSingleBitsGivenLowestFirst) {
  qzCutPlaneManager manager;
  EXPECT_FALSE(manager.canInstanciate(0));
  std::vector<qzPointer<qzCutPlane>> planes;
  for (int i = 0; i < 3; ++i) planes.emplace_back(manager.createCutplane());
  EXPECT_EQ(planes[0]->getCutPlaneId(), 1);
  EXPECT_EQ(planes[1]->getCutPlaneId(), 2);
  EXPECT_EQ(planes[2]->getCutPlaneId(), 4);
  manager.removeCutPlane(2, nullptr);
  planes.emplace_back(manager.createCutplane());
  EXPECT_EQ(planes.back()->getCutPlaneId(), 2);
  // Three ids of sixteen are in use here, since the freed id 2 was handed out again. That leaves
  // 13, and asking for 14 must fail. After 13 more planes the last bit, 0x8000, is taken and
  // creation returns null.
  EXPECT_TRUE(manager.canInstanciate(13));
  EXPECT_FALSE(manager.canInstanciate(14));
  for (int i = 0; i < 13; ++i) planes.emplace_back(manager.createCutplane());
  EXPECT_EQ(planes.back()->getCutPlaneId(), 0x8000);
  EXPECT_EQ(manager.createCutplane(), nullptr);
  EXPECT_FALSE(manager.canInstanciate(1));
  manager.clearController();
  EXPECT_TRUE(manager.canInstanciate(16));

  struct Case {
    std::uint32_t id;
    int index;
  };
  // The index is the position of the single set bit, so 0x0400 gives 10. 0x10000 gives 16, one
  // past the last id a manager hands out.
  for (const Case& c : {Case{1, 0}, Case{0x0400, 10}, Case{0x8000, 15}, Case{0x10000, 16}})
    EXPECT_EQ(qzCutPlane::ComputeBitIndexFromCutPlaneId(c.id), c.index) << c.id;
}

TEST(CutPlaneManager, GroupsAreNumberedOneToEight) {
  qzCutPlaneManager manager;
  std::vector<qzPointer<qzCutPlane>> planes;
  for (int i = 0; i < 16; ++i) planes.emplace_back(manager.createCutplane());
  EXPECT_FALSE(manager.isCutPlaneGrouped());
  const std::vector<qzPointer<qzCutPlane>> first{planes[0], planes[1]}, second{planes[2]};
  EXPECT_EQ(manager.groupCutPlanes(first), 1u);
  EXPECT_EQ(manager.groupCutPlanes(second), 2u);
  EXPECT_EQ(planes[1]->getCutPlaneGroupId(), 1);
  EXPECT_TRUE(manager.isCutPlaneGrouped());
  manager.ungroupCutPlanes(first);
  EXPECT_EQ(planes[0]->getCutPlaneGroupId(), 0);
  // Group 2 is still in use, so getting 1 back shows that the lowest free number is chosen.
  EXPECT_EQ(manager.groupCutPlanes(first), 1u);

  // Eight groups in use: a ninth is refused and nothing changes.
  for (int i = 3; i < 9; ++i) EXPECT_EQ(manager.groupCutPlanes({planes[i]}), std::uint32_t(i));
  // Planes 3 to 8 have just taken the groups of the same number. Zero is the answer for a refusal,
  // and the refused plane must keep group 0.
  EXPECT_EQ(manager.groupCutPlanes({planes[12]}), 0u);
  EXPECT_EQ(planes[12]->getCutPlaneGroupId(), 0);
  manager.ungroupCutPlanes({planes[4]});
  // Plane 4 was alone in group 4, so ungrouping it frees exactly that number for plane 12.
  EXPECT_EQ(manager.groupCutPlanes({planes[12]}), 4u);
}

TEST(CutPlaneManager, APlaneWithoutAnIdTakesNoGroupSlot) {
  // The no-id value would fall on the slot of id 0x8000.
  qzCutPlaneManager manager;
  std::vector<qzPointer<qzCutPlane>> planes;
  for (int i = 0; i < 16; ++i) planes.emplace_back(manager.createCutplane());
  const qzPointer<qzCutPlane> unnumbered = new qzCutPlane();
  // Plane 15 holds id 0x8000, the slot that a plane without an id must not touch.
  ASSERT_EQ(manager.groupCutPlanes({planes[15]}), 1u);
  EXPECT_EQ(manager.groupCutPlanes({unnumbered}), 2u);
  EXPECT_EQ(unnumbered->getCutPlaneGroupId(), 2);
  manager.ungroupCutPlanes({unnumbered});
  EXPECT_EQ(unnumbered->getCutPlaneGroupId(), 0);
  EXPECT_TRUE(manager.isCutPlaneGrouped());
  // Getting 2 rather than 1 shows that ungrouping the unnumbered plane released its own group and
  // left that of plane 15 in place.
  EXPECT_EQ(manager.groupCutPlanes({planes[0]}), 2u);
}

TEST(CutPlane, PlaneEquationFollowsTheWorldFrame) {
  struct Case {
    float degrees;
    V translate;
    Wm4::Vector4<float> equation;
  };
  // The normal is the X axis turned with the node, and the last term is minus the normal dotted
  // with the position. For 90 degrees at (2, 3, 0) the normal is (0, 1, 0) and the term is -3.
  // Moving along Z, at right angles to the normal, leaves it at 0.
  for (const Case& c : {Case{0, V(0, 0, 5), {1, 0, 0, 0}}, Case{90, V(0, 0, 5), {0, 1, 0, 0}},
                        Case{90, V(2, 3, 0), {0, 1, 0, -3}}}) {
    SCOPED_TRACE(c.degrees);
    qzPointer<qzCutPlane> plane = new qzCutPlane();
    plane->editLocalTransform(true).SetRotate(turnAboutZ(c.degrees));
    plane->editLocalTransform(false).SetTranslate(c.translate);
    plane->UpdateGS(true);
    const Wm4::Vector4<float> equation = plane->getPlaneEquation();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(equation[i], c.equation[i], 1e-6f) << i;
  }
}

TEST(CutPlaneManager, AttachingAPlaneRenumbersAtTheNextFrame) {
  qzPointer<qzScene> scene = new qzScene();
  auto* group = new qzNode();
  scene->attachChild(group);
  auto* hidden = new qzNode();
  scene->attachChild(hidden);
  hidden->attachChild(new qzCutPlane());
  hidden->forceIgnore(true, false, false);
  qzCutPlaneManager manager;
  TestEngine engine;
  qz::qzGenericRenderingContext context(&engine);
  // Neither a null context nor an engine without a scene gives the manager anything to number;
  // both calls must simply return.
  manager.updateController(nullptr);
  manager.updateController(&context);  // no scene

  engine.setScene(scene.get());
  scene->UpdateGS(true);
  scene->Clean_Flags();
  auto* a = new qzCutPlane();
  auto* b = new qzCutPlane();
  group->attachChild(a);
  EXPECT_NE(scene->getDirtinessFlags() & qzCutPlaneManager::kPlanesChangedFlag, 0u);
  scene->attachChild(b);
  manager.updateController(&context);
  EXPECT_EQ(a->getCutPlaneId(), 1);
  EXPECT_EQ(b->getCutPlaneId(), 2);
  // The plane below the ignored node is passed over: it gets no id and uses none up.
  EXPECT_EQ(static_cast<qzCutPlane*>(hidden->getChild(0))->getCutPlaneId(), qzCutPlane::kNoId);
  // Two of sixteen ids are in use, so 14 are free and a request for 15 must fail.
  EXPECT_FALSE(manager.canInstanciate(15));

  // Moving a plane does not renumber.
  scene->Clean_Flags();
  group->removeChild(a);
  // This drops the mark left by the removal, so the next update sees no change and b keeps id 2.
  // Renumbering depends on the flag still being set when updateController runs.
  scene->Clean_Flags();
  b->editLocalTransform(true).SetTranslate(V(1, 0, 0));
  EXPECT_EQ(scene->getDirtinessFlags() & qzCutPlaneManager::kPlanesChangedFlag, 0u);
  manager.updateController(&context);
  EXPECT_EQ(b->getCutPlaneId(), 2);
  scene->attachChild(new qzCutPlane());
  manager.updateController(&context);
  // Attaching the new plane sets the flag again, and the numbering restarts from the lowest bit.
  // As a is gone, b comes first and gets 1.
  EXPECT_EQ(b->getCutPlaneId(), 1);
}

TEST(CutPlaneManager, GroupsFollowTheirPlanesThroughARenumbering) {
  qzPointer<qzScene> scene = new qzScene();
  qzCutPlaneManager manager;
  TestEngine engine;
  engine.setScene(scene.get());
  qz::qzGenericRenderingContext context(&engine);
  std::vector<qzPointer<qzCutPlane>> planes;
  for (int i = 0; i < 3; ++i) {
    planes.emplace_back(manager.createCutplane());
    scene->attachChild(planes.back());
  }
  // These planes hold ids 2 and 4 when they are grouped. The manager has to carry the group over
  // when the ids become 1 and 2, or later ungrouping would look under the wrong ids.
  const std::vector<qzPointer<qzCutPlane>> grouped{planes[1], planes[2]};
  ASSERT_EQ(manager.groupCutPlanes(grouped), 1u);

  // The first plane leaves: the grouped ones are numbered 1 and 2 next frame.
  scene->removeChild(planes[0]);
  manager.removeCutPlane(planes[0]->getCutPlaneId(), scene);
  // No call cleans the scene's flags in this test, so the marks from attaching and removing planes
  // are still there to trigger the renumbering.
  manager.updateController(&context);
  ASSERT_EQ(planes[1]->getCutPlaneId(), 1);
  ASSERT_EQ(planes[2]->getCutPlaneId(), 2);
  EXPECT_EQ(planes[2]->getCutPlaneGroupId(), 1);
  EXPECT_TRUE(manager.isCutPlaneGrouped());

  // Ungrouping them under their new ids frees their number again.
  manager.ungroupCutPlanes(grouped);
  EXPECT_FALSE(manager.isCutPlaneGrouped());
  EXPECT_EQ(manager.groupCutPlanes(grouped), 1u);
  // The pair has just taken number 1 again, so the plane outside the graph gets 2.
  EXPECT_EQ(manager.groupCutPlanes({planes[0]}), 2u);
}

// ------------------------------------------------------------------ material utilities

TEST(MaterialStateUtils, ColourScaleStaysOnTheHueCircle) {
  struct Case {
    double value;
    Wm4::ColorRGB color;
  };
  // The expected colours fit a hue of 240 degrees times the value: 0.5 gives green, 1 gives blue,
  // 1.5 completes the circle at red, and 1.7 gives 408, that is 48 degrees, with green at 48 / 60
  // = 0.8. Negative, infinite, NaN and huge values get one fixed colour instead of wrapping.
  for (const Case& c : {Case{0, {1, 0, 0}}, Case{0.25, {1, 1, 0}}, Case{0.5, {0, 1, 0}}, Case{0.75, {0, 1, 1}},
                        Case{1, {0, 0, 1}}, Case{-0.1, {1, 0, 0.724f}}, Case{1.5, {1, 0, 0}}, Case{1.7, {1, 0.8f, 0}},
                        Case{std::nan(""), {1, 0, 0.724f}}, Case{HUGE_VAL, {1, 0, 0.724f}},
                        Case{1e308, {1, 0, 0.724f}}}) {
    const Wm4::ColorRGB color = qzMaterialStateUtils::ConvertToColorRGB(c.value);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.color[i], 1e-5f) << c.value << " channel " << i;
  }
  // Up to 5 the hue passes round the circle more than three times, which covers every wrap in that
  // range. A NaN channel would fail these comparisons as well.
  for (double v = 0; v < 5; v += 0.01) {
    const Wm4::ColorRGB color = qzMaterialStateUtils::ConvertToColorRGB(v);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(color[i] >= 0.0f && color[i] <= 1.0f) << v;
  }
  EXPECT_EQ(qzMaterialStateUtils::ConvertToColor(0.5), Wm4::ColorRGBA(0, 1, 0, 1));
  EXPECT_NEAR(qzMaterialStateUtils::ConvertColorToLuminance(Wm4::ColorRGB(1, 1, 1)), 1.0f, 1e-6f);
}

TEST(MaterialStateUtils, HexadecimalTextsAlwaysHaveSixDigits) {
  struct Case {
    Wm4::ColorRGB color;
    const char* hex;
  };
  // Channels are limited to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F,
  // 0.1 gives 25.5 and so 19. NaN becomes 00 and 1e30 becomes FF, so each channel still fills two
  // digits.
  for (const Case& c : {Case{{1, 0.5f, 0}, "FF7F00"}, Case{{1.7f, -0.2f, 0.1f}, "FF0019"},
                        Case{{std::nanf(""), 1e30f, 0}, "00FF00"}}) {
    std::string hex;
    qzMaterialStateUtils::qzColorToHexFormat(c.color, hex);
    EXPECT_EQ(hex, c.hex);
  }
  // Alpha has no place in the tag: the 0.5 is dropped and six digits remain.
  EXPECT_EQ(qzMaterialStateUtils::qzColorToHtmlTag(Wm4::ColorRGBA(0, 0, 1, 0.5f)), "#0000FF");
  EXPECT_EQ(qzMaterialStateUtils::qzColorToHtmlFontTag(Wm4::ColorRGB(1, 0, 0)),
            "<font color='#FF0000'>#FF0000</font>");
}

TEST(MaterialStateUtils, DefaultLightsAndTheirCollection) {
  qzPointer<qzScene> scene = new qzScene();
  const Wm4::Sphere3<float> bound(V(1, 2, 3), 0.5f);
  const std::vector<qzLight*> lights = qzMaterialStateUtils::CreateDefaultLights(bound, scene);
  ASSERT_EQ(lights.size(), 3u);
  EXPECT_EQ(lights[0]->GetName(), "Default light #1");
  // Each light stands ten radii from the centre along every axis, with its own signs. With radius
  // 0.5 the offset is 5, so (1, 2, 3) + (5, 5, -5) gives (6, 7, -2) here, and the third light
  // lands at (-4, -3, 8).
  EXPECT_EQ(lights[1]->getPosition(), V(6, 7, -2));
  EXPECT_EQ(lights[2]->getType(), qzLight::LT_POINT);
  EXPECT_EQ(lights[2]->getSpecular(), Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
  ASSERT_EQ(scene->getNbChildren(), 3);
  EXPECT_EQ(scene->getChild(2)->GetName(), "Default light Node #3");
  EXPECT_EQ(scene->getChild(2)->getLocalTransform().GetTranslate(), V(-4, -3, 8));

  scene->attachChild(new qzLightNode());  // holds no light: contributes nothing
  // Starts with a stale entry to show that GetAllLights replaces the contents of the vector
  // instead of appending to them.
  std::vector<qzLight*> found{nullptr};
  qzMaterialStateUtils::GetAllLights(scene, found, false);
  EXPECT_EQ(found, lights);
  scene->getChild(1)->forceIgnore(true, false, false);
  qzMaterialStateUtils::GetAllLights(scene, found, false);
  EXPECT_EQ(found, (std::vector<qzLight*>{lights[0], lights[2]}));
  // Passing true also collects lights below ignored nodes, which brings the second one back.
  qzMaterialStateUtils::GetAllLights(scene, found, true);
  EXPECT_EQ(found.size(), 3u);
  scene->forceIgnore(true, false, false);
  qzMaterialStateUtils::GetAllLights(scene, found, false);
  EXPECT_TRUE(found.empty());

  scene->Clean_Flags();
  // Moves the light and the node that carries it together, so a later update cannot pull the light
  // back to its old place. With radius 1 at the origin the first light goes to (10, 10, 10). The
  // scene is still ignored at this point, which must not stop the move.
  qzMaterialStateUtils::UpdateDefaultLightsPositions(Wm4::Sphere3<float>(V(0, 0, 0), 1.0f), scene);
  EXPECT_EQ(lights[0]->getPosition(), V(10, 10, 10));
  EXPECT_EQ(scene->getChild(0)->getLocalTransform().GetTranslate(), V(10, 10, 10));
  EXPECT_NE(scene->getDirtinessFlags(), 0u);
  qzPointer<qzNode> other = new qzNode();
  other->attachChild(new qzDummy());
  qzMaterialStateUtils::UpdateDefaultLightsPositions(bound, other);  // nothing to move
  EXPECT_EQ(other->getNbChildren(), 1);
}

} // namespace
} // namespace qztest
