// Material-library XML files through the I/O manager's material manager.

#include "qzMaterialXmlReaderHandler.h"

#include <QzTestSupport.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialInfo.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <string>
#include <vector>

namespace {

using Material = qz::qzMaterialInfo::Material;
using Pass = qz::qzMaterialInfo::Pass;

// One parse seen from outside: its answer and what it printed, since the reason for a failure goes
// to the standard output.
struct Parsed {
  bool ok;
  std::string out;
};

// Goes through the manager, so the extension lookup is tested as well. The capture opens before
// the parse and closes after it; gtest allows one capture of the standard output at a time, so
// callers must not hold their own.
Parsed parseFile(qz::qzMaterialInfo& info, const std::string& path) {
  testing::internal::CaptureStdout();
  const bool ok = qz::qzIoManager::get().getMaterialManager().parseMaterialInfo(&info, path);
  return {ok, testing::internal::GetCapturedStdout()};
}

// The folder must last until parseFile has returned, which it does because dir is destroyed after
// the return value is made. The .xml ending is what leads the manager to the driver.
Parsed parseText(qz::qzMaterialInfo& info, const std::string& xml) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("m.xml"), xml);
  return parseFile(info, dir.file("m.xml"));
}

// Gives every pass field the handler writes a value. Lists are out of alphabetical order (B, A, C
// and z, y) so that sorting would show, and the second pass names just a pixel shader so that
// values leaking from the first would show.
const char* const kFullPass = R"(<?xml version="1.0"?>
<QuorzelMaterials version="1.0">
  <material name="m">
    some text that means nothing
    <technique name="t">
      <pass>
        <vertexShader name="v.glsl"/>
        <hullShader name="h.glsl"/>
        <domainShader name="d.glsl"/>
        <geometryShader name="g.glsl" input="triangles" output="line_strip" maxVerticesOut="6"/>
        <pixelShader name="p.glsl"/>
        <typeShader name="ty.glsl"/>
        <texture_unit/>
        <format name="RGBA8"/><format name="R32F"/><format name="RG16F"/>
        <attributes>
          <variable type="vec4" name="colour"/>
          <variable name="untyped"/>
          <variable type="vec3" name="normal"/>
        </attributes>
        <define name="B"/><define name="A"/><define name="C"/>
        <transformFeedbackVarying name="z"/><transformFeedbackVarying name="y"/>
        <unknown name="ignored"><vertexShader name="still-this-pass.glsl"/></unknown>
      </pass>
      <pass><pixelShader name="second.glsl"/></pass>
    </technique>
  </material>
</QuorzelMaterials>
)";

