#include <qzOpenCL/qzCLConfiguration.h>
#include <qzOpenCL/qzOpenCL.h>
#include <qzOpenCL/qzOpenCLVersion.h>

#include "QzLogCapture.h"
#include "fake/FakeOpenCL.h"

#include <clew/clew.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using qz::qzVariant;
using qz::opencl::CLDevice;
using qz::opencl::qzCLConfiguration;

std::string fakePath(const char* name = "libqzFakeOpenCL.so") {
  return qz::qzSystemUtils::GetProgramFolder() + name;
}

// True while the library at the path is loaded in the process.
bool isLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The probe library loads the fake runtime; the test reaches its tables
// through the handle the loader already holds.
class OpenCLProbeTest : public ::testing::Test {
protected:
  void SetUp() override {
    clewSetDefaultLibrary(fakePath().c_str());
    qz::opencl::initializeOpenCLLibrary();
    ASSERT_TRUE(qz::opencl::HasOpenCLSupport());
    fake = LookUpFakeOpenCL(fakePath());
    ASSERT_NE(fake.reset, nullptr);
    fake.reset();
  }
  void TearDown() override {
    qz::opencl::finalizeOpenCLLibrary();
    clewSetDefaultLibrary(nullptr);
  }

  void setText(int device, cl_device_info parameter, const std::string& text) {
    fake.setInfo(device, parameter, text.c_str(), text.size() + 1);
  }
  template <class T> void setValue(int device, cl_device_info parameter, T value) {
    fake.setInfo(device, parameter, &value, sizeof(value));
  }
  // A device answering every property the probe reads.
  int addDevice(int platform, const std::string& name = "Fake GPU", cl_device_type type = CL_DEVICE_TYPE_GPU) {
    const int device = fake.addDevice(platform);
    setText(device, CL_DEVICE_EXTENSIONS, "cl_khr_fp64  cl_khr_icd ");
    setValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE, 6ull << 30);
    setValue<cl_bool>(device, CL_DEVICE_IMAGE_SUPPORT, CL_TRUE);
    setValue<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS, 24);
    setValue<cl_uint>(device, CL_DEVICE_MAX_CLOCK_FREQUENCY, 1500);
    setText(device, CL_DEVICE_NAME, "  " + name + " \t");
    setText(device, CL_DEVICE_VERSION, "OpenCL 1.2 fake");
    setText(device, CL_DEVICE_VENDOR, "Fake Vendor");
    setText(device, CL_DRIVER_VERSION, " 31.0.101 ");
    setText(device, CL_DEVICE_PROFILE, "FULL_PROFILE");
    setValue<cl_device_type>(device, CL_DEVICE_TYPE, type);
    return device;
  }
  CLDevice probeOne() {
    const qzCLConfiguration configuration;
    EXPECT_EQ(configuration.getDevices().size(), 1u);
    return configuration.getDevices().empty() ? CLDevice() : configuration.getDevices().front();
  }

  FakeOpenCLControl fake;
};

TEST_F(OpenCLProbeTest, NoPlatformGivesAnEmptyListNotUnknown) {
  const qzCLConfiguration configuration;
  EXPECT_TRUE(configuration.hasOpenCLSupport());
  EXPECT_TRUE(configuration.getDevices().empty());
  qzVariant report("old");
  configuration.toVariant(report);
  ASSERT_EQ(report.getType(), qzVariant::LIST);
  EXPECT_EQ(report.getList().size(), 0u);
}

