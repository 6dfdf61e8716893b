// Writes the pack reader's seeds with the pack writer: a few JSON documents
// under each compression the packs use (none, zlib, LZMA, brotli, gzip).
// Run by hand when the writer changes:
//   MigrationEngineFuzzSeeds migration/engine/fuzz/corpus-pack
#include <MigrationEngine/JsonDocumentPackWriter.h>

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeCompress();
  const std::string folder = argv[1];
  const std::string documents[] = {
      R"({"_id":"part-1","type":"part","name":"Bolt M8","children":[]})",
      R"({"_id":"assembly","type":"assembly","children":["part-1","part-2"],"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1]})",
      R"({"_id":"part-2","_rev":"3-abc","attachments":{"a.png":{"length":12}},"text":"\u00e9t\u00e9"})",
  };
  bool ok = true;
  for (const auto& [kind, name] : {std::pair{257, "stored"}, std::pair{258, "zlib"}, std::pair{259, "lzma"},
                                   std::pair{260, "brotli"}, std::pair{261, "gzip"}}) {
    kv::JsonDocumentPackWriter writer;
    const std::string path = folder + "/pack-" + name;
    ok = writer.initJsonDocumentPack(path, kind, 1) && ok;
    for (const std::string& document : documents) ok = writer.addDocument(document.data(), document.size()) && ok;
    ok = writer.closeJsonDocumentPack() && ok;
  }
  qz::terminateCompress();
  qz::terminateQzSystem();
  if (!ok) std::fprintf(stderr, "a pack could not be written\n");
  return ok ? 0 : 1;
}
