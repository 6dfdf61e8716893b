// The shader manager over real catalogues read by the tests' XML material
// driver and real shader files, built on the test run's context.

#include "GLTestContext.h"
#include "RenderingTestSupport.h"

#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSystem/qzSystemUtils.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

using qz::qzShader;
using qz::qzShaderMgr;

// The extra text lands inside the pass, after the type, which is where the define elements belong.
// The fragment is a bare file name, looked up through the manager's shader path.
std::string material(const std::string& name, const std::string& type, const std::string& fragment,
                     const std::string& extra = "") {
  return "  <material name=\"" + name + "\">\n    <technique name=\"geForce7600_GL\">\n      <pass>\n" +
         "        <vertexShader name=\"flat.vert\"/>\n        <pixelShader name=\"" + fragment + "\"/>\n" +
         "        <typeShader name=\"" + type + "\"/>\n" + extra + "      </pass>\n    </technique>\n  </material>\n";
}

std::string catalogue(const std::string& materials) {
  return "<?xml version=\"1.0\"?>\n<QuorzelMaterials version=\"1.0\">\n" + materials + "</QuorzelMaterials>\n";
}

class ShaderMgrTest : public ::testing::Test {
protected:
  // The sources are written so that a build proves something. SCALE exists only in common.inc, so
  // flat.vert compiles only if the include is expanded, and blue.frag compiles only if its
  // material supplies BLUE. red.frag gives full red unless TINT is defined, which lets a derived
  // shader change the colour without a new file.
  void SetUp() override {
    write("flat.vert", "#version 330 compatibility\nin vec3 vertexPosition;\n#include \"common.inc\"\n"
                       "void main() { gl_Position = vec4(vertexPosition * SCALE, 1.0); }\n");
    write("common.inc", "const float SCALE = 1.0;\n");
    write("red.frag", "#version 330 compatibility\nout vec4 color;\nvoid main() {\n#ifdef TINT\n"
                      "  color = vec4(TINT, 0, 0, 1);\n#else\n  color = vec4(1, 0, 0, 1);\n#endif\n}\n");
    write("blue.frag", "#version 330 compatibility\nout vec4 color;\nvoid main() { color = vec4(0, 0, BLUE, 1); }\n");
    // Three materials cover three cases: the type in upper case, the type in lower case, and a
    // type that must build nothing. The define element carries macro and value in one string, so
    // "BLUE 1.0" becomes the line "#define BLUE 1.0".
    write("two.xml", catalogue(material("Red", "GLSL", "red.frag") +
                               material("Blue", "glsl", "blue.frag", "        <define name=\"BLUE 1.0\"/>\n") +
                               material("Hlsl", "HLSL", "red.frag")));
    write("again.xml", catalogue(material("Red", "GLSL", "blue.frag", "        <define name=\"BLUE 0.5\"/>\n")));
    // The path has to be set before a catalogue is analysed, since that step already opens the
    // shader files.
    manager.setShaderPath(folder.path);
  }
  void write(const std::string& name, const std::string& text) { qztest::writeFileIn(folder.file(name), text); }

  // Members are destroyed in reverse order, so the folder declared first outlives the manager that
  // reads from it.
  qztest::TempFolder folder;
  qzShaderMgr manager;
};

