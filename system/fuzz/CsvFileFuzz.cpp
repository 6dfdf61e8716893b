// Parses arbitrary bytes as a CSV file, in small chunks, with the delimiters,
// typing and chunk size chosen by the first bytes. A parse must end with
// success or an error text, never a crash, and chunked parsing must reach
// the end of the file.

#include <qzSystem/qzCsvFileReader.h>

#include "QzFuzzScratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& scratchFile() {
  static const std::string path = qzfuzz::ScratchFolder() + "/qzfuzzcsv";
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 3, static_cast<std::streamsize>(size - 3));
  }
  static const char kDelimiters[] = {',', ';', '\t', '|', '"', '\''};
  qz::qzCsvFileReader reader((data[0] & 1) != 0);
  reader.setColumnDelimiter(kDelimiters[(data[0] >> 1) % sizeof(kDelimiters)]);
  reader.setStringDelimiter(kDelimiters[data[1] % sizeof(kDelimiters)]);
  reader.setFileName(scratchFile());
  bool finished = false;
  bool ok = reader.parseFirst(finished, 1 + data[2] % 4);
  std::size_t rounds = 0;
  while (ok && !finished) {
    ok = reader.parseNext(finished, (data[2] & 0x80) != 0, 1 + data[2] % 4);
    if (++rounds > size + 2) std::abort(); // every round consumes a row
  }
  if (!ok && reader.getLastError().empty()) std::abort();
  return 0;
}
