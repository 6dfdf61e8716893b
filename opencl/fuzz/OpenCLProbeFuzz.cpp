#include <qzOpenCL/qzCLConfiguration.h>
#include <qzOpenCL/qzOpenCL.h>

#include "fake/FakeOpenCL.h"

#include <clew/clew.h>

#include <qzSystem/qzSystemUtils.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::vector<std::uint8_t> bytes(std::size_t count) {
    if (count > size) count = size;
    std::vector<std::uint8_t> out(data, data + count);
    data += count;
    size -= count;
    return out;
  }
};

FakeOpenCLControl& control() {
  static FakeOpenCLControl fake = [] {
    const std::string path = qz::qzSystemUtils::GetProgramFolder() + "libqzFakeOpenCL.so";
    clewSetDefaultLibrary(path.c_str());
    qz::opencl::initializeOpenCLLibrary();
    FakeOpenCLControl c = LookUpFakeOpenCL(path);
    if (!c.reset) std::abort();
    return c;
  }();
  return fake;
}

const std::uint32_t kParameters[] = {CL_DEVICE_EXTENSIONS,         CL_DEVICE_GLOBAL_MEM_SIZE, CL_DEVICE_IMAGE_SUPPORT,
                                     CL_DEVICE_MAX_COMPUTE_UNITS,  CL_DEVICE_MAX_CLOCK_FREQUENCY, CL_DEVICE_NAME,
                                     CL_DEVICE_VERSION,            CL_DEVICE_VENDOR,          CL_DRIVER_VERSION,
                                     CL_DEVICE_PROFILE,            CL_DEVICE_TYPE};

} // namespace

// Per device and property: a mode byte (bit 0 fails the read, bit 1 claims
// another size given by the next two bytes), two length bytes (up to 17000,
// beyond the probe's buffer), then the answer's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeOpenCLControl& fake = control();
  fake.reset();
  Reader in{data, size};
  const int platforms = in.byte() % 3;
  for (int p = 0; p < platforms; ++p) fake.addPlatform();
  const int devices = platforms ? in.byte() % 4 : 0;
  for (int d = 0; d < devices; ++d) {
    const int device = fake.addDevice(d % platforms);
    for (std::uint32_t parameter : kParameters) {
      const std::uint8_t mode = in.byte();
      std::size_t length = (std::size_t(in.byte()) << 8 | in.byte()) % 17000;
      const std::vector<std::uint8_t> answer = in.bytes(length);
      fake.setInfo(device, parameter, answer.data(), answer.size());
      if (mode & 1) fake.setInfoError(device, parameter, -30);
      if (mode & 2) fake.setReportedSize(device, parameter, std::size_t(in.byte()) << 8 | in.byte());
    }
  }
  const qz::opencl::qzCLConfiguration configuration;
  if (!configuration.hasOpenCLSupport() || configuration.getDevices().size() != std::size_t(devices)) std::abort();
  qz::qzVariant report;
  configuration.toVariant(report);
  return 0;
}
