/*
 * Gathers what a mesh is made of into a mask, shader defines, a name and a key, and keeps the
 * mesh's bone, discard and occluder flags in step with the stream format. updateObjectDescription
 * fills one tDescription from the vertex layout, the material, the metadata, the picked flag and
 * the textures, then stores the mask, because the transparency that decides the last define is
 * computed from it. Saving, sizing and loading repeat the same version tests, so a change to one
 * of them has to be made in all three.
 */
#include <qzSceneGraph/qzGeometry.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryStates.h"

namespace qz {

namespace {

// The filler is written from 5.6 up to, but not including, 6.6; the other fields, once introduced,
// stay in all later versions.
constexpr qzStreamVersion kFillerVersion(5, 6);
constexpr qzStreamVersion kBoneVersion(5, 10);
constexpr qzStreamVersion kDiscardVersion(5, 19);
constexpr qzStreamVersion kOccluderVersion(5, 23);
constexpr qzStreamVersion kValueBoundVersion(6, 6);
// The key reserves four characters for each of this many textures.
constexpr int kKeyTextures = 10;
constexpr std::int32_t kDecalMetadata = 8;

} // namespace

const qzRtti qzGeometry::TYPE("qzCore.qzGeometry", &qzTriMesh::TYPE);

qzGeometry::qzGeometry() = default;
qzGeometry::qzGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices) : qzTriMesh(vertices, indices) {}
qzGeometry::~qzGeometry() = default;

const qzRtti& qzGeometry::GetType() const { return TYPE; }

void qzGeometry::UpdateMS(bool updateNormals, int tangentSpaceMode) {
  qzBaseGeometry::UpdateMS(updateNormals, false, tangentSpaceMode);
}

// The picked flag feeds the defines, name and key built by updateObjectDescription, so a change
// also marks the render state dirty and the resources out of date.
void qzGeometry::setPicked(bool picked) {
  setFlag(kPicked, picked);
  setDirty(SF_RENDER_STATE, false, false);
  setResourcesUpToDate(false);
}

std::uint32_t qzGeometry::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x2040u : 0x9u);
  return getDirtinessFlags();
}

// ------------------------------------------------------------------ description

qzGeometry::TransparencyType qzGeometry::getMeshTransparency() const {
  // Works from the stored mask, not from the live states. With an opacity map, discard wins only
  // without material alpha: map and discard give TT_DISCARD, while map, discard and material alpha
  // give TT_OPACITY_MAP.
  const std::uint32_t mask = getDescription();
  const bool materialAlpha = (mask & DESC_MATERIAL_ALPHA) != 0;
  if (!(mask & DESC_OPACITY_MAP)) return materialAlpha ? TT_MATERIAL_ALPHA : TT_OPAQUE;
  return isDiscard() && !materialAlpha ? TT_DISCARD : TT_OPACITY_MAP;
}

void qzGeometry::updateObjectDescription() {
  tDescription d;
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  const qzAttributes layout = vertices ? vertices->GetAttributes() : qzAttributes();

  const bool vertexColor = vertices && layout.HasColor(0);
  if (vertexColor) {
    d.mDefines += "#define VERTEX_COLOR\n";
    d.mName += "VertexColor";
  }
  // Called for both outcomes, here and below, so that the key records absence as well as presence.
  // The order of these calls is part of the key.
  d.keyBit(vertexColor);

  describeMaterial(materialStateObject(), d);

  const bool decals = getMetadata(kDecalMetadata) != nullptr;
  if (decals) {
    d.mMask |= DESC_DECALS;
    d.mDefines += "#define DECALS\n";
    d.mName += "decals";
  }
  d.keyBit(decals);

  const struct {
    bool present;
    std::uint32_t bit;
  } channels[] = {{layout.HasPosition(), DESC_POSITION}, {layout.HasNormal(), DESC_NORMAL},
                  {layout.HasTangent(), DESC_TANGENT},   {layout.HasBitangent(), DESC_BITANGENT},
                  {layout.HasTCoord(0), DESC_TCOORD0},   {layout.HasTCoord(1), DESC_TCOORD1},
                  {layout.HasTCoord(2), DESC_TCOORD2}};
  for (const auto& channel : channels) {
    // Without a vertex buffer the layout is a default one, so the buffer is tested too.
    const bool present = vertices && channel.present;
    if (present) d.mMask |= channel.bit;
    d.keyBit(present);
  }

  if (isPicked()) {
    d.mMask |= DESC_PICKED;
    d.mDefines += "#define PICKED\n";
    d.mName += "Picked";
  }
  d.keyBit(isPicked());

  const int textures = describeTextures(textureStateObject(), d);
  // Fills the slots that are not in use: 3 textures leave 7 groups, 28 zeros. With 10 or more
  // textures nothing is added.
  for (int i = textures; i < kKeyTextures; ++i) d.mKey += "0000";

  // Has to precede getMeshTransparency, which reads the mask back through getDescription.
  mDescription = d.mMask;
  const TransparencyType transparency = getMeshTransparency();
  // TT_DISCARD is not blended and so gets no ALPHA define.
  const bool blended = transparency == TT_OPACITY_MAP || transparency == TT_MATERIAL_ALPHA;
  if (blended) {
    d.mDefines += "#define ALPHA\n";
    d.mName += "Alpha";
  }
  d.keyBit(blended);

  mCustomDefines = std::move(d.mDefines);
  mCustomName = std::move(d.mName);
  buildIdentifier(d.mKey);
}

