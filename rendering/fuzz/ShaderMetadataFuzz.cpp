// Reads an arbitrary byte string as the body of a shader metadata record
// (what follows its key) in a 6.32 stream: the load must end without
// touching memory it does not own or allocating what the bytes do not hold,
// and leave nothing behind.

#include "FuzzSupport.h"

#include <qzRendering/qzShaderMetadata.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  static const bool registered = [] {
    qz::qzShaderMetadata::RegisterFactory();
    return true;
  }();
  (void)registered;
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string bytes = qztest::frameRecord(qz::qzShaderMetadata::TYPE.GetName(), body);
  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion(6, 32));
  stream.Load(bytes.data(), bytes.size());
  qztest::fuzzCheckNothingLeft();
  return 0;
}
