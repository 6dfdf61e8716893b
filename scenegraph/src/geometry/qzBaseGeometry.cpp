/*
 * Holds what geometries share: vertex and index buffers, a material and a texture state,
 * controllers, and a model bound from which the world bound is derived. Saving takes Register
 * first, then Save; loading takes Load, which notes object keys in the link, then Link, which
 * trades them for objects in the same order. The stream's version picks the record layout, so
 * Save, GetDiskUsed, Load and Link have to branch alike and change together. The buffer keys have
 * their own step, which comes last in each of these methods.
 */
#include <qzSceneGraph/qzBaseGeometry.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryStates.h"

#include <cstring>

namespace qz {

namespace {

constexpr qzStreamVersion kRenderableVersion(5, 25);
// From this version on the bound is stored by value, followed by the state keys and shadow flags.
// Older records hold a key to a separate bounding volume object instead.
constexpr qzStreamVersion kValueBoundVersion(6, 6);
constexpr int kKeyBytes = 8;

} // namespace

qzRttiCustomBaseGeometryInformation::~qzRttiCustomBaseGeometryInformation() = default;

const qzRtti qzBaseGeometry::TYPE("qzCore.qzBaseGeometry", &qzRenderableSpatial::TYPE);

qzBaseGeometry::qzBaseGeometry() = default;

// Computes the model bound at once; the world bound still waits for the next update.
qzBaseGeometry::qzBaseGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices)
    : mVertexBuffer(vertices), mIndexBuffer(indices) {
  UpdateModelBound();
}

// Controllers are detached first, while the geometry still has its states and buffers.
qzBaseGeometry::~qzBaseGeometry() {
  mControllers.detachAll();
  mTextureState = nullptr;
  mMaterialState = nullptr;
  mIndexBuffer = nullptr;
  mVertexBuffer = nullptr;
}

const qzRtti& qzBaseGeometry::GetType() const { return TYPE; }

// Returns null, so no object of this type itself is created from a stream.
qzRttiInterface* qzBaseGeometry::Factory(qzBaseStream&) { return nullptr; }
void qzBaseGeometry::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzBaseGeometry::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ buffers and bounds

void qzBaseGeometry::setVertexBuffer(qzVertexBuffer* buffer) { mVertexBuffer = buffer; }
void qzBaseGeometry::setIndexBuffer(qzIndexBuffer* buffer) { mIndexBuffer = buffer; }

// Replacing the vertex buffer does not call this, so the caller has to, or the old bound stays.
// Without a buffer the previous bound is kept.
void qzBaseGeometry::UpdateModelBound() {
  if (mVertexBuffer) mModelBound.computeFromData(mVertexBuffer.get());
}

// The bound is renewed in either case. With invert set, updateNormals is ignored and
// UpdateModelInvert receives the tangent mode; otherwise normals come before tangents, and a mode
// below -1 skips the tangents.
void qzBaseGeometry::UpdateMS(bool updateNormals, bool invert, int tangentSpaceMode) {
  UpdateModelBound();
  if (invert) {
    UpdateModelInvert(tangentSpaceMode);
    return;
  }
  if (updateNormals) UpdateModelNormals();
  if (tangentSpaceMode >= -1) UpdateModelTangentSpace(tangentSpaceMode);
}

// These three do nothing at this level, so here UpdateMS renews only the bound.
void qzBaseGeometry::UpdateModelNormals() {}
void qzBaseGeometry::UpdateModelTangentSpace(int) {}
void qzBaseGeometry::UpdateModelInvert(int) {}

void qzBaseGeometry::copyHomogeneousFromWorld() { getWorldTransform().GetHomogeneous(mHomogeneousWorld); }

// The base step has to come first: it brings the world transform up to date, which is then copied
// into the stored matrix.
void qzBaseGeometry::UpdateWorldData() {
  qzRenderableSpatial::UpdateWorldData();
  copyHomogeneousFromWorld();
}

// The qualified call bypasses virtual dispatch, so an override of UpdateWorldData in a derived
// class does not run from here.
void qzBaseGeometry::UpdateWorldData_Flags() { qzBaseGeometry::UpdateWorldData(); }

void qzBaseGeometry::UpdateWorldBound() {
  // An empty model bound leaves an empty world bound, not yesterday's.
  if (!mModelBound.isValid()) {
    editWorldBound() = qzBoundingVolume();
    return;
  }
  mModelBound.transformBy(getWorldTransform(), editWorldBound());
}

