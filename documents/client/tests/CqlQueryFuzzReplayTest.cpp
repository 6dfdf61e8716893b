// The query-translation fuzz harness over its seeds, over every prefix of
// each seed (a query holding every construct, a definition, highlighting
// input), and over seeds with bytes changed at random.

#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int CqlQueryFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Translate(const QByteArray& input) {
  return CqlQueryFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                              static_cast<std::size_t>(input.size()));
}

TEST(CqlQueryFuzz, SeedsTheirPrefixesAndMutations) {
  querytest::EnsureApplication();
  std::vector<QByteArray> seeds;
  const QDir folder(QStringLiteral(QZ_CQL_FUZZ_CORPUS));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::ReadOnly)) seeds.push_back(file.readAll());
  }
  ASSERT_EQ(seeds.size(), 6u);
  std::mt19937 random(90);
  for (const QByteArray& seed : seeds) {
    for (int length = 0; length <= seed.size(); ++length) EXPECT_EQ(Translate(seed.left(length)), 0);
    for (int round = 0; round < 200; ++round) {
      QByteArray mutated = seed;
      for (int change = 0; change < 3; ++change)
        mutated[static_cast<int>(random() % static_cast<unsigned>(mutated.size() - 1)) + 1] =
            static_cast<char>(random() % 256);
      EXPECT_EQ(Translate(mutated), 0);
    }
  }
}

} // namespace
