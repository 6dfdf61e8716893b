// The texts of result codes.

#include <qzSimplificationLib/MultiPassSimplification.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace MultiPassSimplification;

TEST(ResultText, NamesTheSetBitsInBitOrder) {
  // Each text carries its own semicolon, so a joined result is a plain concatenation that also
  // ends in one; "no error" has none.
  const std::string all =
      "simplification error;error writing to dump file;error dumping mesh;invalid input ratio;"
      "process canceled;invalid mesh;unspecified error;";
  // The seven low bits have texts: 0xFFFFFF80, with those cleared, reads as "no error", while 127
  // and 255 give the same string. 17 is 1 + 16, so the first and the fifth text follow each other.
  // A bit without a text neither adds one nor hides the others.
  const struct {
    unsigned int code;
    std::string text;
  } cases[] = {
      {0, "no error"},
      {RESULT_OUT_OF_MEMORY, "no error"},
      {1u << 8, "no error"},
      {0xFFFFFF80u, "no error"},
      {RESULT_SIMPLIFICATION_ERROR, "simplification error;"},
      {RESULT_DUMP_FILE_ERROR, "error writing to dump file;"},
      {RESULT_DUMP_MESH_ERROR, "error dumping mesh;"},
      {RESULT_INVALID_RATIO, "invalid input ratio;"},
      {RESULT_CANCELED, "process canceled;"},
      {RESULT_INVALID_MESH, "invalid mesh;"},
      {RESULT_UNSPECIFIED_ERROR, "unspecified error;"},
      {17, "simplification error;process canceled;"},
      {RESULT_OUT_OF_MEMORY | RESULT_CANCELED, "process canceled;"},
      {127, all},
      {255, all},
      {0xFFFFFFFFu, all},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeToString(c.code), c.text) << c.code;
}

} // namespace