// Inserts itself without a visibility test of its own and ignores both flags.
void qzBaseGeometry::GetVisibleSet(qzCuller& culler, bool, bool) { culler.Insert(this); }

// ------------------------------------------------------------------ render states

void qzBaseGeometry::markStates() {
  setDirtyDown(false);
  setDirty(SF_RENDER_STATE, false, false);
  setResourcesUpToDate(false);
}

void qzBaseGeometry::setGlobalState(qzGlobalState* state) {
  if (isStateOfKind(state, qzGlobalState::MATERIAL))
    mMaterialState = state;
  else if (isStateOfKind(state, qzGlobalState::TEXTURE))
    mTextureState = state;
}

int qzBaseGeometry::getGlobalStateQuantity() const { return (mMaterialState ? 1 : 0) + (mTextureState ? 1 : 0); }

// Indices are packed without gaps: material is 0 and texture 1 when both exist, but a texture
// alone is 0. Valid indices thus run up to getGlobalStateQuantity() - 1, and others give null.
qzGlobalState* qzBaseGeometry::getGlobalState(int index) const {
  if (index == 0) return mMaterialState ? mMaterialState.get() : mTextureState.get();
  if (index == 1 && mMaterialState) return mTextureState.get();
  return nullptr;
}

// ------------------------------------------------------------------ resources

void qzBaseGeometry::checkRenderable(bool gpu) {
  // Ready means that both buffers exist and are resident on the side asked for. Only that side's
  // flag is renewed; the other keeps its value.
  const bool vertices = mVertexBuffer && (gpu ? mVertexBuffer->isGPUResident() : mVertexBuffer->isCPUResident());
  const bool ready =
      vertices && mIndexBuffer && (gpu ? mIndexBuffer->isGPUResident() : mIndexBuffer->isCPUResident());
  (gpu ? mGPURenderable : mCPURenderable) = ready;
}

// Discards what the vector held. The pointers carry no ownership, so they must not outlive the
// buffers and textures.
void qzBaseGeometry::getResources(std::vector<qzDynamicLoadingResource*>& resources) const {
  resources.clear();
  if (mVertexBuffer) resources.push_back(mVertexBuffer.get());
  if (mIndexBuffer) resources.push_back(mIndexBuffer.get());
  appendTextureResources(mTextureState.get(), resources);
}

// ------------------------------------------------------------------ lookups and controllers

qzObject* qzBaseGeometry::GetObjectByName(const std::string& name) {
  // The first match wins, in the order of the object itself, vertex buffer, index buffer.
  if (qzObject* found = qzObject::GetObjectByName(name)) return found;
  if (mVertexBuffer)
    if (qzObject* found = mVertexBuffer->GetObjectByName(name)) return found;
  if (mIndexBuffer)
    if (qzObject* found = mIndexBuffer->GetObjectByName(name)) return found;
  return nullptr;
}

void qzBaseGeometry::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzObject::GetAllObjectsByName(name, objects);
  if (mVertexBuffer) mVertexBuffer->GetAllObjectsByName(name, objects);
  if (mIndexBuffer) mIndexBuffer->GetAllObjectsByName(name, objects);
}

qzObject* qzBaseGeometry::GetObjectByID(std::uint64_t id) {
  if (qzObject* found = qzObject::GetObjectByID(id)) return found;
  if (mVertexBuffer)
    if (qzObject* found = mVertexBuffer->GetObjectByID(id)) return found;
  if (mIndexBuffer)
    if (qzObject* found = mIndexBuffer->GetObjectByID(id)) return found;
  return nullptr;
}

int qzBaseGeometry::GetControllerQuantity() const { return mControllers.quantity(); }
qzController* qzBaseGeometry::GetController(int index) const { return mControllers.get(index); }
void qzBaseGeometry::SetControllerQuantity(int quantity) { mControllers.setQuantity(quantity); }
bool qzBaseGeometry::SetController(int index, qzController* controller) { return mControllers.set(index, controller); }
bool qzBaseGeometry::AttachController(qzController* controller) { return attachControllerTo(mControllers, controller); }
bool qzBaseGeometry::DetachController(qzController* controller) { return mControllers.detach(controller); }
void qzBaseGeometry::DetachAllControllers() { mControllers.detachAll(); }

// ------------------------------------------------------------------ persistence

