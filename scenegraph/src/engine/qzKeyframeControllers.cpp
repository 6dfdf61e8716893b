#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzLightKeyFrameController.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzTextureKeyFrameController.h>

#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>

#include <algorithm>

namespace qz {

// ------------------------------------------------------------------ shared parts

void qzGetKeyInfo(float time, int quantity, const float* times, int& lastIndex, float& normalisedTime, int& i0,
                  int& i1) {
  normalisedTime = 0.0f;
  if (quantity <= 0 || !times) {
    lastIndex = i0 = i1 = 0;
    return;
  }
  // A cursor left by other keys (arrays replaced between calls) starts from
  // the nearest end instead of reading outside the keys.
  lastIndex = std::clamp(lastIndex, 0, quantity - 1);
  if (time <= times[0]) {
    lastIndex = i0 = i1 = 0;
    return;
  }
  if (time >= times[quantity - 1]) {
    lastIndex = i0 = i1 = quantity - 1;
    return;
  }
  if (time > times[lastIndex]) {
    for (int next = lastIndex + 1; next < quantity && time >= times[next]; ++next) lastIndex = next;
    i0 = lastIndex;
    i1 = lastIndex + 1;
  } else if (time < times[lastIndex]) {
    for (int next = lastIndex - 1; next >= 0 && time <= times[next]; --next) lastIndex = next;
    i0 = lastIndex - 1;
    i1 = lastIndex;
  } else {
    i0 = i1 = lastIndex;
    return;
  }
  normalisedTime = (time - times[i0]) / (times[i1] - times[i0]);
}

namespace impl {

void loadKeyArrayLinks(qzBaseStream& stream, qzLink* link, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
}

void saveKeyArrayLinks(qzBaseStream& stream, const std::vector<qzKeyArraySlot>& slots) {
  for (const qzKeyArraySlot& slot : slots) stream.Write(static_cast<const qzRttiInterface*>(slot.get()));
}

void linkKeyArrays(qzBaseStream& stream, qzLink* link, const std::vector<qzKeyArraySlot>& slots) {
  for (const qzKeyArraySlot& slot : slots) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    slot.set(object && object->IsDerived(*slot.mType) ? static_cast<qzObject*>(object) : nullptr);
  }
}

void registerKeyArrays(qzBaseStream& stream, const std::vector<qzKeyArraySlot>& slots) {
  for (const qzKeyArraySlot& slot : slots)
    if (qzObject* array = slot.get()) array->Register(stream);
}

void shareKeyArrays(const std::vector<qzKeyArraySlot>& from, const std::vector<qzKeyArraySlot>& to) {
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) to[i].set(from[i].get());
}

qzObject* keyArrayByName(const std::vector<qzKeyArraySlot>& slots, const std::string& name) {
  for (const qzKeyArraySlot& slot : slots)
    if (qzObject* array = slot.get())
      if (qzObject* found = array->GetObjectByName(name)) return found;
  return nullptr;
}

qzObject* keyArrayByID(const std::vector<qzKeyArraySlot>& slots, std::uint64_t id) {
  for (const qzKeyArraySlot& slot : slots)
    if (qzObject* array = slot.get())
      if (qzObject* found = array->GetObjectByID(id)) return found;
  return nullptr;
}

void keyArraysByName(const std::vector<qzKeyArraySlot>& slots, const std::string& name,
                     std::vector<qzObject*>& objects) {
  for (const qzKeyArraySlot& slot : slots)
    if (qzObject* array = slot.get()) array->GetAllObjectsByName(name, objects);
}

} // namespace impl

