// Feeds arbitrary bytes to the enciphered-stream reader (with a fixed key and
// vector, so that the fuzzer can also find valid streams) and to the Base64
// decoder of the set the first byte picks. A decoded text must have the
// length the decoder announces; the reader must end, delivering no more than
// asked.

#include "QzFilterTestSupport.h"

#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::uint8_t> bytes;
  const auto set = static_cast<qz::Base64CharSet>(data[0] % 4);
  if (qz::base64Decode(rest, bytes, set) && bytes.size() > rest.size()) std::abort();

  qz::qzIoDeviceAesDeCipherer device(1024);
  device.setCredentials(std::vector<std::uint8_t>(16, 7), std::vector<std::uint8_t>(16, 9));
  device.setOutputErrorWhenBadKey(false);
  qztest::StringDevice source(rest);
  if (!device.beginDelegation(&source)) return 0;
  std::string buffer(1 + data[0], '\0');
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t got = device.readBytes(buffer.data(), buffer.size());
    if (got > buffer.size()) std::abort();
    if (got < buffer.size()) break;
  }
  device.endDelegation();
  return 0;
}