qzRttiCustomBaseGeometryInformation* qzBaseGeometry::scratchRecord(qzBaseStream& stream) const {
  // Returns the record already kept for this object, so that Save finds the volume that Register
  // stored in it.
  if (auto* found = dynamic_cast<qzRttiCustomBaseGeometryInformation*>(stream.getInformations(this))) return found;
  auto* created = new qzRttiCustomBaseGeometryInformation();
  // Once registered, the record is left to the stream; a refused one still belongs to this method
  // and is deleted.
  if (!stream.registerInformations(this, created)) {
    delete created;
    return nullptr;
  }
  return created;
}

bool qzBaseGeometry::Register(qzBaseStream& stream) const {
  const bool legacy = stream.GetVersion() < kValueBoundVersion;
  // Made before the spatial's step, which then keeps its own fields in it.
  qzRttiCustomBaseGeometryInformation* scratch = legacy ? scratchRecord(stream) : nullptr;
  if (!qzRenderableSpatial::Register(stream)) return false;
  if (legacy) {
    if (scratch) {
      // The volume is kept in the record because Save must write the key of this same object. One
      // created anew in Save would never have been registered.
      scratch->mLegacyModelBound = mModelBound.createLegacyVolume();
      if (scratch->mLegacyModelBound) scratch->mLegacyModelBound->Register(stream);
    }
  } else {
    // Older streams skip the states here, as Save writes no keys for them there.
    if (mMaterialState) mMaterialState->Register(stream);
    if (mTextureState) mTextureState->Register(stream);
  }
  return qzBaseGeometryRegister(stream);
}

bool qzBaseGeometry::qzBaseGeometryRegister(qzBaseStream& stream) const {
  if (mVertexBuffer) mVertexBuffer->Register(stream);
  if (mIndexBuffer) mIndexBuffer->Register(stream);
  return true;
}

void qzBaseGeometry::Save(qzBaseStream& stream) const {
  // Before 5.25 the record has no renderable part; it adds no bytes.
  if (stream.GetVersion() >= kRenderableVersion)
    qzRenderableSpatial::Save(stream);
  else
    qzSpatial::Save(stream);
  if (stream.GetVersion() < kValueBoundVersion) {
    const auto* scratch = dynamic_cast<qzRttiCustomBaseGeometryInformation*>(stream.getInformations(this));
    // Without a record or volume a null key is written, so the record keeps its length and Load
    // still finds its fields.
    stream.Write(static_cast<const qzRttiInterface*>(scratch ? scratch->mLegacyModelBound.get() : nullptr));
  } else {
    // Bound, material, texture, then the two flags: Load reads them in exactly this order.
    mModelBound.writeToStream(stream, getBoundReadFlag());
    stream.Write(static_cast<const qzRttiInterface*>(mMaterialState.get()));
    stream.Write(static_cast<const qzRttiInterface*>(mTextureState.get()));
    stream.Write(mCastShadow);
    stream.Write(mReceiveShadow);
  }
  qzBaseGeometrySave(stream);
}

void qzBaseGeometry::qzBaseGeometrySave(qzBaseStream& stream) const {
  stream.Write(static_cast<const qzRttiInterface*>(mVertexBuffer.get()));
  stream.Write(static_cast<const qzRttiInterface*>(mIndexBuffer.get()));
}

// Must match the bytes Save writes. Beyond the base part, a record before 6.6 takes 8 + 16 = 24
// bytes; a newer one takes the bound plus 16 + 2 + 16 = 34.
int qzBaseGeometry::GetDiskUsed(const qzBaseStream& stream) const {
  int size = stream.GetVersion() >= kRenderableVersion ? qzRenderableSpatial::GetDiskUsed(stream)
                                                       : qzSpatial::GetDiskUsed(stream);
  if (stream.GetVersion() < kValueBoundVersion)
    size += kKeyBytes;
  else
    size += mModelBound.getDiskUsed(stream, getBoundReadFlag()) + 2 * kKeyBytes + 2;
  return size + qzBaseGeometryGetDiskUsed(stream);
}

int qzBaseGeometry::qzBaseGeometryGetDiskUsed(const qzBaseStream&) const { return 2 * kKeyBytes; }

