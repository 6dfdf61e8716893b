/*
 * Checks encodeWorldTransformation, which writes a transformation's translation and 3x3 matrix as
 * base64 codes, and on request as number lists, and reports a result, a reflection flag and two
 * determinants. Encode calls it on outputs filled with stale values, while Floats and Numbers turn
 * codes and lists back into floats so that both forms can be compared. In the cases tested, a
 * result other than 0 marks an irregular matrix, which is encoded only when the caller allows it;
 * the translation is encoded either way.
 */
#include <LumerisPlugin/WorldTransformationEncoding.h>

#include <qzOpenSSL/qzBase64.h>

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kv::client::encodeWorldTransformation;
using Transformation = qz::qzGenericTransformation<float>;
using Matrix = Wm4::Matrix3<float>;
using Vector = Wm4::Vector3<float>;

/// The floats of a code, read back as little-endian 32-bit values.
std::vector<float> Floats(const std::string& code) {
  // The expected sizes follow from the format: three floats are 12 bytes or 16 characters, nine
  // floats are 36 bytes or 48 characters.
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(qz::base64Decode(code, bytes, qz::BASE64_STANDARD)) << code;
  // Whole floats only; bytes left over after the last group of four are not read.
  std::vector<float> values(bytes.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = qFromLittleEndian<float>(bytes.data() + 4 * i);
  return values;
}

// The list's numbers are narrowed to float so that they can be compared exactly with the floats
// read from a code.
std::vector<float> Numbers(const qz::qzVariant::qzVariantListImpl& list) {
  std::vector<float> values;
  for (std::size_t i = 0; i < list.size(); ++i)
    values.push_back(static_cast<float>(list[i].toReal()));
  return values;
}

/// The matrix's entries column by column.
std::vector<float> Columns(const Matrix& m) {
  // The row runs fastest. The matrix with rows (1, 2, 0), (0, 1, 0), (0, 0, 1) gives 1, 0, 0, 2,
  // 1, 0, 0, 0, 1, so a row-by-row code would show up in the general case below.
  std::vector<float> values;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) values.push_back(m(r, c));
  return values;
}

// Keeps rotation and scale as separate parts, which lets the encoder judge each on its own.
// SetMatrix, used for the general case, stores a single matrix instead.
Transformation RotationScale(const Matrix& rotation, const Vector& scale,
                             const Vector& translation) {
  Transformation t;
  t.SetRotate(rotation);
  t.SetScale(scale);
  t.SetTranslate(translation);
  return t;
}

struct Encoded {
  // Starts at a value that no test expects, as the results checked here run from 0 to 3.
  int result = -1;
  std::string translation;
  std::string matrix;
  bool reflection = false;
  float scaleDeterminant = 0.0f;
  float matrixDeterminant = 0.0f;
  qz::qzVariant::qzVariantListImpl translationNumbers;
  qz::qzVariant::qzVariantListImpl matrixNumbers;
};

// Bundles the outputs of one call, with both number lists asked for. The determinants start at 0,
// so the 1 expected for the identity has to be written by the call.
Encoded Encode(const Transformation& t, bool force, bool allowIrregular) {
  Encoded e;
  // Stale contents that every call must clear.
  e.translation = "stale";
  e.matrix = "stale";
  e.reflection = true;
  e.translationNumbers.push_back(qz::qzVariant(7.0));
  e.matrixNumbers.push_back(qz::qzVariant(7.0));
  e.result = encodeWorldTransformation(t, force, e.translation, e.matrix, e.reflection,
                                       e.scaleDeterminant, e.matrixDeterminant,
                                       &e.translationNumbers, &e.matrixNumbers, allowIrregular);
  return e;
}

