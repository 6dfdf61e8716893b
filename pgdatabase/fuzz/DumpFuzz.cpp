// libFuzzer harness of the dump reader: any bytes either read to the end
// record or fail with a message, within the reader's caps.

#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreDumpReader.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::pg::qzPostgreDumpReader reader(&device);
  std::uint32_t kind = 0;
  std::vector<char> payload;
  if (reader.open())
    while (reader.next(kind, payload)) {
    }
  if (!reader.isAtEnd() && reader.getError().empty()) __builtin_trap();
  return 0;
}
