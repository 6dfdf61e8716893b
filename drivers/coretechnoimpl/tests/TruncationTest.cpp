// The Root STEP fixture cut short at many lengths, or with one entity that
// does not parse, and files that took Open CASCADE down: every file loads
// or fails with a code, and a loaded cut can be walked and meshed.

#include "ImplementationFixture.h"
#include "QzLogCapture.h"

#include <qzCoreTechno/qzFaceInfo.h>

#include <fstream>
#include <iterator>

namespace {

using qzcttest::ImplementationFixture;
using TruncationTest = ImplementationFixture;

TEST_F(TruncationTest, EveryCutLoadsOrFailsWithACode) {
  std::ifstream in(mRootStep, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  // Every length in the header and at the end, a spread in between. Each
  // load reads in a worker process of the reader program, which costs
  // several times more under the sanitizers: there, every few lengths in
  // the header and at the end, and still every one of the last bytes (the
  // cuts that keep the whole data section).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr std::size_t kEdgeStep = 7, kMiddleStep = 291;
#else
  constexpr std::size_t kEdgeStep = 1, kMiddleStep = 97;
#endif
  std::vector<std::size_t> cuts;
  for (std::size_t n = 0; n < whole.size();
       n += n + 40 > whole.size() ? 1 : (n < 400 || n + 400 > whole.size()) ? kEdgeStep : kMiddleStep)
    cuts.push_back(n);
  const std::string cutPath = mFolder.file("cut.stp");
  int loaded = 0;
  for (std::size_t n : cuts) {
    std::ofstream(cutPath, std::ios::binary | std::ios::trunc)
        .write(whole.data(), static_cast<std::streamsize>(n));
    std::uint64_t main = 0;
    std::string error;
    const int answer = mKit->loadFile(cutPath.c_str(), main, mKit->getDefaultLoadFlags(), error);
    ASSERT_TRUE(answer == 0 || answer == 1 || answer == 2) << n;
    if (answer == 0) {
      ++loaded;
      std::uint32_t faces = 0, components = 0, instances = 0;
      EXPECT_TRUE(mKit->askObjectCounts(faces, components, instances));
      const std::uint32_t list = mKit->askComponentChildren(main);
      for (std::uint64_t id = mKit->nextListItem(list); id != 0; id = mKit->nextListItem(list)) {
        std::uint64_t child = 0;
        if (!mKit->askInstanceChild(id, child)) continue;
        const std::uint32_t bodies = mKit->askComponentChildren(child);
        for (std::uint64_t body = mKit->nextListItem(bodies); body != 0;
             body = mKit->nextListItem(bodies)) {
          const std::uint32_t faceList = mKit->askBodyFaces(body);
          qzCt::qzFaceInfo info;
          info.mFaceId = mKit->nextListItem(faceList);
          if (info.mFaceId != 0 && mKit->askFaceTesselation(info)) {
            const auto* indices = static_cast<const std::uint32_t*>(info.mIndices);
            for (std::uint32_t i = 0; i < info.mIndexCount; ++i)
              ASSERT_LT(indices[i], info.mVertexCount);
          }
        }
      }
    } else {
      EXPECT_FALSE(error.empty()) << n;
    }
    mKit->unloadModel();
  }
  EXPECT_GT(loaded, 0);
}

// Open CASCADE keeps a direction whose ratio list does not parse, without
// ratios, and its transfer dereferences them: such a file is refused,
// unless the reader's recovery made a whole entity of it again.
TEST_F(TruncationTest, EntityThatDoesNotParseLoadsOrIsRefusedWithACode) {
  std::ifstream in(mRootStep, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string direction = "DIRECTION('',(";
  const std::string damagedPath = mFolder.file("damaged.stp");
  int refused = 0;
  for (std::size_t at = whole.find(direction); at != std::string::npos;
       at = whole.find(direction, at + 1)) {
    std::string copy = whole;
    copy[at + direction.size() - 2] = '@';
    std::ofstream(damagedPath, std::ios::binary | std::ios::trunc) << copy;
    const std::size_t start = copy.rfind('#', at);
    const std::string entity = copy.substr(start, copy.find(';', at) - start);
    std::uint64_t main = 0;
    std::string error;
    const int answer = mKit->loadFile(damagedPath.c_str(), main, mKit->getDefaultLoadFlags(), error);
    if (answer != 0) {
      EXPECT_EQ(answer, 1) << entity;
      EXPECT_EQ(error, "CT error code 5") << entity;
      ++refused;
    }
    mKit->unloadModel();
  }
  EXPECT_GT(refused, 10);
  // The undamaged file still loads.
  EXPECT_NE(load(mRootStep), 0u);
}

// Files found by fuzzing that parse, but whose entities lack what Open
// CASCADE's checks and transfer dereference without looking: refused before
// either runs.
TEST_F(TruncationTest, EntitiesMissingWhatTheyReferToAreRefused) {
  const char* const files[] = {
      "oriented-edge-recursion.stp", // an oriented edge placed on itself
      "pcurve-null-curve.stp",       // a parameter-space curve without its line
      "direction-empty-ratios.stp",  // a direction without ratios
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string path = std::string(QZCT_FUZZ_CRASHES) + "/" + file;
    std::uint64_t main = 0;
    std::string error;
    EXPECT_EQ(mKit->loadFile(path.c_str(), main, mKit->getDefaultLoadFlags(), error), 1);
    EXPECT_EQ(error, "CT error code 5");
    mKit->unloadModel();
  }
  EXPECT_NE(load(mRootStep), 0u);
}

// A file that crashes Open CASCADE's IGES parser itself: the crash is in the
// stand-in's reader program, and here a failed load whose warning says so.
TEST_F(TruncationTest, AFileThatCrashesTheReaderFailsAndTheProcessGoesOn) {
  const std::string path = std::string(QZCT_FUZZ_CRASHES) + "/iges-loop-wrong-edge-list.igs";
  qztest::LogCapture log;
  std::uint64_t main = 0;
  std::string error;
  EXPECT_EQ(mKit->loadFile(path.c_str(), main, mKit->getDefaultLoadFlags(), error), 1);
  EXPECT_EQ(error, "CT error code 5");
  EXPECT_TRUE(log.has(qz::WARNING, "cadkit", "CAD kit stand-in: the reader of " + path + " crashed (signal "));
  mKit->unloadModel();
  EXPECT_NE(load(mRootStep), 0u);
}

} // namespace
