/*
 * Keeps a material's four colours and its scalar settings, and moves them to and from versioned
 * binary streams. Save, GetDiskUsed and Load follow one record layout with the same version steps,
 * so a change to a field or its order has to be made in all three. Equals and Clone work through
 * the runtime type interface, and the factory functions tie the type's name to the code that
 * builds a state from a stream.
 */
#include <qzSceneGraph/qzMaterialState.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"

#include <cmath>

namespace qz {

namespace {

constexpr qzStreamVersion kSpecularLevel(4, 9);
constexpr qzStreamVersion kGlow(4, 12);

// The difference is taken in float and widened to double for the test, so 0.5 and 0.50001 differ
// while equal values pass. A NaN on either side compares as different.
bool nearlyEqual(float a, float b) { return double(std::fabs(a - b)) < 1e-6; }

} // namespace

const qzRtti qzMaterialState::TYPE("qzCore.qzMaterialState", &qzGlobalState::TYPE);

qzMaterialState::qzMaterialState() { setToDefault(); }

qzMaterialState::~qzMaterialState() = default;

const qzRtti& qzMaterialState::GetType() const { return TYPE; }

void qzMaterialState::setToDefault() {
  mEmissive = Wm4::ColorRGB::BLACK;
  mAmbient = Wm4::ColorRGB::BLACK;
  mDiffuse = Wm4::ColorRGB(0.8f, 0.8f, 0.8f);
  mSpecular = Wm4::ColorRGB::BLACK;
  mAlpha = 1.0f;
  mShininess = 0.0f;
  mSpecularLevel = 0.0f;
  mGlow = false;
}

// Exact comparison that also includes the name. Equals, by contrast, allows the scalars a
// difference below 1e-6 and leaves the object part to qzObject.
bool qzMaterialState::operator==(const qzMaterialState& other) const {
  return mEmissive == other.mEmissive && mAmbient == other.mAmbient && mDiffuse == other.mDiffuse &&
         mSpecular == other.mSpecular && mSpecularLevel == other.mSpecularLevel && mAlpha == other.mAlpha &&
         mShininess == other.mShininess && mGlow == other.mGlow && GetName() == other.GetName();
}

void qzMaterialState::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  for (const Wm4::ColorRGB* color : {&mEmissive, &mAmbient, &mDiffuse, &mSpecular})
    stream.Write(3, static_cast<const float*>(*color));
  stream.Write(mAlpha);
  stream.Write(mShininess);
  if (stream.GetVersion() >= kSpecularLevel) stream.Write(mSpecularLevel);
  if (stream.GetVersion() >= kGlow) stream.Write(mGlow);
}

int qzMaterialState::GetDiskUsed(const qzBaseStream& stream) const {
  // 60 bytes are four colours of 12, alpha, shininess and the specular level at 4 each. A stream
  // before 4.9 therefore takes 56, and one from 4.12 on takes 61 with the glow byte.
  int size = qzObject::GetDiskUsed(stream) + 60;
  if (stream.GetVersion() < kSpecularLevel) size -= 4;
  if (stream.GetVersion() >= kGlow) size += 1;
  return size;
}

void qzMaterialState::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  for (Wm4::ColorRGB* color : {&mEmissive, &mAmbient, &mDiffuse, &mSpecular})
    stream.Read(3, static_cast<float*>(*color));
  stream.Read(mAlpha);
  stream.Read(mShininess);
  // Fields the stream is too old to hold are not touched, so a freshly built state keeps the
  // constructor's 0 and false for them.
  if (stream.GetVersion() >= kSpecularLevel) stream.Read(mSpecularLevel);
  if (stream.GetVersion() >= kGlow) stream.Read(mGlow);
}

bool qzMaterialState::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto& state = *static_cast<const qzMaterialState*>(other);
  return mEmissive.Equals(state.mEmissive) && mAmbient.Equals(state.mAmbient) && mDiffuse.Equals(state.mDiffuse) &&
         mSpecular.Equals(state.mSpecular) && nearlyEqual(mSpecularLevel, state.mSpecularLevel) &&
         nearlyEqual(mAlpha, state.mAlpha) && nearlyEqual(mShininess, state.mShininess) && mGlow == state.mGlow;
}

bool qzMaterialState::Clone(qzRttiInterface*& target) const {
  // A target passed in must already be of this type or derived from it, because the cast below is
  // unchecked. A null target is replaced by a new state.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzMaterialState();
  if (!qzObject::Clone(target)) return false;
  auto& state = *static_cast<qzMaterialState*>(target);
  state.mEmissive = mEmissive;
  state.mAmbient = mAmbient;
  state.mDiffuse = mDiffuse;
  state.mSpecular = mSpecular;
  state.mSpecularLevel = mSpecularLevel;
  state.mAlpha = mAlpha;
  state.mShininess = mShininess;
  state.mGlow = mGlow;
  return true;
}

qzRttiInterface* qzMaterialState::Factory(qzBaseStream& stream) { return loadFromStream<qzMaterialState>(stream); }
void qzMaterialState::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzMaterialState::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
