/*
 * Turns spatials towards a camera, either freely or about a fixed axis. The controller computes
 * the rotation and handles its own streaming; the manager gathers such controllers from the scene
 * and decides when they run. On each update the manager first rebuilds its list if the scene's
 * flags report a change, then updates the billboards whose camera is flagged as moved. Loading
 * takes two phases: Load notes the camera's key, and Link later replaces it with the object.
 */
#include <qzSceneGraph/qzBillBoardController.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include "qzControllerStatistics.h"

#include <Wm4/Math.h>

namespace qz {

namespace {

// Size of what Save writes beyond the base class: camera reference, axis flag and axis. A field
// added there has to be counted here.
constexpr int kBillBoardBytes = 21;
// Compared with squared lengths, so it stands for a length of 0.001.
constexpr float kBlockThreshold = 0.000001f;
constexpr std::uint32_t kSceneChanged = 0x40 | 0x100;
constexpr std::uint32_t kCameraMoved = 0x04 | 0x80;

Wm4::Vector3<float> normalised(Wm4::Vector3<float> v) {
  v.Normalize();
  return v;
}

void collectBillBoards(qzSpatial* root, std::vector<qzBillBoardController*>& out) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();)
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
      qzController* controller = spatial->GetController(i);
      if (controller && controller->IsDerived(qzBillBoardController::TYPE))
        out.push_back(static_cast<qzBillBoardController*>(controller));
    }
}

} // namespace

const qzRtti qzBillBoardController::TYPE("qzCore.qzBillBoardController", &qzController::TYPE);

qzBillBoardController::qzBillBoardController(qzCameraNode* cameraNode, const Wm4::Vector3<float>& blockAxe)
    : mCameraNode(cameraNode) {
  setBlockAxe(blockAxe);
}

qzBillBoardController::~qzBillBoardController() = default;

const qzRtti& qzBillBoardController::GetType() const { return TYPE; }

// A near-zero axis means free turning: (0, 0.0005, 0) has a squared length of 0.00000025, below
// the threshold, while (0, 1, 0) switches the axis on.
void qzBillBoardController::setBlockAxe(const Wm4::Vector3<float>& axis) {
  mBlockAxe = axis;
  mBlockAxeEnabled = axis.SquaredLength() >= kBlockThreshold;
}

bool qzBillBoardController::Update(double applicationTime) {
  if (!qzController::Update(applicationTime)) return false;
  qzObject* object = GetObject();
  // Without a camera or a spatial there is nothing to turn, but the result is still true, since
  // the base class accepted the update.
  if (!mCameraNode || !object || !object->IsDerived(qzSpatial::TYPE)) return true;
  auto* spatial = static_cast<qzSpatial*>(object);
  const Wm4::Vector3<float> d =
      normalised(mCameraNode->getWorldTransform().GetTranslate() - spatial->getWorldTransform().GetTranslate());
  const qzCamera* camera = mCameraNode->getCamera();
  Wm4::Vector3<float> right;
  Wm4::Vector3<float> up;
  Wm4::Vector3<float> forward;
  if (mBlockAxeEnabled) {
    up = mBlockAxe;
    right = normalised(up.Cross(d));
    // Looking along the axis: the camera's own right vector.
    if (right.SquaredLength() < kBlockThreshold && camera) right = camera->GetRVector();
    forward = normalised(up.Cross(right));
  } else {
    // The free case faces the camera fully. With the camera along (0, 0, 1) and its up vector (0,
    // 1, 0), right becomes (1, 0, 0) and up (0, 1, 0).
    forward = d;
    const Wm4::Vector3<float> cameraUp = camera ? camera->GetUVector() : Wm4::Vector3<float>::UNIT_Y;
    right = normalised(cameraUp.Cross(d));
    up = normalised(d.Cross(right));
  }
  // The last argument makes the three vectors the columns of the matrix, so the spatial's x, y and
  // z axes turn to right, up and forward.
  spatial->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(right, up, forward, true));
  return true;
}

// Reads in the order Save writes, base class first; a change to one must be made in the other. The
// camera may not be loaded yet, so only its key is noted.
void qzBillBoardController::Load(qzBaseStream& stream, qzLink* link) {
  qzController::Load(stream, link);
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  stream.addObjectReference(link, key);
  stream.Read(mBlockAxeEnabled);
  stream.Read(mBlockAxe);
}