namespace {

/// Two keys and the fraction between them; `valid` is false when the
/// channel has nothing to look up.
struct Lookup {
  float t = 0.0f;
  int i0 = 0;
  int i1 = 0;
  bool valid = false;
};

Lookup lookUp(float time, const qzFloatArray* times, int& cursor) {
  Lookup lookup;
  if (!times || times->GetQuantity() <= 0 || !times->GetData()) return lookup;
  qzGetKeyInfo(time, times->GetQuantity(), times->GetData(), cursor, lookup.t, lookup.i0, lookup.i1);
  lookup.valid = true;
  return lookup;
}

/// Whether the data holds both keys: time and data arrays come from files
/// and need not have the same length.
template <class A> bool holds(const A* data, const Lookup& lookup) {
  return data && data->GetData() && lookup.i0 >= 0 && lookup.i1 >= 0 && lookup.i0 < data->GetQuantity() &&
         lookup.i1 < data->GetQuantity();
}

template <class A> auto interpolate(const A& data, const Lookup& lookup) {
  const auto& a = data.GetData()[lookup.i0];
  const auto& b = data.GetData()[lookup.i1];
  return a + (b - a) * lookup.t;
}

/// One channel of two arrays interpolated at the control time, or nothing.
template <class A>
bool channelValue(float time, const qzFloatArray* times, const A* data, int& cursor,
                  std::remove_cvref_t<decltype(*data->GetData())>& value) {
  if (!data) return false;
  const Lookup lookup = lookUp(time, times, cursor);
  if (!lookup.valid || !holds(data, lookup)) return false;
  value = interpolate(*data, lookup);
  return true;
}

} // namespace

// ------------------------------------------------------------------ transform keys

const qzRtti qzKeyframeController::TYPE("qzCore.qzKeyframeController", &qzController::TYPE);

qzKeyframeController::qzKeyframeController() = default;
qzKeyframeController::~qzKeyframeController() = default;
const qzRtti& qzKeyframeController::GetType() const { return TYPE; }

void qzKeyframeController::keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion&) {
  slots = {qzKeyArraySlot::of(mTranslationTimes), qzKeyArraySlot::of(mTranslationData),
           qzKeyArraySlot::of(mRotationTimes),    qzKeyArraySlot::of(mRotationData),
           qzKeyArraySlot::of(mScaleTimes),       qzKeyArraySlot::of(mScaleData)};
}

Wm4::Vector3<float> qzKeyframeController::GetTranslate(float t, int i0, int i1) const {
  return interpolate(*mTranslationData, Lookup{t, i0, i1, true});
}

Wm4::Matrix3<float> qzKeyframeController::GetRotate(float t, int i0, int i1) const {
  Wm4::Quaternion<float> q;
  q.Slerp(t, mRotationData->GetData()[i0], mRotationData->GetData()[i1]);
  Wm4::Matrix3<float> rotation;
  q.ToRotationMatrix(rotation);
  return rotation;
}

Wm4::Vector3<float> qzKeyframeController::GetScale(float t, int i0, int i1) const {
  return interpolate(*mScaleData, Lookup{t, i0, i1, true});
}

bool qzKeyframeController::Update(double applicationTime) {
  if (!qzController::Update(applicationTime)) return false;
  qzObject* object = GetObject();
  if (!object || !object->IsDerived(qzSpatial::TYPE)) return false;
  const float time = float(GetControlTime(applicationTime));
  qzGenericTransformation<float>& transform = static_cast<qzSpatial*>(object)->editLocalTransform(true);

  enum { T, R, S };
  const qzFloatArray* const times[3] = {mTranslationTimes, mRotationTimes, mScaleTimes};
  int* const cursors[3] = {&mTranslationLastIndex, &mRotationLastIndex, &mScaleLastIndex};
  // The channel whose times (and cursor) each channel is looked up with.
  int lead[3] = {T, R, S};
  if (times[T] == times[R]) {
    lead[R] = T;
    if (times[S] == times[T]) lead[S] = T;
  } else if (times[T] == times[S]) {
    lead[S] = T;
  } else if (times[R] == times[S]) {
    lead[S] = R;
  }
  const auto shared = [&lead](int channel) {
    for (int other = T; other <= S; ++other)
      if (other != channel && lead[other] == lead[channel]) return true;
    return false;
  };
  Lookup lookups[3];
  for (int channel = T; channel <= S; ++channel) {
    if (lead[channel] != channel) continue;
    lookups[channel] = lookUp(time, times[channel], *cursors[channel]);
    // A shared lookup without times takes key 0.
    if (!lookups[channel].valid && shared(channel)) lookups[channel] = Lookup{0.0f, 0, 0, true};
  }

  const auto write = [&](int channel) {
    const Lookup& lookup = lookups[lead[channel]];
    if (!lookup.valid) return;
    if (channel == T && holds(mTranslationData.get(), lookup))
      transform.SetTranslate(GetTranslate(lookup.t, lookup.i0, lookup.i1));
    else if (channel == R && holds(mRotationData.get(), lookup))
      transform.SetRotate(GetRotate(lookup.t, lookup.i0, lookup.i1));
    else if (channel == S && holds(mScaleData.get(), lookup))
      transform.SetScale(GetScale(lookup.t, lookup.i0, lookup.i1));
  };
  for (int channel = T; channel <= S; ++channel)
    if (shared(channel)) write(channel);
  for (int channel = T; channel <= S; ++channel)
    if (!shared(channel)) write(channel);
  return true;
}