TEST(MaterialDriver, EveryPassFieldInFileOrder) {
  qz::qzMaterialInfo info;
  const Parsed parsed = parseText(info, kFullPass);
  ASSERT_TRUE(parsed.ok) << parsed.out;
  EXPECT_EQ(parsed.out, "");
  Material material;
  ASSERT_TRUE(info.getMaterial("m", material));
  ASSERT_EQ(material.mTechniques.count("t"), 1u);
  const auto& passes = material.mTechniques.at("t").mPasses;
  ASSERT_EQ(passes.size(), 2u);
  const Pass& pass = passes.front();
  // An element inside an unknown one still acts on the current pass.
  EXPECT_EQ(pass.mVertexShader, "still-this-pass.glsl");
  EXPECT_EQ(pass.mHullShader, "h.glsl");
  EXPECT_EQ(pass.mDomainShader, "d.glsl");
  EXPECT_EQ(pass.mGeometryShader, "g.glsl");
  EXPECT_EQ(pass.mGeometryInput, "triangles");
  EXPECT_EQ(pass.mGeometryOutput, "line_strip");
  EXPECT_EQ(pass.mMaxVerticesOut, "6");
  EXPECT_EQ(pass.mPixelShader, "p.glsl");
  EXPECT_EQ(pass.mTypeShader, "ty.glsl");
  EXPECT_EQ(pass.mFormats, (std::vector<std::string>{"RGBA8", "R32F", "RG16F"}));
  EXPECT_EQ(pass.mDefines, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(pass.mTransformFeedbackVaryings, (std::vector<std::string>{"z", "y"}));
  // The first number is the type: "vec4" gives 0, while the absent type and "vec3" give 1.
  EXPECT_EQ(pass.mVariables,
            (std::vector<Pass::tVariable>{{0, "colour"}, {1, "untyped"}, {1, "normal"}}));
  EXPECT_EQ(passes.back().mPixelShader, "second.glsl");
  // Each pass starts from a new object, so no shader of the first carries over.
  EXPECT_EQ(passes.back().mVertexShader, "");
}

TEST(MaterialDriver, RootAndVersionChecks) {
  struct Case {
    const char* name;
    std::string xml;
    bool ok;
    std::string message; // inside the parse-error line; empty: no output
  };
  // Wrapped in a root it is one material; alone it is a document whose root is wrong.
  const std::string body = R"(<material name="m"/>)";
  const Case cases[] = {
      {"no version", "<QuorzelMaterials>" + body + "</QuorzelMaterials>", true, ""},
      {"version 1.0", R"(<QuorzelMaterials version="1.0">)" + body + "</QuorzelMaterials>", true,
       ""},
      {"version 2.0", R"(<QuorzelMaterials version="2.0">)" + body + "</QuorzelMaterials>", false,
       "The file is not an QuorzelMaterials XML version 1.0 file."},
      {"empty version", R"(<QuorzelMaterials version="">)" + body + "</QuorzelMaterials>", false,
       "The file is not an QuorzelMaterials XML version 1.0 file."},
      {"other root", "<materials>" + body + "</materials>", false,
       "The file is not an QuorzelMaterials XML file."},
      {"material before the root", body, false, "The file is not an QuorzelMaterials XML file."},
      {"malformed", "<QuorzelMaterials><material name='m'></QuorzelMaterials>", false, ""},
      {"empty file", "", false, ""},
  };
  for (const Case& c : cases) {
    qz::qzMaterialInfo info;
    const Parsed parsed = parseText(info, c.xml);
    EXPECT_EQ(parsed.ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(parsed.out, "") << c.name;
      EXPECT_EQ(info.getMaterialQuantity(), 1u) << c.name;
      continue;
    }
    // rfind with position 0 can match at the start alone, so this checks the prefix.
    EXPECT_EQ(parsed.out.rfind("QuorzelMaterials XML parser, Parse error at line ", 0), 0u)
        << c.name << ": " << parsed.out;
    EXPECT_NE(parsed.out.find("column "), std::string::npos) << c.name;
    EXPECT_NE(parsed.out.back(), '\n') << c.name;
    // Refusals worded by the handler happen at the first tag, so the info must still be empty. The
    // malformed and empty documents carry Qt's own wording, which is not pinned here.
    if (!c.message.empty()) {
      EXPECT_NE(parsed.out.find(c.message), std::string::npos) << c.name << ": " << parsed.out;
      EXPECT_EQ(info.getMaterialQuantity(), 0u) << c.name;
    }
  }
}

// The rule holds at two levels: the second technique "t" and the second material "m" are both
// dropped whole.
TEST(MaterialDriver, FirstOfTwoSameNamesKept) {
  qz::qzMaterialInfo info;
  const Parsed parsed = parseText(info, R"(<QuorzelMaterials>
    <material name="m"><technique name="t"><pass><vertexShader name="first"/></pass></technique>
                       <technique name="t"><pass><vertexShader name="second"/></pass></technique></material>
    <material name="m"><technique name="other"/></material>
    <material name="n"/>
  </QuorzelMaterials>)");
  ASSERT_TRUE(parsed.ok) << parsed.out;
  EXPECT_EQ(info.getMaterialQuantity(), 2u);
  Material m;
  ASSERT_TRUE(info.getMaterial("m", m));
  // One technique shows that "other" from the dropped material was not merged into the first.
  ASSERT_EQ(m.mTechniques.size(), 1u);
  EXPECT_EQ(m.mTechniques.at("t").mPasses.front().mVertexShader, "first");
}

// Material a is complete at its self-closing tag and goes straight into the info; b is still open
// when the broken tag ends the parse, so it is not handed over.
TEST(MaterialDriver, MaterialsFinishedBeforeAnErrorStay) {
  qz::qzMaterialInfo info;
  const Parsed parsed = parseText(
      info, "<QuorzelMaterials><material name='a'/><material name='b'><oops</QuorzelMaterials>");
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(info.getMaterialQuantity(), 1u);
  Material a;
  EXPECT_TRUE(info.getMaterial("a", a));
}

TEST(MaterialDriver, MissingFilePrintsBothLines) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("missing.xml");
  qz::qzMaterialInfo info;
  const Parsed parsed = parseFile(info, path);
  EXPECT_FALSE(parsed.ok);
  // The temporary path is already absolute, so both lines show the same text; a relative one would
  // be expanded in the first line.
  EXPECT_EQ(parsed.out, "Could not find file : " + path +
                            "\nQuorzelMaterials XML parser Cannot read file " + path + "\n");
}

