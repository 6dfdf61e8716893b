// Shader programs built on the real context: diagnostics blocks, the kept
// program of a failed rebuild, the uniform cache and sampler units, the
// attribute table, and a layout-qualified geometry shader drawing.

#include "GLTestContext.h"
#include "RenderingTestSupport.h"

#include <qzRendering/qzShader.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using qz::qzShader;
using qztest::GLTestContext;

const std::string kVertex = "#version 330 compatibility\nin vec3 vertexPosition;\n"
                            "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
const std::string kRed = "#version 330 compatibility\nout vec4 color;\nvoid main() { color = vec4(1, 0, 0, 1); }\n";
// The undeclared name makes the fragment stage fail to compile, and a program with that stage
// attached cannot link either, so one source serves both the compile check and the link check.
const std::string kBroken = "#version 330 compatibility\nout vec4 color;\nvoid main() { color = undefinedThing; }\n";

// The empty strings stand for the hull, domain and geometry stages, leaving vertex and fragment.
// The two flags switch the checks after compiling and after linking, and so decide whether bad
// source makes the build return false.
bool build(qzShader& shader, const std::string& fragment, bool compile, bool link) {
  return shader.loadFromSourceCode(kVertex, "", "", "", fragment, nullptr, compile, link, false, nullptr);
}

// The single message of the captured lines at the type, or "".
std::string onlyMessage(const qztest::LogCapture& log, qz::qzLogType type) {
  // A later line of the type overwrites an earlier one, so callers clear the log or start a new
  // capture before the build they want to look at.
  std::string found;
  for (const auto& line : log.lines())
    if (line.type == type) found = line.message;
  return found;
}

TEST(Shader, AFailedRebuildKeepsTheProgramAndLogsTheLinkBlock) {
  QZ_REQUIRE_GL();
  qzShader shader("flat");
  // These names appear in the diagnostics only; the sources come from strings, so no such files
  // are opened.
  shader.setNames("flat.vert", "flat.frag");
  ASSERT_TRUE(build(shader, kRed, false, true));
  const std::uint32_t program = shader.getProgram();
  ASSERT_NE(program, qzShader::kAbsent);
  GLint attached = 0;
  glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 2) << "empty hull, domain and geometry sources make no stage";
  EXPECT_GE(shader.getAttribLocation(qzShader::VERTEX_POSITION), 0);
  // The vertex source declares no normal, so the attribute table answers -1 for it, the same value
  // GL gives for an absent attribute.
  EXPECT_EQ(shader.getAttribLocation(qzShader::VERTEX_NORMAL), -1);

  qztest::LogCapture log;
  EXPECT_FALSE(build(shader, kBroken, false, true)) << "the link check alone catches the broken stage";
  // A rebuild replaces the program only once its checks have passed, so after a failure the old id
  // is unchanged and still names a live program that can be drawn with.
  EXPECT_EQ(shader.getProgram(), program);
  EXPECT_TRUE(glIsProgram(program));
  const std::string warning = onlyMessage(log, qz::WARNING);
  ASSERT_FALSE(warning.empty());
  EXPECT_EQ(warning.front(), '\n');
  EXPECT_NE(warning.find("\n######## link result of  'flat' ########\n#\tvertex   => 'flat.vert'\n"
                         "#\tfragment => 'flat.frag'\n#\n#\t"),
            std::string::npos)
      << warning;
  // The closing rule is 43 number signs after a line break, 44 characters in all, and nothing may
  // follow it.
  EXPECT_EQ(warning.substr(warning.size() - 44), "\n" + std::string(43, '#'));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The link block from the build before must go, or the search below could be looking at the
  // wrong message.
  log.clear();
  // With the compile check on, the block is headed by the file name of the broken stage and not by
  // the name of the shader.
  EXPECT_FALSE(build(shader, kBroken, true, true));
  EXPECT_NE(onlyMessage(log, qz::WARNING).find("######## compile result of 'flat.frag' ########\n#\t"),
            std::string::npos);

  // Without any check a build succeeds whatever the compiler said.
  EXPECT_TRUE(build(shader, kBroken, false, false));
  // The old program still exists while its replacement is being made, so GL cannot hand out the
  // same id and the two must differ. With the checks off, a true result or a present program does
  // not mean that the program linked.
  EXPECT_NE(shader.getProgram(), program);
  EXPECT_FALSE(glIsProgram(program)) << "the previous program is deleted";
}

