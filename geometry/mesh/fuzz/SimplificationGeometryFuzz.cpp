// Reads an arbitrary byte string as an object stream in which progressive
// geometries may stand: the first byte picks the version. Whatever the
// input, a load must end without touching memory it does not own; every
// loaded progressive geometry then moves along its records and gives a
// compact copy; a stream that loads saves to bytes that load back to as
// many top-level objects, and nothing is left behind.

#include "FuzzSupport.h"

#include <qzMeshLib/qzMeshLibInit.h>
#include <qzMeshLib/qzSimplificationGeometry.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const qz::qzStreamVersion kVersions[] = {{6, 32}, {6, 0}, {5, 20}};

void walk(qz::qzSimplificationGeometry& geometry) {
  for (const float ratio : {0.5f, 0.0f, NAN, -1.0f, 0.75f, 1.0f}) {
    geometry.setSimplificationRatio(ratio);
    const qz::qzPointer<qz::qzGeometry> copy = geometry.generateSimplifiedGeometry();
    if (!copy) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  [[maybe_unused]] static const int library = (qz::initializeQzMeshLibrary(), 0);
  qztest::fuzzLoadAndRoundTrip(data, size, kVersions, [](qz::qzBaseStream& stream) {
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
      qz::qzRttiInterface* object = stream.GetObjectAt(i);
      if (object->IsDerived(qz::qzSimplificationGeometry::TYPE))
        walk(*static_cast<qz::qzSimplificationGeometry*>(object));
    }
  });
  qztest::fuzzCheckNothingLeft();
  return 0;
}
