/*
 * Owns the scene graph, the rendering engine and the default lights of the viewer. The constructor
 * builds the scene with its node for the models; initializeRenderer() then picks an engine from
 * the settings, gives it the scene and installs the renderer itself as a controller. Most
 * operations that need the engine do nothing until then. The lights are made on the first
 * updateDefaultLights() and hang under a camera node. Materials are read and written through
 * mSavedMaterials for a geometry that has an entry there.
 */
#include <KalKernel/qzDMRenderer.h>

#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>

#include <QSettings>

#include <cmath>
#include <limits>

namespace kal {

qzDMRenderer* qzDMRenderer::msInstance = nullptr;

const QString qzDMRenderer::scQualityEnum[4] = {QStringLiteral("Low"), QStringLiteral("Medium"),
                                                QStringLiteral("High"), QStringLiteral("Ultra")};

namespace {

constexpr std::int32_t kControllerPriority = 100;
constexpr float kLightScalePerRadius = 200.0f;
// The scene-graph flags that say a material changed.
constexpr std::uint32_t kMaterialDirtyBits = 0x1200u;

// Falls back to the working folder when the process folder cannot be found.
std::string programFolder() {
  std::string folder;
  if (!qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(folder)) folder = ".";
  return folder;
}

// Gives null both for a null pointer and for a spatial that is not a node. The type test has to
// come first, as static_cast checks nothing at run time.
qz::qzNode* asNode(qz::qzSpatial* spatial) {
  return spatial && spatial->IsDerived(qz::qzNode::TYPE) ? static_cast<qz::qzNode*>(spatial) : nullptr;
}

// Holds what differs between the default lights; makeDefaultLight() sets the values they share.
struct tLightPlacement {
  const char* number;
  Wm4::Vector3<float> position;
  Wm4::Vector3<float> direction;
  float intensity;
};

// The directions have unit length. The positions are in the light node's own space, which
// updateDefaultLights() scales with the size of the scene.
const tLightPlacement kLights[3] = {
    {"1", {-4788.0f, 210.0f, 1746.0f}, {0.61357415f, -0.07727874f, -0.7858466f}, 1.0f},
    {"2", {2725.0f, 210.0f, 1746.0f}, {-0.9396927f, 5.653973e-7f, -0.34201998f}, 0.5f},
    {"3", {3274.0f, 210.0f, -4433.0f}, {-0.58809656f, -0.53766793f, 0.6041983f}, 2.0f},
};

qz::qzLight* makeDefaultLight(const tLightPlacement& placement) {
  auto* light = new qz::qzLight(qz::qzLight::LT_DIRECTIONAL);
  light->setAmbient(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
  light->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
  light->setSpecular(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
  // With constant 1 and the linear and quadratic terms at 0, the usual attenuation 1 / (1 + 0d +
  // 0d²) stays 1 at any distance.
  light->setConstant(1.0f);
  light->setLinear(0.0f);
  light->setQuadratic(0.0f);
  light->setAngle(Wm4::Math<float>::PI);
  light->setExponent(0.1f);
  light->setNearAttenuationStart(0.0f);
  light->setNearAttenuationEnd(40.0f);
  light->setFarAttenuationStart(80.0f);
  light->setFarAttenuationEnd(200.0f);
  light->setNearOn(0.0f);
  light->setFarOn(0.0f);
  light->setBias(1.0f);
  light->setSampleRange(4.0f);
  light->setShadowDegradation(2.0f);
  light->setBleedValue(50.0f);
  light->setOffset(0.001f);
  light->setCascadeScattering(0.022f);
  light->setShape(1);
  light->setSizeShadowMap(512);
  light->setHighQualityShadow(true);
  light->setCastShadow(false);
  light->setIsCascaded(true);
  light->setOn(true);
  light->setDiffuseUsed(true);
  light->setSpecularUsed(true);
  light->setShouldUpdateShadow(false);
  light->setDirty(true);
  light->setHotSpot(std::numeric_limits<float>::max());
  light->setFalloff(std::numeric_limits<float>::max());
  // The number completes the name: "1" gives "FDirect01".
  light->SetName(std::string("FDirect0") + placement.number);
  light->setPosition(placement.position);
  light->setDirection(placement.direction);
  light->setIntensity(placement.intensity);
  return light;
}

} // namespace

qzDMRenderer::qzDMRenderer(qzDMIApplication* application) : mApplication(application) {
  mScene = new qz::qzScene();
  mScene->SetName("Root");
  mScene->setColor(Wm4::Vector3<float>(0.5f, 0.5f, 0.55f));
  // This node must stay the scene's first child: clearModels() finds it as child 0.
  auto* assemblies = new qz::qzNode();
  assemblies->SetName("Assemblies");
  mScene->attachChild(assemblies);
  mModelRoot = assemblies;
  createMaterials();
  // Published last, when the scene and the materials exist. A later renderer takes the place over.
  msInstance = this;
}

// The engine is taken apart before it is deleted: it lets go of the scene, its camera drops the
// children, the lights among them, and the renderer is removed from its controllers, so that the
// engine's teardown does not meet a controller that is itself being destroyed.
qzDMRenderer::~qzDMRenderer() {
  if (msInstance == this) msInstance = nullptr;
  mModelRoot = nullptr;
  mScene = nullptr;
  mSavedMaterials.clear();
  mHighlightMaterial = nullptr;
  if (mEngine) {
    mEngine->setScene(nullptr);
    if (qz::qzCameraNode* camera = mEngine->getCameraNode()) camera->removeAllChildren();
    mEngine->removeController(this);
    delete mEngine;
    mEngine = nullptr;
  }
  mLightsNode = nullptr;
}

// Diffuse, specular and emissive share one colour, so getHighlightColor() can read any of them; it
// takes the diffuse one.
void qzDMRenderer::createMaterials() {
  mHighlightMaterial = new qz::qzMaterialState();
  const Wm4::ColorRGB highlight(1.0f, 0.7f, 0.0f);
  mHighlightMaterial->setDiffuse(highlight);
  mHighlightMaterial->setSpecular(highlight);
  mHighlightMaterial->setEmissive(highlight);
  mHighlightMaterial->setAmbient(Wm4::ColorRGB(0.5f, 0.1f, 0.0f));
}

// The application is replaced even when the call then fails. The "engine" setting must be exactly
// "deferred" or "software", in lower case; a missing or other value returns false with mEngine
// still null, so a later call with good settings can succeed. Once an engine exists, each further
// call is refused.
bool qzDMRenderer::initializeRenderer(bool flag, QSettings& settings, qzDMIApplication* application) {
  if (application) mApplication = application;
  if (mEngine) {
    qz::qzLogObject(qz::WARNING, "DMRenderer", qz::qzLog::editPtr())
        << "initializeRenderer: the renderer already has an engine";
    return false;
  }
  const QString kind = settings.value(QStringLiteral("engine")).toString();
  if (kind == QLatin1String("deferred")) {
    auto* engine = new qz::qzOpenGLEngine(false);
    if (qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager())
      shaders->setGLSLCompilationCheckFlags(true, true, true);
    // The catalogue and the shader sources sit beside the program, so that
    // the viewer starts from any working folder.
    const std::string folder = programFolder();
    engine->setShaderXML(folder + "/resources/xml/qzDMShaders.xml", folder + "/resources/shaders/");
    mEngine = engine;
    mEngineType = DeferredEngine;
  } else if (kind == QLatin1String("software")) {
    auto* engine = new qz::qzSoftwareRendererEngine();
    engine->initializeDefaultPipeline(3);
    mEngine = engine;
    mEngineType = SoftwareEngine;
  } else {
    return false;
  }

  mEngine->setBackgroundColor(Wm4::ColorRGBA(0.5f, 0.5f, 0.55f, 0.0f));
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, true);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, true);
  mEngine->setScene(mScene.get());
  mEngine->computeScene();
  mInitializationFlag = flag;
  // The priority is set before the engine receives the controller, so it is already in place at
  // installation.
  setPriority(kControllerPriority);
  mEngine->installController(this);
  return true;
}

// Leaves the scene and the engine alone; the destructor takes care of those. As mLightsNode
// becomes null, a later updateDefaultLights() would build the lights anew.
void qzDMRenderer::finalizeRenderer() {
  if (mLightsNode) {
    // The parent holds the node as a child, so dropping mLightsNode alone would leave the lights
    // in the graph.
    if (qz::qzNode* parent = asNode(mLightsNode->editParent())) parent->removeChild(mLightsNode.get());
    mLightsNode = nullptr;
  }
  mSavedMaterials.clear();
}

qz::qzNode* qzDMRenderer::getRoot() const { return mScene.get(); }

void qzDMRenderer::addAssembly(qz::qzSpatial* spatial) {
  if (mModelRoot && spatial) mModelRoot->attachChild(spatial);
}

// Walks the whole subtree but marks geometries only; grouping nodes get no metadata.
void qzDMRenderer::addMetaData(qz::qzSpatial* root, qz::qzMetadataInterface* metadata) {
  for (qz::qzSubtreeWalk walk(root); qz::qzSpatial* spatial = walk.next();)
    if (spatial->IsDerived(qz::qzGeometry::TYPE)) spatial->setMetadata(metadata);
}

// Empties the node of the models but keeps the node itself, so mModelRoot stays usable for
// addAssembly().
void qzDMRenderer::clearModels() {
  if (!mEngine || !mEngine->getScene()) return;
  qz::qzNode* first = asNode(mEngine->getScene()->getChild(0));
  if (!first) return;
  mMaterialVisibilityUpdate = true;
  // Counting down reaches each child even if a removal shifts the later ones: with three children
  // the indices are 2, 1, 0.
  for (int i = first->getNbChildren() - 1; i >= 0; --i) first->removeChildAt(i);
}

void qzDMRenderer::clearVisibleSets() {
  if (mEngine) mEngine->clearAllVisibleSetProducers(false);
}

void qzDMRenderer::getCameraFrame(Wm4::Vector3<float>& position, Wm4::Matrix3<float>& rotation) const {
  const qz::qzCameraNode* camera = mEngine ? mEngine->getCameraNode() : nullptr;
  // Without an engine or a camera both outputs keep their old values, so the caller should set
  // them beforehand.
  if (!camera) return;
  position = camera->getWorldTransform().GetTranslate();
  rotation = camera->getWorldTransform().GetRotate();
}

// Prefers the centre of what the analyzer reports as visible; with no analyzer installed it takes
// the centre of the whole scene's bound.
Wm4::Vector3<float> qzDMRenderer::getVisibleCenter() const {
  if (const kalSceneGraphAnalyzer* analyzer = getSceneGraphAnalyzer())
    return analyzer->getVisibleBoundingBox().Center;
  return mScene->getWorldBound().getCenter();
}

// The length of the extent vector: (3, 4, 0) gives 5.
float qzDMRenderer::getBoundingRadius(const qz::qzBoundingVolume& bound) { return bound.getExtent().Length(); }

// The engine keeps controllers of different kinds in one list, so each is tested by dynamic_cast
// and the first match is returned. The search runs on each call, so an analyzer installed or
// removed meanwhile is noticed.
kalSceneGraphAnalyzer* qzDMRenderer::getSceneGraphAnalyzer() const {
  if (!mEngine) return nullptr;
  for (qz::qzGenericControllerInterface* controller : mEngine->getControllers())
    if (auto* analyzer = dynamic_cast<kalSceneGraphAnalyzer*>(controller)) return analyzer;
  return nullptr;
}

qz::qzResourceController* qzDMRenderer::getResourceController() const {
  if (!mEngine) return nullptr;
  for (qz::qzGenericControllerInterface* controller : mEngine->getControllers())
    if (auto* resources = dynamic_cast<qz::qzResourceController*>(controller)) return resources;
  return nullptr;
}

// With no analyzer the request is dropped, not remembered, and isXRayEnabled() keeps answering
// false.
void qzDMRenderer::setXRayEnabled(bool enabled) {
  if (kalSceneGraphAnalyzer* analyzer = getSceneGraphAnalyzer()) analyzer->setXRayEnabled(enabled);
}

bool qzDMRenderer::isXRayEnabled() const {
  const kalSceneGraphAnalyzer* analyzer = getSceneGraphAnalyzer();
  return analyzer && analyzer->isXRayEnabled();
}

void qzDMRenderer::restoreDefaultConfiguration() {
  if (mEngine) mEngine->setRenderingMode("standard");
}

const Wm4::ColorRGB& qzDMRenderer::getHighlightColor() const { return mHighlightMaterial->getDiffuse(); }

// A saved entry wins over what the geometry carries at the moment, so callers get the material
// that belongs to it even while another one is shown. Both outputs are cleared first and stay null
// for a null geometry.
void qzDMRenderer::getMaterialOfSpatial(qz::qzGeometry* geometry, qz::qzMaterialState*& material,
                                        qz::qzTextureState*& texture) const {
  material = nullptr;
  texture = nullptr;
  if (!geometry) return;
  const auto it = mSavedMaterials.find(qz::qzPointer<qz::qzBaseGeometry>(geometry));
  if (it != mSavedMaterials.end()) {
    material = it->second.material.get();
    texture = it->second.texture.get();
    return;
  }
  material = geometry->editMaterialState(false);
  texture = geometry->editTextureState(false);
}

void qzDMRenderer::setMaterialForSpatial(qz::qzGeometry* geometry, qz::qzMaterialState* material,
                                         qz::qzTextureState* texture) {
  if (!geometry) return;
  const auto it = mSavedMaterials.find(qz::qzPointer<qz::qzBaseGeometry>(geometry));
  // With a saved entry, the new pair goes there and the geometry is neither changed nor marked
  // dirty. Writing to the geometry instead would leave the entry outdated, and
  // getMaterialOfSpatial() would go on returning the old pair.
  if (it != mSavedMaterials.end()) {
    it->second.material = material;
    it->second.texture = texture;
    return;
  }
  geometry->setMaterialState(material, true);
  geometry->setTextureState(texture, true);
  geometry->setDirty(kMaterialDirtyBits, false, false);
}

// The rotation turns (x, y, z) into (-z, y, x), so before scaling the first light's position
// (-4788, 210, 1746) becomes (-1746, 210, -4788). Under a camera whose axes are the columns named
// below, the two rotations cancel and the lights keep the orientation of the table.
void qzDMRenderer::createLights() {
  mLightsNode = new qz::qzNode();
  for (const tLightPlacement& placement : kLights) mLightsNode->attachChild(new qz::qzLightNode(makeDefaultLight(placement)));
  // The inverse of the matrix whose columns are -Z, Y and X.
  mLightsNode->editLocalTransform(true).SetRotate(
      Wm4::Matrix3<float>(0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f));
}

// Moves the lights from their present parent to the given camera. Nothing happens before the
// lights exist or when they already hang there, so repeated calls cost little.
void qzDMRenderer::attachLightsTo(qz::qzCameraNode* cameraNode) {
  if (!cameraNode || !mLightsNode || mLightsNode->getParent() == cameraNode) return;
  // The node stays referenced by mLightsNode while it changes parent.
  if (qz::qzNode* parent = asNode(mLightsNode->editParent())) parent->removeChild(mLightsNode.get());
  cameraNode->attachChild(mLightsNode.get());
  cameraNode->setDirty(0, true, false);
  cameraNode->UpdateGS_Flags();
}

// Creation and attachment happen together on the first call with a scene; later calls only rescale
// and update. A change of camera goes through switchLightsCameraNode().
void qzDMRenderer::updateDefaultLights() {
  if (!mEngine || !mEngine->getScene()) return;
  if (!mLightsNode) {
    createLights();
    attachLightsTo(mEngine->getCameraNode());
  }
  // An empty scene's bound has radius -1: it would mirror the lights.
  const float scale = kLightScalePerRadius * mEngine->getScene()->getWorldBound().getRadius();
  // A radius of 10 gives a scale of 2000. For a zero, negative, infinite or NaN value the node
  // keeps its previous scale.
  if (scale > 0.0f && std::isfinite(scale)) mLightsNode->editLocalTransform(true).SetUniformScale(scale);
  mLightsNode->UpdateGS(true);
}

// Called before the lights exist, this has no effect; updateDefaultLights() will then use the
// camera the engine has at that time.
void qzDMRenderer::switchLightsCameraNode(qz::qzCameraNode* cameraNode) { attachLightsTo(cameraNode); }

void qzDMRenderer::updateController(qz::qzGenericRenderingContext*) {}

void qzDMRenderer::clearController() {
  if (!mEngine) return;
  mEngine->clearAllVisibleSetProducers(true);
  // Marking the camera and the statistics as changed goes with the emptied visible sets: both
  // described the state before.
  if (qz::qzCameraNode* camera = mEngine->getCameraNode()) camera->setDirty(0, true, false);
  if (qz::qzStatisticsCollector* statistics = mEngine->getStatCollector()) statistics->setModified();
}

} // namespace kal
