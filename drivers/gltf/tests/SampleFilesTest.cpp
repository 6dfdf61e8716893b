// The glTF2 sample files of assimp's test models, read through the mesh
// manager as the viewer opens local files: each loads or fails with a
// message, the ones with known content give it, and what assimp writes of
// them loads to the same triangles. Draco-compressed files decode, and Draco
// documents whose primitives do not match their decoded meshes fail cleanly.

#include "GltfTestSupport.h"

#include <qzSceneGraph/qzIoManager.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

const std::filesystem::path kModels = QZ_ASSIMP_GLTF2_MODELS;

struct Loaded {
  bool ok = false;
  std::vector<qz::qzErrorMessage> messages;
  qz::qzPointer<qz::qzScene> scene;
};

Loaded loadFile(const std::filesystem::path& path) {
  Loaded loaded;
  qz::qzPointer<qz::qzObject> object;
  loaded.ok = qz::qzIoManager::get().getMeshManager().loadMesh(object, path.string(), nullptr, {}, nullptr,
                                                              &loaded.messages);
  loaded.scene = dynamic_cast<qz::qzScene*>(object.get());
  return loaded;
}

std::size_t triangles(const qz::qzSpatial* scene) {
  std::size_t count = 0;
  for (const qz::qzGeometry* geometry : qztest::geometries(scene))
    count += std::size_t(geometry->getIndexBuffer()->GetIndexQuantity() / 3);
  return count;
}

TEST(GltfSampleFiles, EveryFileLoadsOrFailsWithAMessage) {
  int files = 0, loadedFiles = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kModels)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".gltf" && extension != ".glb") continue;
    ++files;
    const Loaded loaded = loadFile(entry.path());
    if (loaded.ok) {
      ++loadedFiles;
      EXPECT_TRUE(loaded.scene) << entry.path();
    } else {
      EXPECT_FALSE(loaded.messages.empty()) << entry.path();
    }
  }
  EXPECT_GE(files, 40);
  EXPECT_GE(loadedFiles, 30);
}

TEST(GltfSampleFiles, KnownFilesGiveTheirContent) {
  struct Case {
    const char* file;
    std::size_t geometries;
    std::size_t triangles;
  };
  const Case cases[] = {
      {"BoxTextured-glTF-Binary/BoxTextured.glb", 1, 12},
      {"BoxTextured-glTF/BoxTextured.gltf", 1, 12},
      {"BoxTextured-glTF-Embedded/BoxTextured.gltf", 1, 12},
      // Their indices reach past the vertices: the primitive is left out.
      {"IndexOutOfRange/IndexOutOfRange.gltf", 0, 0},
      {"IndexOutOfRange/AllIndicesOutOfRange.gltf", 0, 0},
      // Triangles and lines, indexed or not, some sharing index accessors:
      // the four triangle primitives (two draw their vertices in order), and
      // no line as triangles.
      {"IncorrectVertexArrays/Cube.gltf", 4, 46},
      // Nodes that are each other's child.
      {"RecursiveNodes/RecursiveNodes.gltf", 0, 0},
  };
  for (const Case& c : cases) {
    const Loaded loaded = loadFile(kModels / c.file);
    ASSERT_TRUE(loaded.ok) << c.file;
    EXPECT_EQ(qztest::geometries(loaded.scene).size(), c.geometries) << c.file;
    EXPECT_EQ(triangles(loaded.scene), c.triangles) << c.file;
  }
}

TEST(GltfSampleFiles, FilesThatAssimpWritesLoadToTheSameTriangles) {
  // A sample read by assimp and written again by its glTF2 exporters, in both
  // forms: the same instanced triangles as the original.
  qztest::ScopedTempDir folder;
  for (const char* file : {"2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "BoxTextured-glTF/BoxTextured.gltf"}) {
    const Loaded original = loadFile(kModels / file);
    ASSERT_TRUE(original.ok) << file;
    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile((kModels / file).string(), 0);
    ASSERT_TRUE(read) << file << ": " << importer.GetErrorString();
    for (const char* format : {"glb2", "gltf2"}) {
      const std::string path = folder.file(std::string("written.") + (format[2] == 'b' ? "glb" : "gltf"));
      Assimp::Exporter exporter;
      ASSERT_EQ(exporter.Export(read, format, path), AI_SUCCESS) << exporter.GetErrorString();
      const Loaded written = loadFile(path);
      ASSERT_TRUE(written.ok) << file << " as " << format;
      EXPECT_EQ(triangles(written.scene), triangles(original.scene)) << file << " as " << format;
    }
  }
}

TEST(GltfSampleFiles, DracoCompressedMeshesDecodeLikeTheirPlainTwin) {
  const Loaded plain = loadFile(kModels / "2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
  const Loaded draco = loadFile(kModels / "draco/2CylinderEngine.gltf");
  ASSERT_TRUE(plain.ok);
  ASSERT_TRUE(draco.ok) << (draco.messages.empty() ? "" : draco.messages[0].mMessage);
  EXPECT_EQ(qztest::geometries(draco.scene).size(), qztest::geometries(plain.scene).size());
  // The index counts each document declares, summed over the nodes that use
  // each mesh (the two files were not made from quite the same model).
  EXPECT_EQ(triangles(plain.scene), 121496u);
  EXPECT_EQ(triangles(draco.scene), 110336u);
}

TEST(GltfSampleFiles, DracoPrimitivesThatDoNotMatchTheirMeshFailCleanly) {
  const std::string original = qztest::readFile((kModels / "draco/2CylinderEngine.gltf").string());
  const std::string bin = qztest::readFile((kModels / "draco/2CylinderEngine.bin").string());
  ASSERT_FALSE(original.empty());
  qztest::ScopedTempDir folder;
  qztest::writeFile(folder.file("2CylinderEngine.bin"), bin);
  // Each change makes one thing that the Draco glue takes on trust wrong.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"attribute id the mesh lacks", "\"NORMAL\": 0,", "\"NORMAL\": 77,"},
      {"buffer view out of range", "\"bufferView\": 0,", "\"bufferView\": 9999,"},
      {"index accessor out of range", "\"indices\": 0,", "\"indices\": 99999,"},
      {"unknown component type", "\"componentType\": 5123", "\"componentType\": 5128"},
      {"escaped extension name", "\"KHR_draco_mesh_compression\": {", "\"KHR_draco_mesh_\\u0063ompression\": {"},
  };
  for (const Case& c : cases) {
    std::string changed = original;
    const std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    changed.replace(at, std::strlen(c.from), c.to);
    // The escape alone changes nothing: it must still load.
    const bool loads = std::string(c.what) == "escaped extension name";
    qztest::writeFile(folder.file("changed.gltf"), changed);
    const Loaded loaded = loadFile(folder.file("changed.gltf"));
    EXPECT_EQ(loaded.ok, loads) << c.what;
    if (!loads) {
      EXPECT_FALSE(loaded.messages.empty()) << c.what;
    }
  }
}

} // namespace
