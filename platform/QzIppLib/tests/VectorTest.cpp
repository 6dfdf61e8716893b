/*
 * Checks the float vector calls on small fixed inputs and the radix index sort against
 * std::stable_sort. Two helpers take the same keys and stride and each return an index order, so
 * the sort tests compare whole vectors. NaN keys are checked against a written-out order instead,
 * because they have no place in the reference's comparison.
 */
#include <QzIppLib/QzIppLibVector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The stride counts floats here and becomes bytes for the library, so 3 is passed as 12. The order
// starts at -1, which is no index, so a slot the sort leaves unwritten shows up.
std::vector<Ipp32s> radixOrder(const std::vector<float>& keys, int stride = 1) {
  const int length = int(keys.size()) / stride;
  int size = 0;
  // The answer is 16 bytes a key plus a fixed 24584, so even one key needs 24600.
  EXPECT_EQ(ippsSortRadixIndexGetBufferSize_32f(length, &size), ippStsNoErr);
  Ipp8u* buffer = ippsMalloc_8u(size);
  std::vector<Ipp32s> order(std::size_t(length), -1);
  EXPECT_EQ(ippsSortRadixIndexAscend_32f(keys.data(), stride * int(sizeof(float)), order.data(),
                                         length, buffer),
            ippStsNoErr);
  ippsFree(buffer);
  return order;
}

// The contract, as plainly as it can be written: a stable sort of indices
// by the float order, -0 equal to +0.
std::vector<Ipp32s> plainOrder(const std::vector<float>& keys, int stride = 1) {
  std::vector<Ipp32s> order(keys.size() / std::size_t(stride));
  std::iota(order.begin(), order.end(), 0);
  // Keys must not be NaN: it compares as equivalent to everything, which breaks the strict weak
  // order stable_sort requires.
  std::stable_sort(order.begin(), order.end(), [&](Ipp32s a, Ipp32s b) {
    return keys[std::size_t(a) * stride] < keys[std::size_t(b) * stride];
  });
  return order;
}

TEST(Vector, BuffersAreAlignedAndRefuseBadLengths) {
  for (int length : {1, 3, 16, 1000}) {
    Ipp32f* f = ippsMalloc_32f(length);
    Ipp32s* s = ippsMalloc_32s(length);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % 64, 0u);
    f[length - 1] = 1.0f; // the whole length is ours
    s[length - 1] = 1;
    ippsFree(f);
    ippsFree(s);
  }
  // Half of INT_MAX elements would overflow an int when counted in bytes; the length check answers
  // null before any allocation is tried.
  for (int length : {0, -1, std::numeric_limits<int>::max() / 2}) {
    EXPECT_EQ(ippsMalloc_32f(length), nullptr) << length;
    EXPECT_EQ(ippsMalloc_32s(length), nullptr) << length;
  }
}

TEST(Vector, SquaredDistancesInPlace) {
  // The controller's use: (x - cx)^2 + (y - cy)^2, in the buffers it owns.
  std::vector<float> x{1, 4, -2}, y{2, 6, 0};
  // Source and destination may be the same array, since each element is read before it is written.
  // x becomes 0, 3, -3 and y becomes 0, 4, -2.
  ASSERT_EQ(ippsSubC_32f(x.data(), 1.0f, x.data(), 3), ippStsNoErr);
  ASSERT_EQ(ippsSubC_32f(y.data(), 2.0f, y.data(), 3), ippStsNoErr);
  // Passing one array as both operands squares it: x holds 0, 9, 9 and y 0, 16, 4 before the sum.
  ASSERT_EQ(ippsMul_32f_I(x.data(), x.data(), 3), ippStsNoErr);
  ASSERT_EQ(ippsMul_32f_I(y.data(), y.data(), 3), ippStsNoErr);
  ASSERT_EQ(ippsAdd_32f_I(y.data(), x.data(), 3), ippStsNoErr);
  EXPECT_EQ(x, (std::vector<float>{0, 25, 13}));

  // y still holds its squares, so subtracting 4 from the first two gives -4 and 12; the third 7
  // must survive.
  std::vector<float> out(3, 7.0f);
  ASSERT_EQ(ippsSubC_32f(y.data(), 4.0f, out.data(), 2), ippStsNoErr);
  EXPECT_EQ(out, (std::vector<float>{-4, 12, 7})) << "only length elements are written";
}

