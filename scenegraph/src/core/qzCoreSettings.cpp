/*
 * Streams a settings object that holds three item lists, a block of particle and depth-buffer
 * values and a closing block of display values. Save, Load and GetDiskUsed describe one record
 * layout, so a change to one needs the same change in the others. The closing block goes through
 * transferTail in both directions, which keeps its order and its version test in a single place.
 */
#include <qzSceneGraph/qzCoreSettings.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

namespace {

// The shadow modes entered the record at this version.
constexpr qzStreamVersion kShadowModesVersion(5, 20);

// The fewest bytes a list item takes, to bound a count before reading it.
constexpr std::uint64_t kLightItemMinBytes = 17;
// Even an empty string takes its four-byte length.
constexpr std::uint64_t kGlowingItemMinBytes = 4;
// Two four-byte text lengths and twelve bytes for the three values.
constexpr std::uint64_t kRTTItemMinBytes = 20;

} // namespace

// Visits the closing fields in record order. Self is const when Save passes a writer and mutable
// when Load passes a reader, so one body serves both. Moving a line changes the format for
// existing records.
template <class Self, class Transfer>
void qzCoreSettings::transferTail(Self& self, const qzStreamVersion& version, Transfer&& transfer) {
  transfer(self.mBilinearFiltering);
  transfer(self.mAAActivated);
  transfer(self.mAircraftVisitReflection);
  transfer(self.mUseShadow);
  transfer(self.mHDAAMode);
  transfer(self.mLDAAMode);
  transfer(self.mTrianglesPerLeaf);
  transfer(self.mShapeThresHold);
  transfer(self.mHDViewport[0]);
  transfer(self.mHDViewport[1]);
  transfer(self.mSDViewport[0]);
  transfer(self.mSDViewport[1]);
  // Records older than 5.20 end before these two values. Reading them anyway would consume bytes
  // belonging to whatever follows; as it is, the fields keep the values they had.
  if (version >= kShadowModesVersion) {
    transfer(self.mHDShadowMode);
    transfer(self.mLDShadowMode);
  }
}

const qzRtti qzCoreSettings::TYPE("qzCore.qzCoreSettings", &qzObject::TYPE);

qzCoreSettings::qzCoreSettings() = default;

qzCoreSettings& qzCoreSettings::operator=(const qzCoreSettings& other) {
  // The base assignment leaves this object's own identifier unchanged.
  qzObject::operator=(other);
  mLightItems = other.mLightItems;
  mGlowingItems = other.mGlowingItems;
  mRTTItems = other.mRTTItems;
  mMaxParticleNumber = other.mMaxParticleNumber;
  mPQuality = other.mPQuality;
  mParticleSoftness = other.mParticleSoftness;
  mMultiresolutionFactor = other.mMultiresolutionFactor;
  mMultiresolutionThreshold = other.mMultiresolutionThreshold;
  mZBufferNSampling = other.mZBufferNSampling;
  mApproximateZBuffer = other.mApproximateZBuffer;
  mHDAAMode = other.mHDAAMode;
  mLDAAMode = other.mLDAAMode;
  mHDShadowMode = other.mHDShadowMode;
  mLDShadowMode = other.mLDShadowMode;
  mTrianglesPerLeaf = other.mTrianglesPerLeaf;
  mShapeThresHold = other.mShapeThresHold;
  mCoreNumber = other.mCoreNumber;
  return *this;
}

qzCoreSettings::~qzCoreSettings() = default;

const qzRtti& qzCoreSettings::GetType() const { return TYPE; }

void qzCoreSettings::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  stream.Write(std::uint32_t(mLightItems.size()));
  // Items are written name, flag, third, first, second, and Load reads them back in exactly this
  // order.
  for (const LightItem& item : mLightItems) {
    stream.Write(item.name);
    stream.Write(item.flag);
    stream.Write(item.third);
    stream.Write(item.first);
    stream.Write(item.second);
  }
  stream.Write(std::uint32_t(mGlowingItems.size()));
  for (const std::string& item : mGlowingItems) stream.Write(item);
  stream.Write(mMaxParticleNumber);
  stream.Write(std::int32_t(mPQuality));
  stream.Write(mParticleSoftness);
  stream.Write(mMultiresolutionFactor);
  stream.Write(mMultiresolutionThreshold);
  stream.Write(mZBufferNSampling);
  stream.Write(mApproximateZBuffer);
  // The count is written even for an empty list, since Load relies on it to know where the closing
  // block starts.
  stream.Write(std::uint32_t(mRTTItems.size()));
  for (const RTTItem& item : mRTTItems) {
    stream.Write(item.first);
    stream.Write(item.second);
    stream.Write(item.third);
    stream.Write(item.secondText);
    stream.Write(item.firstText);
  }
  transferTail(*this, stream.GetVersion(), [&stream](const auto& value) { stream.Write(value); });
}

