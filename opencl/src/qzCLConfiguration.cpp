#include <qzOpenCL/qzCLConfiguration.h>
#include <qzOpenCL/qzOpenCL.h>

#include <clew/clew.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qz::opencl {

CLDevice::CLDevice() = default;
CLDevice::CLDevice(const CLDevice& other) = default;
CLDevice::CLDevice(CLDevice&& other) noexcept = default;
CLDevice& CLDevice::operator=(const CLDevice& other) = default;
CLDevice& CLDevice::operator=(CLDevice&& other) noexcept = default;
CLDevice::~CLDevice() = default;

namespace {

// One buffer serves every text property of a probe.
constexpr std::size_t kScratchSize = 16384;

void logFailedRead(cl_device_info parameter) {
  qzLogObject(DEBUG, "cl", qzLog::editPtr(), nullptr)
      << "Fail to retrieve opencl property " << static_cast<std::uint64_t>(parameter);
}

// A fixed-size property; the runtime must answer exactly that many bytes.
template <class T> bool readValue(cl_device_id device, cl_device_info parameter, T& value) {
  size_t returned = 0;
  if (clGetDeviceInfo(device, parameter, sizeof(T), &value, &returned) != CL_SUCCESS || returned != sizeof(T)) {
    logFailedRead(parameter);
    return false;
  }
  return true;
}

// A text property. The runtime's answer is taken for what it says it wrote:
// at most the returned size, up to the first zero, so that an answer without
// its terminating zero (or one claiming more than the buffer) is never read
// past its end.
bool readText(cl_device_id device, cl_device_info parameter, char* scratch, std::string& text) {
  size_t returned = 0;
  if (clGetDeviceInfo(device, parameter, kScratchSize, scratch, &returned) != CL_SUCCESS) {
    logFailedRead(parameter);
    return false;
  }
  const std::size_t limit = returned < kScratchSize ? returned : kScratchSize;
  text.assign(scratch, strnlen(scratch, limit));
  return true;
}

// A whole number in the "C" locale, base from its prefix (0x, 0); the part
// must be consumed entirely and fit 32 bits.
bool parseVersionPart(const std::string& part, std::int32_t& out) {
  if (part.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const locale_t c = qzStringUtils::GetCLocale();
  const long long value = c ? strtoll_l(part.c_str(), &end, 0, c) : std::strtoll(part.c_str(), &end, 0);
  if (errno != 0 || end != part.c_str() + part.size() || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

void parseVersion(CLDevice& device) {
  const std::vector<std::string> pieces = qzStringUtils::Split(device.mVersion, ' ', true);
  if (pieces.size() < 2) return;
  const std::vector<std::string> parts = qzStringUtils::Split(pieces[1], '.', true);
  if (parts.size() != 2) return;
  parseVersionPart(parts[0], device.mVersionMajor);
  parseVersionPart(parts[1], device.mVersionMinor);
}

void readDevice(CLDevice& device, cl_device_id id, cl_platform_id platform, char* scratch) {
  device.mDeviceId = id;
  device.mPlatformId = platform;

  std::string text;
  if (readText(id, CL_DEVICE_EXTENSIONS, scratch, text)) {
    qzStringUtils::Split(text, ' ', device.mExtensions, true);
  }
  cl_ulong memory = 0;
  if (readValue(id, CL_DEVICE_GLOBAL_MEM_SIZE, memory)) device.mGlobalMemorySize = memory;

  // The one property read without its returned size.
  cl_bool image = CL_FALSE;
  if (clGetDeviceInfo(id, CL_DEVICE_IMAGE_SUPPORT, sizeof(image), &image, nullptr) == CL_SUCCESS) {
    device.mImageSupport = image != CL_FALSE;
  } else {
    logFailedRead(CL_DEVICE_IMAGE_SUPPORT);
  }
  cl_uint units = 0;
  if (readValue(id, CL_DEVICE_MAX_COMPUTE_UNITS, units)) device.mComputeUnits = static_cast<std::int32_t>(units);
  cl_uint frequency = 0;
  if (readValue(id, CL_DEVICE_MAX_CLOCK_FREQUENCY, frequency)) {
    device.mMaxClockFrequency = static_cast<std::int32_t>(frequency);
  }

  const std::pair<cl_device_info, std::string*> texts[] = {{CL_DEVICE_NAME, &device.mName},
                                                          {CL_DEVICE_VERSION, &device.mVersion},
                                                          {CL_DEVICE_VENDOR, &device.mVendor},
                                                          {CL_DRIVER_VERSION, &device.mDriverVersion}};
  for (const auto& [parameter, field] : texts) {
    readText(id, parameter, scratch, *field);
    qzStringUtils::trim(*field);
  }
  parseVersion(device);

  device.mFullProfile = readText(id, CL_DEVICE_PROFILE, scratch, text) && text == "FULL_PROFILE";

  cl_device_type type = 0;
  if (readValue(id, CL_DEVICE_TYPE, type)) {
    if (type & CL_DEVICE_TYPE_CPU) device.mTypes.insert("CPU");
    if (type & CL_DEVICE_TYPE_GPU) device.mTypes.insert("GPU");
    if (type & CL_DEVICE_TYPE_ACCELERATOR) device.mTypes.insert("ACCELERATOR");
    if (type & CL_DEVICE_TYPE_DEFAULT) device.mTypes.insert("DEFAULT");
  }
}

} // namespace

qzCLConfiguration::qzCLConfiguration() { probe(); }
qzCLConfiguration::qzCLConfiguration(const qzCLConfiguration& other) = default;
qzCLConfiguration& qzCLConfiguration::operator=(const qzCLConfiguration& other) = default;
qzCLConfiguration::~qzCLConfiguration() = default;

void qzCLConfiguration::probe() {
  if (!clGetPlatformIDs || !clGetDeviceIDs || !clGetDeviceInfo || !clGetPlatformInfo || !HasOpenCLSupport()) {
    return;
  }
  const auto scratch = std::make_unique<char[]>(kScratchSize);

  // The enumeration results are not examined: a count that stays 0 simply
  // yields nothing.
  cl_uint platformCount = 0;
  clGetPlatformIDs(0, nullptr, &platformCount);
  std::vector<cl_platform_id> platforms(platformCount);
  if (platformCount > 0) clGetPlatformIDs(platformCount, platforms.data(), nullptr);

  for (cl_platform_id platform : platforms) {
    cl_uint deviceCount = 0;
    clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount);
    if (deviceCount == 0) continue;
    std::vector<cl_device_id> devices(deviceCount);
    clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, devices.data(), nullptr);
    for (cl_device_id device : devices) {
      mDevices.emplace_back();
      readDevice(mDevices.back(), device, platform, scratch.get());
    }
  }
  mHasOpenCLSupport = true;
}

void qzCLConfiguration::toVariant(qzVariant& value) const {
  if (!mHasOpenCLSupport) {
    value.clear();
    return;
  }
  qzVariant::qzVariantListImpl& list = value.setType(qzVariant::LIST).editList();
  list.clear();
  list.resize(mDevices.size(), qzVariant());
  std::size_t index = 0;
  for (const CLDevice& device : mDevices) {
    qzVariant::qzVariantMapImpl& map = list[index++].setType(qzVariant::MAP).editMap();
    map["memory"] = static_cast<std::int64_t>(device.mGlobalMemorySize);
    map["computeunit"] = static_cast<std::int64_t>(device.mComputeUnits);
    map["frequency"] = static_cast<std::int64_t>(device.mMaxClockFrequency);
    map["version"] = device.mVersion;
    map["name"] = device.mVendor + " " + device.mName;
    map["driverversion"] = device.mDriverVersion;
    map["extensions"].setType(qzVariant::STRINGLIST).editStringList() = device.mExtensions;
    map["fullprofile"] = device.mFullProfile;
    map["imgsupport"] = device.mImageSupport;
    map["types"].setType(qzVariant::STRINGLIST).editStringList().assign(device.mTypes.begin(), device.mTypes.end());
  }
}

} // namespace qz::opencl
