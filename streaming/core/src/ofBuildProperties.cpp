/*
 * Keeps a build's properties as one variant map and decodes them on demand. initFromJson or
 * initFromMap fills the map, and every property getter looks its key up again at call time, so
 * nothing is cached and a new map takes effect at once. Missing keys give empty text, which the
 * enumeration and version getters turn into a fallback plus a WARNING line. The two box getters
 * also depend on the safety clamp, a second piece of state that setSafetyClampAABB derives from
 * the "unit" property, so the properties must be loaded before it is called.
 */
#include <LiveGenCore/ofBuildProperties.h>

#include <LiveGenCore/ofNumberParse.h>

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzOutputStreamVersion.h>
#include <qzSystem/qzVariantListImpl.h>

#include <cmath>
#include <cstdint>

namespace of {

namespace {

constexpr float kClampLimit = 3.4028235e37f;   // a tenth of the largest float
constexpr float kLargest = 3.4028235e38f;
constexpr float kHalfLargest = 1.7014117e38f;
constexpr float kFallbackExtent = 1e15f;

// The position in each table is the enumerator's value: enumFromName returns the index and nameOf
// indexes with it. "Zip" is therefore 1, and reordering a table changes what stored names mean.
const char* const kCompressionNames[] = {"Raw", "Zip", "Lzma"};
const char* const kNormalNames[] = {"xyz32", "xy32", "xyz16", "xy16"};

// A missing key and an empty list look the same to callers; a value of another type goes through
// the variant's own conversion.
qz::qzVariant::qzVariantListImpl listOf(const qz::qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return {};
  if (it->second.getType() == qz::qzVariant::LIST) return it->second.getList();
  return it->second.toList();
}

// Exact, case-sensitive names of an enumeration in value order; any other
// text is the Invalid value, with one WARNING line.
template <std::size_t N>
int enumFromName(const std::string& text, const char* const (&names)[N], int invalid, const char* warning) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == names[i]) return int(i);
  qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << warning << text;
  return invalid;
}

// An out-of-range value gives empty text instead of reading past the table. The Invalid values are
// handled by the callers before they get here.
template <std::size_t N> std::string nameOf(int value, const char* const (&names)[N]) {
  return value >= 0 && std::size_t(value) < N ? names[value] : "";
}

// A NaN, an infinity or a number beyond the float range (JSON's 1e39 or
// 1e999) bounds nothing, like a text: converting it would give an infinite
// half extent whose fallback reaches past the safety clamp (and a double
// outside the float range has no defined float conversion).
float numberOr(const qz::qzVariant& value, float fallback) {
  if (value.getType() == qz::qzVariant::INTEGER) return float(value.toInteger());
  if (value.getType() == qz::qzVariant::REAL) {
    const double real = value.toReal();
    // A comparison with NaN is false, so this one test sends NaN, infinities and oversized numbers
    // to the fallback.
    return std::fabs(real) <= double(kLargest) ? float(real) : fallback;
  }
  return fallback;
}

} // namespace

// With these limits the span between the two clamps is about 6.8e37, still well inside the float
// range, so halving the difference of two clamped sides stays finite.
ofBuildProperties::ofBuildProperties()
    : mSafetyClampMin{-kClampLimit, -kClampLimit, -kClampLimit}, mSafetyClampMax{kClampLimit, kClampLimit, kClampLimit} {}
ofBuildProperties::ofBuildProperties(const ofBuildProperties& other) = default;
ofBuildProperties& ofBuildProperties::operator=(const ofBuildProperties& other) = default;
ofBuildProperties::~ofBuildProperties() = default;

// Empty text is refused before the map is touched, so the earlier properties survive it. Text that
// fails to parse leaves the map empty instead.
bool ofBuildProperties::initFromJson(const std::string& json) {
  if (json.empty()) return false;
  mProperties.clear();
  if (!qz::json::Json2Variant::Convert(json.data(), json.size(), mProperties)) {
    mProperties.clear();
    return false;
  }
  return true;
}

// Replaces the whole map but not the safety clamp, which keeps the values computed with the
// previous build unit until setSafetyClampAABB runs again.
void ofBuildProperties::initFromMap(const qz::qzVariant::qzVariantMapImpl& map) { mProperties = map; }

