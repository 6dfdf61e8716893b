// Reads an arbitrary byte string as an object stream: the first byte picks
// the version and whether the bytes go to the buffer reader or, behind a
// header, to the device reader. Whatever the input, a load must end without
// touching memory it does not own, leave no loaded object that nothing
// holds, and free everything once the top-level list is released (reference
// cycles among the test holders are broken by hand, as no counted graph can).

#include "FuzzSupport.h"

#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const qz::qzStreamVersion kVersions[] = {{4, 10}, {5, 19}, {5, 20}, {6, 0}, {6, 31}, {6, 32}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (selector & 0x80) {
    qztest::DeviceStream stream;
    std::istringstream in(bytes);
    qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
    const bool loaded = stream.Load(device, "fuzz.qeb");
    if (loaded && stream.GetVersion() > qz::qzStreamVersion::Output()) std::abort();
  } else {
    qz::qzBaseStream stream;
    stream.SetVersion(kVersions[selector % std::size(kVersions)]);
    stream.Load(bytes.data(), bytes.size());
    if (stream.isStreamError() && stream.getLinkSize() != 0) std::abort();
  }
  qztest::fuzzCheckNothingLeft();
  return 0;
}
