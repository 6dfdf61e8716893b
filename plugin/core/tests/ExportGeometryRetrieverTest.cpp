/*
 * Drives the geometry retriever against an in-memory proxy and checks what lands in the geometry
 * map, the temporary file and the error string. The fixture prepares three source models: 3 and 5
 * have a node to hand out, 8 has none. The tests share one map: retrieval fills each entry's
 * geometry, and simplification then works on those entries, so it has to come second. Failures are
 * provoked at the proxy, at opening the file and at writing it.
 */
#include <LumerisPlugin/ExportGeometryRetriever.h>

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <QzLogCapture.h>
#include <QzTestScenes.h>
#include <TestRetriever.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using kv::client::ExportGeometryRetriever;
using kv::client::ExportStructureBuilder;

// The proxy's answers as scene objects: the in-memory retriever of the
// streamed-geometry tests, handing out prepared nodes by source model.
class NodeRetriever : public livegentest::TestRetriever {
public:
  // Keyed by source model id; an id left out stands for a fetch that succeeds without yielding a
  // node.
  std::map<std::uint32_t, qz::qzPointer<qz::qzSpatial>> nodes;
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                                 tNormalFormat wanted) override {
    const GetGeometricDataResult result = TestRetriever::getGeometricDataNoCache(id, buffers, out, wanted);
    // The base class decides success and records the fetch; only the resulting node is replaced.
    // The count check keeps the lookup from inserting an empty entry for an unknown id.
    if (result == GDR_Success && out) *out = nodes.count(id) ? nodes[id] : nullptr;
    return result;
  }
};

class ExportGeometryFetch : public ::testing::Test {
protected:
  void SetUp() override {
    qz::initializeQzSceneGraph();
    for (std::uint32_t model : {3u, 5u, 8u}) {
      // One byte of content is enough here, because the scene node comes from the prepared map.
      mRetriever.files[model] = {'x'};
      mGeometry[model].leaves.push_back(qztest::makeNode("leaf" + std::to_string(model)));
    }
    // Model 5 gets two leaves, so a fetch per leaf would show up as a repeated id, and the
    // instance count after simplification has to be 2.
    mGeometry[5].leaves.push_back(qztest::makeNode("second"));
    // Model 8 is skipped on purpose: it has file data but no node.
    for (std::uint32_t model : {3u, 5u}) {
      qz::qzPointer<qz::qzGeometry> mesh = qztest::triangle("mesh" + std::to_string(model));
      mRetriever.nodes[model] = qztest::makeNode("", {mesh.get()}).get();
    }
  }
  void TearDown() override { qz::terminateQzSceneGraph(); }

  ExportGeometryRetriever::Options options(const std::string& temporary) const {
    ExportGeometryRetriever::Options o;
    o.geometryExtension = "stp";
    o.temporaryStreamFile = temporary;
    o.simplificationDumpFile = mFolder.filePath("smpl.qeb").toStdString();
    o.workFolder = mFolder.path().toStdString();
    return o;
  }
  std::string temporary() const { return mFolder.filePath("temp.qeb").toStdString(); }

  QTemporaryDir mFolder;
  NodeRetriever mRetriever;
  ExportStructureBuilder::tGeometryMap mGeometry;
  std::string mLastError;
};

TEST_F(ExportGeometryFetch, FetchesEachSourceModelOnceIntoTheTemporaryFile) {
  ASSERT_TRUE(ExportGeometryRetriever(options(temporary()), &mRetriever, nullptr).retrieve3dData(mGeometry, mLastError));
  EXPECT_EQ(mRetriever.singleFetches, (std::vector<std::uint32_t>{3, 5, 8})) << "once each, however many leaves";
  EXPECT_EQ(mGeometry[3].geometry.get(), mRetriever.nodes[3].get());
  EXPECT_EQ(mGeometry[5].geometry.get(), mRetriever.nodes[5].get());
  EXPECT_EQ(mGeometry[8].geometry.get(), nullptr) << "no node came back: its leaves stay without geometry";
  EXPECT_GT(QFileInfo(QString::fromStdString(temporary())).size(), 0);
  EXPECT_TRUE(mLastError.empty());

  // No geometry format: nothing fetched, no file.
  mRetriever.singleFetches.clear();
  ExportGeometryRetriever::Options none = options(mFolder.filePath("other.qeb").toStdString());
  // An empty extension is how the options say that no geometry is wanted; the call still reports
  // success.
  none.geometryExtension.clear();
  EXPECT_TRUE(ExportGeometryRetriever(none, &mRetriever, nullptr).retrieve3dData(mGeometry, mLastError));
  EXPECT_TRUE(mRetriever.singleFetches.empty());
  EXPECT_FALSE(QFileInfo::exists(mFolder.filePath("other.qeb")));
}

TEST_F(ExportGeometryFetch, FailsOnTheProxyOrTheTemporaryFile) {
  {
    qztest::LogCapture log;
    // Model 5 sits in the middle of the fetch order, so the failure arrives after model 3 has been
    // fetched.
    mRetriever.failures[5] = 1;
    EXPECT_FALSE(ExportGeometryRetriever(options(temporary()), &mRetriever, nullptr).retrieve3dData(mGeometry, mLastError));
    EXPECT_EQ(log.count("Network error: cannot retrieve geometry from proxy"), 1);
    EXPECT_EQ(mLastError, "Network error: cannot retrieve geometry from proxy");
  }
  // Two different failures: under /proc no file can be created, so opening fails, while /dev/full
  // opens normally and refuses the data with a disk-full error.
  const struct {
    std::string path;
    std::string line;
  } files[] = {{"/proc/no-such-folder/temp.qeb", "Fail to open temporary file /proc/no-such-folder/temp.qeb"},
               {"/dev/full", "Fail to write temporary file /dev/full"}};
  for (const auto& f : files) {
    qztest::LogCapture log;
    EXPECT_FALSE(ExportGeometryRetriever(options(f.path), &mRetriever, nullptr).retrieve3dData(mGeometry, mLastError));
    EXPECT_EQ(log.count(f.line), 1) << f.path;
  }
}

TEST_F(ExportGeometryFetch, SimplifiesOnlyWhenAsked) {
  // Simplification reads the geometry pointers that this call stores in the map.
  ASSERT_TRUE(ExportGeometryRetriever(options(temporary()), &mRetriever, nullptr).retrieve3dData(mGeometry, mLastError));
  EXPECT_TRUE(ExportGeometryRetriever(options(temporary()), &mRetriever, nullptr).simplifyGeometry(mGeometry, mLastError));
  EXPECT_EQ(mGeometry[5].geometry->getMetadata(qz::qzInstanceCounterMetadata::MetadataTypeId), nullptr) << "ratio 0";

  ExportGeometryRetriever::Options half = options(temporary());
  half.simplification = 0.5f;
  EXPECT_TRUE(ExportGeometryRetriever(half, &mRetriever, nullptr).simplifyGeometry(mGeometry, mLastError));
  // The counter metadata is attached only by a simplification that really ran, so its absence
  // above and presence here tell the two cases apart.
  const auto* count = dynamic_cast<const qz::qzInstanceCounterMetadata*>(
      mGeometry[5].geometry->getMetadata(qz::qzInstanceCounterMetadata::MetadataTypeId).get());
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->getNoInstances(), 2u) << "the source model's two leaves";
  // A parent left over would mean the node still hangs in a scene built for the simplification.
  EXPECT_EQ(mGeometry[5].geometry->getParent(), nullptr) << "back with its entry";
}

} // namespace