TEST_F(OpenCLProbeTest, ReportsEveryDeviceInPlatformOrderWithItsProperties) {
  const int first = fake.addPlatform();
  const int second = fake.addPlatform();
  addDevice(second, "Second", CL_DEVICE_TYPE_CPU);
  addDevice(first, "First", CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT);
  addDevice(first, "Everything", ~cl_device_type(0));

  const qzCLConfiguration configuration;
  ASSERT_EQ(configuration.getDevices().size(), 3u);
  const CLDevice& device = configuration.getDevices().front();
  EXPECT_EQ(device.mName, "First");
  EXPECT_EQ(device.mDriverVersion, "31.0.101");
  EXPECT_EQ(device.mVersionMajor, 1);
  EXPECT_EQ(device.mVersionMinor, 2);
  EXPECT_NE(device.mDeviceId, nullptr);
  EXPECT_NE(device.mPlatformId, nullptr);

  qzVariant report;
  configuration.toVariant(report);
  ASSERT_EQ(report.getType(), qzVariant::LIST);
  ASSERT_EQ(report.getList().size(), 3u);
  const qz::qzVariant::qzVariantMapImpl& map = report.getList()[0].getMap();
  EXPECT_EQ(map.size(), 10u);
  EXPECT_EQ(map.find("memory")->second.toInteger(), std::int64_t(6) << 30);
  EXPECT_EQ(map.find("computeunit")->second.toInteger(), 24);
  EXPECT_EQ(map.find("frequency")->second.toInteger(), 1500);
  EXPECT_EQ(map.find("version")->second.getString(), "OpenCL 1.2 fake");
  EXPECT_EQ(map.find("name")->second.getString(), "Fake Vendor First");
  EXPECT_EQ(map.find("driverversion")->second.getString(), "31.0.101");
  EXPECT_EQ(map.find("extensions")->second.getStringList(), (std::vector<std::string>{"cl_khr_fp64", "cl_khr_icd"}));
  EXPECT_EQ(map.find("fullprofile")->second.getType(), qzVariant::BOOL);
  EXPECT_TRUE(map.find("fullprofile")->second.toBool());
  EXPECT_TRUE(map.find("imgsupport")->second.toBool());
  EXPECT_EQ(map.find("types")->second.getStringList(), (std::vector<std::string>{"DEFAULT", "GPU"}));
  EXPECT_EQ(report.getList()[1].getMap().find("types")->second.getStringList(),
            (std::vector<std::string>{"ACCELERATOR", "CPU", "DEFAULT", "GPU"}));
  EXPECT_EQ(report.getList()[2].getMap().find("name")->second.getString(), "Fake Vendor Second");
}

TEST_F(OpenCLProbeTest, VersionNumbersComeFromTheSecondPieceOnly) {
  struct Case {
    const char* text;
    int major, minor;
  } cases[] = {
      {"OpenCL 2.1 x", 2, 1},        {"OpenCL 0x2.010", 2, 8},     {"OpenCL 2", 0, 0},
      {"OpenCL 3.0.1", 0, 0},        {"OpenCL", 0, 0},             {"  OpenCL   1.2  vendor ", 1, 2},
      {"OpenCL 1.x", 1, 0},          {"OpenCL 4294967296.3", 0, 3}, {"OpenCL -1.2", -1, 2},
      {"OpenCL ..2..5..", 2, 5},     {"", 0, 0},
  };
  for (const Case& c : cases) {
    fake.reset();
    setText(addDevice(fake.addPlatform()), CL_DEVICE_VERSION, c.text);
    const CLDevice device = probeOne();
    EXPECT_EQ(device.mVersionMajor, c.major) << c.text;
    EXPECT_EQ(device.mVersionMinor, c.minor) << c.text;
  }
}

TEST_F(OpenCLProbeTest, ProfileEmptyVendorAndImageSupport) {
  const int platform = fake.addPlatform();
  const int embedded = addDevice(platform);
  setText(embedded, CL_DEVICE_PROFILE, "EMBEDDED_PROFILE");
  setText(embedded, CL_DEVICE_VENDOR, "");
  setValue<cl_bool>(embedded, CL_DEVICE_IMAGE_SUPPORT, CL_FALSE);
  const int failing = addDevice(platform);
  fake.setInfoError(failing, CL_DEVICE_PROFILE, CL_OUT_OF_RESOURCES);
  const int prefix = addDevice(platform);
  setText(prefix, CL_DEVICE_PROFILE, "FULL_PROFILE_X");

  const qzCLConfiguration configuration;
  ASSERT_EQ(configuration.getDevices().size(), 3u);
  for (const CLDevice& device : configuration.getDevices()) EXPECT_FALSE(device.mFullProfile);
  qzVariant report;
  configuration.toVariant(report);
  EXPECT_EQ(report.getList()[0].getMap().find("name")->second.getString(), " Fake GPU");
  EXPECT_FALSE(report.getList()[0].getMap().find("imgsupport")->second.toBool());
}

