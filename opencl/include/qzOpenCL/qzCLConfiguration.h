#pragma once

#include <qzOpenCL/qzOpenCLExport.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

// The runtime's handle types, declared as <CL/cl.h> declares them, so that
// this header needs no OpenCL header.
struct _cl_device_id;
struct _cl_platform_id;

namespace qz::opencl {

/// What the probe read of one OpenCL device. Texts are trimmed; a property
/// that could not be read keeps its default. A plain value.
struct QZOPENCL_EXPORT CLDevice {
  CLDevice();
  CLDevice(const CLDevice& other);
  CLDevice(CLDevice&& other) noexcept;
  CLDevice& operator=(const CLDevice& other);
  CLDevice& operator=(CLDevice&& other) noexcept;
  ~CLDevice();

  std::uint64_t mGlobalMemorySize = 0;
  _cl_device_id* mDeviceId = nullptr;
  _cl_platform_id* mPlatformId = nullptr;
  std::int32_t mComputeUnits = 0;
  std::int32_t mMaxClockFrequency = 0;
  std::int32_t mVersionMajor = 0;
  std::int32_t mVersionMinor = 0;
  std::string mName;
  std::string mVendor;
  std::string mVersion;
  std::string mDriverVersion;
  /// "CPU", "GPU", "ACCELERATOR", "DEFAULT" as the type bits say.
  std::set<std::string> mTypes;
  std::vector<std::string> mExtensions;
  bool mFullProfile = false;
  bool mImageSupport = false;
};

/// A snapshot of every OpenCL platform's devices, taken at construction and
/// never refreshed. Built while the runtime is not loaded (or lacks one of
/// the entry points it needs) it is empty and reports no support. Holds only
/// copies: its getters, report and destruction need no runtime. Construct on
/// the thread that initialised the library; a built object may be read from
/// any thread.
class QZOPENCL_EXPORT qzCLConfiguration {
public:
  using tDevices = std::list<CLDevice>;

  qzCLConfiguration();
  qzCLConfiguration(const qzCLConfiguration& other);
  qzCLConfiguration& operator=(const qzCLConfiguration& other);
  ~qzCLConfiguration();

  const tDevices& getDevices() const { return mDevices; }
  /// True when the probe ran, also when it found nothing.
  bool hasOpenCLSupport() const { return mHasOpenCLSupport; }
  /// Without support the value is cleared (UNKNOWN); otherwise it becomes a
  /// LIST of one MAP per device ("memory", "computeunit", "frequency",
  /// "version", "name" (vendor, blank, name), "driverversion", "extensions",
  /// "fullprofile", "imgsupport", "types"), replacing what it held.
  void toVariant(qzVariant& value) const;

private:
  void probe();

  tDevices mDevices;
  bool mHasOpenCLSupport = false;
};

} // namespace qz::opencl
