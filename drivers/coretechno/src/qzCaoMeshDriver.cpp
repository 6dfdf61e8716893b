/*
 * Turns CAD files into scene objects through the kit behind getCoreTechnoInterface. A path load
 * goes through load, which prepares the file, the type-to-parser table and the flags, and then
 * through loadCoreTechnoFile, which opens the model, sets the tesselation, has the main object
 * parsed and finishes the objects in out. The state of one load lives in a Session that mSession
 * points to, so a driver handles one load at a time. Setters for tesselation and default material
 * act on loads that start after them. Scope guards undo each stage, so an early return needs no
 * cleanup of its own.
 */
#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include "CaoHelpers.h"

#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <cassert>
#include <filesystem>
#include <memory>

namespace qz {

namespace {

// The kit's code for 32-bit floats, asked for vertices and normals.
constexpr int kFloatDataType = 9;

} // namespace

qzCaoMeshDriver::qzCaoMeshDriver()
    : mDefaultMaterial(new qzMaterialState()), mMarkupTexts(MarkupReader::defaultMarkupTexts()) {
  mLoadExtensions = {"asc", "_pd",   "_ps",   "model", "dlv",   "exp",   "catpart", "catproduct", "cgr",
                     "3dxml", "3drep", "edx", "arc",   "unv",   "igs",   "ipt",     "iam",        "jt",
                     "prt",   "asm",   "neu",   "prt.*", "asm.*", "neu.*", "qz",      "sat",        "sldprt",
                     "sldasm", "stp",  "step",  "stl",   "x_t",   "vda"};
  // STEP saves of scenes that hold geometry come here, the mesh drivers'
  // STEP writer stepping aside for them; it keeps those of product structure
  // alone (see qzMeshManager::sOptionSaveHoldsGeometry).
  mSaveExtensions = {"jt", "stp", "step", "ct"};
}

// Outside a load mSession is null, as loadCoreTechnoFile clears it on every way out, and deleting
// null does nothing.
qzCaoMeshDriver::~qzCaoMeshDriver() { delete mSession; }

bool qzCaoMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  // The kit opens models by path, so a byte device cannot be read. out stays untouched and, unlike
  // the device save below, no message is added.
  return false;
}

bool qzCaoMeshDriver::saveMeshes(const tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, bool) const {
  // The mesh manager sends STEP saves of geometry here, device forms too:
  // the caller learns why nothing was written (the manager passes no save
  // messages on, hence the log line as well).
  static const std::string refusal = "The CAD kit writes files only: a save to a byte device is not available";
  addErrorMessage(0, -1, refusal);
  qzLogObject(WARNING, "ct", qzLog::editPtr()) << refusal;
  return false;
}

// The mesh-driver interface is const, but a load of this driver keeps its
// session in the driver (one load at a time, see the class comment).
bool qzCaoMeshDriver::loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                                 const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>&) const {
  // Casting const away is defined only while the driver object itself was not created const.
  // Despite the const signature this call changes members, so one driver must not be shared
  // between threads that load.
  return const_cast<qzCaoMeshDriver*>(this)->load(out, path, notifier, options);
}

bool qzCaoMeshDriver::load(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                           const qzVariant::qzVariantMapImpl& options) {
  const std::string sandbox = cao::textOption(options, qzMeshManager::sSandboxDirectoryUtf8);
  const std::string file = qzMeshManager::CopyFileToSandbox(path, sandbox);
  // Only a copy made for this load is removed: the sandbox helper answers
  // "" when the copy failed, and for a file already in the sandbox a path
  // that names the caller's own file, though not always in the caller's
  // spelling (a sandbox given with a trailing "/", a link to it).
  std::error_code missing;
  const bool ownCopy = !sandbox.empty() && !file.empty() && file != path &&
                       !std::filesystem::equivalent(file, path, missing);
  // Refers to file rather than copying it, which works because file is declared earlier and so
  // destroyed later. The removal runs after loadCoreTechnoFile has returned, when the kit has
  // already unloaded its model.
  struct CopyRemover {
    const std::string& copy;
    bool own;
    ~CopyRemover() {
      if (own) qzDirUtils::RemoveFileUtf8(copy);
    }
  } remover{file, ownCopy};

  mCtInterface = getCoreTechnoInterface();
  if (!mCtInterface) {
    addErrorMessage(1, -1, "Missing CT interface");
    return false;
  }
  // Filled on the first load that gets an interface and reused by later ones. The keys are asked
  // of the kit at run time, so a new object type needs its own entry here.
  if (mParseFunctions.empty()) {
    qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
    mParseFunctions[kit.getBodyType()] = &qzCaoMeshDriver::parseBody;
    mParseFunctions[kit.getInstanceType()] = &qzCaoMeshDriver::parseInstance;
    mParseFunctions[kit.getFaceType()] = &qzCaoMeshDriver::parseFace;
    mParseFunctions[kit.getComponentType()] = &qzCaoMeshDriver::parseComponent;
    mParseFunctions[kit.getPartType()] = &qzCaoMeshDriver::parsePart;
    mParseFunctions[kit.getAssemblyType()] = &qzCaoMeshDriver::parseAssembly;
    mParseFunctions[kit.getUnloadedComponentType()] = &qzCaoMeshDriver::parseUnloadedComponent;
    mParseFunctions[kit.getUnloadedAssemblyType()] = &qzCaoMeshDriver::parseUnloadedAssembly;
    mParseFunctions[kit.getUnloadedPartType()] = &qzCaoMeshDriver::parseUnloadedPart;
  }
  // These two settings stay in the driver and are read anew on each load. They default to true,
  // while the other switches read for a load default to false.
  mAddFileNameToMetadata = cao::boolOption(options, qzMeshManager::sOptionAddOriginalFileNameInMetadata, true);
  mLoadGeometry = cao::boolOption(options, qzMeshManager::sOptionLoadGeometry, true);

  // Starts from the kit's defaults and changes single switches. Metadata and annotation switches
  // follow in loadCoreTechnoFile, where the file extension may also turn external references back
  // on.
  std::uint32_t flags = mCtInterface->getDefaultLoadFlags();
  mCtInterface->setLoadXRefFlag(flags, cao::boolOption(options, qzMeshManager::sOptionLoadXRef, false));
  mCtInterface->setLoadHiddenObjectsFlag(flags,
                                         cao::boolOption(options, qzMeshManager::sOptionLoadHiddenObjects, false));
  return loadCoreTechnoFile(out, file, options, static_cast<int>(flags), notifier);
}

