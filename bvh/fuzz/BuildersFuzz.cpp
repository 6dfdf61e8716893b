// Both builders over arbitrary boxes: the hierarchy must stay sound (every
// primitive in one leaf, adjacent children, boxes containing what is below)
// whatever the coordinates, leaf size and grid bits.
#include "BVHChecks.h"

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An empty string means the check passed. Aborting is what makes the fuzzer record the input as a
// crash.
void require(const std::string& fault, const char* builder) {
  if (fault.empty()) return;
  std::fprintf(stderr, "%s builder: %s\n", builder, fault.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Both settings go to the linear builder unclamped, so 0 and 255 are tried too.
  const unsigned leafSize = data[0];
  const unsigned bits = data[1];
  data += 2;
  size -= 2;
  bvhtest::BoxSource source;
  constexpr std::size_t boxBytes = 6 * sizeof(float);
  // A trailing partial box is dropped: 50 bytes give two boxes of 24 and leave 2 unread. With no
  // whole box, both builders still run on an empty source.
  for (std::size_t at = 0; at + boxBytes <= size && source.boxes.size() < 4096; at += boxBytes) {
    float f[6];
    // Copied because the fuzzer's bytes need not be aligned for floats.
    std::memcpy(f, data + at, boxBytes);
    // Make keeps the corners as given, so inverted and NaN boxes reach the builders.
    source.boxes.push_back(qzBBox::Make(f[0], f[1], f[2], f[3], f[4], f[5]));
  }
  const auto anyLeaf = [](const qzGenericBVH&, const qzGNode&, int) { return true; };

  qzLinearGenericBVHBuilder linear;
  linear.setMaxPrimitivesPerLeaf(leafSize);
  linear.setPrimitives(source);
  qzGenericBVH bvh;
  if (!linear.build(bvh, nullptr, bits)) {
    std::fprintf(stderr, "linear builder: refused a small input\n");
    std::abort();
  }
  require(bvhtest::checkHierarchy(bvh, source.boxes, anyLeaf), "linear");
  if (bvh.getNodes().size() != std::size_t(bvh.getNoNodes())) require("node array not compacted", "linear");

  qzGenericBVHBuilder sah(source);
  sah.setPrimitives(source);
  // Builds into the hierarchy the linear builder has already filled, so replacing old contents is
  // exercised as well.
  sah.build(bvh);
  require(bvhtest::checkHierarchy(bvh, source.boxes,
                                  [](const qzGenericBVH&, const qzGNode& leaf, int depth) {
                                    // A leaf of 2000 primitives fails at depth 10 but passes at
                                    // depth 32.
                                    return leaf.getNoPrimitives() <= 1024 || depth >= 32;
                                  }),
          "surface-area");
  return 0;
}