// ------------------------------------------------------------------ persistence

void qzGeometry::Save(qzBaseStream& stream) const {
  qzTriMesh::Save(stream);
  qzGeometrySave(stream);
}

// Field order is the file format, and Load reads in the same order. A 5.10 stream gets the filler
// and the bone flag; a 6.6 stream gets the three flags and no filler.
void qzGeometry::qzGeometrySave(qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kFillerVersion && version < kValueBoundVersion) stream.Write(std::int32_t(1));
  if (version >= kBoneVersion) stream.Write(isBone());
  if (version >= kDiscardVersion) stream.Write(isDiscard());
  if (version >= kOccluderVersion) stream.Write(isOccluder());
}

int qzGeometry::GetDiskUsed(const qzBaseStream& stream) const {
  return qzTriMesh::GetDiskUsed(stream) + qzGeometryGetDiskUsed(stream);
}

int qzGeometry::qzGeometryGetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  // A 5.23 stream takes 4 + 1 + 1 + 1 = 7 bytes, a 6.6 stream 3.
  int size = version >= kFillerVersion && version < kValueBoundVersion ? 4 : 0;
  if (version >= kBoneVersion) ++size;
  if (version >= kDiscardVersion) ++size;
  if (version >= kOccluderVersion) ++size;
  return size;
}

void qzGeometry::Load(qzBaseStream& stream, qzLink* link) {
  qzTriMesh::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kFillerVersion && version < kValueBoundVersion) {
    std::int32_t filler = 0;
    // Read only to move the stream past it; the value is dropped.
    stream.Read(filler);
  }
  bool value = false;
  if (version >= kBoneVersion) {
    stream.Read(value);
    setBone(value);
  }
  if (version >= kDiscardVersion && version < kOccluderVersion) {
    // Those records stored a discard switch that was never meaningful.
    stream.Read(value);
    setDiscard(true);
  } else if (version >= kOccluderVersion) {
    stream.Read(value);
    setDiscard(value);
    stream.Read(value);
    setOccluder(value);
  }
}

bool qzGeometry::PostLink() {
  setDirty(SF_RENDER_STATE, false, false);
  qzBaseGeometry::PostLink();
  return true;
}

bool qzGeometry::Register(qzBaseStream& stream) const {
  if (!qzTriMesh::Register(stream)) return false;
  return qzGeometryRegister(stream);
}

bool qzGeometry::qzGeometryRegister(qzBaseStream&) const { return true; }

bool qzGeometry::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzTriMesh::Equals(other);
}

bool qzGeometry::Clone(qzRttiInterface*& target) const {
  // A null target receives a new object; an existing one is filled in place, but only if it is a
  // qzGeometry, which is also what makes the cast below valid.
  if (target == nullptr)
    target = new qzGeometry();
  else if (!target->IsDerived(TYPE))
    return false;
  const bool cloned = qzTriMesh::Clone(target);
  auto* geometry = static_cast<qzGeometry*>(target);
  geometry->setBone(isBone());
  geometry->setDiscard(isDiscard());
  geometry->setOccluder(isOccluder());
  return cloned;
}

qzRttiInterface* qzGeometry::Factory(qzBaseStream& stream) {
  auto* geometry = new qzGeometry();
  geometry->Load(stream, new qzLink(geometry));
  return geometry;
}

void qzGeometry::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGeometry::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