TEST_F(OpenCLProbeTest, AFailedReadIsLoggedAndLeavesItsFieldAtTheDefault) {
  const int device = addDevice(fake.addPlatform());
  fake.setInfoError(device, CL_DEVICE_EXTENSIONS, CL_INVALID_VALUE);
  fake.setReportedSize(device, CL_DEVICE_GLOBAL_MEM_SIZE, 4);
  fake.setInfoError(device, CL_DEVICE_NAME, CL_OUT_OF_HOST_MEMORY);
  setValue<std::uint16_t>(device, CL_DEVICE_MAX_COMPUTE_UNITS, 7);

  qztest::LogCapture capture;
  const CLDevice read = probeOne();
  EXPECT_TRUE(read.mExtensions.empty());
  EXPECT_EQ(read.mGlobalMemorySize, 0u);
  EXPECT_EQ(read.mComputeUnits, 0);
  EXPECT_EQ(read.mName, "");
  // The reads after the failures went on.
  EXPECT_EQ(read.mVendor, "Fake Vendor");
  EXPECT_EQ(read.mMaxClockFrequency, 1500);
  EXPECT_TRUE(read.mTypes.count("GPU"));
  for (int parameter : {4144, 4127, 4098, 4139}) {
    EXPECT_TRUE(capture.has(qz::DEBUG, "cl", "Fail to retrieve opencl property " + std::to_string(parameter)))
        << parameter;
    EXPECT_EQ(capture.count("Fail to retrieve opencl property " + std::to_string(parameter)), 1);
  }
}

// Text answers are taken for the size they claim, up to the first zero:
// answers without a terminating zero, cut anywhere, or claiming more than the
// buffer holds are never read past their end (the address sanitizer build
// checks the reads).
TEST_F(OpenCLProbeTest, TextAnswersAreReadWithinTheirReturnedSize) {
  const std::string full = "Fake GPU with a long name";
  for (std::size_t length = 0; length <= full.size(); ++length) {
    fake.reset();
    const int device = addDevice(fake.addPlatform());
    fake.setInfo(device, CL_DEVICE_NAME, full.data(), length);
    fake.setInfo(device, CL_DEVICE_EXTENSIONS, full.data(), length);
    const CLDevice read = probeOne();
    std::string expected = full.substr(0, length);
    EXPECT_EQ(read.mName, qz::qzStringUtils::trim(expected));
    const std::size_t wordStarts[] = {0, 5, 9, 14, 16, 21};
    EXPECT_EQ(read.mExtensions.size(),
              std::size_t(std::count_if(std::begin(wordStarts), std::end(wordStarts),
                                        [&](std::size_t start) { return start < length; })));
  }

  const std::string longest(16384, 'n');
  fake.reset();
  int device = addDevice(fake.addPlatform());
  fake.setInfo(device, CL_DEVICE_NAME, longest.data(), longest.size());
  fake.setReportedSize(device, CL_DEVICE_NAME, 1u << 20);
  EXPECT_EQ(probeOne().mName, longest);

  // One byte more than the buffer: the runtime refuses it.
  fake.reset();
  device = addDevice(fake.addPlatform());
  const std::string tooLong(16385, 'n');
  fake.setInfo(device, CL_DEVICE_NAME, tooLong.data(), tooLong.size());
  EXPECT_EQ(probeOne().mName, "");

  // A zero inside the answer ends the text.
  fake.reset();
  device = addDevice(fake.addPlatform());
  fake.setInfo(device, CL_DEVICE_VENDOR, "Ven\0dor", 7);
  EXPECT_EQ(probeOne().mVendor, "Ven");
}

TEST_F(OpenCLProbeTest, ASnapshotOutlivesTheRuntime) {
  addDevice(fake.addPlatform());
  qzCLConfiguration configuration;
  qzCLConfiguration copy(configuration);
  qz::opencl::finalizeOpenCLLibrary();
  EXPECT_FALSE(qz::opencl::HasOpenCLSupport());
  EXPECT_FALSE(isLoaded(fakePath()));
  qzCLConfiguration later;
  EXPECT_FALSE(later.hasOpenCLSupport());
  later = copy;
  ASSERT_EQ(later.getDevices().size(), 1u);
  EXPECT_EQ(later.getDevices().front().mName, "Fake GPU");
  EXPECT_TRUE(later.hasOpenCLSupport());
  qz::opencl::initializeOpenCLLibrary();
}

