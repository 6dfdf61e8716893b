// A mesh far larger than the store's in-memory limit, exported with the
// out-of-core store attached: its content goes to block files, at most the
// limit of blocks stays in memory, and the file has the same bytes as
// without the store.

#include "../src/qzFbxExportContextData.h"
#include "ExportTestSupport.h"
#include "StoreTestSupport.h"

#include <qzFBX/qzFbxExportContext.h>

#include <algorithm>

namespace {

/// Looks at the store of a running export each time progress moves.
class StoreWatcher : public qz::qzProgressNotifier {
public:
  explicit StoreWatcher(qz::qzFbxExportContext& context) : mContext(context) {}
  void incrementCurrentStepProgress(double delta) override {
    qz::qzProgressNotifier::incrementCurrentStepProgress(delta);
    qzFbxPeripheral* store = qz::qzFbxExportContext::tData::Of(mContext).store.get();
    if (!store) return;
    qzFbxPeripheralAccess access(*store);
    maxInMemory = std::max(maxInMemory, access.inMemoryCount());
    maxBlocks = std::max(maxBlocks, access.blockCount());
  }
  std::size_t maxInMemory = 0;
  std::size_t maxBlocks = 0;

private:
  qz::qzFbxExportContext& mContext;
};

/// A strip of vertexCount vertices with normals and one texture-coordinate
/// set: triangles (k, k + 1, k + 2).
qz::qzPointer<qz::qzGeometry> strip(int vertexCount) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 2);
  auto* vertices = new qz::qzVertexBuffer(attributes, vertexCount);
  for (int k = 0; k < vertexCount; ++k) {
    vertices->Position3(k) = Wm4::Vector3<float>(float(k / 2), float(k % 2), float(k % 7));
    vertices->Normal3(k) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    vertices->TCoord2(0, k) = Wm4::Vector2<float>(float(k % 3), float(k % 5));
  }
  const int triangles = vertexCount - 2;
  auto* indices = new qz::qzIndexBuffer(3 * triangles, qz::qzIndexBuffer::IBT_32);
  for (int t = 0; t < triangles; ++t)
    for (int c = 0; c < 3; ++c) (*indices)[3 * t + c] = t + c;
  qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, indices);
  mesh->SetName("Big");
  return mesh;
}

} // namespace

TEST(FbxOutOfCoreExport, ALargeMeshPassesThroughTheStoreAndWritesTheSameBytes) {
  // 3.1 million vertices with a control point, a normal and a texture
  // coordinate each, and as many triangles: some 320 MB of mesh content,
  // against the store's 100 blocks of 1 MiB in memory.
  constexpr int kVertices = 3100000;
  const auto root = fbxexport::makeNode("Root", {strip(kVertices).get()});
  qztest::ScopedTempDir plainFolder, storedFolder, blocks;

  qz::qzFBXMeshDriver plain;
  qz::qzFbxExportContext plainContext(plain);
  ASSERT_TRUE(plainContext.saveScene(root.get(), nullptr, plainFolder.file("big.fbx"), nullptr));

  qz::qzFBXMeshDriver stored;
  stored.setUseOutOfCore(true);
  stored.setUtf8OutOfCoreFolder(blocks.file("store"));
  qz::qzFbxExportContext storedContext(stored);
  StoreWatcher watcher(storedContext);
  ASSERT_TRUE(storedContext.saveScene(root.get(), nullptr, storedFolder.file("big.fbx"), &watcher));

  EXPECT_GE(watcher.maxBlocks, 300u);
  EXPECT_LE(watcher.maxInMemory, 100u);
  EXPECT_GT(watcher.maxInMemory, 0u);
  // The store's folder went with the store.
  EXPECT_FALSE(std::filesystem::exists(blocks.file("store")));
  const std::string plainBytes = qztest::readFile(plainFolder.file("big.fbx"));
  EXPECT_GT(plainBytes.size(), 1000000u);
  EXPECT_TRUE(plainBytes == qztest::readFile(storedFolder.file("big.fbx")));
}
