// The small records every pass hands around: texture references without a
// texture, GL name identifiers, and the library's version.
#include <qzRendering/IBufferID.h>
#include <qzRendering/PProgramID.h>
#include <qzRendering/TextureID.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/VBufferID.h>
#include <qzRendering/VProgramID.h>
#include <qzRendering/qzBRDFIlluminationModel.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzPhongIlluminationModel.h>
#include <qzRendering/qzRenderingVersion.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Neither a copy nor a move may turn an empty reference into a valid one, and the source of the
// move has to stay empty too.
TEST(TextureRecords, InvalidAndMovedFromReferencesStayInvalid) {
  qz::TextureReference none;
  EXPECT_FALSE(none.isValid());
  qz::TextureReference copy = none;
  EXPECT_FALSE(copy.isValid());
  qz::TextureReference moved = std::move(copy);
  EXPECT_FALSE(moved.isValid());
  EXPECT_FALSE(copy.isValid());  // NOLINT(bugprone-use-after-move): a moved-from reference is empty
}

TEST(TextureRecords, IdentifiersHoldOneGLNameAndNoneByDefault) {
  qz::TextureID texture;
  EXPECT_EQ(texture.mID, 0u);
  // A null identifier reads as 0, the same as a default one, and GL never gives 0 to a generated
  // object.
  EXPECT_EQ(qz::glNameOf(nullptr), 0u);
  qz::TextureID named(7u);
  texture = named;
  EXPECT_EQ(qz::glNameOf(&texture), 7u);
  const qz::VBufferID vertices(3u);
  const qz::IBufferID indices(4u);
  const qz::PProgramID program(5u);
  const qz::VProgramID vertexProgram(6u);
  // Each identifier type goes through the same lookup; 3 + 4 + 5 + 6 = 18, so one that read as 0
  // would lower the sum.
  EXPECT_EQ(qz::glNameOf(&vertices) + qz::glNameOf(&indices) + qz::glNameOf(&program) + qz::glNameOf(&vertexProgram),
            18u);
}

TEST(RenderingVersion, NumbersAndTexts) {
  using V = qzRendering::Version;
  EXPECT_EQ(V::GetMajor(), 3u);
  EXPECT_EQ(V::GetMinor(), 0u);
  EXPECT_EQ(V::GetRelease(), 0u);
  EXPECT_EQ(V::GetRevision(), 30u);
  EXPECT_EQ(V::GetYear(), 2026u);
  EXPECT_EQ(V::GetMonth(), 6u);
  // The flag must make no difference to these texts, so both values are held to the same strings.
  for (bool flag : {false, true}) {
    EXPECT_STREQ(V::GetDescStringMajorMinor(flag), "3.0");
    EXPECT_STREQ(V::GetDescStringMajorMinorRelease(flag), "3.0.0");
    EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevision(flag), "3.0.0.30");
  }
  // The month is written without padding, 6 and not 06.
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

} // namespace


namespace {

TEST(IlluminationModels, CodeAndNames) {
  const qzPhongIlluminationModel phong;
  const qzBRDFIlluminationModel brdf;
  EXPECT_EQ(phong.getIlluminationModelCode(),
            "#define ILLUMINATION_MODEL\n#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/Phong.inc\") \n");
  // The count includes the space before the last newline: 27 characters in the define line and 76
  // in the replace line.
  EXPECT_EQ(phong.getIlluminationModelCode().size(), 103u);
  EXPECT_EQ(phong.getIlluminationModelName(), "PHONG");
  EXPECT_EQ(brdf.getIlluminationModelCode().size(), 107u);
  // Skips the define line, which takes 27 characters with its newline. The 80 left over make up
  // the 107 checked above.
  EXPECT_EQ(brdf.getIlluminationModelCode().substr(27),
            "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/BRDF/brdf.inc\") \n");
  EXPECT_EQ(brdf.getIlluminationModelName(), "BRDF");
}

} // namespace