TEST_F(OpenCLProbeTest, NestedInitialisationLoadsOnceAndUnloadsOnTheLastFinalisation) {
  qz::opencl::initializeOpenCLLibrary();
  EXPECT_TRUE(isLoaded(fakePath()));
  qz::opencl::finalizeOpenCLLibrary();
  EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
  EXPECT_TRUE(isLoaded(fakePath()));
  qz::opencl::finalizeOpenCLLibrary();
  EXPECT_FALSE(qz::opencl::HasOpenCLSupport());
  EXPECT_FALSE(isLoaded(fakePath()));
  qz::opencl::initializeOpenCLLibrary();
  EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
}

// Without a runtime, or without one of the four entry points, a probe is
// empty and the report value becomes UNKNOWN; a failed load is retried by the
// next first initialisation.
TEST(OpenCLProbeWithoutRuntime, ReportsNoSupport) {
  struct Case {
    std::string library;
    bool loads;
  } cases[] = {{fakePath("libqzNoSuchOpenCL.so"), false}, {fakePath("libqzFakeOpenCLPartial.so"), true}};
  for (const Case& c : cases) {
    clewSetDefaultLibrary(c.library.c_str());
    qz::opencl::initializeOpenCLLibrary();
    EXPECT_EQ(qz::opencl::HasOpenCLSupport(), c.loads) << c.library;
    const qzCLConfiguration configuration;
    EXPECT_FALSE(configuration.hasOpenCLSupport());
    EXPECT_TRUE(configuration.getDevices().empty());
    qzVariant report(qz::qzVariant::qzVariantMapImpl{});
    configuration.toVariant(report);
    EXPECT_EQ(report.getType(), qzVariant::UNKNOWN);
    qz::opencl::finalizeOpenCLLibrary();
  }
  clewSetDefaultLibrary(fakePath().c_str());
  qz::opencl::initializeOpenCLLibrary();
  EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
  qz::opencl::finalizeOpenCLLibrary();
  clewSetDefaultLibrary(nullptr);

  // Never initialised at all.
  EXPECT_FALSE(qzCLConfiguration().hasOpenCLSupport());
}

// The installed runtime: Debian's ICD loader with pocl's CPU device.
TEST(OpenCLProbeInstalledRuntime, ListsPoclsCpuDevice) {
  // The ICD loader and pocl are pinned in memory: unloaded by the probe,
  // their process-wide allocations (made once per load) would be reported as
  // leaks under the leak checker; pinned, they stay reachable.
  for (const char* runtime : {"libOpenCL.so.1", "libpocl.so.2"}) dlopen(runtime, RTLD_NOW | RTLD_NODELETE);
  qz::opencl::initializeOpenCLLibrary();
  ASSERT_TRUE(qz::opencl::HasOpenCLSupport()) << "libOpenCL.so.1 is missing: run tools/install-deps.sh";
  {
    const qzCLConfiguration configuration;
    ASSERT_TRUE(configuration.hasOpenCLSupport());
    bool cpu = false;
    for (const CLDevice& device : configuration.getDevices()) {
      if (!device.mTypes.count("CPU")) continue;
      cpu = true;
      EXPECT_GE(device.mVersionMajor, 1) << device.mVersion;
      EXPECT_GT(device.mComputeUnits, 0);
      EXPECT_GT(device.mGlobalMemorySize, 0u);
      EXPECT_FALSE(device.mName.empty());
      EXPECT_FALSE(device.mExtensions.empty());
    }
    EXPECT_TRUE(cpu);
  }
  qz::opencl::finalizeOpenCLLibrary();
}

TEST(OpenCLVersion, IsThreeZeroZeroThirty) {
  EXPECT_STREQ(qzOpenCL::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
  EXPECT_STREQ(qzOpenCL::Version::GetDescStringMajorMinor(true), "3.0");
  EXPECT_EQ(qzOpenCL::Version::GetRevision(), 30u);
}

} // namespace
