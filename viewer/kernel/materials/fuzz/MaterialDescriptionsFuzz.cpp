// Arbitrary bytes as a description file (long lines, bad UTF-8, stray ';')
// over a few library names: the reader must only rename known entries.

#include <KalKernel/kalMaterialDescriptions.h>

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<QString> entries = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Steel_01")};
  std::map<QString, unsigned> names;
  for (unsigned i = 0; i < entries.size(); ++i) names.emplace(entries[i], i);
  QBuffer device;
  device.setData(reinterpret_cast<const char*>(data), int(size));
  if (!kal::readMaterialDescriptions(device, names, [&](unsigned index, const QString& name) {
        if (index >= entries.size()) std::abort();
        entries[index] = name;
      }))
    std::abort();
  // Re-keying keeps one key per entry.
  if (names.size() > entries.size()) std::abort();
  return 0;
}
