/*
 * Saves scenes through chains of compressing and ciphering stages and loads them back, and checks
 * the build description and the library's counted start and stop next to that. A round trip
 * configures a writer with a level, a key and a vector, saves to a file or a string, then loads
 * with a separate reader whose constructor flags pick its stages. Readers that decipher get the
 * writer's key but a raw level, since a load must not depend on the level. A test that saves holds
 * a test registry for its whole run.
 */
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofDMUInfo.h>

#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <HttpKit/HttpKitInit.h>
#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzUniversalStream.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using of::ofBuildProperties;
using of::UniversalQebDriver;
using qztest::LogCapture;

// The writers that encipher and the readers that decipher share these two 16-byte values, so a
// refused load is down to a stage it lacks or to the bytes it is given, not to a differing key.
const std::vector<std::uint8_t> kKey(16, 0x2A);
const std::vector<std::uint8_t> kIv(16, 0x07);

// The id is pasted into the JSON text as it stands, so a caller must pass it already escaped: two
// backslashes in the text reach the build id as one. A text that does not parse fails the test,
// but the properties are still returned.
ofBuildProperties withBuildId(const std::string& id) {
  ofBuildProperties properties;
  EXPECT_TRUE(properties.initFromJson(std::string(R"({"buildid":")") + id + "\"}"));
  return properties;
}

// The base folder and the build id are the arguments left open because they decide the cache
// folder: "/cache" and "42" give "/cache/42". Neighbouring arguments differ in value, so that two
// strings or the key and the vector swapped on the way in would show.
of::ofDMUInfo description(const std::string& base, const std::string& buildId) {
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Distant, "7.0", "proxy.example", 8080, {"a b", "c"},
                       withBuildId(buildId), "/data/netdata", base, kKey, kIv);
}

} // namespace

TEST(DMUInfo, DefaultsArgumentOrderAndMoves) {
  const of::ofDMUInfo empty;
  EXPECT_EQ(empty.getDataLocation(), of::ofDMUInfo::GDL_Undefined);
  EXPECT_EQ(empty.getHttpPort(), 0u);
  EXPECT_TRUE(empty.getHttpServerHost().empty());
  EXPECT_TRUE(empty.getLocalCacheKey().empty());
  // With an empty base and an empty build id the separator alone is left. A refused build id
  // answers an empty string instead, so the two cases can be told apart.
  EXPECT_EQ(empty.getBuildLocalCacheFolderUtf8(), "/");

  of::ofDMUInfo source = description("/cache", "42");
  EXPECT_EQ(source.getServerVersion(), "7.0");
  EXPECT_EQ(source.getHttpServerHost(), "proxy.example");
  EXPECT_EQ(source.getBuildLocalCacheFolderUtf8(), "/cache/42");

  // The source is read after the move on purpose, for its state is pinned too: strings and vectors
  // must come out empty, while the location, the port and the build properties keep their values,
  // so the build id still reads "42".
  const of::ofDMUInfo moved(std::move(source));
  EXPECT_EQ(moved.getHttpNonEncodedBaseUrl(), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(moved.getLocalCacheIVector(), kIv);
  EXPECT_TRUE(source.getHttpServerHost().empty());
  EXPECT_TRUE(source.getHttpNonEncodedBaseUrl().empty());
  EXPECT_TRUE(source.getLocalBaseCacheFolderUtf8().empty());
  EXPECT_TRUE(source.getLocalCacheKey().empty());
  EXPECT_EQ(source.getDataLocation(), of::ofDMUInfo::GDL_Distant);
  EXPECT_EQ(source.getHttpPort(), 8080u);
  EXPECT_EQ(source.getBuildProperties().getBuildId(), "42");
}

// The build id becomes one folder name under the base. One that would name the base itself, its
// parent or a nested path must give an empty folder, and building the description and asking for
// the folder must log a single line between them.
TEST(DMUInfo, BuildIdsThatLeaveTheCacheFolderAreRefused) {
  // As JSON texts: the backslash is escaped there.
  for (const std::string id : {".", "..", "a/b", "..\\\\x"}) {
    SCOPED_TRACE(id);
    LogCapture log;
    EXPECT_EQ(description("/cache", id).getBuildLocalCacheFolderUtf8(), "");
    EXPECT_EQ(log.lines().size(), 1u);
  }
  // Three dots are an ordinary folder name, so the refusal may not rest on a leading dot or on
  // finding ".." somewhere in the id.
  EXPECT_EQ(description("/cache", "...").getBuildLocalCacheFolderUtf8(), "/cache/...");
}

TEST(DecoderChain, CompressionMethodsAndSaveChains) {
  // The type values are written as literals because the save chain is compared as a list of these
  // same numbers further down: a renumbering has to show up here.
  EXPECT_EQ(UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CL_Raw), 257);
  EXPECT_EQ(UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CL_Zip), 258);
  EXPECT_EQ(UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CL_Lzma), 259);
  {
    LogCapture log;
    // An unknown level is no failure: it falls back to the 257 of CL_Raw, and the one critical
    // message is the only sign of it.
    EXPECT_EQ(UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CL_Invalid), 257);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, "Unmanaged Compression level enum 3 default to CL_Raw");
    EXPECT_EQ(log.lines()[0].type, qz::CRITICAL);
  }
  UniversalQebDriver driver(0x5C);
  auto& stream = driver.editUniversalMeshDriver()->editStream();
  // A raw level with no key needs no stage, so the chain stays empty.
  driver.configureUniversalDriver(ofBuildProperties::CL_Raw, {}, {});
  EXPECT_TRUE(stream.getSaveDelegableChain().empty());
  // Zip brings in its own 258, as converted above, and the key adds 513 after it; the order of the
  // two is part of what is checked.
  driver.configureUniversalDriver(ofBuildProperties::CL_Zip, kKey, kIv);
  EXPECT_EQ(stream.getSaveDelegableChain(), (qz::qzUniversalStream::tTypes{258, 513}));
  // Both accessors must answer one object: the tests save and load through the first, while the
  // chain read above belongs to the second.
  EXPECT_EQ(driver.editMeshDriver(), driver.editUniversalMeshDriver());
}

