// Builds on the worker pool: the same hierarchy for any number of workers.
// The system library runs in full mode here, as in every program, so the
// builders of the other tests find the process-wide pool too.
#include "BVHChecks.h"
#include "qzBVHParallel.h"

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

namespace {

class FullSystem : public ::testing::Environment {
public:
  void SetUp() override { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
  void TearDown() override { qz::terminateQzSystem(); }
};

const auto* const sFullSystem = ::testing::AddGlobalTestEnvironment(new FullSystem);

/// Parts of a few hundred boxes scattered in a slab, with one dense cluster:
/// uneven subtrees, large nodes whose cheapest plane is far from the median.
bvhtest::BoxSource clusteredParts(int parts) {
  bvhtest::BoxSource source;
  std::mt19937 random(31);
  std::uniform_real_distribution<float> place(0.0f, 400.0f), height(0.0f, 40.0f), unit(0.0f, 1.0f);
  for (int p = 0; p < parts; ++p) {
    const float cx = p % 5 == 0 ? 10.0f * unit(random) : place(random), cy = place(random), cz = height(random);
    for (int t = 0; t < 250; ++t) {
      const float x = cx + 2.0f * unit(random), y = cy + 2.0f * unit(random), z = cz + 2.0f * unit(random);
      source.boxes.push_back(qzBBox::Make(x, y, z, x + 0.1f * unit(random), y + 0.1f, z + 0.1f * unit(random)));
    }
  }
  return source;
}

bool identical(const qzGenericBVH& a, const qzGenericBVH& b) {
  return a.getNoNodes() == b.getNoNodes() && a.getNodes().size() == b.getNodes().size() &&
         a.getPrimitives() == b.getPrimitives() &&
         std::memcmp(a.getNodes().data(), b.getNodes().data(), a.getNodes().size() * sizeof(qzGNode)) == 0;
}

TEST(ParallelBuild, SameHierarchyForAnyNumberOfWorkers) {
  const bvhtest::BoxSource source = clusteredParts(1200);
  const auto anyLeaf = [](const qzGenericBVH&, const qzGNode&, int) { return true; };
  const auto buildSAH = [&](qz::ConcurrentPool* pool) {
    qzGenericBVHBuilder builder(source);
    builder.setPrimitives(source);
    builder.setConcurrentPool(pool);
    qzGenericBVH bvh;
    builder.build(bvh);
    return bvh;
  };
  const auto buildLinear = [&](qz::ConcurrentPool* pool) {
    qzLinearGenericBVHBuilder builder;
    builder.setPrimitives(source);
    builder.setConcurrentPool(pool);
    qzGenericBVH bvh;
    EXPECT_TRUE(builder.build(bvh, nullptr, 20));
    return bvh;
  };
  const qzGenericBVH sah = buildSAH(nullptr), linear = buildLinear(nullptr);
  ASSERT_EQ(bvhtest::checkHierarchy(sah, source.boxes, anyLeaf), "");
  ASSERT_EQ(bvhtest::checkHierarchy(linear, source.boxes, anyLeaf), "");
  for (unsigned workers : {1u, 2u, 15u}) {
    SCOPED_TRACE(workers);
    qz::ConcurrentPool pool(workers);
    EXPECT_TRUE(identical(buildSAH(&pool), sah));
    EXPECT_TRUE(identical(buildLinear(&pool), linear));
  }
  // The process-wide pool, by default.
  qzGenericBVHBuilder builder(source);
  builder.setPrimitives(source);
  qzGenericBVH bvh;
  builder.build(bvh);
  EXPECT_TRUE(identical(bvh, sah));
}

/// Runs work on a thread of its own and waits for it at most a minute: a
/// deadlock ends the test program instead of hanging it.
void runWithin(const char* what, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within a minute\n", what);
    std::abort();
  }
  thread.join();
  done.get();
}

TEST(ParallelBuild, ConcurrentAndNestedBuildsOnOnePool) {
  // Two threads building on one pool at once, and builds started from
  // inside the pool's own jobs (those run on the job's worker): every
  // result is the hierarchy of the calling thread alone.
  const bvhtest::BoxSource source = clusteredParts(160);
  ASSERT_GE(source.boxes.size(), 32768u); // the parallel paths
  const auto build = [&](qz::ConcurrentPool* pool, bool sah) {
    qzGenericBVH bvh;
    if (sah) {
      qzGenericBVHBuilder builder(source);
      builder.setPrimitives(source);
      builder.setConcurrentPool(pool);
      builder.build(bvh);
    } else {
      qzLinearGenericBVHBuilder builder;
      builder.setPrimitives(source);
      builder.setConcurrentPool(pool);
      EXPECT_TRUE(builder.build(bvh, nullptr, 20));
    }
    return bvh;
  };
  const qzGenericBVH sah = build(nullptr, true), linear = build(nullptr, false);
  qz::ConcurrentPool pool(3);
  runWithin("two builds at once", [&] {
    std::atomic<int> faults{0};
    const auto twice = [&](bool first) {
      for (int round = 0; round < 2; ++round) {
        if (!identical(build(&pool, first), first ? sah : linear)) ++faults;
        if (!identical(build(&pool, !first), first ? linear : sah)) ++faults;
      }
    };
    std::thread other(twice, false);
    twice(true);
    other.join();
    EXPECT_EQ(faults.load(), 0);
  });
  for (qz::ConcurrentPool* outer : {&pool, &qz::concurrent::GetConcurrentPool()}) {
    runWithin("builds inside pool jobs", [&] {
      std::atomic<int> faults{0};
      // Inside the process-wide pool's jobs the builders take it by default.
      qz::ConcurrentPool* inner = outer == &pool ? &pool : nullptr;
      qzBVHDetail::forEachIndex<qzBVHDetail::NoScratch>(outer, 4, [&](std::size_t i, qzBVHDetail::NoScratch&) {
        const bool isSAH = i % 2 == 0;
        qzGenericBVH bvh;
        if (inner) {
          bvh = build(inner, isSAH);
        } else if (isSAH) {
          qzGenericBVHBuilder builder(source);
          builder.setPrimitives(source);
          builder.build(bvh);
        } else {
          qzLinearGenericBVHBuilder builder;
          builder.setPrimitives(source);
          builder.build(bvh, nullptr, 20);
        }
        if (!identical(bvh, isSAH ? sah : linear)) ++faults;
      });
      EXPECT_EQ(faults.load(), 0);
    });
  }
}

TEST(ParallelBuild, ForkedChildBuildsOnItsOwnThread) {
  // The process-wide pool's workers stay in the parent: a child forked after
  // full initialisation builds on its calling thread instead of waiting for
  // them forever.
  const bvhtest::BoxSource source = clusteredParts(160);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30); // a hang ends the child
    qzGenericBVHBuilder sah(source);
    sah.setPrimitives(source);
    qzGenericBVH bvh;
    sah.build(bvh);
    qzLinearGenericBVHBuilder linear;
    linear.setPrimitives(source);
    qzGenericBVH linearBVH;
    const bool built = linear.build(linearBVH, nullptr, 20);
    ::_exit(built && qz::concurrent::FindConcurrentPool() == nullptr && bvh.getNoNodes() > 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(qz::concurrent::FindConcurrentPool(), nullptr);
}

TEST(ParallelBuild, RadixSortsKeepTheStableOrder) {
  // Spread keys take the bucket sort, keys mostly in one top bucket the
  // digit-by-digit one; both must give the order of a stable sort.
  qz::ConcurrentPool pool(3);
  std::mt19937_64 random(37);
  for (bool spread : {true, false}) {
    SCOPED_TRACE(spread);
    const std::size_t n = 300000;
    std::vector<std::uint64_t> keys(n), keyBuffer(n);
    std::vector<std::uint32_t> values(n), valueBuffer(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t key = random() >> 24; // 40 bits, with equal keys below
      keys[i] = spread ? key & ~std::uint64_t(0xFF) : (i % 10 == 0 ? key : key & 0xFFFF);
    }
    std::iota(values.begin(), values.end(), 0u);
    std::vector<std::uint32_t> expected = values;
    std::stable_sort(expected.begin(), expected.end(), [&](unsigned a, unsigned b) { return keys[a] < keys[b]; });
    std::vector<std::uint64_t> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    qzBVHDetail::bucketRadixSortPairs(&pool, keys.data(), keyBuffer.data(), values.data(), valueBuffer.data(), n, 40);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(keys, sortedKeys);
  }
}

TEST(ParallelBuild, BucketSortOverKeyShapesAndWidths) {
  // Key widths that leave the buckets' low bits an odd, an even and no
  // number of scatter passes, for 32- and 64-bit keys; buckets that hold one
  // key each, low bits that vary in one digit only, all keys equal (the
  // digit-by-digit sort); sizes at and past a power of two; values given,
  // or generated as positions.
  qz::ConcurrentPool pool(3);
  std::mt19937_64 random(41);
  struct Shape {
    const char* name;
    std::function<std::uint64_t(std::size_t, unsigned)> key;
  };
  const std::vector<Shape> shapes = {
      {"random", [&](std::size_t, unsigned bits) { return random() >> (64 - bits); }},
      {"one key per bucket",
       [&](std::size_t i, unsigned bits) {
         return (std::uint64_t(i % 256) << (bits - 8)) | (bits > 8 ? 5 : 0);
       }},
      {"low bits shared but one digit",
       [&](std::size_t i, unsigned bits) {
         return (std::uint64_t(random() % 256) << (bits - 8)) |
                (std::uint64_t((i * 7) % 3) << (bits > 20 ? 12 : 0));
       }},
      {"all equal", [&](std::size_t, unsigned bits) { return std::uint64_t(1) << (bits - 1); }},
  };
  // Below the bucket's 8 bits: whole digits (21, 34, 60), a last digit of
  // one bit (22) and widths between.
  for (unsigned bits : {8u, 19u, 21u, 22u, 30u, 32u, 34u, 60u, 64u})
    for (const Shape& shape : shapes)
      for (std::size_t n : {std::size_t(1) << 17, (std::size_t(1) << 18) + 1})
        for (bool positions : {false, true}) {
          SCOPED_TRACE(testing::Message() << bits << " bits, " << shape.name << ", n " << n
                                          << ", positions " << positions);
          std::vector<std::uint64_t> keys(n), keyBuffer(n);
          std::vector<std::uint32_t> values(n, 0xDEADBEEF), valueBuffer(n);
          for (std::size_t i = 0; i < n; ++i) keys[i] = shape.key(i, bits);
          std::vector<std::uint32_t> expected(n);
          std::iota(expected.begin(), expected.end(), 0u);
          if (!positions) values = expected;
          std::stable_sort(expected.begin(), expected.end(),
                           [&](unsigned a, unsigned b) { return keys[a] < keys[b]; });
          std::vector<std::uint64_t> sortedKeys = keys;
          std::sort(sortedKeys.begin(), sortedKeys.end());
          if (bits <= 32) {
            std::vector<std::uint32_t> narrow(keys.begin(), keys.end()), narrowBuffer(n);
            qzBVHDetail::bucketRadixSortPairs(&pool, narrow.data(), narrowBuffer.data(),
                                              values.data(), valueBuffer.data(), n, bits,
                                              positions);
            EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), sortedKeys.begin()));
          } else {
            qzBVHDetail::bucketRadixSortPairs(&pool, keys.data(), keyBuffer.data(), values.data(),
                                              valueBuffer.data(), n, bits, positions);
            EXPECT_EQ(keys, sortedKeys);
          }
          EXPECT_EQ(values, expected);
        }
}

} // namespace
