/*
 * A texture made from two colours, a mix amount and three optional maps, with no image of its own
 * when constructed. Save and Load share one field order, and Load and Link must go through the
 * maps in the same sequence. Residency and resource queries are answered from the maps.
 */
#include <qzSceneGraph/qzMixTexture.h>

#include "../core/qzStreamFactory.h"
#include "qzTextureMaps.h"

namespace qz {

const qzRtti qzMixTexture::TYPE("qzCore.qzMixTexture", &qzTexture::TYPE);

// Without an image and with the id update off, construction never asks the renderer for a physical
// id.
qzMixTexture::qzMixTexture() : qzTexture(nullptr, nullptr, CT_MIX, false) {}

qzMixTexture::~qzMixTexture() { releaseMaps({&mMap1, &mMap2, &mMixMap}); }

const qzRtti& qzMixTexture::GetType() const { return TYPE; }

void qzMixTexture::Save(qzBaseStream& stream) const {
  qzTexture::Save(stream);
  stream.Write(mMixAmount);
  stream.Write(3, static_cast<const float*>(mColor1));
  stream.Write(3, static_cast<const float*>(mColor2));
  stream.Write(static_cast<const qzRttiInterface*>(mMap1.get()));
  stream.Write(static_cast<const qzRttiInterface*>(mMap2.get()));
  stream.Write(static_cast<const qzRttiInterface*>(mMixMap.get()));
}

// The 52 bytes are 4 for the mix amount, 12 for each of the two colours and 8 for each of the
// three map keys.
int qzMixTexture::GetDiskUsed(const qzBaseStream& stream) const { return qzTexture::GetDiskUsed(stream) + 52; }

void qzMixTexture::Load(qzBaseStream& stream, qzLink* link) {
  qzTexture::Load(stream, link);
  stream.Read(mMixAmount);
  stream.Read(3, static_cast<float*>(mColor1));
  stream.Read(3, static_cast<float*>(mColor2));
  // The keys arrive as first map, second map, mix map. Link resolves them in that order, so
  // swapping a call in one place would swap the maps.
  readMapKey(stream, link);
  readMapKey(stream, link);
  readMapKey(stream, link);
}

void qzMixTexture::Link(qzBaseStream& stream, qzLink* link) {
  qzTexture::Link(stream, link);
  linkMap(stream, link, this, mMap1);
  linkMap(stream, link, this, mMap2);
  linkMap(stream, link, this, mMixMap);
}

bool qzMixTexture::Register(qzBaseStream& stream) const {
  // The maps are registered only if the base call returned true.
  return qzTexture::Register(stream) && registerMaps(stream, {&mMap1, &mMap2, &mMixMap});
}

bool qzMixTexture::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto& mix = *static_cast<const qzMixTexture*>(other);
  // Amount and colours are compared exactly. The three maps take no part in the result.
  return equalsTexturePart(mix) && mMixAmount == mix.mMixAmount && mColor1 == mix.mColor1 && mColor2 == mix.mColor2;
}

bool qzMixTexture::Clone(qzRttiInterface*& target) const {
  if (!cloneAs<qzMixTexture>(target)) return false;
  auto& mix = *static_cast<qzMixTexture*>(target);
  mix.mMixAmount = mMixAmount;
  mix.mColor1 = mColor1;
  mix.mColor2 = mColor2;
  return true;
}

// Returns true even with no maps set, where the base class returns false.
bool qzMixTexture::getResources(std::vector<qzDynamicLoadingResource*>& resources) const {
  appendMaps(resources, {&mMap1, &mMap2, &mMixMap});
  return true;
}

bool qzMixTexture::isGPUResident() const { return mapsOnGPU({&mMap1, &mMap2, &mMixMap}); }

qzRttiInterface* qzMixTexture::Factory(qzBaseStream& stream) { return loadFromStream<qzMixTexture>(stream); }
void qzMixTexture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzMixTexture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
