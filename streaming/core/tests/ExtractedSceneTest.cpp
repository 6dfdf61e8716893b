// The scene a cache hit extracts is the scene that was saved: every object,
// field and array, whatever the chain of the container (clear, compressed,
// enciphered), and whichever load of one driver builds it.

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include "LiveGenTestSupport.h"
#include "SynthBuildFiles.h"

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzUniversalStream.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

using of::ofBuildProperties;
using of::UniversalQebDriver;

const std::vector<std::uint8_t> kKey(16, 7);
const std::vector<std::uint8_t> kIv(16, 3);

/// The objects under the roots as the stream saves them, each key (a saved
/// address) replaced by the number of its object in the save, followed by
/// every object's reference count: two graphs describe alike when they hold
/// the same objects with the same fields, arrays and links.
std::string describe(const std::vector<qz::qzRttiInterface*>& roots) {
  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  for (qz::qzRttiInterface* root : roots) stream.InsertTopLevel(root);
  char* saved = nullptr;
  std::uint64_t size = 0;
  const bool written = stream.Save(saved, size);
  EXPECT_TRUE(written);
  const std::unique_ptr<char[]> bytes(saved);
  std::unordered_map<std::uint64_t, int> number;
  std::string counts;
  for (int i = 0; i < stream.GetOrderedQuantity(); ++i) {
    const qz::qzRttiInterface* object = stream.GetOrderedObject(i);
    number[std::uint64_t(reinterpret_cast<std::uintptr_t>(object))] = i + 1;
    // The describing stream holds one more reference on each root.
    counts += ' ' + std::to_string(object->GetReferences() - (stream.IsTopLevel(object) ? 1 : 0));
  }
  std::string text(saved, saved == nullptr ? 0 : size);
  for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    const auto found = number.find(word);
    if (found == number.end()) continue;
    const std::uint64_t replaced = std::uint64_t(found->second);
    std::memcpy(text.data() + at, &replaced, 8);
    at += 7;
  }
  stream.RemoveAllToLevel();
  return text + " references" + counts;
}

std::string describe(const qz::qzCoreMeshDriver::tObjects& objects) {
  std::vector<qz::qzRttiInterface*> roots;
  for (const auto& object : objects) roots.push_back(object.get());
  return describe(roots);
}

/// The container of objects through the driver, as a local copy holds it.
std::vector<char> container(UniversalQebDriver& writer, const qz::qzCoreMeshDriver::tObjects& objects) {
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  EXPECT_TRUE(writer.editMeshDriver()->saveMeshes(objects, device, nullptr, {}, false));
  return bytes;
}

qz::qzCoreMeshDriver::tObjects load(UniversalQebDriver& reader, const std::vector<char>& bytes) {
  qz::qzIoDeviceByteContainerReadOnly device(bytes.data(), bytes.size());
  qz::qzCatalog<qz::qzImage> images("images");
  qz::qzCoreMeshDriver::tObjects objects;
  EXPECT_TRUE(reader.editMeshDriver()->loadMeshes(objects, device, nullptr, {}, images));
  return objects;
}

} // namespace

TEST(ExtractedScene, TheBenchmarkScenesLoadAsSavedThroughEveryChain) {
  livegentest::Registry registry;
  struct tChain {
    const char* name;
    int writer;
    ofBuildProperties::CompressionMethod level;
  };
  const tChain chains[] = {
      {"clear", UniversalQebDriver::Compressors, ofBuildProperties::CL_Raw},
      {"enciphered", UniversalQebDriver::Cipherer, ofBuildProperties::CL_Raw},
      {"compressed", UniversalQebDriver::Compressors, ofBuildProperties::CL_Lzma},
      {"compressed and enciphered", UniversalQebDriver::Compressors | UniversalQebDriver::Cipherer,
       ofBuildProperties::CL_Lzma},
  };
  for (const tChain& chain : chains) {
    SCOPED_TRACE(chain.name);
    UniversalQebDriver writer(chain.writer);
    // A key adds the cipher to the chain.
    const bool enciphered = (chain.writer & UniversalQebDriver::Cipherer) != 0;
    writer.configureUniversalDriver(chain.level, enciphered ? kKey : std::vector<std::uint8_t>(),
                                    enciphered ? kIv : std::vector<std::uint8_t>());
    // One reader for every model, as the cache keeps one: each load starts
    // from what the one before left in its stream.
    UniversalQebDriver reader(UniversalQebDriver::DeCompressors | UniversalQebDriver::DeCipherer);
    reader.configureUniversalDriver(ofBuildProperties::CL_Raw, kKey, kIv);
    // The benchmark's eight models, then a scene with no mesh and one mesh.
    std::vector<livegentest::SynthModel> models;
    for (std::uint32_t id = 1; id <= 8; ++id) models.push_back({id, id, 1, 40});
    models.push_back({9, 9, 1, 0});
    models.push_back({10, 10, 1, 1});
    for (const livegentest::SynthModel& model : models) {
      SCOPED_TRACE(model.buildId);
      const qz::qzPointer<qz::qzNode> scene = livegentest::synthScene(model);
      const qz::qzCoreMeshDriver::tObjects loaded = load(reader, container(writer, {scene.get()}));
      ASSERT_EQ(loaded.size(), 1u);
      EXPECT_EQ(describe(loaded), describe(std::vector<qz::qzRttiInterface*>{scene.get()}));
    }
  }
}

TEST(ExtractedScene, TheObjectStreamSeedsLoadAsTheyResave) {
  // Each seed's first byte picks the harness's reader and version; the
  // buffer reader's seeds hold every record kind of the scene graph.
  const qz::qzStreamVersion versions[] = {{4, 10}, {5, 19}, {5, 20}, {6, 0}, {6, 31}, {6, 32}};
  livegentest::Registry registry;
  int loadedSeeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(QZ_OBJECT_STREAM_SEEDS)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A bound saved as a legacy volume object is converted as it is read:
    // saved again, it is not the record the seed holds.
    const std::string name = file.path().filename().string();
    if (seed.empty() || (std::uint8_t(seed[0]) & 0x80) != 0 || name == "README.md" || name.rfind("legacy-", 0) == 0)
      continue;
    SCOPED_TRACE(name);
    const qz::qzStreamVersion version = versions[std::uint8_t(seed[0]) % std::size(versions)];
    qz::qzBaseStream first;
    first.SetVersion(version);
    if (!first.Load(seed.data() + 1, seed.size() - 1)) continue;
    ++loadedSeeds;
    std::vector<qz::qzRttiInterface*> roots;
    for (int i = 0; i < first.GetObjectCount(); ++i) roots.push_back(first.GetObjectAt(i));
    const std::string described = describe(roots);
    // Saved at the seed's version and loaded again by a new stream.
    qz::qzBaseStream saver(first);
    saver.SetVersion(version);
    char* saved = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(saver.Save(saved, size));
    const std::unique_ptr<char[]> bytes(saved);
    qz::qzBaseStream second;
    second.SetVersion(version);
    ASSERT_TRUE(second.Load(saved, size));
    std::vector<qz::qzRttiInterface*> again;
    for (int i = 0; i < second.GetObjectCount(); ++i) again.push_back(second.GetObjectAt(i));
    EXPECT_EQ(describe(again), described);
  }
  EXPECT_GE(loadedSeeds, 10);
}
