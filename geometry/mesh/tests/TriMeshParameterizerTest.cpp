/*
 * Checks qzTriMeshParameterizer as a holder of settings, a mesh list and an optional mutex, and
 * then the library's version numbers. Probe opens up the protected members, so the tests can
 * compare what the setters, copies and moves leave behind. The mesh entries are null throughout,
 * since only their number matters here.
 */
#include <qzMeshLib/qzMeshLibVersion.h>
#include <qzMeshLib/qzTriMeshParameterizer.h>

#include <qzSystem/qzMutex.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

namespace {

// Reads the settings and reaches the protected lock, as a subclass would.
class Probe : public qzTriMeshParameterizer {
public:
  using qzTriMeshParameterizer::lockMutex;
  using qzTriMeshParameterizer::unlockMutex;
  std::uint32_t width() const { return mTextureWidth; }
  std::uint32_t height() const { return mTextureHeight; }
  std::uint32_t unit() const { return mTextureUnit; }
  tChartificationQuality quality() const { return mQuality; }
  float gutter() const { return mGutterSize; }
  float stretch() const { return mMaxTriangleStretch; }
  qz::qzMutex* mutex() const { return mMutex; }
  std::size_t meshCount() const { return mMeshes.size(); }
};

TEST(TriMeshParameterizer, DefaultsAndProcessingThatChangesNothing) {
  Probe probe;
  EXPECT_EQ(probe.width(), 512u);
  EXPECT_EQ(probe.height(), 512u);
  EXPECT_EQ(probe.unit(), 0u);
  EXPECT_EQ(probe.quality(), 0);
  EXPECT_FLOAT_EQ(probe.gutter(), 2.0f);
  EXPECT_FLOAT_EQ(probe.stretch(), 0.16f);
  EXPECT_EQ(probe.mutex(), nullptr);

  // The only entry is null, so both processing calls below must get by without a mesh to work on,
  // and must leave the entry in the list.
  probe.editMeshes().push_back(nullptr);
  probe.setTextureResolution(1024, 256);
  probe.computeCharts();
  probe.parameterizeMeshes();
  EXPECT_EQ(probe.meshCount(), 1u);
  EXPECT_EQ(probe.width(), 1024u);
  EXPECT_EQ(probe.height(), 256u);
}

TEST(TriMeshParameterizer, LocksOnlyASetMutex) {
  Probe probe;
  probe.lockMutex(); // no mutex: nothing to do, nothing to fail
  probe.unlockMutex();

  qz::qzMutex mutex;
  probe.setMutex(&mutex);
  probe.lockMutex();
  bool takenElsewhere = true;
  // Tried from another thread because a mutex that lets its owner lock again would succeed on this
  // one. The flag starts as true, so only a failed tryLock can clear it, and the join comes before
  // it is read.
  std::thread([&] { takenElsewhere = mutex.tryLock(); }).join();
  EXPECT_FALSE(takenElsewhere);
  probe.unlockMutex();
  // The thread that takes the mutex also gives it back, so it is not destroyed while locked.
  std::thread([&] {
    takenElsewhere = mutex.tryLock();
    if (takenElsewhere) mutex.unlock();
  }).join();
  EXPECT_TRUE(takenElsewhere);
}

TEST(TriMeshParameterizer, CopyKeepsMeshesAndMoveTakesThemOnly) {
  qz::qzMutex mutex;
  Probe source;
  source.editMeshes().assign(2, nullptr);
  // The values from here on all differ from the defaults, so a setting that a copy or move forgets
  // shows up as a mismatch.
  source.setTextureResolution(64, 32);
  source.setTextureUnit(3);
  source.setQuality(qzTriMeshParameterizer::tChartificationQuality(2));
  source.setGutterSize(4.0f);
  source.setMaxTriangleStretch(0.5f);
  source.setMutex(&mutex);
  const auto sameSettings = [](const Probe& a, const Probe& b) {
    return a.width() == b.width() && a.height() == b.height() && a.unit() == b.unit() &&
           a.quality() == b.quality() && a.gutter() == b.gutter() && a.stretch() == b.stretch() &&
           a.mutex() == b.mutex();
  };

  const Probe copy(source);
  EXPECT_EQ(copy.meshCount(), 2u);
  EXPECT_EQ(source.meshCount(), 2u);

  Probe moved(std::move(source));
  EXPECT_EQ(moved.meshCount(), 2u);
  // Reading the moved-from object is intended: a move empties its mesh list but leaves its
  // settings, the mutex pointer included, equal to those of the copy taken earlier.
  EXPECT_EQ(source.meshCount(), 0u);
  EXPECT_TRUE(sameSettings(moved, copy));
  EXPECT_TRUE(sameSettings(source, copy));

  // Starts with the defaults, so matching settings can only come from the move assignment.
  Probe assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.meshCount(), 2u);
  EXPECT_EQ(moved.meshCount(), 0u);
  EXPECT_TRUE(sameSettings(assigned, copy));
  EXPECT_TRUE(sameSettings(moved, copy));
}

TEST(MeshLibrary, Version) {
  using Version = qzMeshLib::Version;
  // The strings must be the same for either value of the flag.
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinor(flag)), "1.0");
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorRelease(flag)), "1.0.0");
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(flag)), "1.0.0.30");
  }
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "1.0.0.30 2026-6");
  EXPECT_EQ(Version::GetMajor(), 1u);
  EXPECT_EQ(Version::GetMinor(), 0u);
  EXPECT_EQ(Version::GetRelease(), 0u);
  EXPECT_EQ(Version::GetRevision(), 30u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
}

} // namespace
