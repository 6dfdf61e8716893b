// Reads arbitrary bytes as the dump file of a first pass, through lists
// whose places in it the input chooses too, and merges them: whatever the
// file holds and whatever the lists claim, the reader stays inside its
// buffers and its lists, and each mesh's counts grow level by level.
//
// Input: byte 0 picks the number of lists (1 to 8), byte 1 the read budget;
// then per list its entry count, the offset of its entries and their byte
// length (one, one and two bytes) and its instance count (one byte); the
// rest is the file.

#include "FuzzSupport.h"
#include "qzCostMerge.h"
#include "qzDumpedCostReader.h"
#include "tDumpedCostList.h"

#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace MultiPassSimplification;

namespace {

constexpr std::size_t kMaxLists = 8;
constexpr std::size_t kListBytes = 5;

struct Meshes {
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  std::vector<qz::qzPointer<qz::qzInstanceCounterMetadata>> counters;
  Meshes() {
    for (std::size_t i = 0; i < kMaxLists; ++i) {
      meshes.push_back(new qz::qzTriMesh(nullptr, nullptr));
      counters.push_back(new qz::qzInstanceCounterMetadata(1));
      meshes.back()->setMetadata(counters.back().get());
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  static Meshes meshes;
  static const std::string path = qztest::fuzzScratchFolder() + "/dump.qeb";
  if (size < 2) return 0;
  const std::size_t lists = 1 + data[0] % kMaxLists;
  const std::uint64_t budget = std::uint64_t(data[1]) * 3;
  std::size_t at = 2;
  if (size < at + lists * kListBytes) return 0;

  tDumpableEdgeCostMap map;
  std::vector<tDumpedCostList*> order;
  std::fstream stream;
  for (std::size_t i = 0; i < lists; ++i, at += kListBytes) {
    tDumpedCostList& list = map[meshes.meshes[i].get()];
    list.mEntryCount = data[at];
    list.mStreamPosition = std::streampos(std::streamoff(data[at + 1]));
    list.mRemainingBytes = std::uint64_t(data[at + 2]) | std::uint64_t(data[at + 3]) << 8;
    list.mReadPosition = 0;
    list.mStream = &stream;
    meshes.counters[i]->setNoInstances(data[at + 4]);
  }
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + at), std::streamsize(size - at));
  }
  stream.open(path, std::ios::binary | std::ios::in);

  const std::vector<std::uint64_t> targets = {1, 64, 4096, std::uint64_t(1) << 40};
  ShareReadBuffers(map, budget);
  tCollapseCountMap counts;
  MergeDumpedCostLists(map, targets, counts);
  // The merge may stop before a list's end once the last target is reached,
  // but never past it.
  for (const auto& [mesh, list] : map)
    if (list.mReadPosition > list.mEntryCount || (list.mReadBuffer && list.mBufferCursor > list.mBufferFill))
      std::abort();
  for (const auto& [mesh, levels] : counts) {
    if (levels.size() != targets.size()) std::abort();
    for (std::size_t level = 1; level < levels.size(); ++level)
      if (levels[level] < levels[level - 1]) std::abort();
  }
  return 0;
}