TEST(DecoderChain, EncipheredLzmaFileNeedsTheDecipherer) {
  livegentest::Registry registry;
  qztest::ScopedTempDir folder;
  const std::string path = folder.file("scene.qub");
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName("enciphered");
  {
    // The constructor flags say which stages the driver has at hand; the level and the key given
    // next put them into the save chain. The writer ends with this scope, so the reader cannot
    // lean on its state.
    UniversalQebDriver writer(UniversalQebDriver::Compressors | UniversalQebDriver::Cipherer);
    writer.configureUniversalDriver(ofBuildProperties::CL_Lzma, kKey, kIv);
    ASSERT_TRUE(writer.editMeshDriver()->saveMeshes({node.get()}, path, nullptr, {}, false));
  }
  qz::qzCatalog<qz::qzImage> images("images");
  qz::qzCoreMeshDriver::tObjects out;
  {
    UniversalQebDriver reader(0x5C);
    // The level is raw although the file is Lzma. Only the key and the vector have to match those
    // of the save.
    reader.configureUniversalDriver(ofBuildProperties::CL_Raw, kKey, kIv);
    ASSERT_TRUE(reader.editMeshDriver()->loadMeshes(out, path, nullptr, {}, images));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(static_cast<qz::qzNode*>(out[0].get())->GetName(), "enciphered");
  }
  LogCapture quiet;
  // This driver can decompress but has no decipherer and is given no key, so the file that has
  // just loaded must now be refused.
  UniversalQebDriver decompressOnly(UniversalQebDriver::DeCompressors);
  out.clear();
  EXPECT_FALSE(decompressOnly.editMeshDriver()->loadMeshes(out, path, nullptr, {}, images));
}