TEST(WorldTransformationEncoding, theIdentityIsEncodedOnlyWhenForced) {
  const Encoded plain = Encode(Transformation(), false, false);
  EXPECT_EQ(plain.result, 0);
  EXPECT_TRUE(plain.translation.empty());
  EXPECT_TRUE(plain.matrix.empty());
  EXPECT_TRUE(plain.translationNumbers.empty());
  EXPECT_TRUE(plain.matrixNumbers.empty());
  EXPECT_FALSE(plain.reflection);
  // The determinants are reported even when nothing is encoded.
  EXPECT_EQ(plain.scaleDeterminant, 1.0f);
  EXPECT_EQ(plain.matrixDeterminant, 1.0f);

  const Encoded forced = Encode(Transformation(), true, false);
  EXPECT_EQ(forced.result, 0);
  EXPECT_EQ(forced.translation, "AAAAAAAAAAAAAAAA");
  EXPECT_EQ(forced.matrix, "AACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/");
  EXPECT_EQ(Numbers(forced.translationNumbers), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Numbers(forced.matrixNumbers), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // The outputs need not be asked for.
  std::string translation, matrix;
  bool reflection = true;
  float scale = 0, determinant = 0;
  // Null for both lists: the codes must come out the same without them.
  EXPECT_EQ(encodeWorldTransformation(Transformation(), true, translation, matrix, reflection,
                                      scale, determinant, nullptr, nullptr, false),
            0);
  EXPECT_EQ(matrix, forced.matrix);
}

// Rotations with mirrors, scales and general matrices: what each check
// answers, with and without irregular matrices allowed, and what is
// encoded (the codes read back to the numbers, column by column).
TEST(WorldTransformationEncoding, checksAndEncodesEachKindOfTransformation) {
  // A turn about the z axis. Its entries are not round, so the matrix comparisons below use a
  // tolerance.
  const Matrix r(Vector(0.0f, 0.0f, 1.0f), 0.5f);
  const Vector t(1.5f, -2.0f, 3.25f);
  Transformation translated;
  translated.SetTranslate(t);
  Transformation general;
  // A shear. Its determinant is 1, so result 1 comes from its not being stored as rotation and
  // scale, not from its size.
  general.SetMatrix(Matrix(1, 2, 0, 0, 1, 0, 0, 0, 1));
  general.SetTranslate(t);
  // A scale that makes up for the matrix: only the matrix's own check fails.
  const Transformation skewed =
      RotationScale(Matrix(1.05f, 0, 0, 0, 1, 0, 0, 0, 1), Vector(1, 1, 1 / 1.05f), t);
  // A comparison with NaN is false, so a check that only looks for "too far from 1" would let it
  // through. The expected result 2 shows that it is caught.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Transformation notANumber =
      RotationScale(Matrix(nan, 0, 0, 0, 1, 0, 0, 0, 1), Vector(1, 1, 1), t);

  // One row of the table: the input, the two switches and what has to come out.
  struct Case {
    const char* what;
    Transformation transformation;
    bool force;
    bool allowIrregular;
    int result;
    bool translationCode;
    /// Empty: no matrix code expected.
    std::vector<float> matrix;
    bool reflection;
  };
  // A mirror is always moved to x and the rest goes into the rotation. For a mirror on z, diag(1,
  // 1, -1) equals diag(-1, 1, -1) times diag(-1, 1, 1), so the code holds R diag(-1, 1, -1), a
  // proper rotation, and the flag stands for the x mirror. With scale 2 allowed, the code holds R
  // alone: the factor shows only in the result and the determinant.
  const Case cases[] = {
      {"translation only", translated, false, false, 0, true, {}, false},
      {"translation only, forced", translated, true, false, 0, true, Columns(Matrix::IDENTITY),
       false},
      {"mirror on x folds back to R", RotationScale(r, Vector(-1, 1, 1), t), false, false, 0, true,
       Columns(r), true},
      {"mirror on z is R diag(-1, 1, -1)", RotationScale(r, Vector(1, 1, -1), t), false, false, 0,
       true, Columns(r.TimesDiagonal(Vector(-1, 1, -1))), true},
      {"uniform scale 2", RotationScale(r, Vector(2, 2, 2), t), false, false, 2, true, {}, false},
      {"uniform scale 2 allowed: R as it stands", RotationScale(r, Vector(2, 2, 2), t), false, true,
       2, true, Columns(r), false},
      {"general matrix", general, false, false, 1, true, {}, false},
      {"general matrix allowed", general, false, true, 1, true, Columns(general.GetMatrix()),
       false},
      {"determinant 1.05", skewed, false, false, 3, true, {}, false},
      {"determinant 1.05 allowed", skewed, false, true, 3, true, Columns(skewed.GetRotate()),
       false},
      {"not a number", notANumber, false, false, 2, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Encoded e = Encode(c.transformation, c.force, c.allowIrregular);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.reflection, c.reflection);
    if (c.translationCode) {
      // Compared exactly: the translation is passed on without arithmetic, and 1.5, -2 and 3.25
      // have exact float values.
      EXPECT_EQ(Floats(e.translation), (std::vector<float>{t[0], t[1], t[2]}));
      EXPECT_EQ(Numbers(e.translationNumbers), Floats(e.translation));
    }
    // No matrix code is expected, so the number list has to be empty as well, and there is nothing
    // to decode.
    if (c.matrix.empty()) {
      EXPECT_TRUE(e.matrix.empty());
      EXPECT_TRUE(e.matrixNumbers.empty());
      continue;
    }
    const std::vector<float> decoded = Floats(e.matrix);
    // Fatal because the loop below indexes nine entries.
    ASSERT_EQ(decoded.size(), 9u);
    EXPECT_EQ(Numbers(e.matrixNumbers), decoded);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(decoded[i], c.matrix[i], 1e-6f) << i;
  }
  // The determinants as found.
  const Encoded mirrored = Encode(RotationScale(r, Vector(-1, 1, 1), t), false, false);
  // The scale (-1, 1, 1) multiplies to -1. The sign stays visible here although the code itself
  // holds a rotation with determinant 1.
  EXPECT_NEAR(mirrored.scaleDeterminant, -1.0f, 1e-6f);
  EXPECT_NEAR(mirrored.matrixDeterminant, 1.0f, 1e-6f);
  // 2 * 2 * 2 = 8, with a wider tolerance for the larger number.
  EXPECT_NEAR(Encode(RotationScale(r, Vector(2, 2, 2), t), false, false).scaleDeterminant, 8.0f,
              1e-5f);
  // 1.05 * 1 * 1, the matrix's own determinant, without the scale of 1 / 1.05 that would cancel
  // it.
  EXPECT_NEAR(Encode(skewed, false, false).matrixDeterminant, 1.05f, 1e-6f);
}

} // namespace
