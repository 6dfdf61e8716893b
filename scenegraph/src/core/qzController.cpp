/*
 * Maps application time to a controller's own time range and decides whether an update is due.
 * Derived classes can use Update as the gate and GetControlTime for the time to evaluate. For
 * streaming, Save and Load handle the same fields in the same order, and the controlled object
 * travels as a key that Link later turns into a pointer.
 */
#include <qzSceneGraph/qzController.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include <Wm4/Math.h>

#include <cmath>

namespace qz {

namespace {
// 4 bytes for the repeat type, 32 for the four time values, 1 for the active flag and 8 for the
// object key. It must change together with Save.
constexpr int kControllerBytes = 45;
}

const qzRtti qzController::TYPE("qzCore.qzController", &qzObject::TYPE);
const char* const qzController::ms_aacRepeatType[3] = {"RT_CLAMP", "RT_WRAP", "RT_CYCLE"};

qzController::qzController() : mLastApplicationTime(-Wm4::Math<double>::MAX_REAL) {}

qzController::~qzController() = default;

const qzRtti& qzController::GetType() const { return TYPE; }

// Scales and shifts the time, then clamps, wraps or mirrors it into the range. With a range of 0
// to 2, time 2.5 gives multiple 1.25, whole 1 and fraction 0.5: RT_WRAP returns 0.5, and RT_CYCLE,
// on an odd pass, runs backwards and returns 1.5.
double qzController::GetControlTime(double applicationTime) const {
  const double time = applicationTime * mFrequency + mPhase;
  if (mRepeatType == RT_CLAMP) {
    if (time < mMinTime) return mMinTime;
    if (time > mMaxTime) return mMaxTime;
    return time;
  }
  const double range = mMaxTime - mMinTime;
  // An empty or reversed range would make the division below meaningless; the negated test catches
  // NaN as well.
  if (!(range > 0.0)) return mMinTime;
  const double multiple = (time - mMinTime) / range;
  // floor, unlike truncation, keeps the fraction non-negative before the range starts: in a range
  // of 0 to 2, time -0.5 gives whole -1 and fraction 1.5.
  const double whole = std::floor(multiple);
  const double fraction = (multiple - whole) * range;
  if (mRepeatType == RT_CYCLE && (static_cast<long long>(whole) & 1) != 0) return mMaxTime - fraction;
  return mMinTime + fraction;
}

bool qzController::Update(double applicationTime) {
  if (!mActive) return false;
  const double forced = -Wm4::Math<double>::MAX_REAL;
  // A repeated time is skipped, except -MAX_REAL, which forces an update on every call. As that is
  // also the initial value, the first call on an active controller goes through.
  if (applicationTime == mLastApplicationTime && applicationTime != forced) return false;
  mLastApplicationTime = applicationTime;
  return true;
}

void qzController::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  std::int32_t repeat = 0;
  stream.Read(repeat);
  mRepeatType = RepeatType(repeat);
  stream.Read(mMinTime);
  stream.Read(mMaxTime);
  stream.Read(mPhase);
  stream.Read(mFrequency);
  stream.Read(mActive);
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  // Added after the keys that qzObject::Load recorded, so Link must let the base class take its
  // keys first.
  stream.addObjectReference(link, key);
}

void qzController::Link(qzBaseStream& stream, qzLink* link) {
  qzObject::Link(stream, link);
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  // A key naming something that is not a scene object leaves the controller
  // unattached.
  mObject = object && object->IsDerived(qzObject::TYPE) ? static_cast<qzObject*>(object) : nullptr;
}

bool qzController::Register(qzBaseStream& stream) const {
  if (!qzObject::Register(stream)) return false;
  if (mObject) mObject->Register(stream);
  return true;
}

void qzController::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  stream.Write(std::int32_t(mRepeatType));
  stream.Write(mMinTime);
  stream.Write(mMaxTime);
  stream.Write(mPhase);
  stream.Write(mFrequency);
  stream.Write(mActive);
  stream.Write(static_cast<const qzRttiInterface*>(mObject));
}

int qzController::GetDiskUsed(const qzBaseStream& stream) const {
  return qzObject::GetDiskUsed(stream) + kControllerBytes;
}

// The target must already exist and be a controller. The controlled object is not copied, but the
// last update time is, so the clone also skips an update at that same time.
bool qzController::Clone(qzRttiInterface*& target) const {
  if (!target || !target->IsDerived(TYPE) || !qzObject::Clone(target)) return false;
  auto& clone = static_cast<qzController&>(*target);
  clone.mRepeatType = mRepeatType;
  clone.mMinTime = mMinTime;
  clone.mMaxTime = mMaxTime;
  clone.mPhase = mPhase;
  clone.mFrequency = mFrequency;
  clone.mActive = mActive;
  clone.mLastApplicationTime = mLastApplicationTime;
  return true;
}

bool qzController::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto& controller = static_cast<const qzController&>(*other);
  return mRepeatType == controller.mRepeatType && std::fabs(mMinTime - controller.mMinTime) < 1e-6 &&
         std::fabs(mMaxTime - controller.mMaxTime) < 1e-6 && mPhase == controller.mPhase &&
         mFrequency == controller.mFrequency && mActive == controller.mActive;
}

// Creates nothing: a concrete controller class has to register a factory of its own.
qzRttiInterface* qzController::Factory(qzBaseStream&) { return nullptr; }
void qzController::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzController::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
