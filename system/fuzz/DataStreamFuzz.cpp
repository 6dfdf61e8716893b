// Reads an arbitrary byte stream as a sequence of typed values, each chosen by
// the byte before it, until the stream fails. A failing read must leave
// strings and byte vectors empty and the stream failed for good.

#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
  qz::qzDataStream stream(&device, (data[0] & 1) ? qz::qzDataStream::BigEndian
                                                 : qz::qzDataStream::LittleEndian);
  while (stream.isOk()) {
    std::uint8_t kind = 0;
    stream >> kind;
    switch (kind % 10) {
    case 0: {
      std::string text = "x";
      stream >> text;
      if (!stream.isOk() && !text.empty()) std::abort();
      break;
    }
    case 1: {
      std::vector<char> bytes{'x'};
      stream >> bytes;
      if (!stream.isOk() && !bytes.empty()) std::abort();
      break;
    }
    case 2: {
      bool flag = true;
      stream >> flag;
      if (!stream.isOk() && flag) std::abort();
      break;
    }
    case 3: {
      std::int16_t v;
      stream >> v;
      break;
    }
    case 4: {
      std::uint32_t v;
      stream >> v;
      break;
    }
    case 5: {
      std::int64_t v;
      stream >> v;
      break;
    }
    case 6: {
      float v;
      stream >> v;
      break;
    }
    case 7: {
      double v;
      stream >> v;
      break;
    }
    case 8: {
      char raw[64];
      stream.readRawBytes(raw, kind % 64);
      break;
    }
    default:
      stream.setEndianness(stream.getEndianness() == qz::qzDataStream::BigEndian
                               ? qz::qzDataStream::LittleEndian
                               : qz::qzDataStream::BigEndian);
      break;
    }
  }
  std::uint32_t after = 7;
  stream >> after;
  if (stream.isOk() || after != 7) std::abort();
  return 0;
}