bool qzCaoMeshDriver::loadCoreTechnoFile(tObjects& out, const std::string& path,
                                         const qzVariant::qzVariantMapImpl& options, int loadFlags,
                                         qzProgressNotifierInterface* notifier) {
  qzCt::qzCoreTechnoInterface* kit = mCtInterface;
  if (!kit) {
    addErrorMessage(1, -1, "Missing CT interface");
    return false;
  }
  // The session goes, and the progress group closes, on every way out.
  assert(!mSession && "one load at a time");
  std::unique_ptr<Session> session(new Session(kit, &out, notifier));
  mSession = session.get();
  // Holds a reference to the member itself, so its destructor clears mSession in the driver.
  // Locals die in reverse order: the model is unloaded, the progress group closes, mSession
  // becomes null, and only then is the Session freed. Declaring these guards in another order
  // would change that.
  struct SessionEnd {
    Session*& current;
    ~SessionEnd() { current = nullptr; }
  } sessionEnd{mSession};
  qzProgressNotifierGroupCloser closer;
  if (notifier) notifier->beginStepGroup(1, 1.0, &closer);

  session->defaultMaterial = loadDefaultMaterial();
  session->loadFlags = static_cast<std::uint32_t>(loadFlags);
  session->loadMetadata = cao::boolOption(options, qzMeshManager::sOptionLoadMetadata, false);
  kit->setLoadMetadataFlag(session->loadFlags, session->loadMetadata);
  session->loadAnnotations = cao::boolOption(options, qzMeshManager::sOptionLoadAnnotations, false);
  kit->setLoadAnnotationsFlag(session->loadFlags, session->loadAnnotations);
  // Asking for original annotation data has no effect unless annotations are loaded as well.
  session->returnOriginalAnnotationData =
      session->loadAnnotations &&
      cao::boolOption(options, qzMeshManager::sOptionReturnOriginalAnnotationData, false);

  std::string extension = qzDirUtils::ExtractFileExtension(path);
  qzStringUtils::toLower(extension);
  unsigned int flags = session->loadFlags;
  // Comes after the option switches so that the extension has the last word: "JT" is lowered to
  // "jt", which switches external references on even when the option said false.
  updateCtFlagBeforeLoad(extension, flags);
  session->loadFlags = flags;

  std::uint64_t mainObject = 0;
  std::string kitError;
  const int loaded = kit->loadFile(path.c_str(), mainObject, session->loadFlags, kitError);
  // From here the kit holds a model, which goes before we return.
  struct ModelUnloader {
    qzCt::qzCoreTechnoInterface* kit;
    ~ModelUnloader() { kit->unloadModel(); }
  } unloader{kit};

  // Result 2 counts as success and yields a single empty node, without tesselation, parsing or
  // units. Result 0 goes on, and anything else fails with the kit's text.
  if (loaded == 2) {
    out.emplace_back(new qzNode());
    return true;
  }
  if (loaded != 0) {
    addErrorMessage(2, -1, "Fail to load file (" + kitError + ")");
    return false;
  }
  // Must precede parsing, so that faces are requested with the limits and data types set here.
  if (!setTesselationParameters()) {
    addErrorMessage(3, -1, "Fail to set tesselation parameters");
    return false;
  }
  session->faceDone = 0;
  session->componentDone = 0;
  if (!kit->askObjectCounts(session->faceTotal, session->componentTotal, session->instanceTotal)) {
    addErrorMessage(4, -1, "Fail to retrieve object count");
    return false;
  }
  if (!parseMainObject(mainObject, path)) {
    addErrorMessage(5, -1, "Fail to parse main object");
    return false;
  }
  const double unit = kit->askUnit();
  for (const qzPointer<qzObject>& object : out) {
    if (!object || !object->IsDerived(qzSpatial::TYPE)) continue;
    auto* spatial = static_cast<qzSpatial*>(object.get());
    // A unit of 0 adds no units metadata, but the object is still updated.
    if (unit != 0) spatial->setMetadata(new qzWorldUnitsMetaData(unit));
    spatial->UpdateGS(true);
  }
  return true;
}

