// The descriptor of a dragged virtual file comes from any program: reading
// its name may not read past its bytes, and what it gives back must be a
// bare file name that stays inside the folder it is joined under.
#include <LumerisPlugin/DroppedFileName.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  // A copy of exactly the input's length, so that a read past it is seen.
  std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
  std::memcpy(bytes.get(), data, size);
  const QString name =
      kv::client::readDroppedFileName(QByteArray::fromRawData(bytes.get(), int(size)));
  if (name.isEmpty()) return 0;
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 260)
    std::abort();
  return 0;
}