bool ofBuildProperties::toJson(std::string& json) const {
  return qz::json::Json2Variant::Convert(mProperties, json, false);
}

void ofBuildProperties::toVariantMap(qz::qzVariant::qzVariantMapImpl& map) const { map = mProperties; }

// Returns empty text for a missing key, so a caller cannot tell it from a property that is present
// but empty.
std::string ofBuildProperties::getText(const char* key) const {
  const auto it = mProperties.find(key);
  if (it == mProperties.end()) return {};
  if (it->second.getType() == qz::qzVariant::STRING) return it->second.getString();
  return it->second.toString();
}

std::string ofBuildProperties::getBuildId() const { return getText("buildid"); }
std::string ofBuildProperties::getProjectId() const { return getText("projectid"); }
std::string ofBuildProperties::getBuildVersion() const { return getText("buildversion"); }
std::string ofBuildProperties::getBuildComment() const { return getText("buildcomment"); }
std::string ofBuildProperties::getProjectComment() const { return getText("projectcomment"); }
std::string ofBuildProperties::getRootPartName() const { return getText("rootpartnumber"); }
std::string ofBuildProperties::getGenerationDate() const { return getText("generationdate"); }

std::string ofBuildProperties::getSourceModelMirrorVersion() const {
  std::string version = getText("sourcemodelmirrorversion");
  if (version.empty()) version = "0~" + std::string(32, '0');
  return version;
}

ofBuildProperties::CompressionMethod ofBuildProperties::getCompressionMethod() const {
  return CompressionMethodFromString(getText("compressionlevel"));
}

ofBuildProperties::NormalFormat ofBuildProperties::getNormalFormat() const {
  return NormalFormatFromString(getText("normalformat"));
}

ofUnit::Unit ofBuildProperties::getBuildUnit() const { return ofUnit::StringToUnit(getText("unit")); }

// Starts from the library's own output version and overwrites it only when both halves parse, so a
// result never mixes a parsed major with a default minor. "8.1" gives 8 and 1; text without a dot,
// or a missing property, keeps the default and logs.
qz::qzStreamVersion ofBuildProperties::getStreamVersion() const {
  qz::qzStreamVersion version(qz::qzMajorOutputStreamVersion, qz::qzMinorOutputStreamVersion);
  const std::string text = getText("qzstreamversion");
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) {
    const auto major = impl::parseAutoBase(std::string_view(text).substr(0, dot), INT32_MIN, INT32_MAX);
    const auto minor = major ? impl::parseAutoBase(std::string_view(text).substr(dot + 1), INT32_MIN, INT32_MAX)
                             : std::nullopt;
    if (major && minor) {
      version.SetMajor(int(*major));
      version.SetMinor(int(*minor));
      return version;
    }
  }
  qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to extract stream version";
  return version;
}

std::list<std::string> ofBuildProperties::getTags() const {
  std::list<std::string> tags;
  const auto list = listOf(mProperties, "tags");
  for (std::size_t i = 0; i < list.size(); ++i) tags.push_back(list[i].toString());
  return tags;
}

// The box is set to a huge cube around the origin before anything is read, so it is usable even
// when the result is false. The list holds a minimum and a maximum for each axis in turn: a pair
// of 2 and 10 gives centre 6 and half extent 4.
bool ofBuildProperties::getBox(const char* key, Wm4::Box3<float>& box, bool* clamped) const {
  if (clamped) *clamped = false;
  box = Wm4::Box3<float>(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), Wm4::Vector3<float>::UNIT_X,
                         Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, kFallbackExtent,
                         kFallbackExtent, kFallbackExtent);
  const auto list = listOf(mProperties, key);
  // A missing key arrives here as an empty list and fails the same test as a list of the wrong
  // length.
  if (list.size() != 6) return false;
  for (int k = 0; k < 3; ++k) {
    // An entry that is no usable number leaves its side unbounded. The clamp below then pulls that
    // side in, which also sets the clamped flag.
    float minimum = numberOr(list[std::size_t(2 * k)], -kLargest);
    float maximum = numberOr(list[std::size_t(2 * k + 1)], kLargest);
    // The flag has to be computed before the next two lines overwrite the values it compares, and
    // it accumulates over the three axes.
    if (clamped) *clamped = *clamped || minimum < mSafetyClampMin[k] || maximum > mSafetyClampMax[k];
    if (minimum < mSafetyClampMin[k]) minimum = mSafetyClampMin[k];
    if (maximum > mSafetyClampMax[k]) maximum = mSafetyClampMax[k];
    float half = (maximum - minimum) * 0.5f;
    // The subtraction can overflow for extreme values. The replacement runs from minus half the
    // largest float to plus half of it, so centre and extent are both finite.
    if (!std::isfinite(half)) {
      minimum = -kHalfLargest;
      half = kHalfLargest;
    }
    box.Center[k] = minimum + half;
    box.Extent[k] = half;
  }
  return true;
}