// Fetches references in the order Load added them, so the base class has to take its own first.
// Anything that is not a camera node leaves the pointer null, which Update allows for.
void qzBillBoardController::Link(qzBaseStream& stream, qzLink* link) {
  qzController::Link(stream, link);
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  mCameraNode = object && object->IsDerived(qzCameraNode::TYPE) ? static_cast<qzCameraNode*>(object) : nullptr;
}

bool qzBillBoardController::Register(qzBaseStream& stream) const {
  if (!qzController::Register(stream)) return false;
  if (mCameraNode) mCameraNode->Register(stream);
  return true;
}

void qzBillBoardController::Save(qzBaseStream& stream) const {
  qzController::Save(stream);
  stream.Write(static_cast<const qzRttiInterface*>(mCameraNode));
  stream.Write(mBlockAxeEnabled);
  stream.Write(mBlockAxe);
}

int qzBillBoardController::GetDiskUsed(const qzBaseStream& stream) const {
  return qzController::GetDiskUsed(stream) + kBillBoardBytes;
}

// Creates the object only when none is passed in, so a derived class can hand over its own. A
// target of another type is refused before the base class writes to it.
bool qzBillBoardController::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzBillBoardController();
  return qzController::Clone(target);
}

bool qzBillBoardController::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzController::Equals(other);
}

// Searches the base class first and then goes on into the camera node, so names below the camera
// are found through the billboard too.
qzObject* qzBillBoardController::GetObjectByName(const std::string& name) {
  if (qzObject* found = qzController::GetObjectByName(name)) return found;
  return mCameraNode ? mCameraNode->GetObjectByName(name) : nullptr;
}

void qzBillBoardController::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzController::GetAllObjectsByName(name, objects);
  if (mCameraNode) mCameraNode->GetAllObjectsByName(name, objects);
}

qzObject* qzBillBoardController::GetObjectByID(std::uint64_t id) {
  if (qzObject* found = qzController::GetObjectByID(id)) return found;
  return mCameraNode ? mCameraNode->GetObjectByID(id) : nullptr;
}

qzRttiInterface* qzBillBoardController::Factory(qzBaseStream& stream) {
  auto* controller = new qzBillBoardController();
  controller->Load(stream, new qzLink(controller));
  return controller;
}

void qzBillBoardController::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzBillBoardController::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ manager

qzBillBoardManager::qzBillBoardManager(qzEngineInterface* engine) : mEngine(engine) {}

qzBillBoardManager::~qzBillBoardManager() = default;

// Starts from an empty list, so without an engine or a scene no old pointers stay behind.
void qzBillBoardManager::updateBillBoardObjects() {
  mBillBoards.clear();
  if (mEngine && mEngine->getScene()) collectBillBoards(mEngine->getScene(), mBillBoards);
}

void qzBillBoardManager::updateController(qzGenericRenderingContext*) {
  if (!mEngine) return;
  // Has to come before the loop: the list holds plain pointers, and a change to the scene may have
  // removed the controllers behind them.
  if (qzScene* scene = mEngine->getScene(); scene && (scene->getDirtinessFlags() & kSceneChanged) != 0)
    updateBillBoardObjects();
  impl::qzControllerStatistics statistics(mEngine);
  for (qzBillBoardController* billBoard : mBillBoards) {
    qzCameraNode* camera = billBoard->cameraNode();
    // A billboard whose camera carries neither flag keeps its last rotation, which saves the work
    // while the view is still.
    if (!camera || (camera->getDirtinessFlags() & kCameraMoved) == 0) continue;
    // Passes the lowest double in place of a clock time; the rotation does not depend on it, and
    // Update just hands it to the base class.
    billBoard->Update(-Wm4::Math<double>::MAX_REAL);
    qzObject* object = billBoard->GetObject();
    statistics.add(object ? object->GetName() : std::string(), " [BillBoard],");
  }
  statistics.finish(mStats);
}

// Forgets the controllers without deleting them; the manager does not own them.
void qzBillBoardManager::clearController() { mBillBoards.clear(); }

} // namespace qz