TEST(Shader, UniformArraysAndSamplerUnitsFillTheCache) {
  QZ_REQUIRE_GL();
  // Every uniform adds to the output colour. An unused one could be removed by the linker, and
  // then the array entries or the expected units would be missing.
  const std::string fragment = "#version 330 compatibility\n"
                               "uniform vec4 colors[3];\nuniform sampler2D first;\nuniform sampler2D second;\n"
                               "uniform samplerCube cube;\nuniform sampler2DShadow shadow;\nout vec4 color;\n"
                               "void main() { color = colors[0] + colors[1] + colors[2] + texture(first, vec2(0))"
                               " + texture(second, vec2(0)) + texture(cube, vec3(1)) + "
                               "vec4(texture(shadow, vec3(0))); }\n";
  qzShader shader("samplers");
  ASSERT_TRUE(build(shader, fragment, true, true));
  const auto& cache = shader.getUniformLocations();
  // GL reports an active array as one uniform, "colors[0]" with size 3, so the entries for
  // elements 1 and 2 exist only because the cache is filled for each element.
  for (const char* name : {"colors[0]", "colors[1]", "colors[2]"}) {
    ASSERT_TRUE(cache.count(name)) << name;
    EXPECT_GE(cache.at(name), 0) << name;
  }
  EXPECT_FALSE(cache.count("colors[3]"));
  EXPECT_EQ(shader.getUniformLocation("notThere"), -1);

  // Units 0, 1, 2 in the order of the active uniforms; the shadow sampler gets none.
  const GLuint program = shader.getProgram();
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  std::vector<GLint> units;
  GLint shadowUnit = -1;
  // The order of active uniforms is up to the driver and need not follow the source, so the test
  // walks GL's own list instead of assuming that "first" gets unit 0.
  for (GLint i = 0; i < count; ++i) {
    char name[100];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
    if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) units.push_back(unit);
    if (type == GL_SAMPLER_2D_SHADOW) shadowUnit = unit;
  }
  // The vector is compared in order, so this checks the sequence of units and not just that each
  // one is used once.
  EXPECT_EQ(units, (std::vector<GLint>{0, 1, 2}));
  EXPECT_EQ(shadowUnit, 0) << "left at GL's default";
}

class GeometryShaderTest : public ::testing::Test {
protected:
  // Returning the path lets a call write a file and name it in the same argument list.
  std::string write(const std::string& name, const std::string& text) {
    qztest::writeFileIn(folder.file(name), text);
    return folder.file(name);
  }
  qztest::TempFolder folder;
};

TEST_F(GeometryShaderTest, LayoutQualifiersDrawAndThePassParametersAreKept) {
  QZ_REQUIRE_GL();
  // The input, output and max strings go into the pass, the layout goes into the shader source,
  // and the three numbers are what the shader must report afterwards.
  struct Case {
    const char* input;
    const char* output;
    const char* max;
    const char* layout;
    GLint inputType, outputType, maxVertices;
  };
  // The second case gives "many" as its maximum: text that is no number is kept as 0, and the
  // build still succeeds because the layout in the source sets the real limit.
  const Case cases[] = {
      {"lines", "lineStrip", "4", "layout(lines) in;\nlayout(line_strip, max_vertices = 4) out;", GL_LINES,
       GL_LINE_STRIP, 4},
      {"points", "points", "many", "layout(points) in;\nlayout(points, max_vertices = 1) out;", GL_POINTS, GL_POINTS,
       0},
      {"triangles", "triangleStrip", "3", "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;",
       GL_TRIANGLES, GL_TRIANGLE_STRIP, 3},
  };
  // One object is rebuilt for all three cases, so the values of one round must be replaced by
  // those of the next.
  qzShader shader("geometry");
  for (const Case& c : cases) {
    const std::string geometry = write(std::string(c.input) + ".geom",
                                       std::string("#version 150\n") + c.layout +
                                           "\nvoid main() { for (int i = 0; i < gl_in.length(); ++i) {"
                                           " gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n");
    qz::qzMaterialInfo::Pass pass;
    pass.mGeometryInput = c.input;
    pass.mGeometryOutput = c.output;
    pass.mMaxVerticesOut = c.max;
    ASSERT_TRUE(shader.loadFromFiles(write("a.vert", kVertex), geometry, write("a.frag", kRed), "", nullptr, true,
                                     true, false, folder.path + "/", &pass))
        << c.input;
    EXPECT_EQ(shader.getGeometryInputType(), c.inputType) << c.input;
    EXPECT_EQ(shader.getGeometryOutputType(), c.outputType) << c.input;
    EXPECT_EQ(shader.getMaxOutputVertices(), c.maxVertices) << c.input;
    // GL keeps an error until it is read, so one left behind here would turn up at some later,
    // unrelated check.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the refused program parameters leave no error queued";
  }

  // The last build (triangles through the geometry stage) draws.
  glViewport(0, 0, GLTestContext::kSize, GLTestContext::kSize);
  // The background is blue and the shader writes red, so a draw that produces nothing cannot pass
  // for a good one.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const float corners[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
  shader.activate();
  const auto position = GLuint(shader.getAttribLocation(qzShader::VERTEX_POSITION));
  // With no buffer bound, the pointer given to glVertexAttribPointer is read as an address in
  // client memory; with one bound it would be taken as an offset into that buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(position);
  glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, corners);
  // The primitive has to match the layout of the last geometry stage, which takes triangles;
  // drawing lines or points with it would be a GL error.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableVertexAttribArray(position);
  shader.release();
  const auto pixel = GLTestContext::readPixel(GLTestContext::kSize / 2, GLTestContext::kSize / 2);
  EXPECT_EQ(pixel, (std::array<unsigned char, 4>{255, 0, 0, 255}));
}