bool ofBuildProperties::getFullAABB(Wm4::Box3<float>& box, bool* clamped) const { return getBox("fullaabb", box, clamped); }

bool ofBuildProperties::getLimitAABB(Wm4::Box3<float>& box, bool* clamped) const { return getBox("limitaabb", box, clamped); }

// Cuts the input to the limit box one axis at a time, using only centre and extents. An input of 0
// to 10 against a limit of 4 to 20 becomes 4 to 10, that is centre 7 and half extent 3. Without a
// limit the input is copied and the result is false.
bool ofBuildProperties::getClampedAABB(const Wm4::Box3<float>& input, Wm4::Box3<float>& output) const {
  Wm4::Box3<float> limit;
  if (!getBox("limitaabb", limit, nullptr)) {
    output = input;
    return false;
  }
  // Working on a copy keeps the input's axis vectors and lets a caller pass the same box as input
  // and output.
  Wm4::Box3<float> result = input;
  for (int k = 0; k < 3; ++k) {
    float low = input.Center[k] - input.Extent[k];
    float high = input.Center[k] + input.Extent[k];
    const float limitLow = limit.Center[k] - limit.Extent[k];
    const float limitHigh = limit.Center[k] + limit.Extent[k];
    // On an axis where the two intervals do not overlap, or only touch, the input's interval is
    // kept, since intersecting them would give an empty or inverted one.
    if (low < limitHigh && limitLow < high) {
      low = std::max(limitLow, low);
      high = std::min(limitHigh, high);
    }
    const float half = (high - low) * 0.5f;
    result.Center[k] = low + half;
    result.Extent[k] = half;
  }
  output = result;
  return true;
}

void ofBuildProperties::setSafetyClampAABB(const Wm4::Vector3<float>& size, ofUnit::Unit unit) {
  const ofUnit::Unit buildUnit = getBuildUnit();
  // Without both units the factor would be a guess: keep the clamp.
  if (ofUnit::UnitToString(buildUnit).empty() || ofUnit::UnitToString(unit).empty()) return;
  // The size is a full edge length centred on the origin, so half of it goes to each side. A size
  // of 10 with a conversion factor of 1000 gives h = 500 and a clamp from -5000 to 5000.
  const float h = float(ofUnit::GetMulFactorToConvertUnit(unit, buildUnit)) * 0.5f;
  for (int k = 0; k < 3; ++k) {
    const float maximum = h * size[k];
    // Written so that a NaN, for which the comparison is false, falls back to the default limit;
    // the minimum below does the same.
    mSafetyClampMax[k] = maximum < kClampLimit ? maximum : kClampLimit;
    const float minimum = -size[k] * h;
    mSafetyClampMin[k] = minimum > -kClampLimit ? minimum : -kClampLimit;
  }
}

ofBuildProperties::CompressionMethod ofBuildProperties::CompressionMethodFromString(const std::string& text) {
  return CompressionMethod(enumFromName(text, kCompressionNames, CL_Invalid, "Compression level, invalid value :"));
}

// "Invalid" is not in the name table, so converting it back yields CL_Invalid again, with a
// warning.
std::string ofBuildProperties::CompressionMethodToString(CompressionMethod method) {
  return method == CL_Invalid ? "Invalid" : nameOf(int(method), kCompressionNames);
}

ofBuildProperties::NormalFormat ofBuildProperties::NormalFormatFromString(const std::string& text) {
  return NormalFormat(enumFromName(text, kNormalNames, NF_Invalid, "Normal formal, invalid value :"));
}

std::string ofBuildProperties::NormalFormatToString(NormalFormat format) {
  return format == NF_Invalid ? "Invalid" : nameOf(int(format), kNormalNames);
}

} // namespace of
