// Writes the seeds of the progressive-geometry harness: streams of
// geometries with built (and moved) sequences, each file the harness's
// selector byte (the version index of SimplificationGeometryFuzz.cpp) and
// the saved stream. Run by hand when the writer changes:
//   qzMeshLibFuzzSimplificationSeeds geometry/mesh/fuzz/corpus/simplification
#include "MeshProcessingTestMeshes.h"
#include "StreamTestSupport.h"

#include <qzMeshLib/qzMeshLibInit.h>
#include <qzMeshLib/qzSimplificationGeometry.h>

#include <qzSceneGraph/qzSceneGraphInit.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace meshtest;

void write(const std::string& folder, const char* name, char selector, qz::qzStreamVersion version,
           qz::qzRttiInterface* root) {
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(root);
  std::ofstream(folder + "/" + name, std::ios::binary) << selector << qztest::saveToString(stream);
}

qz::qzPointer<qz::qzSimplificationGeometry> built(const tSoup& soup, const qz::qzAttributes& layout,
                                                  float pairDistance, float ratio) {
  const auto mesh = makeMesh(soup.positions, soup.triangles, layout);
  qz::qzPointer<qz::qzSimplificationGeometry> geometry =
      new qz::qzSimplificationGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
  geometry->initializeSimplification(pairDistance, nullptr);
  geometry->setSimplificationRatio(ratio);
  return geometry;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  qz::initializeQzSceneGraph();
  qz::initializeQzMeshLibrary();
  write(folder, "sphere-moved-v6.32", 0, {6, 32}, built(cubeSphere(2), withNormalsAndColour(), 0.0f, 0.4f).get());
  write(folder, "sheets-paired-v6.0", 1, {6, 0}, built(twoSheets(2, 0.05f), positionsOnly(), 0.1f, 0.5f).get());
  write(folder, "sphere-v5.20", 2, {5, 20}, built(cubeSphere(1), withNormalsAndColour(), 0.0f, 1.0f).get());
  qz::terminateQzMeshLibrary();
  qz::terminateQzSceneGraph();
  return 0;
}
