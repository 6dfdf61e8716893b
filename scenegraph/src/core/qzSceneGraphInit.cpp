/*
 * Starts and stops the scene graph library as a whole, behind a counter that lets several users
 * share one start. The first start creates the shared tables, fills the factory map from two
 * compile-time class lists, and then brings up input and output, the Wm4 system and the request
 * builders. The last termination takes these down again. Both functions depend on the order of
 * their steps, above all on the factory map existing whenever a class registers or removes its
 * factory.
 */
#include <qzSceneGraph/qzSceneGraphInit.h>

#include <qzSceneGraph/qzAnnotationInterface.h>
#include <qzSceneGraph/qzAnnotationMetaData.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzBillBoardController.h>
#include <qzSceneGraph/qzBillboardNode.h>
#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzCadCapture.h>
#include <qzSceneGraph/qzCadCaptureMetaData.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCommonInterface.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzCoreSettings.h>
#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzDecalMetadata.h>
#include <qzSceneGraph/qzDescriptionInterface.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzDynamicTexture.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightKeyFrameController.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzMultiScreenMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPhysicsSceneParameters.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzAlphaState.h>
#include <qzSceneGraph/qzCullState.h>
#include <qzSceneGraph/qzPolygonOffsetState.h>
#include <qzSceneGraph/qzStencilState.h>
#include <qzSceneGraph/qzWireframeState.h>
#include <qzSceneGraph/qzZBufferState.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzSphereBVTree.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTSharedArray.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureKeyFrameController.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzTriangles.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>

#include <qzSystem/qzLibInitCounter.h>

#include <Wm4/System.h>

namespace qz {

namespace {

// A function-local static is built on first use, so the counter is ready even when a start is
// requested while other statics are still being constructed.
impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("scenegraph", true);
  return sCounter;
}

// The comma folds run strictly from left to right, so the order of the template arguments is the
// order of the calls. Removal uses that same order, not the reverse. A class added to a list is
// both registered and removed without further edits.
template <class... Classes> struct ClassList {
  static void registerAll() { (Classes::RegisterFactory(), ...); }
  static void unregisterAll() { (Classes::UnRegisterFactory(), ...); }
};

// The stream factories, in the order they are registered and removed.
using Factories = ClassList<
    qzController, qzKeyframeController, qzBillBoardController, qzLightKeyFrameController,
    qzMaterialKeyFrameController, qzTextureKeyFrameController, qzGlobalState, qzAlphaState, qzCullState,
    qzPolygonOffsetState, qzStencilState, qzWireframeState, qzZBufferState, qzLegacyBoundingVolume, qzLegacyBoxBV,
    qzLegacySphereBV, qzPhysicsSceneParameters, qzRttiInterface, qzObject, qzSpatial, qzRenderableSpatial,
    qzBaseGeometry, qzTriangles, qzTriMesh, qzGeometry, qzGenericGeometry, qzNode, qzLightNode, qzBillboardNode,
    qzCameraNode, qzDummy, qzLine, qzLODNode, qzPoint, qzScene, qzSelectionCube, qzXRefNode, qzCamera, qzImage,
    qzMipMapImage, qzIndexBuffer, qzVertexBuffer, qzLight, qzTexture, qzDynamicTexture, qzFalloffTexture,
    qzMixTexture, qzCubeTexture, qzMetadataInterface, qzSemanticMetaData, qzInstanceMetaData, qzInstanceDefId,
    qzWorldUnitsMetaData, qzAnnotationMetaData, qzAnnotationView, qzCadCaptureMetaData, qzCadCapture,
    qzCommonInterface, qzDecalMetadata, qzMultiScreenMetaData, qzMaterialState, qzTextureState>;

// The shared arrays: each vector and matrix kind of float then of double,
// then the scalar and colour kinds.
using SharedArrays =
    ClassList<qzVector4fArray, qzVector4dArray, qzVector3fArray, qzVector3dArray, qzVector2fArray, qzVector2dArray,
              qzQuaternionfArray, qzQuaterniondArray, qzPlane3fArray, qzPlane3dArray, qzMatrix2fArray,
              qzMatrix2dArray, qzMatrix3fArray, qzMatrix3dArray, qzMatrix4fArray, qzMatrix4dArray, qzIntArray,
              qzFloatArray, qzDoubleArray, qzColorRGBArray, qzColorRGBAArray>;

} // namespace

void initializeQzSceneGraph() {
  // With two starts and two terminations, only the first start and the second termination do any
  // work; the calls between them just move the count.
  if (!counter().incrementInitCounter()) return;
  // Created before everything else and destroyed as the very last step of termination, so the
  // mutex exists during all the steps between.
  qzObject::createObjectMutex();
  qzDescriptionInterface::CreateHashes();
  qzDynamicLoadingResource::CreateLoadPolicies();
  qzAnnotationInterface::InitDummySubAnnots();
  // Has to come before the three registrations below, since RegisterFactoryFunction asserts that
  // the map exists and inserts into it.
  qzRttiInterface::CreateFactoryMap();
  Factories::registerAll();
  SharedArrays::registerAll();
  // In neither class list, so it needs its own call here and its own removal in
  // terminateQzSceneGraph.
  qzCoreSettings::RegisterFactory();
  // Done once per process: termination does not undo it.
  qzBoxBVTree::RegisterInitialize();
  qzSphereBVTree::RegisterInitialize();
  impl::initializeSceneGraphIo();
  Wm4::System::Initialize();
  // These six classes are the ones whose handler IDs terminateQzSceneGraph unregisters. A class
  // added here needs its ID in that loop as well, or its builder stays registered after
  // termination.
  qzIndexBuffer::RegisterRequests();
  qzVertexBuffer::RegisterRequests();
  qzImage::RegisterRequests();
  qzMipMapImage::RegisterRequests();
  qzTexture::RegisterRequests();
  qzCubeTexture::RegisterRequests();
  qzAutoRotationSystem::Initialize();
}

void terminateQzSceneGraph() {
  // A termination without a start must not push the count below zero: the
  // next start would then do nothing.
  if (!counter().isInitialized() || !counter().decrementInitCounter()) return;
  // Takes back the builders that the RegisterRequests calls installed, one per handler ID. This
  // happens while the load policies and the factory map still exist.
  for (std::uint32_t handler : {qzVertexBuffer::msVertexBufferHandlerID, qzIndexBuffer::msIndexBufferHandlerID,
                                qzTexture::msTextureHandlerID, qzCubeTexture::msCubeTextureHandlerID,
                                qzImage::msImageHandlerID, qzMipMapImage::msMipMapImageHandlerID})
    qzDynamicLoadingResource::UnregisterRequestBuilder(handler);
  // Not the same call as ClearLoadPolicies further down, which is the counterpart of
  // CreateLoadPolicies at the start.
  qzDynamicLoadingResource::ClearLoadingPolicies();
  impl::terminateSceneGraphIo();
  // Each removal erases a name from the factory map, so all three groups must finish before
  // DestroyFactoryMap deletes it.
  Factories::unregisterAll();
  SharedArrays::unregisterAll();
  qzCoreSettings::UnRegisterFactory();
  qzDynamicLoadingResource::ClearLoadPolicies();
  qzAnnotationInterface::ClearDummySubAnnots();
  qzAutoRotationSystem::Terminate();
  // Also resets the map pointer to null, which lets CreateFactoryMap build a fresh map if the
  // library is started again.
  qzRttiInterface::DestroyFactoryMap();
  Wm4::System::Terminate();
  qzDescriptionInterface::ClearHashes();
  qzObject::destroyObjectMutex();
}

} // namespace qz