// ------------------------------------------------------------------ light keys

const qzRtti qzLightKeyFrameController::TYPE("qz.qzLightKeyFrameController", &qzController::TYPE);

qzLightKeyFrameController::qzLightKeyFrameController() = default;
qzLightKeyFrameController::~qzLightKeyFrameController() = default;
const qzRtti& qzLightKeyFrameController::GetType() const { return TYPE; }

void qzLightKeyFrameController::keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion&) {
  slots = {qzKeyArraySlot::of(mIntensityTimes), qzKeyArraySlot::of(mIntensityData)};
}

float qzLightKeyFrameController::getIntensityData(float t, int i0, int i1) const {
  return interpolate(*mIntensityData, Lookup{t, i0, i1, true});
}

bool qzLightKeyFrameController::Update(double applicationTime) {
  if (!qzController::Update(applicationTime)) return false;
  qzObject* object = GetObject();
  if (!object || !object->IsDerived(qzLightNode::TYPE)) return false;
  const float time = float(GetControlTime(applicationTime));
  qzLight* light = static_cast<qzLightNode*>(object)->GetLight();
  float intensity = 0.0f;
  if (light && channelValue(time, mIntensityTimes.get(), mIntensityData.get(), mIntensityLastIndex, intensity))
    light->setIntensity(intensity);
  return true;
}

// ------------------------------------------------------------------ material keys

const qzRtti qzMaterialKeyFrameController::TYPE("qz.qzMaterialKeyFrameController", &qzController::TYPE);

qzMaterialKeyFrameController::qzMaterialKeyFrameController() = default;
qzMaterialKeyFrameController::~qzMaterialKeyFrameController() = default;
const qzRtti& qzMaterialKeyFrameController::GetType() const { return TYPE; }

void qzMaterialKeyFrameController::keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion&) {
  slots = {qzKeyArraySlot::of(mSelfIllumTimes), qzKeyArraySlot::of(mSelfIllumData),
           qzKeyArraySlot::of(mOpacityTimes), qzKeyArraySlot::of(mOpacityData)};
}

float qzMaterialKeyFrameController::getSelfIllumCoef(float t, int i0, int i1) const {
  return interpolate(*mSelfIllumData, Lookup{t, i0, i1, true});
}

float qzMaterialKeyFrameController::getOpacityCoef(float t, int i0, int i1) const {
  return interpolate(*mOpacityData, Lookup{t, i0, i1, true});
}

bool qzMaterialKeyFrameController::Update(double applicationTime) {
  if (!qzController::Update(applicationTime)) return false;
  qzObject* object = GetObject();
  if (!object || !object->IsDerived(qzMaterialState::TYPE)) return false;
  const float time = float(GetControlTime(applicationTime));
  auto* material = static_cast<qzMaterialState*>(object);
  float value = 0.0f;
  if (channelValue(time, mSelfIllumTimes.get(), mSelfIllumData.get(), mSelfIllumLastIndex, value))
    material->setEmissive(Wm4::ColorRGB(value, value, value));  // white times the key
  if (channelValue(time, mOpacityTimes.get(), mOpacityData.get(), mOpacityLastIndex, value))
    material->setAlpha(value);
  return true;
}

