// Reads an arbitrary byte string as the body of a shader metadata record
// (what follows its key) in a 6.32 stream: the load must end without
// touching memory it does not own or allocating what the bytes do not hold,
// a record that loads saves to bytes that load back equal, and nothing is
// left behind.

#include "FuzzSupport.h"

#include <qzRendering/qzShaderMetadata.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  [[maybe_unused]] static const int factory = (qz::qzShaderMetadata::RegisterFactory(), 0);
  const qz::qzStreamVersion version(6, 32);
  const std::string bytes = qztest::frameRecord(qz::qzShaderMetadata::TYPE.GetName(),
                                                std::string(reinterpret_cast<const char*>(data), size));
  {
    qz::qzBaseStream stream;
    stream.SetVersion(version);
    if (stream.Load(bytes.data(), bytes.size()) && stream.GetObjectCount() == 1) {
      const qz::qzRttiInterface* record = stream.GetObjectAt(0);
      const auto back = qztest::loadAlone(qztest::saveAlone(stream.GetObjectAt(0), version), version);
      if (!back || !record->Equals(back.get())) std::abort();
    }
  }
  qztest::fuzzCheckNothingLeft();
  return 0;
}