TEST_F(ShaderMgrTest, ACatalogueBuildsItsGlslMaterialsAsRootShaders) {
  QZ_REQUIRE_GL();
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  qzShader* red = manager.get("Red");
  qzShader* blue = manager.get("Blue");
  ASSERT_NE(red, nullptr);
  ASSERT_NE(blue, nullptr) << "the shader type is compared in upper case";
  EXPECT_EQ(manager.get("Hlsl"), nullptr) << "another type builds nothing";
  EXPECT_EQ(manager.getShaderMap().size(), 2u);
  EXPECT_TRUE(red->hasProgram());
  EXPECT_TRUE(blue->hasProgram());
  // Cutting the file's path to the length of the folder's path leaves the folder, so the expected
  // name is that folder, one slash and the file name.
  EXPECT_EQ(red->getVertexName(), folder.file("flat.vert").substr(0, folder.path.size()) + "/flat.vert");
  // A reverse search starting at position 0 can match only there, which makes this a test of the
  // prefix. The define has to follow the version line, because GLSL accepts nothing but comments
  // and white space before #version.
  EXPECT_EQ(blue->getFragmentSource().rfind("#version 330 compatibility\n#define BLUE 1.0\n", 0), 0u)
      << blue->getFragmentSource();

  // A second catalogue naming the same material is reported and dropped.
  testing::internal::CaptureStdout();
  manager.parseAndAnalyzeXML(folder.file("again.xml"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error in shaders, registering multiple times the same shader Red"),
            std::string::npos);
  // The same pointer comes back, so callers that kept the first shader are not affected by the
  // second catalogue.
  EXPECT_EQ(manager.get("Red"), red);
  EXPECT_EQ(manager.getMaterialInfos().size(), 2u);

  // Reading a catalogue again replaces its description; the shaders built
  // from the old one keep working.
  manager.parseXML(folder.file("two.xml"));
  // The size stays 2 after two.xml is read a second time, so the entry is replaced and not added.
  EXPECT_EQ(manager.getMaterialInfos().size(), 2u);
  manager.recompileAllShaders();
  EXPECT_TRUE(red->hasProgram());
  EXPECT_NE(red->getMaterialPass(), nullptr);
}

TEST_F(ShaderMgrTest, DerivedShadersPutTheirCodeInFrontOfTheParents) {
  QZ_REQUIRE_GL();
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  // A last argument of 0 keeps the parent's version line, and the given code goes in after it.
  // TINT is then defined before the parent's #ifdef is reached, so the tinted branch is compiled.
  qzShader* tinted = manager.createShader("RedTinted", "Red", "#define TINT 0.5", 0);
  ASSERT_NE(tinted, nullptr);
  EXPECT_TRUE(tinted->hasProgram());
  EXPECT_EQ(manager.get("RedTinted"), tinted);
  EXPECT_EQ(tinted->getParentName(), "Red");
  EXPECT_EQ(tinted->getVertexName(), "RedTinted_autogen_vert");
  EXPECT_EQ(tinted->getFragmentSource().rfind("#version 330 compatibility\n\n#define TINT 0.5\n", 0), 0u);
  // An existing name wins over all other arguments: the different parent, code and version are
  // ignored and the first shader is returned.
  EXPECT_EQ(manager.createShader("RedTinted", "Blue", "ignored", 450), tinted) << "made once";

  // A version other than 0 replaces the whole version line in both stages, so "330 compatibility"
  // becomes plain "450".
  qzShader* versioned = manager.createShader("RedAt450", "Red", "", 450);
  ASSERT_NE(versioned, nullptr);
  EXPECT_EQ(versioned->getVertexSource().rfind("#version 450\n", 0), 0u);
  EXPECT_EQ(versioned->getFragmentSource().rfind("#version 450\n", 0), 0u);

  // The tint shows: drawn through the derived shader, red is 0.5.
  ASSERT_TRUE(manager.use("RedTinted"));
  // Choosing a shader with use is not relied on to bind it; the program is read back from GL after
  // activateCurrent.
  manager.activateCurrent();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), tinted->getProgram());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole clip-space square from
  // -1 to 1, so the pixel read below is inside it whatever the viewport size.
  const float corners[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
  const auto position = GLuint(tinted->getAttribLocation(qzShader::VERTEX_POSITION));
  glEnableVertexAttribArray(position);
  glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, corners);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableVertexAttribArray(position);
  // 0.5 of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
  EXPECT_NEAR(qztest::GLTestContext::readPixel(8, 8)[0], 128, 1);
  manager.desactivateCurrent();
  EXPECT_EQ(manager.getCurrent(), nullptr);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);

  // This failure is reported on standard error, while the duplicate material above is reported on
  // standard output, so each test captures a different stream.
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.createShader("Orphan", "NoSuchParent", "", 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot create shader because parent has not been created"),
            std::string::npos);
  EXPECT_EQ(manager.get("Orphan"), nullptr);
}

TEST_F(ShaderMgrTest, UseFallsBackToTheNullShader) {
  QZ_REQUIRE_GL();
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  qztest::LogCapture log;
  ASSERT_TRUE(manager.use("Red"));
  EXPECT_EQ(manager.getCurrent(), manager.get("Red"));
  EXPECT_EQ(manager.getLastUsedName(), "Red");
  // A failed use still changes the current shader: it moves from "Red" to the null shader. The
  // last used name is left alone, so the two no longer agree afterwards.
  EXPECT_FALSE(manager.use("Missing"));
  EXPECT_EQ(manager.getCurrent(), manager.getNullShader());
  EXPECT_TRUE(log.has(qz::DEBUG, "gl", "Missing is missing"));
  EXPECT_EQ(manager.getLastUsedName(), "Red");
  EXPECT_FALSE(manager.use(static_cast<qzShader*>(nullptr)));
  EXPECT_TRUE(manager.use(manager.get("Blue")));
  manager.activateCurrent();
  manager.desactivateCurrent();
}