// ------------------------------------------------------------------ texture keys

namespace {
constexpr qzStreamVersion kOpacityUV(4, 11);
}

const qzRtti qzTextureKeyFrameController::TYPE("qzCore.qzTextureKeyFrameController", &qzController::TYPE);

qzTextureKeyFrameController::qzTextureKeyFrameController() = default;
qzTextureKeyFrameController::~qzTextureKeyFrameController() = default;
const qzRtti& qzTextureKeyFrameController::GetType() const { return TYPE; }

void qzTextureKeyFrameController::keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion& version) {
  slots = {qzKeyArraySlot::of(mDiffuseUVTimes), qzKeyArraySlot::of(mDiffuseUVData)};
  if (version >= kOpacityUV)
    slots.insert(slots.end(), {qzKeyArraySlot::of(mOpacityUVTimes), qzKeyArraySlot::of(mOpacityUVData)});
  slots.insert(slots.end(), {qzKeyArraySlot::of(mMixFirstUVTimes), qzKeyArraySlot::of(mMixFirstUVData),
                             qzKeyArraySlot::of(mMixSecondUVTimes), qzKeyArraySlot::of(mMixSecondUVData),
                             qzKeyArraySlot::of(mMixCacheUVTimes), qzKeyArraySlot::of(mMixCacheUVData)});
}

bool qzTextureKeyFrameController::Update(double applicationTime) {
  if (!qzController::Update(applicationTime)) return false;
  qzObject* object = GetObject();
  if (!object || !object->IsDerived(qzTextureState::TYPE)) return false;
  const float time = float(GetControlTime(applicationTime));
  auto* state = static_cast<qzTextureState*>(object);

  enum Target { WHOLE, MIX_FIRST, MIX_SECOND, MIX_CACHE };
  struct Channel {
    const qzFloatArray* times;
    const qzVector2fArray* data;
    int* cursor;
    std::int32_t baseType;
    Target target;
  };
  const Channel channels[] = {
      {mDiffuseUVTimes, mDiffuseUVData, &mDiffuseUVLastIndex, qzTexture::DIFFUSE, WHOLE},
      {mOpacityUVTimes, mOpacityUVData, &mOpacityUVLastIndex, qzTexture::OPACITY, WHOLE},
      {mMixFirstUVTimes, mMixFirstUVData, &mMixFirstUVLastIndex, qzTexture::DIFFUSE, MIX_FIRST},
      {mMixSecondUVTimes, mMixSecondUVData, &mMixSecondUVLastIndex, qzTexture::DIFFUSE, MIX_SECOND},
      {mMixCacheUVTimes, mMixCacheUVData, &mMixCacheUVLastIndex, qzTexture::DIFFUSE, MIX_CACHE}};
  for (const Channel& channel : channels) {
    Wm4::Vector2<float> offset;
    if (!channel.times || !channelValue(time, channel.times, channel.data, *channel.cursor, offset)) continue;
    for (int i = 0; i < state->getNbTexture(); ++i) {
      qzTexture* texture = state->editTexture(std::uint32_t(i));
      if (!texture || texture->getBaseTexType() != channel.baseType) continue;
      if (channel.target == WHOLE) {
        texture->SetUVOffset(offset);
        continue;
      }
      if (!texture->IsDerived(qzMixTexture::TYPE)) continue;
      auto* mix = static_cast<qzMixTexture*>(texture);
      qzTexture* map = channel.target == MIX_FIRST    ? mix->getMap1().get()
                       : channel.target == MIX_SECOND ? mix->getMap2().get()
                                                      : mix->getMixMap().get();
      if (map) map->SetUVOffset(offset);
    }
  }
  return true;
}

} // namespace qz
