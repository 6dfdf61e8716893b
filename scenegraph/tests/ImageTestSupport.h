#pragma once

// The registry of the image, texture and render-state tests, a hardware
// renderer that only holds the shared texture map (the GPU side exists only
// in the rendering libraries), and scene files written to a private folder.

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzDynamicTexture.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qztest {

/// The scene registry, the loader's builder registry and the request
/// builders of the image and texture classes, as library initialisation
/// leaves them.
struct ImageRegistry : SceneRegistry {
  ImageRegistry() {
    qz::qzDynamicLoadingResource::CreateLoadPolicies();
    qz::qzImage::RegisterRequests();
    qz::qzMipMapImage::RegisterRequests();
    qz::qzTexture::RegisterRequests();
    qz::qzCubeTexture::RegisterRequests();
  }
  ~ImageRegistry() { qz::qzDynamicLoadingResource::ClearLoadPolicies(); }
};

/// Installed while it lives.
class TextureMapRenderer : public NullDrawingRenderer {
public:
  TextureMapRenderer() { qz::qzRendererInterface::SetHardwareRenderer(this); }
  ~TextureMapRenderer() override { qz::qzRendererInterface::SetHardwareRenderer(nullptr); }
  void initializeHardwareRenderer() override {}
  bool loadGPUData(qz::qzDynamicLoadingResource*, bool) override { return true; }
  bool deleteGPUData(qz::qzDynamicLoadingResource*) override { return true; }
};

/// A scene file in a private temporary folder: the header of the current
/// version, then the records, so that resources saved or loaded under its
/// name point at their data blocks in it.
class ImageSceneFile {
public:
  ImageSceneFile() {
    char pattern[] = "/tmp/qzImageTest.XXXXXX";
    mFolder = ::mkdtemp(pattern);
    mPath = mFolder + "/scene.qeb";
  }
  ~ImageSceneFile() {
    ::unlink(mPath.c_str());
    ::rmdir(mFolder.c_str());
  }
  /// Writes the graph; the records stay in `records` for loads from memory.
  bool save(qz::qzRttiInterface* root) {
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    stream.setFilenameToLoad(mPath);
    stream.InsertTopLevel(root);
    records = saveToString(stream);
    std::ofstream out(mPath, std::ios::binary);
    out.write("QEB 6.32", 9);
    out << records;
    return !records.empty() && bool(out);
  }
  /// The top-level object read from the records under the file's name.
  qz::qzPointer<qz::qzRttiInterface> load() const {
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    stream.setFilenameToLoad(mPath);
    if (!stream.Load(records.data(), records.size())) return nullptr;
    return stream.GetObjectAt(0);
  }
  void remove() const { ::unlink(mPath.c_str()); }
  const std::string& path() const { return mPath; }

  std::string records;

private:
  std::string mFolder;
  std::string mPath;
};

/// Saves the graph at the current version and loads it into `reader`.
inline bool reload(qz::qzRttiInterface* root, qz::qzBaseStream& reader) {
  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);
  reader.SetVersion(qz::qzStreamVersion::Output());
  return !bytes.empty() && reader.Load(bytes.data(), bytes.size());
}

/// Pixels of an image: `count` bytes counting up from `first`, in a block
/// as long as the image classes allocate.
inline unsigned char* pattern(std::size_t count, unsigned char first = 0) {
  auto* bytes = new unsigned char[count + 4];
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(first + i);
  return bytes;
}

} // namespace qztest