// No GL context is asked for, since both loads have to fail before there is a program to build.
TEST_F(GeometryShaderTest, AnUnreadableStageFileFailsWithItsPath) {
  qztest::LogCapture log;
  qz::qzMaterialInfo::Pass pass;
  qzShader shader("missing");
  // This file is never written, while the fragment file is, so the vertex stage is the one named
  // in the log.
  const std::string path = folder.file("none.vert");
  EXPECT_FALSE(shader.loadFromFiles(path, "", write("a.frag", kRed), "", nullptr, false, true, false, "", &pass));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to load shader source file " + path));
  EXPECT_FALSE(shader.hasProgram());
  qzShader withoutPass("none");
  // A null pass must lead to a plain false result as well.
  EXPECT_FALSE(withoutPass.loadFromFiles(path, "", path, "", nullptr, false, true, false, "", nullptr));
}

TEST_F(GeometryShaderTest, TheIncludeSetNamesTheIncludesOfEveryStage) {
  QZ_REQUIRE_GL();
  // Each include holds a declaration that its stage cannot compile without, so a successful build
  // also shows that the includes were expanded.
  write("position.inc", "in vec3 vertexPosition;\n");
  write("colour.inc", "out vec4 color;\n");
  write("other.inc", "out vec4 color;\n");
  const std::string vertexSource = "#version 330 compatibility\n#include \"position.inc\"\n"
                                   "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
  const std::string vertex = write("inc.vert", vertexSource);
  const auto fragment = [&](const char* include) {
    return "#version 330 compatibility\n#include \"" + std::string(include) +
           "\"\nvoid main() { color = vec4(1, 0, 0, 1); }\n";
  };
  qz::qzMaterialInfo::Pass pass;
  qzShader shader("includes");
  ASSERT_TRUE(shader.loadFromFiles(vertex, "", write("inc.frag", fragment("colour.inc")), "", nullptr, true, true,
                                   false, folder.path + "/", &pass));
  // The set holds the names as written in the include lines, without the folder.
  EXPECT_EQ(shader.getIncludeFiles(), (std::set<std::string>{"colour.inc", "position.inc"}));

  // A derived program: its own set, and the parent's set grows.
  qzShader derived("derived");
  // The derived program shares the vertex text but includes other.inc in its fragment stage, so
  // colour.inc must be absent from its set. The parent gains other.inc although none of its own
  // stages names it.
  std::string vertexText = vertexSource, geometryText, fragmentText = fragment("other.inc");
  ASSERT_TRUE(derived.updateFromSourceCode(vertexText, geometryText, fragmentText, nullptr, true, true, false, &shader,
                                           folder.path + "/"));
  EXPECT_EQ(derived.getIncludeFiles(), (std::set<std::string>{"other.inc", "position.inc"}));
  EXPECT_EQ(shader.getIncludeFiles(), (std::set<std::string>{"colour.inc", "other.inc", "position.inc"}));

  // A rebuild from other files forgets the former program's includes.
  ASSERT_TRUE(shader.loadFromFiles(write("plain.vert", kVertex), "", write("inc.frag", fragment("colour.inc")), "",
                                   nullptr, true, true, false, folder.path + "/", &pass));
  EXPECT_EQ(shader.getIncludeFiles(), std::set<std::string>{"colour.inc"});
}

TEST_F(GeometryShaderTest, TransformFeedbackVaryingsAreDeclaredAndChecked) {
  QZ_REQUIRE_GL();
  const std::string vertex = write("feedback.vert", "#version 330 compatibility\nin vec3 vertexPosition;\n"
                                                    "out float depth;\nout vec3 where;\nvoid main() { where = "
                                                    "vertexPosition; depth = vertexPosition.z; gl_Position = "
                                                    "vec4(vertexPosition, 1.0); }\n");
  qz::qzMaterialInfo::Pass pass;
  // GL applies the varyings to capture when a program is linked, so the pass must list them before
  // the load. Both names are outputs of the vertex stage; a name that the stage does not write
  // would make the link fail.
  pass.mTransformFeedbackVaryings = {"where", "depth"};
  qzShader shader("feedback");
  ASSERT_TRUE(shader.loadFromFiles(vertex, "", write("a.frag", kRed), "", nullptr, false, true, false, "", &pass));
  EXPECT_TRUE(shader.checkTransformFeedbackVaryings());
  GLint captured = 0;
  // The count is read back from GL, so it shows what the linked program captures and not just what
  // the pass asked for.
  glGetProgramiv(shader.getProgram(), GL_TRANSFORM_FEEDBACK_VARYINGS, &captured);
  EXPECT_EQ(captured, 2);
}

} // namespace
