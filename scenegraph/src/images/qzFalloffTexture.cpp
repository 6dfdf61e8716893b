/*
 * A texture that carries two amounts, two colours, two maps and a falloff mode. The maps are
 * counted objects saved as keys: Load reads the keys, and Link later turns them into pointers, so
 * the maps are not usable between the two. Save, GetDiskUsed and Load must agree on the fields,
 * their order and the version that added the mode.
 */
#include <qzSceneGraph/qzFalloffTexture.h>

#include "../core/qzStreamFactory.h"
#include "qzTextureMaps.h"

namespace qz {

namespace {

// First stream version whose records hold the mode; older records end after the map keys.
constexpr qzStreamVersion kFalloffMode(5, 24);

} // namespace

const qzRtti qzFalloffTexture::TYPE("qzCore.qzFalloffTexture", &qzTexture::TYPE);

qzFalloffTexture::qzFalloffTexture() : qzTexture(nullptr, nullptr, CT_FALLOFF, false) {}

qzFalloffTexture::~qzFalloffTexture() { releaseMaps({&mMap1, &mMap2}); }

const qzRtti& qzFalloffTexture::GetType() const { return TYPE; }

void qzFalloffTexture::Save(qzBaseStream& stream) const {
  qzTexture::Save(stream);
  stream.Write(mFalloffAmount1);
  stream.Write(mFalloffAmount2);
  stream.Write(3, static_cast<const float*>(mColor1));
  stream.Write(3, static_cast<const float*>(mColor2));
  stream.Write(static_cast<const qzRttiInterface*>(mMap1.get()));
  stream.Write(static_cast<const qzRttiInterface*>(mMap2.get()));
  if (stream.GetVersion() >= kFalloffMode) stream.Write(std::int32_t(mFalloffMode));
}

int qzFalloffTexture::GetDiskUsed(const qzBaseStream& stream) const {
  // 52 is 8 for the amounts, 24 for the colours, 16 for the two map keys and 4 for the mode, which
  // older versions lack.
  return qzTexture::GetDiskUsed(stream) + 52 - (stream.GetVersion() >= kFalloffMode ? 0 : 4);
}

void qzFalloffTexture::Load(qzBaseStream& stream, qzLink* link) {
  qzTexture::Load(stream, link);
  stream.Read(mFalloffAmount1);
  stream.Read(mFalloffAmount2);
  stream.Read(3, static_cast<float*>(mColor1));
  stream.Read(3, static_cast<float*>(mColor2));
  // The keys are queued in the order map 1, map 2, and Link must take them in that same order.
  readMapKey(stream, link);
  readMapKey(stream, link);
  // From an older stream the mode keeps the value it already had.
  if (stream.GetVersion() >= kFalloffMode) {
    std::int32_t mode = 0;
    stream.Read(mode);
    mFalloffMode = FalloffMode(mode);
  }
}

void qzFalloffTexture::Link(qzBaseStream& stream, qzLink* link) {
  qzTexture::Link(stream, link);
  linkMap(stream, link, this, mMap1);
  linkMap(stream, link, this, mMap2);
}

bool qzFalloffTexture::Register(qzBaseStream& stream) const {
  return qzTexture::Register(stream) && registerMaps(stream, {&mMap1, &mMap2});
}

bool qzFalloffTexture::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto& falloff = *static_cast<const qzFalloffTexture*>(other);
  // The maps take no part, so textures that differ only in their maps are equal.
  return equalsTexturePart(falloff) && mFalloffAmount1 == falloff.mFalloffAmount1 &&
         mFalloffAmount2 == falloff.mFalloffAmount2 && mColor1 == falloff.mColor1 && mColor2 == falloff.mColor2 &&
         mFalloffMode == falloff.mFalloffMode;
}

bool qzFalloffTexture::Clone(qzRttiInterface*& target) const {
  if (!cloneAs<qzFalloffTexture>(target)) return false;
  // The cast relies on cloneAs having succeeded. The maps are not assigned here, only the plain
  // values.
  auto& falloff = *static_cast<qzFalloffTexture*>(target);
  falloff.mFalloffAmount1 = mFalloffAmount1;
  falloff.mFalloffAmount2 = mFalloffAmount2;
  falloff.mColor1 = mColor1;
  falloff.mColor2 = mColor2;
  falloff.mFalloffMode = mFalloffMode;
  return true;
}

bool qzFalloffTexture::getResources(std::vector<qzDynamicLoadingResource*>& resources) const {
  appendMaps(resources, {&mMap1, &mMap2});
  return true;
}

bool qzFalloffTexture::isGPUResident() const { return mapsOnGPU({&mMap1, &mMap2}); }

qzRttiInterface* qzFalloffTexture::Factory(qzBaseStream& stream) { return loadFromStream<qzFalloffTexture>(stream); }
void qzFalloffTexture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzFalloffTexture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
