/*
 * Checks the library's start and stop, its run-time type registry, its built-in file drivers and
 * the saving and loading of a small scene. The state under test is process-wide: a start count,
 * the factory map and the I/O manager, so each test balances its starts with stops to leave the
 * library down for the next one. The first test makes those calls by hand because the count is its
 * subject. The others hold a ScopedSceneGraph, declared ahead of the scene objects so that it is
 * destroyed after them. Two tests write annotatedScene to a file and compare what comes back
 * through qzComparer.
 */
#include "IoTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzAlphaState.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAutoRotationSystemMD.h>
#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzCollisionGroup.h>
#include <qzSceneGraph/qzCommonInterface.h>
#include <qzSceneGraph/qzCoreSettings.h>
#include <qzSceneGraph/qzCullState.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzDecalMetadata.h>
#include <qzSceneGraph/qzDescriptionInterface.h>
#include <qzSceneGraph/qzDynamic2DGrid.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzPolygonOffsetState.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzStencilState.h>
#include <qzSceneGraph/qzTSharedArray.h>
#include <qzSceneGraph/qzWireframeState.h>
#include <qzSceneGraph/qzZBufferState.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace qztest;
using qz::qzRtti;
using qz::qzRttiInterface;

/// The library started for the test's lifetime.
struct ScopedSceneGraph {
  ScopedSceneGraph() { qz::initializeQzSceneGraph(); }
  // Runs also when a failing ASSERT returns from the test early. Without it the start count would
  // stay raised and the next test would begin with the library already up.
  ~ScopedSceneGraph() { qz::terminateQzSceneGraph(); }
};

bool factoryMapExists() {
  // Creating the map succeeds only when none exists; undo the probe.
  if (!qzRttiInterface::CreateFactoryMap()) return true;
  // The map just made by the probe is empty. Left in place it would make the next call report a
  // map that the library never created.
  qzRttiInterface::DestroyFactoryMap();
  return false;
}

// Looks the factory up by type name and runs it on a fresh, empty stream. Null has two meanings,
// no factory under that name or a factory that made nothing, so a caller that must tell them apart
// has to check GetFactory as well.
qzRttiInterface* produce(const char* name) {
  qzRttiInterface::FactoryFunction* factory = qzRttiInterface::GetFactory(name);
  if (!factory) return nullptr;
  qz::qzBaseStream stream;
  return (*factory)(stream);
}

// Adds nothing to the interface; it gives hashIdOf an object to call buildIdentifier on without a
// real scene class.
struct Described : qz::qzDescriptionInterface {};

// Builds the identifier on a throwaway object and returns the number the key was given. The first
// test uses a different key before and after the restart, so its second number cannot come from
// finding the first key again.
std::uint32_t hashIdOf(const std::string& key) {
  Described described;
  described.buildIdentifier(key);
  return described.getHashId();
}

/// A scene whose one triangle geometry carries the scene's physics
/// parameters, a semantic record and an annotation view.
qz::qzPointer<qz::qzScene> annotatedScene() {
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  scene->SetName("scene");
  qz::qzPointer<qz::qzPhysicsSceneParameters> physics = new qz::qzPhysicsSceneParameters();
  // The settings differ in size, so one that is lost or swapped on its way through a file shows up
  // in the comparison. Gravity is non-zero in z alone, which is why the round trip test reads
  // element 2.
  physics->setWorldScale(0.001f);
  physics->setCollisionTolerance(0.25f);
  physics->setGravity(0.0f, 0.0f, -9.81f);
  scene->setPhysicsParameters(physics.get());

  qz::qzAttributes layout;
  // Positions are the one attribute asked for. Three vertices and the indices 0, 1, 2 give the
  // smallest mesh that still has a face.
  layout.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, 3);
  vertices->Position3(0) = Wm4::Vector3<float>(0, 0, 0);
  vertices->Position3(1) = Wm4::Vector3<float>(1, 0, 0);
  vertices->Position3(2) = Wm4::Vector3<float>(0, 1, 0);
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) (*indices)[i] = i;
  qz::qzPointer<qz::qzGeometry> part = new qz::qzGeometry(vertices.get(), indices.get());
  part->SetName("part");

  qz::qzPointer<qz::qzSemanticMetaData> semantic = new qz::qzSemanticMetaData();
  // One integer and one text value, so two kinds of variant pass through the file. The cast fixes
  // the argument as 64 bits wide, where a bare 42 would be an int.
  semantic->edit()["number"] = qz::qzVariant(std::int64_t(42));
  semantic->edit()["name"] = qz::qzVariant("bracket");
  part->setMetadata(semantic.get());

  qz::qzPointer<qz::qzAnnotationText> note = new qz::qzAnnotationText();
  note->SetName("note");
  note->setText("check the bolt");
  qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
  view->SetName("view");
  // The note hangs in the view, the view in the annotation record and the record on the part, so
  // the file has to keep three levels of nesting.
  view->mAnnotations.push_back(note.get());
  qz::qzPointer<qz::qzAnnotationMetaData> annotations = new qz::qzAnnotationMetaData();
  annotations->editViews().push_back(view);
  // The second record on the same part has to stand beside the semantic one, not replace it: the
  // round trip test expects to find metadata under both 3 and 5.
  part->setMetadata(annotations.get());

  scene->attachChild(part.get());
  return scene;
}