void qzBaseGeometry::Load(qzBaseStream& stream, qzLink* link) {
  const bool legacy = stream.GetVersion() < kValueBoundVersion;
  // As in Register, the record has to exist before the base class's step runs.
  if (legacy) scratchRecord(stream);
  if (stream.GetVersion() >= kRenderableVersion)
    qzRenderableSpatial::Load(stream, link);
  else
    qzSpatial::Load(stream, link);
  // The pointer read is only a key to be resolved later and must not be dereferenced; Link fetches
  // the object it stands for.
  const auto readKey = [&stream, link] {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  };
  if (legacy) {
    readKey();
  } else {
    // The flag is kept because Save and GetDiskUsed pass it on when they handle the bound again.
    setBoundReadFlag(mModelBound.readFromStream(stream));
    readKey();
    readKey();
    stream.Read(mCastShadow);
    stream.Read(mReceiveShadow);
  }
  qzBaseGeometryLoad(stream, link);
}

void qzBaseGeometry::qzBaseGeometryLoad(qzBaseStream& stream, qzLink* link) {
  // The first key is the vertex buffer's, the second the index buffer's, as in qzBaseGeometrySave.
  for (int i = 0; i < 2; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
}

// Each getLinkID call has to stand where Load added the matching key: base class first, then the
// bound or the two states, then the buffers.
void qzBaseGeometry::Link(qzBaseStream& stream, qzLink* link) {
  if (stream.GetVersion() >= kRenderableVersion)
    qzRenderableSpatial::Link(stream, link);
  else
    qzSpatial::Link(stream, link);
  if (stream.GetVersion() < kValueBoundVersion) {
    qzRttiInterface* bound = stream.getFromMapAndRemove(link->getLinkID());
    if (bound && bound->IsDerived(qzLegacyBoundingVolume::TYPE))
      mModelBound.assign(*static_cast<qzLegacyBoundingVolume*>(bound));
  } else {
    // A damaged stream may point a key at any object: only a state of the
    // right kind is taken.
    qzRttiInterface* material = stream.getFromMapAndRemove(link->getLinkID());
    if (isStateOfKind(material, qzGlobalState::MATERIAL)) mMaterialState = static_cast<qzGlobalState*>(material);
    // Fetched whether or not the material was accepted; skipping a key would shift the ones after
    // it.
    qzRttiInterface* texture = stream.getFromMapAndRemove(link->getLinkID());
    if (isStateOfKind(texture, qzGlobalState::TEXTURE)) mTextureState = static_cast<qzGlobalState*>(texture);
  }
  qzBaseGeometryLink(stream, link);
}

void qzBaseGeometry::qzBaseGeometryLink(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface* vertices = stream.getFromMapAndRemove(link->getLinkID());
  // An object of another type is ignored, and the geometry keeps the buffer it had.
  if (vertices && vertices->IsDerived(qzVertexBuffer::TYPE)) mVertexBuffer = static_cast<qzVertexBuffer*>(vertices);
  qzRttiInterface* indices = stream.getFromMapAndRemove(link->getLinkID());
  if (indices && indices->IsDerived(qzIndexBuffer::TYPE)) mIndexBuffer = static_cast<qzIndexBuffer*>(indices);
}

bool qzBaseGeometry::PostLink() {
  qzRenderableSpatial::PostLink();
  return true;
}

// Compares the stored world matrix byte by byte, so 0.0 and -0.0 count as different. Buffers,
// states and the model bound are not compared at this level.
bool qzBaseGeometry::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzRenderableSpatial::Equals(other)) return false;
  const auto* geometry = static_cast<const qzBaseGeometry*>(other);
  return mGeometryType == geometry->mGeometryType &&
         std::memcmp(&mHomogeneousWorld, &geometry->mHomogeneousWorld, sizeof(mHomogeneousWorld)) == 0 &&
         mCastShadow == geometry->mCastShadow && mReceiveShadow == geometry->mReceiveShadow;
}

// Creates an object only for a null target, so a derived class can pass in its own to have this
// part filled. Buffers and states are shared with the clone, not duplicated.
bool qzBaseGeometry::Clone(qzRttiInterface*& target) const {
  if (target == nullptr)
    target = new qzBaseGeometry();
  else if (!target->IsDerived(TYPE))
    return false;
  if (!qzRenderableSpatial::Clone(target)) return false;
  auto* geometry = static_cast<qzBaseGeometry*>(target);
  if (geometry == this) return true;
  geometry->mGeometryType = mGeometryType;
  geometry->mHomogeneousWorld = mHomogeneousWorld;
  geometry->mVertexBuffer = mVertexBuffer;
  geometry->mMaterialState = mMaterialState;
  geometry->mIndexBuffer = mIndexBuffer;
  geometry->mCastShadow = mCastShadow;
  geometry->mReceiveShadow = mReceiveShadow;
  geometry->mModelBound.copyFrom(mModelBound);
  return true;
}

} // namespace qz
