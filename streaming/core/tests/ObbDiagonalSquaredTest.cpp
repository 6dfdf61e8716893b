// The diagonals that the geometric cache computes from the stored boxes,
// beside the build database's own function on the extension cluster of the
// test run (ctest fixture qzPgClusterExt): the same bits, the same refusals.

#include "BuildDatabase.h"
#include "ofObbDiagonalSquared.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using livegentest::BuildDatabase;
using Box = std::array<float, 15>; // centre, three axes, three half sizes

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string bytesOf(const Box& box) {
  std::string bytes(60, '\0');
  for (std::size_t v = 0; v < box.size(); ++v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(box[v]);
    for (int b = 0; b < 4; ++b) bytes[4 * v + std::size_t(b)] = char(bits >> (8 * b));
  }
  return bytes;
}

std::string hexOf(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

class ObbDiagonalSquared : public testing::Test {
protected:
  ObbDiagonalSquared()
      : mDb("CREATE EXTENSION lumerispg3doperators VERSION '3.0' CASCADE;",
            qzpgtest::ParamsOf(QZ_PG_TEST_EXT_ENV, qzpgtest::Unique("livegen_obb"))) {}

  /// The server's answers for the boxes' bytes, in their order; false with
  /// the server's error text when it refuses the statement.
  bool server(const std::vector<std::string>& boxes, std::vector<float>& values, std::string& error) {
    std::string sql = "SELECT kv_obbf_diagonal_squared(decode(h, 'hex')) FROM (VALUES ";
    for (std::size_t k = 0; k < boxes.size(); ++k)
      sql += (k ? ",(" : "(") + std::to_string(k) + ",'" + hexOf(boxes[k]) + "')";
    sql += ") AS v(k, h) ORDER BY k";
    qz::pg::qzPostgreSynchronousBinaryQuery query(mDb.connection());
    if (!query.execSynchronous(sql)) {
      error = query.getLastErrorMsg();
      return false;
    }
    values.clear();
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      values.push_back(query.getResult().getValueAsFloat(row, 0));
    return true;
  }

  BuildDatabase mDb;
};

TEST_F(ObbDiagonalSquared, GivesTheServerFunctionsBits) {
  const Box unit = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
  const auto with = [&](std::initializer_list<std::pair<int, float>> changes) {
    Box box = unit;
    for (auto [at, value] : changes) box[std::size_t(at)] = value;
    return box;
  };
  std::vector<Box> boxes = {
      unit,
      with({{3, 0.6f}, {4, 0.8f}, {12, 1.25f}, {13, 3e-3f}, {14, 7e5f}}),
      with({{0, 1e30f}, {12, -2}, {13, -0.0f}, {14, 0}}),       // the centre plays no part; signs square away
      with({{12, 1e-20f}, {13, 0}, {14, 0}}),                    // a denormal float result
      with({{3, 1e-40f}, {12, 3e-39f}}),                         // denormal inputs
      with({{12, 9.2e18f}, {13, 0}, {14, 0}}),                   // just below the float range
      with({{13, kInf}}), with({{4, -kInf}}),                    // infinities
      with({{12, kInf}, {3, 0}}),                                // infinity times a zero axis
      with({{14, kNaN}}), with({{7, -kNaN}}),                    // NaN, whatever its sign
      with({{14, std::bit_cast<float>(std::uint32_t(0x7f800001))}}), // a signalling NaN's bits
  };
  std::mt19937 random(203);
  // Values whose sums stay inside the float range, now and then a zero.
  std::uniform_real_distribution<float> mantissa(1, 2);
  std::uniform_int_distribution<int> exponent(-28, 28);
  for (int n = 0; n < 3000; ++n) {
    Box box;
    for (float& v : box) v = std::ldexp(random() % 2 ? mantissa(random) : -mantissa(random), exponent(random));
    if (n % 7 == 0) box[std::size_t(n % 15)] = 0;
    boxes.push_back(box);
  }
  std::vector<std::string> bytes;
  for (const Box& box : boxes) bytes.push_back(bytesOf(box));
  std::vector<float> expected;
  std::string error;
  ASSERT_TRUE(server(bytes, expected, error)) << error;
  ASSERT_EQ(expected.size(), boxes.size());
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    float ours = -1;
    std::string why;
    ASSERT_TRUE(of::ObbDiagonalSquared(bytes[k].data(), 60, ours, why)) << k << ": " << why;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ours), std::bit_cast<std::uint32_t>(expected[k]))
        << "box " << k << ": ours " << ours << ", the server's " << expected[k];
  }
}

TEST_F(ObbDiagonalSquared, RefusesWhatTheServerFunctionRefuses) {
  const Box unit = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
  Box huge = unit, tiny = unit;
  huge[12] = 1e20f;
  for (int k = 12; k < 15; ++k) tiny[std::size_t(k)] = 1e-24f;
  const std::string whole = bytesOf(unit);
  const struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {whole.substr(0, 59), "Invalid obb: 59 bytes, 60 expected"},
      {whole + '\0', "Invalid obb: 61 bytes, 60 expected"},
      {"", "Invalid obb: 0 bytes, 60 expected"},
      {bytesOf(huge), "value out of range: overflow"},
      {bytesOf(tiny), "value out of range: underflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<float> values;
    std::string error;
    EXPECT_FALSE(server({c.bytes}, values, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    float ours = -1;
    std::string why;
    EXPECT_FALSE(of::ObbDiagonalSquared(c.bytes.data(), int(c.bytes.size()), ours, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(ours, -1);
  }
}

} // namespace
