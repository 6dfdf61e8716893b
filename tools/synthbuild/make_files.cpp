// The file part of a synthetic build: writes into a folder the "high" pack
// of the source models' container streams ("high_<k>.bin"), the
// low-definition geometry "ld.ofgeom", one container per model
// ("<build id>.qub", seeds for the geometry harness) and the SQL of their
// source-model rows ("sourcemodels.sql", for a build database).
//
//   synthbuild_files <folder> [models (default 20)] [pack file limit in bytes]

#include <LiveGenCore/UniversalQebDriver.h>

#include "SynthBuildFiles.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzDirUtils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [models] [pack file limit]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const unsigned long count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20;
  const unsigned long long limit = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0x7FFFFFFF;
  if (count == 0 || count > 100000 || limit < 8192 || !qz::qzDirUtils::MkpathUtf8(folder)) {
    std::fprintf(stderr, "bad arguments or folder\n");
    return 2;
  }
  of::initializeZeRirAro();
  // The scene graph registers no stream classes of its own yet.
  qz::qzNode::RegisterFactory();
  qz::qzTriMesh::RegisterFactory();
  qz::qzVertexBuffer::RegisterFactory();
  qz::qzIndexBuffer::RegisterFactory();
  const auto models = livegentest::synthModels(std::uint32_t(count));
  std::map<std::uint32_t, std::vector<char>> packed;
  bool ok = livegentest::writeHighPack(folder, models, limit, &packed) &&
            livegentest::writeLowDefinition(folder, models);
  for (const auto& [buildId, qub] : packed) {
    std::ofstream file(folder + "/" + std::to_string(buildId) + ".qub", std::ios::binary | std::ios::trunc);
    ok = file.write(qub.data(), std::streamsize(qub.size())).good() && ok;
  }
  std::ofstream sql(folder + "/sourcemodels.sql", std::ios::trunc);
  ok = (sql << livegentest::sourceModelsSql(models) << "\n").good() && ok;
  of::terminateZeRirAro();
  if (!ok) std::fprintf(stderr, "could not write every file into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