// The start count runs 1, 2, 1 up to the first checks, then 0 at the real teardown. It stays 0
// through the surplus stop, and goes back to 1 and 0 for the second run. Everything between the
// two runs checks that the library is fully down.
TEST(SceneGraphInit, CountedStartsAndStopsTearDownOnlyAtTheLast) {
  qz::initializeQzSceneGraph();
  const std::uint32_t before = hashIdOf("init-test-key-0");
  qz::initializeQzSceneGraph();
  qz::terminateQzSceneGraph();
  // These are ASSERTs because the code below works with the manager and the registry, and would
  // have nothing to run on if the inner stop had torn them down.
  ASSERT_TRUE(factoryMapExists());
  ASSERT_TRUE(qz::qzIoManager::exists());
  ASSERT_NE(qzRttiInterface::GetFactory("qzCore.qzNode"), nullptr);
  ASSERT_NE(qz::qzAutoRotationSystem::GetSampleDirections(), nullptr);

  // Still usable: a scene goes through the registry and back.
  const qz::qzPointer<qz::qzScene> scene = annotatedScene();
  // Folder and path belong to the whole test, since the file written in the first run is read
  // again in the second.
  TempFolder folder;
  const std::string path = folder.file("scene.qeb");
  qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
  ASSERT_TRUE(meshes.saveMesh(scene.get(), path, nullptr, {}, false));
  // An empty vertex buffer is enough to ask whether a load request can be built for its type. The
  // same probe is asked again after the stop, where null shows that the registration is gone.
  qz::qzPointer<qz::qzVertexBuffer> probe = new qz::qzVertexBuffer();
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> request(
      qz::qzDynamicLoadingResource::CreateCPULoadRequest(probe.get(), nullptr));
  EXPECT_NE(request, nullptr);
  // Let go while the library is still up. The pointer is used again after the stop, and would
  // otherwise carry a request of the first run across the teardown.
  request.reset();

  qz::terminateQzSceneGraph();
  EXPECT_FALSE(factoryMapExists());
  EXPECT_FALSE(qz::qzIoManager::exists());
  request.reset(qz::qzDynamicLoadingResource::CreateCPULoadRequest(probe.get(), nullptr));
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(qz::qzAutoRotationSystem::GetSampleDirections(), nullptr);
  // One stop too many changes nothing, and the next start still works.
  qz::terminateQzSceneGraph();

  // Had the surplus stop taken the count to -1, this start would bring it to 0 instead of 1, and
  // the checks that follow would find nothing running.
  qz::initializeQzSceneGraph();
  EXPECT_TRUE(factoryMapExists());
  EXPECT_TRUE(qz::qzIoManager::exists());
  tObjects loaded;
  LogCapture quiet;
  ASSERT_TRUE(qz::qzIoManager::get().getMeshManager().loadMeshes(loaded, path, nullptr, {}, nullptr));
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_NE(loaded[0].get(), nullptr);
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  // The saved scene was built before the stop and has outlived it, so this compares objects of the
  // first run with objects loaded by the second.
  EXPECT_TRUE(comparer.equals(scene.get(), loaded[0].get(), differences));
  // Hash ids of the new table follow those of the old one.
  EXPECT_GT(hashIdOf("init-test-key-1"), before);
  qz::terminateQzSceneGraph();
  EXPECT_FALSE(qz::qzIoManager::exists());
}

