// Reads an arbitrary byte string as an object stream in which instance
// counters may stand: the first byte picks the version. Whatever the input,
// a load must end without touching memory it does not own, a stream that
// loads saves to bytes that load back to as many top-level objects, and
// nothing is left behind.

#include "FuzzSupport.h"

#include <qzSimplificationLib/qzSimplificationLibInit.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

const qz::qzStreamVersion kVersions[] = {{6, 32}, {6, 0}, {5, 20}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  [[maybe_unused]] static const int library = (qz::initializeQzSimplificationLibrary(), 0);
  if (size == 0) return 0;
  const qz::qzStreamVersion version = kVersions[data[0] % std::size(kVersions)];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    qz::qzBaseStream stream;
    stream.SetVersion(version);
    if (stream.Load(bytes.data(), bytes.size())) {
      const std::string again = qztest::saveToString(stream);
      qz::qzBaseStream reader;
      reader.SetVersion(version);
      if (!again.empty() && (!reader.Load(again.data(), again.size()) ||
                             reader.GetObjectCount() != stream.GetObjectCount()))
        std::abort();
    } else if (stream.getLinkSize() != 0) {
      std::abort();
    }
  }
  qztest::fuzzCheckNothingLeft();
  return 0;
}
