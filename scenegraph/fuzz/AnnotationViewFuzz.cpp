// Reads an arbitrary byte string as the body of an annotation view record
// (after its key): the first byte picks the stream version, the harness
// puts the record's frame in front. Whatever the input, the load ends
// without touching memory it does not own and frees everything.

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const qz::qzStreamVersion kVersions[] = {{6, 13}, {6, 14}, {6, 15}, {6, 17}, {6, 22}, {6, 27}, {6, 32}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string record = qztest::frameRecord(qz::qzAnnotationView::TYPE.GetName(), body);

  qz::qzBaseStream stream;
  stream.SetVersion(kVersions[data[0] % std::size(kVersions)]);
  if (stream.Load(record.data(), record.size()) && stream.GetObjectCount() == 1) {
    // What was read must measure and write itself consistently.
    qz::qzBaseStream again;
    again.SetVersion(qz::qzStreamVersion::Output());
    again.InsertTopLevel(stream.GetObjectAt(0));
    char* buffer = nullptr;
    std::uint64_t written = 0;
    if (!again.Save(buffer, written)) std::abort();
    delete[] buffer;
  }
  return 0;
}
