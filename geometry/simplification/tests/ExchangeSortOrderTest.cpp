// The fast order of the collapse's exchange sort against the sort itself,
// on lists shaped like the rings it orders: few and many distinct keys,
// long runs of one key, and ascending and descending lists.

#include "ExchangeSortOrder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <utility>

using SingleMeshSimplification::ExchangeSortOrder;

namespace {

/// The exchange sort as the collapse states it, carrying each entry's index.
std::vector<std::uint32_t> exchangeSorted(const std::vector<std::uint32_t>& keys) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  for (std::uint32_t i = 0; i < keys.size(); ++i) items.emplace_back(keys[i], i);
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t j = i + 1; j < items.size(); ++j)
      if (items[j].first < items[i].first) std::swap(items[i], items[j]);
  std::vector<std::uint32_t> order;
  for (const auto& item : items) order.push_back(item.second);
  return order;
}

} // namespace

TEST(ExchangeSortOrder, GivesTheExchangeSortsOrderOfEqualKeys) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint32_t distinct;  // keys drawn from 0 .. distinct − 1
  };
  const Case cases[] = {
      {"one entry", 1, 1},       {"two equal keys", 2, 1},      {"a few keys", 40, 4},
      {"pairs", 200, 100},       {"many keys", 300, 280},       {"one long run", 257, 1},
      {"runs of two kinds", 500, 2}, {"a ring of high valence", 2000, 600},
  };
  std::mt19937 random(11);
  ExchangeSortOrder fast;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 20; ++trial) {
      std::uniform_int_distribution<std::uint32_t> pick(0, c.distinct - 1);
      std::vector<std::uint32_t> keys(c.size);
      for (std::uint32_t& key : keys) key = pick(random);
      ASSERT_EQ(fast.compute(keys), exchangeSorted(keys)) << "trial " << trial;
    }
  }
  std::vector<std::uint32_t> descending(300);
  std::iota(descending.rbegin(), descending.rend(), 0u);
  for (std::size_t i = 0; i < descending.size(); i += 3) descending[i] = 7;
  EXPECT_EQ(fast.compute(descending), exchangeSorted(descending));
  std::vector<std::uint32_t> ascending(300);
  std::iota(ascending.begin(), ascending.end(), 0u);
  EXPECT_EQ(fast.compute(ascending), ascending);
  EXPECT_TRUE(fast.compute({}).empty());
}
