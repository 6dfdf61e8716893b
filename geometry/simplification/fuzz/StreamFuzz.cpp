// Reads an arbitrary byte string as an object stream in which instance
// counters may stand: the first byte picks the version. Whatever the input,
// a load must end without touching memory it does not own, a stream that
// loads saves to bytes that load back to as many top-level objects, and
// nothing is left behind.

#include "FuzzSupport.h"

#include <qzSimplificationLib/qzSimplificationLibInit.h>

#include <cstdint>

namespace {

const qz::qzStreamVersion kVersions[] = {{6, 32}, {6, 0}, {5, 20}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  [[maybe_unused]] static const int library = (qz::initializeQzSimplificationLibrary(), 0);
  qztest::fuzzLoadAndRoundTrip(data, size, kVersions, [](qz::qzBaseStream&) {});
  qztest::fuzzCheckNothingLeft();
  return 0;
}