TEST(Vector, ArgumentErrors) {
  float a[2] = {1, 2};
  Ipp32s index[2];
  // Far smaller than a real sort needs. That is enough only because every sort call below is
  // refused before it touches the buffer, so a case that succeeds needs a buffer of the queried
  // size.
  Ipp8u buffer[64];
  int size = 0;
  struct Case {
    IppStatus got;
    IppStatus want;
  };
  // The calls run while the table is built, and the loop below only compares. Steps of 2 and 6
  // cover both step rules: at least one float, and a multiple of 4 bytes. INT_MAX / 8 keys would
  // need more than 4 billion bytes.
  const Case cases[] = {
      {ippsSubC_32f(nullptr, 1, a, 2), ippStsNullPtrErr},
      {ippsSubC_32f(a, 1, nullptr, 2), ippStsNullPtrErr},
      {ippsSubC_32f(a, 1, a, 0), ippStsSizeErr},
      {ippsMul_32f_I(nullptr, a, 2), ippStsNullPtrErr},
      {ippsMul_32f_I(a, a, -1), ippStsSizeErr},
      {ippsAdd_32f_I(a, nullptr, 2), ippStsNullPtrErr},
      {ippsAdd_32f_I(a, a, 0), ippStsSizeErr},
      {ippsSortRadixIndexGetBufferSize_32f(0, &size), ippStsSizeErr},
      {ippsSortRadixIndexGetBufferSize_32f(2, nullptr), ippStsNullPtrErr},
      {ippsSortRadixIndexGetBufferSize_32f(std::numeric_limits<int>::max() / 8, &size),
       ippStsSizeErr},
      {ippsSortRadixIndexAscend_32f(a, 4, index, 2, nullptr), ippStsNullPtrErr},
      {ippsSortRadixIndexAscend_32f(nullptr, 4, index, 2, buffer), ippStsNullPtrErr},
      {ippsSortRadixIndexAscend_32f(a, 4, nullptr, 2, buffer), ippStsNullPtrErr},
      {ippsSortRadixIndexAscend_32f(a, 4, index, 0, buffer), ippStsSizeErr},
      {ippsSortRadixIndexAscend_32f(a, 2, index, 1, buffer), ippStsStepErr},
      {ippsSortRadixIndexAscend_32f(a, 6, index, 1, buffer), ippStsStepErr},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(Vector, RadixSortIsStableOverEveryKindOfFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  // Ties (3, 3, 3), -0 beside +0, denormals, infinities, large magnitudes.
  const std::vector<float> keys{3,         -0.0f, 1e30f,   3, -inf, 0.0f, denormal,
                                -denormal, inf,   -1e-30f, 3, -5,   2.5f};
  EXPECT_EQ(radixOrder(keys), plainOrder(keys));
  // The order is also written out, so a mistake shared by the sort and the reference cannot pass.
  // The zeros keep index order (1, 5), as do the threes (0, 3, 10).
  EXPECT_EQ(radixOrder(keys), (std::vector<Ipp32s>{4, 11, 9, 7, 1, 5, 6, 12, 0, 3, 10, 2, 8}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The sign bit decides the end: a positive NaN's key lies above that of +infinity, a negative
  // one's below that of -infinity.
  EXPECT_EQ(radixOrder({1, nan, -nan, 0}), (std::vector<Ipp32s>{2, 3, 0, 1}))
      << "NaNs sort at the ends";
  // With one key every digit count equals the length, so all passes are skipped and the index
  // comes straight from the initial fill.
  EXPECT_EQ(radixOrder({42}), (std::vector<Ipp32s>{0}));
}

TEST(Vector, RadixSortMatchesAStableSortOnLargeInputs) {
  // The cases draw from this one generator in turn, so adding or resizing a case changes the keys
  // of those after it.
  std::mt19937 random(7);
  struct Case {
    const char* name;
    int length;
    int stride;
    std::function<float()> key;
  };
  std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
  std::uniform_int_distribution<int> few(0, 9);
  // Floats in this range are 2^-14 apart, so the keys span 8192 steps: the top digit is the same
  // for all and its pass is skipped.
  std::uniform_real_distribution<float> narrow(1000.0f, 1000.5f); // shares its high digits
  const Case cases[] = {
      {"wide", 100000, 1, [&] { return wide(random); }},
      {"many ties", 50000, 1, [&] { return float(few(random)); }},
      {"one digit varies", 50000, 1, [&] { return narrow(random); }},
      {"strided", 30000, 3, [&] { return wide(random); }},
      {"all equal", 5000, 1, [] { return 1.5f; }},
  };
  for (const Case& c : cases) {
    // The gaps between strided keys are filled with random values too, so a sort that ignored the
    // stride would give another order.
    std::vector<float> keys(std::size_t(c.length) * std::size_t(c.stride));
    for (float& k : keys) k = c.key();
    EXPECT_EQ(radixOrder(keys, c.stride), plainOrder(keys, c.stride)) << c.name;
  }
}

} // namespace