TEST(MaterialDriver, UpdateInfoParsesThroughTheManager) {
  qztest::ScopedTempDir dir;
  // The name checks two things: bytes beyond ASCII, which the driver must decode as UTF-8, and an
  // upper-case XML, which canLoad accepts only if it was lower-cased on the way.
  const std::string path = dir.file("\xC3\xA9l\xC3\xA9ments.XML");
  qztest::writeFile(path, kFullPass);
  qz::qzMaterialInfo info;
  info.updateInfo(path);
  EXPECT_EQ(info.getXMLName(), path);
  EXPECT_EQ(info.getMaterialQuantity(), 1u);
  // canSave refuses every request, so the lookup for a writer comes back empty.
  EXPECT_EQ(qz::qzIoManager::get().getMaterialManager().getFirstSaveDriver("xml", {}), nullptr);
}

TEST(MaterialDriver, EveryTruncationFailsCleanly) {
  const std::string xml = kFullPass;
  // The end of the closing root tag, not of the text: the literal finishes with a line break, and
  // a cut that loses just that is still a whole document.
  const std::size_t end =
      xml.rfind("</QuorzelMaterials>") + std::string("</QuorzelMaterials>").size();
  // Starts with the empty document and ends with one that lacks just the final bracket.
  for (std::size_t length = 0; length < end; ++length) {
    qz::qzMaterialInfo info;
    QByteArray bytes(xml.data(), int(length));
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    testing::internal::CaptureStdout();
    // Calls the handler directly on memory, which spares writing a file for every length.
    const bool ok = qz::qzMaterialXmlReaderHandler::parse(info, device);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << "cut at " << length;
  }
}

// Qt's reader descends one call per level: deep documents are refused
// before the stack runs out, wide ones are read whole.
TEST(MaterialDriver, DeepAndWideDocuments) {
  struct Case {
    const char* name;
    int count;
    bool deep;
    bool ok;
  };
  // Root, material, technique, pass and the define inside take five levels, so 256 - 5 = 251
  // nested x elements reach exactly the limit of 256.
  const Case cases[] = {
      {"the deepest nesting read", qz::qzMaterialXmlReaderHandler::kMaxDepth - 5, true, true},
      {"100000 nested elements", 100000, true, false},
      {"20000 materials", 20000, false, true}};
  for (const Case& c : cases) {
    std::string xml = "<QuorzelMaterials><material name='m'><technique name='t'><pass>";
    // Wide documents close the open material and begin the next in each round, leaving the last
    // one open for the shared ending below; deep ones just open another x.
    for (int i = 0; i < c.count; ++i)
      xml += c.deep ? "<x>"
                    : "</pass></technique></material><material name='m" + std::to_string(i) +
                          "'><technique name='t'><pass>";
    xml += "<define name='d'/>";
    for (int i = 0; c.deep && i < c.count; ++i) xml += "</x>";
    xml += "</pass></technique></material></QuorzelMaterials>";
    qz::qzMaterialInfo info;
    const Parsed parsed = parseText(info, xml);
    EXPECT_EQ(parsed.ok, c.ok) << c.name << ": " << parsed.out.substr(0, 200);
    if (!c.ok) {
      EXPECT_NE(parsed.out.find("nested deeper than"), std::string::npos) << parsed.out;
      continue;
    }
    // The starting m plus m0 to m19999 makes 20001 materials; the deep document holds one.
    EXPECT_EQ(info.getMaterialQuantity(), c.deep ? 1u : std::uint64_t(c.count) + 1) << c.name;
  }
}