TEST(DecoderChain, EncipheredSceneOverSeveralReadBlocksLoadsWholeAndItsCutsFail) {
  livegentest::Registry registry;
  // Thousands of small records: the deciphered payload is read in blocks.
  qz::qzPointer<qz::qzNode> scene = new qz::qzNode();
  scene->SetName("root");
  for (int i = 0; i < 4000; ++i) {
    qz::qzPointer<qz::qzNode> child = new qz::qzNode();
    child->SetName("child " + std::to_string(i));
    scene->attachChild(child.get());
  }
  std::string bytes;
  {
    UniversalQebDriver writer(UniversalQebDriver::Cipherer);
    writer.configureUniversalDriver(ofBuildProperties::CL_Raw, kKey, kIv);
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    ASSERT_TRUE(writer.editMeshDriver()->saveMeshes({scene.get()}, device, nullptr, {}, false));
  }
  // Guards the cuts below. The furthest one counted from the front is 2 * 65536 + 48 = 131120
  // bytes; in a shorter container substr would hand back everything and the load would rightly
  // succeed.
  ASSERT_GT(bytes.size(), 3 * 65536u);
  UniversalQebDriver reader(UniversalQebDriver::DeCipherer);
  reader.configureUniversalDriver(ofBuildProperties::CL_Raw, kKey, kIv);
  qz::qzCatalog<qz::qzImage> images("images");
  // The input comes by value, so each load works on its own copy and the saved bytes stay whole
  // for the next cut.
  const auto load = [&](std::string input, qz::qzCoreMeshDriver::tObjects& out) {
    qz::qzIoDeviceByteContainer<std::string> device(input);
    return reader.editMeshDriver()->loadMeshes(out, device, nullptr, {}, images);
  };
  qz::qzCoreMeshDriver::tObjects out;
  ASSERT_TRUE(load(bytes, out));
  ASSERT_EQ(out.size(), 1u);
  // Counting the roots would not notice a child lost or damaged where two blocks meet, so the
  // whole graph is compared with the one saved.
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  EXPECT_TRUE(comparer.equals(scene.get(), out[0].get(), differences));
  // Cuts around where the first blocks of deciphered payload end, and at the
  // last bytes.
  LogCapture quiet;
  std::vector<std::size_t> cuts;
  // Each edge gives 97 lengths, 65488 to 65584 for the first, so the test need not know exactly
  // where a block ends inside the container.
  for (const std::size_t edge : {std::size_t(65536), std::size_t(2 * 65536)})
    for (std::size_t at = edge - 48; at <= edge + 48; ++at) cuts.push_back(at);
  // Counting starts at 1 because 0 would be the whole container, which loads.
  for (std::size_t back = 1; back <= 33; ++back) cuts.push_back(bytes.size() - back);
  for (const std::size_t length : cuts) {
    SCOPED_TRACE(length);
    // A new list for each cut: a failed load must leave it empty, even when many records before
    // the cut could be read.
    qz::qzCoreMeshDriver::tObjects none;
    EXPECT_FALSE(load(bytes.substr(0, length), none));
    EXPECT_TRUE(none.empty());
  }
}

TEST(DecoderChain, ZipEncipheredGeometryPastAGibibyteSavesAndLoadsBack) {
  // The local cache's low definition model: one geometry whose vertex
  // record is written in a single piece, here 1 GiB and 32 KiB, Zip and
  // enciphered into a real file.
  livegentest::Registry registry;
  qztest::ScopedTempDir folder;
  const std::string path = folder.file("lowDef.qub");
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  layout.SetTCoordChannels(0, 1);
  // At 32 bytes a vertex this is 33554432 + 1024 = 33555456 vertices, or 1073774592 bytes. The
  // division is done in 64 bits and the result still fits the int that the vertex buffer takes.
  const int count = int((std::uint64_t(1) << 30) / std::uint64_t(layout.GetChannelQuantityByte())) + 1024;
  const int last = count - 1;
  const auto vertexAt = [](qz::qzVertexBuffer& v, int k) {
    return v.getDataByte() + std::size_t(k) * std::size_t(v.GetVertexSizeByte());
  };
  const float marks[][3] = {{1, 2, 3}, {-4, 5, 6}, {7, 8, -9}};
  // The marks sit in the first, middle and last vertex, with zeros elsewhere, so a record that is
  // cut short or shifted is noticed without comparing a whole gigabyte.
  const int markedAt[] = {0, count / 2, last};
  {
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, count);
    ASSERT_NE(vertices->getDataByte(), nullptr);
    ASSERT_GT(std::uint64_t(vertices->GetChannelQuantityByte()), std::uint64_t(1) << 30);
    std::memset(vertices->getDataByte(), 0, std::size_t(vertices->GetChannelQuantityByte()));
    for (int i = 0; i < 3; ++i) std::memcpy(vertexAt(*vertices, markedAt[i]), marks[i], sizeof marks[i]);
    // The indices are the numbers of the marked vertices. The last, 33555455, does not fit 16
    // bits, hence the 32-bit type.
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
    std::copy(std::begin(markedAt), std::end(markedAt), indices->getData());
    qz::qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(vertices.get(), indices.get());
    // Gives up the test's own reference, so the end of the scope frees the gigabyte with the
    // geometry before the load builds another.
    vertices = nullptr;
    UniversalQebDriver writer(UniversalQebDriver::Compressors | UniversalQebDriver::Cipherer);
    writer.configureUniversalDriver(ofBuildProperties::CL_Zip, kKey, kIv);
    ASSERT_TRUE(writer.editMeshDriver()->saveMeshes({geometry.get()}, path, nullptr, {}, false));
  }
  UniversalQebDriver reader(UniversalQebDriver::DeCompressors | UniversalQebDriver::DeCipherer);
  reader.configureUniversalDriver(ofBuildProperties::CL_Raw, kKey, kIv);
  qz::qzCatalog<qz::qzImage> images("images");
  qz::qzCoreMeshDriver::tObjects out;
  ASSERT_TRUE(reader.editMeshDriver()->loadMeshes(out, path, nullptr, {}, images));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0]->IsDerived(qz::qzGeometry::TYPE));
  auto* loaded = static_cast<qz::qzGeometry*>(out[0].get());
  qz::qzVertexBuffer& vertices = *loaded->getVertexBuffer();
  // Must hold before the marks are compared, as the last one would otherwise be read past the end
  // of a shorter buffer.
  ASSERT_EQ(vertices.GetVertexQuantity(), count);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(vertexAt(vertices, markedAt[i]), marks[i], sizeof marks[i]), 0) << markedAt[i];
  ASSERT_EQ(loaded->getIndexBuffer()->GetIndexQuantity(), 3);
  EXPECT_TRUE(std::equal(std::begin(markedAt), std::end(markedAt), loaded->getIndexBuffer()->getData()));
}