void qzCaoMeshDriver::updateCtFlagBeforeLoad(const std::string& extension, unsigned int& loadFlags) {
  if (!mCtInterface) return;
  // The kit's setter works on a 32-bit copy, which is written back once at the end. Extensions
  // outside the list leave the caller's choice as it was.
  std::uint32_t flags = loadFlags;
  for (const char* withReferences : {"jt", "3dxml", "x_t", "igs", "step"}) {
    if (extension == withReferences) mCtInterface->setLoadXRefFlag(flags, true);
  }
  loadFlags = flags;
}

bool qzCaoMeshDriver::setTesselationParameters() {
  double sag = 0, length = 0, angle = 0;
  bool high = false;
  int type1 = 0, type2 = 0, type3 = 0;
  if (!mCtInterface->askTesselationParameters(sag, length, angle, high, type1, type2, type3)) return false;
  // A value set by the caller wins, otherwise the kit's is taken. With only setMaxFaceSag(0.1)
  // called and the kit reporting sag 0.5 and length 10, the kit is sent 0.1 and 10. The set marks
  // stay unchanged, so the next load asks the kit again for length.
  auto take = [](bool set, double& mine, double kits) {
    if (!set) mine = kits;
  };
  take(mMaxFaceSagSet, mMaxFaceSag, sag);
  take(mMaxFaceLengthSet, mMaxFaceLength, length);
  take(mMaxFaceAngleSet, mMaxFaceAngle, angle);
  if (!mQualitySet) mHighTesselationQuality = high;
  // The first two data types reported by the kit are replaced by floats, while the third goes back
  // as it came.
  return mCtInterface->changeTesselationParameters(mMaxFaceSag, mMaxFaceLength, mMaxFaceAngle,
                                                   mHighTesselationQuality, kFloatDataType, kFloatDataType,
                                                   type3);
}

void qzCaoMeshDriver::setMaxFaceSag(double value) {
  // The separate mark makes any value count as chosen, even 0.
  mMaxFaceSag = value;
  mMaxFaceSagSet = true;
}

void qzCaoMeshDriver::setMaxFaceLength(double value) {
  mMaxFaceLength = value;
  mMaxFaceLengthSet = true;
}

void qzCaoMeshDriver::setMaxFaceAngle(double value) {
  mMaxFaceAngle = value;
  mMaxFaceAngleSet = true;
}

void qzCaoMeshDriver::setHighTesselationQuality(bool high) {
  mHighTesselationQuality = high;
  mQualitySet = true;
}

void qzCaoMeshDriver::setDefaultMaterial(qzMaterialState* material) { mDefaultMaterial = material; }

qzMaterialState* qzCaoMeshDriver::loadDefaultMaterial() const {
  // Never null: after setDefaultMaterial(nullptr) each load gets a fresh material.
  return mDefaultMaterial ? mDefaultMaterial.get() : new qzMaterialState();
}

void qzCaoMeshDriver::getObjectName(std::uint64_t objectId, std::string& name) const {
  cao::assignText(mCtInterface ? mCtInterface->askName(objectId) : nullptr, name);
}

void qzCaoMeshDriver::getObjectOriginalName(std::uint64_t objectId, std::string& name) const {
  cao::assignText(mCtInterface ? mCtInterface->askOriginalName(objectId) : nullptr, name);
}

// The kit's default flags are only a starting value, since loadCoreTechnoFile overwrites them with
// those prepared in load. The session points to the caller's out, which must outlive it.
qzCaoMeshDriver::Session::Session(qzCt::qzCoreTechnoInterface* kit, tObjects* out,
                                  qzProgressNotifierInterface* notifier)
    : ctInterface(kit), output(out), progress(notifier), loadFlags(kit ? kit->getDefaultLoadFlags() : 0) {}

qzCaoMeshDriver::Session::~Session() = default;

qzCaoMeshDriver::ParseState::ParseState() = default;
qzCaoMeshDriver::ParseState::~ParseState() = default;
qzCaoMeshDriver::ParseState::ParseState(const ParseState& other) = default;
qzCaoMeshDriver::ParseState& qzCaoMeshDriver::ParseState::operator=(const ParseState& other) = default;

// Copies just the nine fields listed, and any other member starts at its default, unlike with the
// copy constructor. A new field is not inherited until it is added here. The ids and kinds are
// still the parent's until the caller replaces them.
qzCaoMeshDriver::ParseState qzCaoMeshDriver::ParseState::makeChild() const {
  ParseState child;
  child.fileName = fileName;
  child.objectId = objectId;
  child.instanceId = instanceId;
  child.parentComponentId = parentComponentId;
  child.parent = parent;
  child.material = material;
  child.transform = transform;
  child.kind = kind;
  child.parentKind = parentKind;
  return child;
}

} // namespace qz