// Qt's reader spends time quadratic in the entities a document type
// declaration declares (20,000 of them: minutes) and descends one call per
// parenthesis of its element declarations (100,000 of them: a stack
// overflow). Material libraries have no use for one: it is refused before
// Qt reads it.
TEST(MaterialDriver, DocumentTypeDeclarationsAreRefused) {
  // Declares entities e0 to e(count - 1) and names the material by the last. Unchained, each is
  // "x"; chained, each refers to the one before: for 3, e0 is "x", e1 refers to e0 and e2 to e1.
  const auto withEntities = [](int count, bool chained) {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE QuorzelMaterials [";
    for (int i = 0; i < count; ++i)
      xml += "<!ENTITY e" + std::to_string(i) + " \"" +
             (chained && i > 0 ? "&e" + std::to_string(i - 1) + ";" : std::string("x")) + "\">";
    return xml + "]><QuorzelMaterials><material name=\"&e" + std::to_string(count - 1) +
           ";\"/></QuorzelMaterials>";
  };
  // A bare declaration and a small one are refused like the huge ones: what counts is that a
  // declaration is there, not what it holds.
  const std::string cases[] = {
      "<!DOCTYPE QuorzelMaterials><QuorzelMaterials><material name='m'/></QuorzelMaterials>",
      withEntities(3, true),
      withEntities(20000, false),
      withEntities(20000, true),
      "<!DOCTYPE QuorzelMaterials [<!ELEMENT QuorzelMaterials " + std::string(100000, '(') + "a" +
          std::string(100000, ')') + ">]><QuorzelMaterials/>",
  };
  for (const std::string& xml : cases) {
    qz::qzMaterialInfo info;
    const Parsed parsed = parseText(info, xml);
    // The larger documents run to hundreds of kilobytes, so a failure shows just the first 80
    // characters.
    EXPECT_FALSE(parsed.ok) << xml.substr(0, 80);
    EXPECT_NE(parsed.out.find("document type declaration"), std::string::npos) << parsed.out;
    EXPECT_EQ(info.getMaterialQuantity(), 0u);
  }
}

// The viewer registers this driver at its start and hands the engine the
// catalogue shipped with the rendering core: every program the engine and the
// plug-in display look up by name must come out of it.
TEST(MaterialDriver, TheShippedShaderCatalogueParsesWithEveryDisplayProgram) {
  qz::qzMaterialInfo info;
  const Parsed parsed = parseFile(info, QZ_SHADER_CATALOGUE);
  ASSERT_TRUE(parsed.ok) << parsed.out;
  const char* const names[] = {"deferredDirectional", "kvDirectional", "kvPoint", "kvSpot", "kvBRDFAmbient",
                               "kvBRDFLighting", "kvBlend", "kvBlendUniformBackground", "kvBlendTransparentBackground",
                               "kvIDUnpack", "annotationBlend", "annotationBlendNoMRT",
                               "kvVisualStateTablePostProcess", "kvVisualStateTablePostProcessOutline", "kvSSAO"};
  for (const char* name : names) {
    Material material;
    // EXPECT rather than ASSERT, so one run lists every missing name.
    EXPECT_TRUE(info.getMaterial(name, material)) << name;
  }
}

} // namespace
