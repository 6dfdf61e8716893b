// The filter-tree fuzz harness over its seed corpus and over seeds with
// bytes changed at random, so that the dev and asan runs exercise it too.

#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int FilterTreeFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<QByteArray> Seeds() {
  std::vector<QByteArray> seeds;
  const QDir folder(QStringLiteral(QZ_FILTER_FUZZ_CORPUS));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::ReadOnly)) seeds.push_back(file.readAll());
  }
  return seeds;
}

int ReadTree(const QByteArray& input) {
  return FilterTreeFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                static_cast<std::size_t>(input.size()));
}

} // namespace

TEST(FilterTreeFuzz, SeedsAndMutatedSeeds) {
  querytest::EnsureApplication();
  const std::vector<QByteArray> seeds = Seeds();
  ASSERT_EQ(seeds.size(), 4u);
  std::mt19937 random(89);
  // Changes that keep the JSON readable often enough: digits, quotes,
  // brackets and the first letters of the literals swapped for one another.
  const char replacements[] = "0123456789\"[]{}:,tfn-.e";
  for (const QByteArray& seed : seeds) {
    ASSERT_EQ(ReadTree(seed), 0);
    for (int round = 0; round < 400; ++round) {
      QByteArray input = seed;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < changes; ++i)
        input[static_cast<int>(random() % input.size())] =
            replacements[random() % (sizeof replacements - 1)];
      ASSERT_EQ(ReadTree(input), 0) << input.constData();
    }
  }
}