// Reads what Save wrote, in the same order. Each list is built in a local vector and then moved
// in, so old items are replaced and not appended to.
void qzCoreSettings::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  std::uint32_t count = 0;
  stream.Read(count);
  std::vector<LightItem> lights;
  // The count comes from the stream and is checked before it sizes an allocation. If the check
  // fails, the list stays empty and its reading loop does nothing.
  if (stream.checkRemaining(count, kLightItemMinBytes, "light items")) lights.resize(count);
  for (LightItem& item : lights) {
    stream.Read(item.name);
    stream.Read(item.flag);
    stream.Read(item.third);
    stream.Read(item.first);
    stream.Read(item.second);
  }
  mLightItems = std::move(lights);

  // Reset before each read, so that a read that stores nothing cannot leave the previous list's
  // count here.
  count = 0;
  stream.Read(count);
  std::vector<std::string> glowing;
  if (stream.checkRemaining(count, kGlowingItemMinBytes, "glowing items")) glowing.resize(count);
  for (std::string& item : glowing) stream.Read(item);
  mGlowingItems = std::move(glowing);

  std::int32_t quality = 0;
  stream.Read(mMaxParticleNumber);
  // The enumeration is stored as a 32-bit integer, so it is read into one and then converted.
  stream.Read(quality);
  mPQuality = ParticleQuality(quality);
  stream.Read(mParticleSoftness);
  stream.Read(mMultiresolutionFactor);
  stream.Read(mMultiresolutionThreshold);
  stream.Read(mZBufferNSampling);
  stream.Read(mApproximateZBuffer);

  count = 0;
  stream.Read(count);
  std::vector<RTTItem> rtt;
  // The same guard as for the lights, here with at least 20 bytes an item.
  if (stream.checkRemaining(count, kRTTItemMinBytes, "render-to-texture items")) rtt.resize(count);
  for (RTTItem& item : rtt) {
    stream.Read(item.first);
    stream.Read(item.second);
    stream.Read(item.third);
    stream.Read(item.secondText);
    stream.Read(item.firstText);
  }
  mRTTItems = std::move(rtt);

  transferTail(*this, stream.GetVersion(), [&stream](auto& value) { stream.Read(value); });
}

// Adds up the bytes Save writes: three counts of 4, the items, 25 for the particle and
// depth-buffer block and 44 for the closing block. With empty lists this is 81 bytes on top of the
// base size, and a light named "sun" adds 17 + 3 = 20.
int qzCoreSettings::GetDiskUsed(const qzBaseStream& stream) const {
  int size = qzObject::GetDiskUsed(stream) + 4;
  for (const LightItem& item : mLightItems) size += 17 + int(item.name.size());
  size += 4;
  for (const std::string& item : mGlowingItems) size += 4 + int(item.size());
  size += 25 + 4;
  for (const RTTItem& item : mRTTItems) size += 20 + int(item.firstText.size() + item.secondText.size());
  size += 44;
  // Takes off the two four-byte shadow modes, under the same version condition as transferTail.
  if (stream.GetVersion() < kShadowModesVersion) size -= 8;
  return size;
}

bool qzCoreSettings::Equals(const qzRttiInterface* other) const {
  return other != nullptr && other->IsDerived(TYPE) && qzObject::Equals(other);
}

bool qzCoreSettings::Clone(qzRttiInterface*& target) const {
  // The object is created here because qzObject::Clone refuses a null target.
  if (target == nullptr) target = new qzCoreSettings();
  if (!target->IsDerived(TYPE)) return false;
  return qzObject::Clone(target);
}

// The new link collects the keys read by Load; the object's references stay unresolved until Link
// runs.
qzRttiInterface* qzCoreSettings::Factory(qzBaseStream& stream) {
  auto* settings = new qzCoreSettings();
  settings->Load(stream, new qzLink(settings));
  return settings;
}

void qzCoreSettings::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }

void qzCoreSettings::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
