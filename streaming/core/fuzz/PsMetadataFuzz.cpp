// Reads an arbitrary byte string as the body of a product-structure record
// (after its metadata part), then saves what loaded and rebuilds it against
// two small meshes, one with 16-bit and one with 32-bit indices. Whatever the
// input, loading ends cleanly, a loaded record saves to GetDiskUsed bytes
// that load back equal, and the rebuild never reads outside a mesh.

#include "FuzzSupport.h"
#include "LiveGenTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  static const bool registered = [] {
    of::SourceModelPsMetadata::RegisterFactory();
    return true;
  }();
  (void)registered;
  static const qz::qzPointer<qz::qzGeometry> meshes[] = {
      new qz::qzGeometry(livegentest::vertices(livegentest::line(8)), livegentest::indices({0, 1, 2, 5, 6, 7}, false)),
      new qz::qzGeometry(livegentest::vertices(livegentest::line(5)), livegentest::indices({4, 3, 2, 1, 0, 4})),
  };

  qztest::Bytes objectPart;
  objectPart.str("").u32(0);
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string record = qztest::frameRecord(of::SourceModelPsMetadata::TYPE.GetName(), objectPart.data + body);
  const qz::qzStreamVersion version = qz::qzStreamVersion::Output();
  {
    qz::qzBaseStream stream;
    stream.SetVersion(version);
    if (stream.Load(record.data(), record.size()) && stream.GetObjectCount() == 1) {
      auto* ps = static_cast<of::SourceModelPsMetadata*>(stream.GetObjectAt(0));
      const std::string saved = qztest::saveAlone(ps, version);
      if (saved.empty()) std::abort();
      const auto back = qztest::loadAlone(saved, version);
      if (!back || !ps->Equals(back.get())) std::abort();
      qz::qzPointer<qz::qzNode> out;
      ps->rebuildOriginalPs({meshes[0].get(), meshes[1].get()}, out);
    }
  }
  qztest::fuzzCheckNothingLeft();
  return 0;
}