TEST(DecoderChain, RegisteredDriverLivesAsLongAsTheObject) {
  livegentest::Registry registry;
  // The manager is a single instance that may already exist when this test runs, so it is
  // destroyed at the end only if it was created here.
  const bool own = !qz::qzIoManager::exists();
  if (own) qz::qzIoManager::createInstance();
  // Kept as a reference: the list has to show a driver that is added, and then removed, after this
  // line.
  const auto& drivers = qz::qzIoManager::get().getMeshManager().getAllDrivers();
  qz::qzCoreMeshDriver* registered = nullptr;
  {
    UniversalQebDriver driver(UniversalQebDriver::RegisterInIoManager);
    registered = driver.editMeshDriver();
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), registered), drivers.end());
  }
  // The driver is gone by now. The pointer serves only as an address to search for and must not be
  // followed.
  EXPECT_EQ(std::find(drivers.begin(), drivers.end(), registered), drivers.end());
  if (own) qz::qzIoManager::destroyInstance();
}

TEST(LibraryStart, CountedStartAndStopWithCertificateChecks) {
  of::initializeZeRirAro();
  of::initializeZeRirAro();
  EXPECT_TRUE(qz::IsHttpKitInitialized());
  EXPECT_TRUE(qz::IsVerifySSLCertByDefault());
  of::terminateZeRirAro();
  EXPECT_TRUE(qz::IsHttpKitInitialized());
  of::terminateZeRirAro();
  EXPECT_FALSE(qz::IsHttpKitInitialized());

  // A stray stop leaves the next start working.
  of::terminateZeRirAro();
  // Had the stray stop taken the count to -1, this start would only bring it back to 0 and the kit
  // would stay off.
  of::initializeZeRirAro();
  EXPECT_TRUE(qz::IsHttpKitInitialized());
  of::terminateZeRirAro();
  EXPECT_FALSE(qz::IsHttpKitInitialized());

  const auto folders = of::getQzMeshDriversDefFilesFolders();
  ASSERT_EQ(folders.size(), 4u);
  // "/resources" has 10 characters and "/../resources" 13. With both endings cut off, the first
  // and the last folder must share the same base.
  EXPECT_EQ(folders[0].substr(folders[0].size() - 10), "/resources");
  EXPECT_EQ(folders[1], folders[0]);
  EXPECT_EQ(folders[3].substr(folders[3].size() - 13), "/../resources");
  EXPECT_EQ(folders[3].substr(0, folders[3].size() - 13), folders[0].substr(0, folders[0].size() - 10));
}

TEST(LibraryStart, StartAndStopAroundTheTestRegistry) {
  // The test registry and the library share the scene registry: whichever
  // nesting, the library's stop finds it and the metadata factory goes.
  of::initializeZeRirAro();
  { livegentest::Registry registry; }
  ASSERT_NE(qz::qzRttiInterface::GetFactory(of::SourceModelPsMetadata::TYPE.GetName()), nullptr);
  of::terminateZeRirAro();

  {
    // Held by pointer so that the registry can end between the library's start and its stop: the
    // two overlap here instead of one enclosing the other.
    auto registry = std::make_unique<livegentest::Registry>();
    of::initializeZeRirAro();
    registry.reset();
    ASSERT_NE(qz::qzRttiInterface::GetFactory(of::SourceModelPsMetadata::TYPE.GetName()), nullptr);
    of::terminateZeRirAro();
  }

  livegentest::Registry registry;
  of::initializeZeRirAro();
  of::terminateZeRirAro();
  // The test registry is still alive at this point, yet the library's stop must have taken the
  // metadata factory away.
  EXPECT_EQ(qz::qzRttiInterface::GetFactory(of::SourceModelPsMetadata::TYPE.GetName()), nullptr);
}
