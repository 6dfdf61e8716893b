// Reads an arbitrary byte string as an object-stream file or a container:
// the first byte picks the reader (bit 7: the container stream with a
// filter of type 7 registered; otherwise the buffered file stream) and the
// file stream's buffer size. Whatever the input, a load must end without
// touching memory it does not own and leave no loaded object behind.

#include "FuzzSupport.h"
#include "IoTestSupport.h"

#include <qzSceneGraph/qzFileStream.h>
#include <qzSceneGraph/qzUniversalStream.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  qz::qzIoDeviceByteContainer<std::string> device(bytes);

  if (selector & 0x80) {
    qztest::XorFilter filter(7, qz::qzIoDeviceDelegable::DELEGABLE_READ_WRITE, char(selector));
    qz::qzUniversalStream stream;
    stream.registerIoDeviceDelegable(&filter);
    if (stream.Load(device, "fuzz.qub") && stream.GetVersion() > qz::qzStreamVersion::Output()) std::abort();
  } else {
    qz::qzFileStream stream(8 * (1 + (selector & 0x1F)));
    if (stream.Load(device, "fuzz.qeb") && stream.GetVersion() > qz::qzStreamVersion::Output()) std::abort();
  }
  qztest::fuzzCheckNothingLeft();
  return 0;
}