TEST(SceneGraphInit, EveryTypeRecordHasItsNameAndBaseAndTheRegisteredFactories) {
  // One expected type record. The last field tells whether a factory should stand under the name;
  // the five rows with false have a record but cannot be made by name.
  struct Row {
    const qzRtti* type;
    const char* name;
    const qzRtti* base;
    bool registered;
  };
  // The table can be filled before the library starts because it holds just literals and the
  // addresses of static records. Three names begin with "qz." and the rest with "qzCore.", so a
  // new row must take its prefix from the type's record and not by habit. The root,
  // qzRttiInterface, is the one row without a base.
  const Row rows[] = {
      {&qz::qzBillBoardController::TYPE, "qzCore.qzBillBoardController", &qz::qzController::TYPE, true},
      {&qz::qzController::TYPE, "qzCore.qzController", &qz::qzObject::TYPE, true},
      {&qz::qzKeyframeController::TYPE, "qzCore.qzKeyframeController", &qz::qzController::TYPE, true},
      {&qz::qzLightKeyFrameController::TYPE, "qz.qzLightKeyFrameController", &qz::qzController::TYPE, true},
      {&qz::qzMaterialKeyFrameController::TYPE, "qz.qzMaterialKeyFrameController", &qz::qzController::TYPE, true},
      {&qz::qzTextureKeyFrameController::TYPE, "qzCore.qzTextureKeyFrameController", &qz::qzController::TYPE,
       true},
      {&qz::qzAlphaState::TYPE, "qzCore.qzAlphaState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzCullState::TYPE, "qzCore.qzCullState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzGlobalState::TYPE, "qzCore.qzGlobalState", &qz::qzObject::TYPE, true},
      {&qz::qzLegacyBoundingVolume::TYPE, "qzCore.qzLegacyBoundingVolume", &qz::qzObject::TYPE, true},
      {&qz::qzLegacyBoxBV::TYPE, "qzCore.qzLegacyBoxBV", &qz::qzLegacyBoundingVolume::TYPE, true},
      {&qz::qzLegacySphereBV::TYPE, "qzCore.qzLegacySphereBV", &qz::qzLegacyBoundingVolume::TYPE, true},
      {&qz::qzPolygonOffsetState::TYPE, "qzCore.qzPolygonOffsetState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzStencilState::TYPE, "qzCore.qzStencilState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzWireframeState::TYPE, "qzCore.qzWireframeState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzZBufferState::TYPE, "qzCore.qzZBufferState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzCollisionGroup::TYPE, "qzCore.qzCollisionGroup", &qz::qzObject::TYPE, false},
      {&qz::qzPhysicsSceneParameters::TYPE, "qzCore.qzPhysicsSceneParameters", &qz::qzObject::TYPE, true},
      {&qz::qzAutoRotationSystemMD::TYPE, "qz.qzAutoRotationSystemMD", &qz::qzMetadataInterface::TYPE, false},
      {&qz::qzBaseGeometry::TYPE, "qzCore.qzBaseGeometry", &qz::qzRenderableSpatial::TYPE, true},
      {&qz::qzBillboardNode::TYPE, "qzCore.qzBillboardNode", &qz::qzNode::TYPE, true},
      {&qz::qzCameraNode::TYPE, "qzCore.qzCameraNode", &qz::qzNode::TYPE, true},
      {&qz::qzCutPlane::TYPE, "qzCore.qzCutPlane", &qz::qzSpatial::TYPE, false},
      {&qz::qzDummy::TYPE, "qzCore.qzDummy", &qz::qzSpatial::TYPE, true},
      {&qz::qzDynamic2DGrid::TYPE, "qzCore.qzDynamic2DGrid", &qz::qzLine::TYPE, false},
      {&qz::qzGenericGeometry::TYPE, "qzCore.qzGenericGeometry", &qz::qzGeometry::TYPE, true},
      {&qz::qzGeometry::TYPE, "qzCore.qzGeometry", &qz::qzTriMesh::TYPE, true},
      {&qz::qzLODNode::TYPE, "qzCore.qzLODNode", &qz::qzNode::TYPE, true},
      {&qz::qzLightNode::TYPE, "qzCore.qzLightNode", &qz::qzNode::TYPE, true},
      {&qz::qzLine::TYPE, "qzCore.qzLine", &qz::qzBaseGeometry::TYPE, true},
      {&qz::qzNode::TYPE, "qzCore.qzNode", &qz::qzSpatial::TYPE, true},
      {&qz::qzObject::TYPE, "qzCore.qzObject", &qzRttiInterface::TYPE, true},
      {&qz::qzPoint::TYPE, "qzCore.qzPoint", &qz::qzBaseGeometry::TYPE, true},
      {&qz::qzRenderableSpatial::TYPE, "qzCore.qzRenderableSpatial", &qz::qzSpatial::TYPE, true},
      {&qzRttiInterface::TYPE, "qzCore.qzRttiInterface", nullptr, true},
      {&qz::qzScene::TYPE, "qzCore.qzScene", &qz::qzNode::TYPE, true},
      {&qz::qzSelectionCube::TYPE, "qzCore.qzSelectionCube", &qz::qzBaseGeometry::TYPE, true},
      {&qz::qzSpatial::TYPE, "qzCore.qzSpatial", &qz::qzObject::TYPE, true},
      {&qz::qzTriMesh::TYPE, "qzCore.qzTriMesh", &qz::qzTriangles::TYPE, true},
      {&qz::qzTriangles::TYPE, "qzCore.qzTriangles", &qz::qzBaseGeometry::TYPE, true},
      {&qz::qzXRefNode::TYPE, "qzCore.qzXRefNode", &qz::qzNode::TYPE, true},
      {&qz::qzAnnotationMetaData::TYPE, "qzCore.qzAnnotationMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzAnnotationView::TYPE, "qzCore.qzAnnotationView", &qz::qzObject::TYPE, true},
      {&qz::qzCadCapture::TYPE, "qzCore.qzCadCapture", &qz::qzObject::TYPE, true},
      {&qz::qzCadCaptureMetaData::TYPE, "qzCore.qzCadCaptureMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzCamera::TYPE, "qzCore.qzCamera", &qz::qzObject::TYPE, true},
      {&qz::qzCommonInterface::TYPE, "qzCore.qzCommonInterface", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzCubeTexture::TYPE, "qzCore.qzCubeTexture", &qz::qzTexture::TYPE, true},
      {&qz::qzDecalMetadata::TYPE, "qzCore.qzDecalMetadata", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzDynamicTexture::TYPE, "qzCore.qzDynamicTexture", &qz::qzTexture::TYPE, true},
      {&qz::qzFalloffTexture::TYPE, "qzCore.qzFalloffTexture", &qz::qzTexture::TYPE, true},
      {&qz::qzImage::TYPE, "qzCore.qzImage", &qz::qzObject::TYPE, true},
      {&qz::qzIndexBuffer::TYPE, "qzCore.qzIndexBuffer", &qz::qzObject::TYPE, true},
      {&qz::qzInstanceDefId::TYPE, "qzCore.qzInstanceDefId", &qz::qzObject::TYPE, true},
      {&qz::qzInstanceMetaData::TYPE, "qzCore.qzInstanceMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzLight::TYPE, "qzCore.qzLight", &qz::qzObject::TYPE, true},
      {&qz::qzMaterialState::TYPE, "qzCore.qzMaterialState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzMetadataInterface::TYPE, "qzCore.qzMetadataInterface", &qz::qzObject::TYPE, true},
      {&qz::qzMipMapImage::TYPE, "qzCore.qzMipMapImage", &qz::qzImage::TYPE, true},
      {&qz::qzMixTexture::TYPE, "qzCore.qzMixTexture", &qz::qzTexture::TYPE, true},
      {&qz::qzMultiScreenMetaData::TYPE, "qzCore.qzMultiScreenMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzPhysicalTextureId::TYPE, "qzCore.qzPhysicalTextureId", &qz::qzObject::TYPE, false},
      {&qz::qzSemanticMetaData::TYPE, "qzCore.qzSemanticMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzTexture::TYPE, "qzCore.qzTexture", &qz::qzObject::TYPE, true},
      {&qz::qzTextureState::TYPE, "qzCore.qzTextureState", &qz::qzGlobalState::TYPE, true},
      {&qz::qzVertexBuffer::TYPE, "qzCore.qzVertexBuffer", &qz::qzObject::TYPE, true},
      {&qz::qzWorldUnitsMetaData::TYPE, "qzCore.qzWorldUnitsMetaData", &qz::qzMetadataInterface::TYPE, true},
      {&qz::qzColorRGBAArray::TYPE, "qzCore.qzColorRGBAArray", &qz::qzObject::TYPE, true},
      {&qz::qzColorRGBArray::TYPE, "qzCore.qzColorRGBArray", &qz::qzObject::TYPE, true},
      {&qz::qzDoubleArray::TYPE, "qzCore.qzDoubleArray", &qz::qzObject::TYPE, true},
      {&qz::qzFloatArray::TYPE, "qzCore.qzFloatArray", &qz::qzObject::TYPE, true},
      {&qz::qzIntArray::TYPE, "qzCore.qzIntArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix2fArray::TYPE, "qzCore.qzMatrix2fArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix2dArray::TYPE, "qzCore.qzMatrix2dArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix3fArray::TYPE, "qzCore.qzMatrix3fArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix3dArray::TYPE, "qzCore.qzMatrix3dArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix4fArray::TYPE, "qzCore.qzMatrix4fArray", &qz::qzObject::TYPE, true},
      {&qz::qzMatrix4dArray::TYPE, "qzCore.qzMatrix4dArray", &qz::qzObject::TYPE, true},
      {&qz::qzPlane3fArray::TYPE, "qzCore.qzPlane3fArray", &qz::qzObject::TYPE, true},
      {&qz::qzPlane3dArray::TYPE, "qzCore.qzPlane3dArray", &qz::qzObject::TYPE, true},
      {&qz::qzQuaternionfArray::TYPE, "qzCore.qzQuaternionfArray", &qz::qzObject::TYPE, true},
      {&qz::qzQuaterniondArray::TYPE, "qzCore.qzQuaterniondArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector2fArray::TYPE, "qzCore.qzVector2fArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector2dArray::TYPE, "qzCore.qzVector2dArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector3fArray::TYPE, "qzCore.qzVector3fArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector3dArray::TYPE, "qzCore.qzVector3dArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector4fArray::TYPE, "qzCore.qzVector4fArray", &qz::qzObject::TYPE, true},
      {&qz::qzVector4dArray::TYPE, "qzCore.qzVector4dArray", &qz::qzObject::TYPE, true},
      {&qz::qzCoreSettings::TYPE, "qzCore.qzCoreSettings", &qz::qzObject::TYPE, true},
  };
  const ScopedSceneGraph library;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Names are compared as text, bases by address, so a different record with the right name
    // would still fail. The factory check below works both ways: a factory that exists for a row
    // marked false fails just as a missing one does.
    EXPECT_STREQ(row.type->GetName(), row.name);
    EXPECT_EQ(row.type->GetBaseType(), row.base);
    EXPECT_EQ(qzRttiInterface::GetFactory(row.name) != nullptr, row.registered);
  }
  // The old names of the legacy bounds read as the legacy bounds.
  for (const char* alias : {"qzCore.qzBoxBV", "qzCore.qzSphereBV"}) {
    SCOPED_TRACE(alias);
    // The aliases have no type record of their own and so no row in the table. This checks that a
    // factory exists, not what it makes.
    EXPECT_NE(qzRttiInterface::GetFactory(alias), nullptr);
  }
  // Abstract kinds are registered with factories that make nothing.
  EXPECT_EQ(produce("qzCore.qzObject"), nullptr);
  // A name without a factory would give null too, but the table expects both of these names to be
  // registered, so null here speaks for the factory itself.
  EXPECT_EQ(produce("qzCore.qzGlobalState"), nullptr);
}

TEST(SceneGraphInit, TheBuiltInDriversStandInTheirRegistries) {
  const ScopedSceneGraph library;
  const auto& meshes = qz::qzIoManager::get().getMeshManager().getAllDrivers();
  // An ASSERT, as the two lines below index the list. They also fix its order: the same drivers
  // the other way round would fail.
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_NE(dynamic_cast<qz::qzObjMeshDriver*>(meshes[0]), nullptr);
  EXPECT_NE(dynamic_cast<qz::qzFileStreamMeshDriver*>(meshes[1]), nullptr);
  const auto& texts = qz::qzIoManager::get().getTextFileManager().getAllDrivers();
  ASSERT_EQ(texts.size(), 1u);
  // Asks for exactly this class, where the dynamic_casts above would accept a derived driver as
  // well.
  EXPECT_EQ(typeid(*texts[0]), typeid(qz::qzCoreTextDriver));
  EXPECT_TRUE(qz::qzIoManager::get().getImageIOManager().getAllDrivers().empty());
  // Both texts are written out in full, so they have to be changed together with the library's
  // version.
  EXPECT_STREQ(qzSceneGraph::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
  EXPECT_STREQ(qzSceneGraph::Version::GetDescStringMajorMinorRelease(true), "3.0.0");
}

TEST(SceneGraphInit, AnnotatedSceneWithPhysicsRoundTripsThroughTheStreamDriver) {
  const ScopedSceneGraph library;
  const qz::qzPointer<qz::qzScene> scene = annotatedScene();
  TempFolder folder;
  const std::string path = folder.file("annotated.qeb");
  const qz::qzMeshManager& meshes = qz::qzIoManager::get().getMeshManager();
  tObjects loaded;
  {
    LogCapture log;
    ASSERT_TRUE(meshes.saveMesh(scene.get(), path, nullptr, {}, false));
    ASSERT_TRUE(meshes.loadMeshes(loaded, path, nullptr, {}, nullptr));
    // A load can succeed and still complain. Any line above debug level written while saving or
    // loading fails the test and prints its message.
    for (const auto& line : log.lines()) EXPECT_EQ(line.type, qz::DEBUG) << line.message;
  }
  ASSERT_EQ(loaded.size(), 1u);
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  EXPECT_TRUE(comparer.equals(scene.get(), loaded[0].get(), differences));
  auto* back = dynamic_cast<qz::qzScene*>(loaded[0].get());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->getPhysicsParameters(), nullptr);
  EXPECT_TRUE(back->getPhysicsParameters()->Equals(scene->getPhysicsParameters()));
  // The compare is exact on purpose: the file has to give back the same float, not one rounded on
  // the way.
  EXPECT_EQ(back->getPhysicsParameters()->getGravity()[2], -9.81f);
  ASSERT_EQ(back->getNbChildren(), 1);
  const qz::qzSpatial* part = back->getChild(0);
  ASSERT_TRUE(part->getMetadata(3));
  EXPECT_TRUE(part->getMetadata(3)->Equals(scene->getChild(0)->getMetadata(3).get()));
  ASSERT_TRUE(part->getMetadata(5));
  // The static_cast checks nothing at run time; it rests on slot 5 holding the annotation record,
  // and the line before proves just that the slot is filled.
  const auto* views = static_cast<const qz::qzAnnotationMetaData*>(part->getMetadata(5).get());
  ASSERT_EQ(views->getViews().size(), 1u);
  EXPECT_EQ(views->getViews()[0]->GetName(), "view");

  // Cut anywhere, the file fails or loads less than was saved (read from
  // memory through the driver the registry picks for the file).
  const std::string bytes = readFile(path);
  qz::qzCoreMeshDriver* driver = meshes.getFirstLoadDriver({nullptr, "qeb"}, {});
  ASSERT_NE(driver, nullptr);
  // Tries each prefix from 0 bytes up to one byte short of the whole file; the full length is left
  // out because it would load an equal scene.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    std::string cut = bytes.substr(0, length);
    qz::qzIoDeviceByteContainer<std::string> device(cut);
    // A new catalog, device and result list for each length, so nothing read from one cut can fill
    // a gap in the next.
    qz::qzCatalog<qz::qzImage> images("images");
    LogCapture quiet;
    // Swallows what the driver prints during the load. GoogleTest allows one stdout capture at a
    // time, so it has to be ended below in the same pass, before any check can leave the loop.
    testing::internal::CaptureStdout();
    tObjects partial;
    const bool ok = driver->loadMeshes(partial, device, nullptr, {}, images);
    testing::internal::GetCapturedStdout();
    // Three outcomes are accepted: the load fails, it succeeds with no objects, or it gives a
    // first object that differs from the saved scene. A cut file that loads as equal means lost
    // bytes went unnoticed.
    if (ok && !partial.empty()) {
      qz::qzComparer::tDifferences missing;
      EXPECT_FALSE(comparer.equals(scene.get(), partial[0].get(), missing));
    }
  }
}

} // namespace