TEST_F(ShaderMgrTest, CustomShadersGoAndNoPointerIsLeftToThem) {
  QZ_REQUIRE_GL();
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  // The two names hold "custom" at different places and in different case; both must be removed
  // while "Red" stays.
  ASSERT_NE(manager.createShader("MyCustomRed", "Red", "", 0), nullptr);
  ASSERT_NE(manager.createShader("customBlue", "Blue", "", 0), nullptr);
  // Using both in turn makes one the previous shader and the other the current one, so the
  // cleaning has to deal with both pointers.
  ASSERT_TRUE(manager.use("MyCustomRed"));
  ASSERT_TRUE(manager.use("customBlue"));
  manager.cleanCustomMap(true);
  EXPECT_EQ(manager.get("MyCustomRed"), nullptr);
  EXPECT_EQ(manager.get("customBlue"), nullptr);
  EXPECT_NE(manager.get("Red"), nullptr);
  EXPECT_EQ(manager.getCurrent(), manager.getNullShader());
  manager.activateCurrent();  // neither the current nor the previous shader dangles
  manager.desactivateCurrent();
}

TEST_F(ShaderMgrTest, ChangedFilesReloadTheRootsAndRebuildTheirChildren) {
  QZ_REQUIRE_GL();
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  qzShader* child = manager.createShader("RedChild", "Red", "#define EXTRA 1", 0);
  ASSERT_NE(child, nullptr);
  // The new text has the value 0.25, which the old file lacks, so finding it proves that the file
  // was read again.
  write("red.frag", "#version 330 compatibility\nout vec4 color;\nvoid main() { color = vec4(0.25, 0, 0, 1); }\n");
  manager.updateShaderCode("Red");
  EXPECT_NE(manager.get("Red")->getFragmentSource().find("0.25"), std::string::npos);
  // The child is reached through the pointer taken before the update, so it has to be rebuilt in
  // place: a new object would leave that pointer behind. Its own code must survive next to the
  // parent's new text.
  EXPECT_NE(child->getFragmentSource().find("0.25"), std::string::npos);
  EXPECT_NE(child->getFragmentSource().find("#define EXTRA 1"), std::string::npos);
  EXPECT_TRUE(child->hasProgram());
}

TEST_F(ShaderMgrTest, DebugModePutsItsPrefixInFront) {
  QZ_REQUIRE_GL();
  // Debug mode and its defines are set before the catalogue is read, so that the shaders are built
  // with them in force. The define brings its own line break, as the expected prefix shows.
  manager.setDebugMode(true);
  manager.addDebugDefine("#define SHOW_NORMALS\n");
  EXPECT_EQ(manager.getDebugPrefix(), "#define QZ_DEBUG_MODE\n#define SHOW_NORMALS\n");
  manager.parseAndAnalyzeXML(folder.file("two.xml"));
  ASSERT_NE(manager.get("Red"), nullptr);
  EXPECT_EQ(manager.get("Red")->getFragmentSource().find("QZ_DEBUG_MODE"), std::string::npos)
      << "the stored sources are without the prefix";
  manager.setDebugMode(false);
  EXPECT_EQ(manager.getDebugPrefix(), "");
  EXPECT_EQ(qzShaderMgr::getTypeName(16), "BUMP_");
  EXPECT_EQ(qzShaderMgr::getTypeName(64), "");
}

// No shader path is set here, so the default one is tested. The catalogue's path is relative, so
// the test depends on the working directory, while the shader path starts from the program's
// folder.
TEST(ShippedShaders, TheCatalogueBesideTheProgramBuilds) {
  QZ_REQUIRE_GL();
  qzShaderMgr manager;
  // The checks must be switched on before the catalogue is analysed, because the shaders are built
  // during that call.
  manager.setGLSLCompilationCheckFlags(true, true, true);
  EXPECT_EQ(manager.getShaderPath(), qz::qzSystemUtils::GetProgramFolder() + "resources/shaders/");
  qztest::LogCapture log;
  manager.parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
  for (const char* name : {"Default", "FinalPass", "computePosition"}) {
    ASSERT_NE(manager.get(name), nullptr) << name;
    EXPECT_TRUE(manager.get(name)->hasProgram()) << name;
  }
  EXPECT_FALSE(log.has(qz::WARNING, "gl", "")) << "no build warns";
  // A linker may drop uniforms that do not affect the result, so a location of 0 or more shows
  // that the shader really uses the name.
  EXPECT_GE(manager.get("FinalPass")->getUniformLocation("DiffuseMap"), 0);
  EXPECT_GE(manager.get("computePosition")->getUniformLocation("cameraProjectionInverse"), 0);
}

} // namespace
