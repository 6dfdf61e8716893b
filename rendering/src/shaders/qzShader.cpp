/*
 * Builds GLSL programs from up to five stage texts, holds the GL objects and sets uniforms and
 * samplers on them. The texts come from files, from the sources kept by an earlier load, or from
 * the caller; all three routes end in loadFromSourceCode. That step compiles and links into new GL
 * objects and swaps them in after success, so a failed rebuild leaves the former program in place.
 * A build also records uniform locations by name and attribute locations by index. The uniform
 * setters act on whichever program is current, so activate() has to come before them.
 */
#include <qzRendering/qzGLErrors.h>
#include <qzRendering/qzShader.h>

#include "../core/qzGLErrorsPrivate.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzTextFileManager.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <GL/glew.h>

#include <charconv>
#include <iostream>

namespace qz {

// Entry i names the vertex input whose location initializeAttribLocations stores in slot i of
// mAttribLocations, so the order here must stay in step with the attribute indices. Shader sources
// have to use these exact spellings to receive the data.
const char* const qzShader::kAttribNames[ATTRIB_COUNT] = {
    "vertexPosition",    "vertexBlendWeight", "vertexNormal",      "vertexColor0",      "vertexColor1",
    "vertexFog",         "vertexPSize",       "vertexBlendIndices", "vertexTCoord0",    "vertexTCoord1",
    "vertexTCoord2",     "vertexTCoord3",     "vertexTCoord4",     "vertexTCoord5",     "vertexTCoord6",
    "vertexTCoord7",     "vertexTCoord8",     "vertexTCoord9",     "vertexTCoord10",    "vertexTangent",
    "vertexBitangent",   "vertexUserByte0",   "vertexUserByte1",   "vertexUserByte2",   "vertexUserByte3",
    "vertexUserUByte0",  "vertexUserUByte1",  "vertexUserUByte2",  "vertexUserUByte3",  "vertexUserShort0",
    "vertexUserShort1",  "vertexUserShort2",  "vertexUserShort3",  "vertexUserUShort0", "vertexUserUShort1",
    "vertexUserUShort2", "vertexUserUShort3", "vertexUserInt0",    "vertexUserInt1",    "vertexUserInt2",
    "vertexUserInt3",    "vertexUserUInt0",   "vertexUserUInt1",   "vertexUserUInt2",   "vertexUserUInt3"};

namespace {

const std::string kLogEnd(43, '#');

// Log text as lines: CR LF and lone CR become LF; empty lines are kept, no
// line follows a final line feed.
std::vector<std::string> logLines(std::string text) {
  // CR LF has to go first: if lone CRs were replaced before it, "a\r\nb" would become "a\n\nb" and
  // gain an empty line.
  qzStringUtils::replace(text, "\r\n", "\n");
  qzStringUtils::replace(text, "\r", "\n");
  std::vector<std::string> out;
  std::size_t start = 0;
  // For "a\n\nb\n" the passes yield "a", "" and "b"; start then equals the size, so the final line
  // feed adds no fourth line. Empty text yields no lines at all.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Skips leading blanks and tabs, then reads digits up to the first other character: " 12abc" gives
// 12. Text without a leading number, with a plus sign, or with a value beyond 32 bits gives 0.
std::int32_t decimalOrZero(const std::string& text) {
  std::int32_t value = 0;
  const char* begin = text.data();
  while (begin < text.data() + text.size() && (*begin == ' ' || *begin == '\t')) ++begin;
  if (std::from_chars(begin, text.data() + text.size(), value).ec != std::errc()) return 0;
  return value;
}

using tProgramParameteri = void (*)(GLuint, GLenum, GLint);
using tGetProgramiv = void (*)(GLuint, GLenum, GLint*);

struct StageBuild {
  GLuint object = 0;
  bool made = false;
};

} // namespace

// Makes no GL call, so a shader can be constructed before a context exists. The zeros are
// placeholders that a successful build overwrites with the queried attribute locations.
qzShader::qzShader(const std::string& name) : mShaderName(name) {
  mAttribLocations.fill(0);
  mIntegerMappings.fill(INTEGER);
}

// Deletes GL objects if a build has left any, so the context that owns them must still be current
// at that point.
qzShader::~qzShader() { deleteContext(); }

// Replaces the labels shown in the logs without touching any source text. The geometry label is
// emptied, while those of hull and domain stay.
void qzShader::setNames(const std::string& vertex, const std::string& fragment) {
  mVertexName = vertex;
  mFragmentName = fragment;
  mGeometryName.clear();
}

void qzShader::setAdditionalInfo(const std::string& text) {
  mAdditionalInfo = text;
  // The text is later placed directly in front of a stage source, so it must end its own line:
  // "#define A 1" without the line feed would run into the first line of the source. Empty text
  // stays empty.
  if (!text.empty() && !qzStringUtils::endsWith(text, "\n") && !qzStringUtils::endsWith(text, "\n\r"))
    mAdditionalInfo += "\n";
}

void qzShader::preprocessStages(std::initializer_list<std::string*> stages, const std::vector<std::string>& defines,
                                const std::string& includeFolder, qzShader* parent) {
  // Each preprocess starts the include set afresh; the program's set is that
  // of all its stages, so that a change to any stage's include rebuilds it.
  std::set<std::string> includes;
  for (std::string* stage : stages) {
    mIncludeFiles.clear();
    preprocess(*stage, &defines, includeFolder, parent);
    // merge moves the names over and leaves behind those already collected; the leftovers vanish
    // with the next clear or with the assignment after the loop.
    includes.merge(mIncludeFiles);
  }
  mIncludeFiles = std::move(includes);
}

// An empty path counts as success and gives an empty text, which is how an optional stage is
// marked absent further on. The name is set before reading, so it changes even when the read
// fails.
bool qzShader::readStage(const std::string& path, std::string& name, std::string& text) {
  name = path;
  text.clear();
  if (path.empty()) return true;
  if (qzIoManager::exists() && qzIoManager::get().getTextFileManager().readTextFile(text, path)) return true;
  qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to load shader source file " << path;
  return false;
}

// Reads all stages before anything is compiled; one unreadable file ends the load with the stored
// sources and the GL objects untouched, though names may already be new. The arrays of texts,
// paths and names share one stage order, vertex, hull, domain, geometry, fragment, and must be
// changed together.
bool qzShader::loadFromFiles(const std::string& vertex, const std::string& hull, const std::string& domain,
                             const std::string& geometry, const std::string& fragment, const std::string& prefix,
                             qzShaderMgr* manager, bool checkCompile, bool checkLink, bool validate,
                             const std::string& includeFolder, const qzMaterialInfo::Pass* pass) {
  // A given pass is copied, so the caller's may go away afterwards. The address test avoids
  // copying the stored pass onto itself, and a null argument means that the pass kept from an
  // earlier load is used again; without one the load fails.
  if (pass && pass != getMaterialPass()) mPass = *pass;
  if (!mPass) return false;
  std::string texts[5];
  const std::string* paths[5] = {&vertex, &hull, &domain, &geometry, &fragment};
  std::string* names[5] = {&mVertexName, &mHullName, &mDomainName, &mGeometryName, &mFragmentName};
  for (int stage = 0; stage < 5; ++stage)
    if (!readStage(*paths[stage], *names[stage], texts[stage])) return false;
  preprocessStages({&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]}, mPass->mDefines, includeFolder, nullptr);
  // The sources are kept after preprocessing but before the prefix is added. recompileShader can
  // therefore put a different prefix in front without stacking it on the old one.
  mVertexSource = texts[0];
  mHullSource = texts[1];
  mDomainSource = texts[2];
  mGeometrySource = texts[3];
  mFragmentSource = texts[4];
  if (!prefix.empty())
    for (std::string& text : texts)
      if (!text.empty()) {
        text = prefix + text;
        // GLSL demands that #version precede everything except comments and white space, and the
        // prefix has just been put ahead of it; hence this call after the concatenation and not
        // before.
        checkVersionString(text);
      }
  return loadFromSourceCode(texts[0], texts[1], texts[2], texts[3], texts[4], manager, checkCompile, checkLink,
                            validate, nullptr);
}

bool qzShader::loadFromFiles(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                             const std::string& prefix, qzShaderMgr* manager, bool checkCompile, bool checkLink,
                             bool validate, const std::string& includeFolder, const qzMaterialInfo::Pass* pass) {
  // The empty hull and domain paths make readStage clear those two names and texts, so a program
  // built this way has no tessellation stages.
  return loadFromFiles(vertex, "", "", geometry, fragment, prefix, manager, checkCompile, checkLink, validate,
                       includeFolder, pass);
}

// Works from the stored sources, whose includes and defines were already processed, so edits to
// the files on disk are not picked up; loadFromFiles is the route for that. Absent stages stay
// empty and get no prefix.
bool qzShader::recompileShader(const std::string& prefix, qzShaderMgr* manager, bool checkCompile, bool checkLink,
                               bool validate) {
  std::string texts[5] = {mVertexSource, mHullSource, mDomainSource, mGeometrySource, mFragmentSource};
  if (!prefix.empty())
    for (std::string& text : texts)
      if (!text.empty()) {
        text = prefix + text;
        checkVersionString(text);
      }
  return loadFromSourceCode(texts[0], texts[1], texts[2], texts[3], texts[4], manager, checkCompile, checkLink,
                            validate, nullptr);
}

// The three texts are rewritten in place by the preprocessor. The defines come from the parent's
// pass if there is a parent, else from this shader's own; with no pass to be had, nothing is
// changed and the result is false.
bool qzShader::updateFromSourceCode(std::string& vertex, std::string& geometry, std::string& fragment,
                                    qzShaderMgr* manager, bool checkCompile, bool checkLink, bool validate,
                                    qzShader* parent, const std::string& includeFolder) {
  const qzMaterialInfo::Pass* pass = parent ? parent->getMaterialPass() : getMaterialPass();
  if (!pass) return false;
  // The pass may be this shader's own, which the preprocessor does not touch.
  const std::vector<std::string> defines = pass->mDefines;
  preprocessStages({&vertex, &geometry, &fragment}, defines, includeFolder, parent);
  // Stored before the build, so the new sources remain for a later recompile even if this build
  // fails.
  mVertexSource = vertex;
  mGeometrySource = geometry;
  mFragmentSource = fragment;
  return loadFromSourceCode(vertex, "", "", geometry, fragment, manager, checkCompile, checkLink, validate, parent);
}

// Works on local object ids until the outcome is known. The failed flag can be raised only by the
// checks the caller switched on, and a raised flag does not stop the remaining stages, so one run
// gathers the messages of them all.
bool qzShader::loadFromSourceCode(const std::string& vertex, const std::string& hull, const std::string& domain,
                                  const std::string& geometry, const std::string& fragment, qzShaderMgr*,
                                  bool checkCompile, bool checkLink, bool validate, const qzShader* parent) {
  if (!qzGL::impl::EnsureEntryPoints() || !glCreateProgram) return false;
  const GLuint program = glCreateProgram();
  if (program == 0) return false;

  std::vector<std::string> diagnostics;
  bool failed = false;
  // Creates, attaches and compiles one stage and returns its id. Its log is collected on success
  // too, since compilers also report warnings there.
  const auto compile = [&](GLenum type, const std::string& source, const std::string& stageName,
                           ShaderType kind) {
    const GLuint object = glCreateShader(type);
    glAttachShader(program, object);
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(object, 1, &text, &length);
    glCompileShader(object);
    if (checkCompile) {
      GLint status = 0;
      glGetShaderiv(object, GL_COMPILE_STATUS, &status);
      PrintShaderInfoLog(stageName, object, kind, diagnostics);
      if (status == 0) failed = true;
    }
    return object;
  };

  // Vertex and fragment are compiled unconditionally. The other three exist only if their text is
  // not empty, and kAbsent marks the missing ones for the clean-up code.
  std::uint32_t vertexObject = compile(GL_VERTEX_SHADER, vertex, mVertexName, VERTEX);
  std::uint32_t fragmentObject = compile(GL_FRAGMENT_SHADER, fragment, mFragmentName, FRAGMENT);
  std::uint32_t hullObject = kAbsent, domainObject = kAbsent, geometryObject = kAbsent;
  if (!hull.empty()) hullObject = compile(GL_TESS_CONTROL_SHADER, hull, mHullName, HULL);
  if (!domain.empty()) domainObject = compile(GL_TESS_EVALUATION_SHADER, domain, mDomainName, DOMAIN);
  if (!geometry.empty()) {
    geometryObject = compile(GL_GEOMETRY_SHADER, geometry, mGeometryName, GEOMETRY);
    // The own pass wins over the parent's values. Unknown words fall back to triangles in and
    // triangle strip out: "lines", "lineStrip" and "12" give GL_LINES, GL_LINE_STRIP and 12,
    // whereas an empty input word gives GL_TRIANGLES. The parameters must reach the program before
    // glLinkProgram, since they take effect at linking.
    if (mPass) {
      const std::string& in = mPass->mGeometryInput;
      const std::string& out = mPass->mGeometryOutput;
      mGeometryInputType = in == "points" ? GL_POINTS : (in == "lines" ? GL_LINES : GL_TRIANGLES);
      mGeometryOutputType = out == "points" ? GL_POINTS : (out == "lineStrip" ? GL_LINE_STRIP : GL_TRIANGLE_STRIP);
      mMaxOutputVertices = decimalOrZero(mPass->mMaxVerticesOut);
    } else if (parent) {
      mGeometryInputType = parent->mGeometryInputType;
      mGeometryOutputType = parent->mGeometryOutputType;
      mMaxOutputVertices = parent->mMaxOutputVertices;
    }
    // Neither pass nor parent: the values stored from before stay.
    setGeometryParameters(program);
  }

  // Varyings to capture also have to be declared before linking. Interleaved mode writes them one
  // after another into a single buffer, so the order in the pass is the layout of the captured
  // data.
  if (mPass && !mPass->mTransformFeedbackVaryings.empty()) {
    std::vector<const char*> names;
    for (const std::string& name : mPass->mTransformFeedbackVaryings) names.push_back(name.c_str());
    glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
  }

  glLinkProgram(program);
  if (checkLink) {
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    PrintProgramInfoLog("link result of ", program, diagnostics);
    if (status == 0) failed = true;
    else if (!checkTransformFeedbackVaryings(program)) failed = true;
  }
  // Runs ahead of validation because it gives the samplers distinct units. All samplers start at
  // unit 0, and validation rejects a program in which samplers of different types share a unit.
  if (!failed) fillUniformCache(program);
  if (validate && (!checkLink || !failed)) {
    glValidateProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (status == 0) {
      PrintProgramInfoLog("validation result of ", program, diagnostics);
      failed = true;
    }
  }
  if (!diagnostics.empty()) {
    std::string text;
    // Joined into one text so that the whole build appears as a single log entry, a warning if it
    // failed and a debug message otherwise.
    for (std::size_t i = 0; i < diagnostics.size(); ++i) text += (i ? "\n" : "") + diagnostics[i];
    qzLogObject(failed ? WARNING : DEBUG, "gl", qzLog::editPtr()) << "\n" << text;
  }
  glGetError();

  // The ids were never stored in the members, so releasing them here leaves the previous program
  // and its stages intact.
  if (failed) {
    for (std::uint32_t object : {vertexObject, fragmentObject, geometryObject, hullObject, domainObject})
      if (object != kAbsent) {
        glDetachShader(program, object);
        glDeleteShader(object);
      }
    glDeleteProgram(program);
    return false;
  }
  // The old objects must go before the members are overwritten, because deleteContext finds them
  // through those members. initializeAttribLocations comes last as it queries mProgram.
  deleteContext();
  mProgram = program;
  mVertexObject = vertexObject;
  mFragmentObject = fragmentObject;
  mGeometryObject = geometryObject;
  mHullObject = hullObject;
  mDomainObject = domainObject;
  initializeAttribLocations();
  return true;
}

// Tries each available entry point with both sets of enum names and reads the values back after
// each attempt, stopping at the first that took effect. The read-back is the test, since a driver
// may export a function and still reject the enums.
void qzShader::setGeometryParameters(std::uint32_t program) const {
  // GL_EXT_geometry_shader4 lets these be set on the program; where only the
  // core geometry stage exists (Mesa) every attempt fails and the shader's
  // own layout qualifiers decide. Either way no error is left queued.
  const GLenum sets[2][3] = {{GL_GEOMETRY_INPUT_TYPE, GL_GEOMETRY_OUTPUT_TYPE, GL_GEOMETRY_VERTICES_OUT},
                             {GL_GEOMETRY_INPUT_TYPE_EXT, GL_GEOMETRY_OUTPUT_TYPE_EXT, GL_GEOMETRY_VERTICES_OUT_EXT}};
  // Same order as the columns of sets: input type, output type, vertex limit.
  const GLint wanted[3] = {mGeometryInputType, mGeometryOutputType, mMaxOutputVertices};
  const auto check = [&] {
    for (const char* suffix : {"", "EXT", "ARB", "NV"}) {
      const auto get = reinterpret_cast<tGetProgramiv>(qzGL::GetProcAddress((std::string("glGetProgramiv") + suffix).c_str()));
      if (!get) continue;
      for (const auto& set : sets) {
        // A rejected query leaves its output unchanged, so the start value must not look like an
        // answer. Zero would not do: GL_POINTS is 0, and points in, points out with a limit of 0
        // would then seem accepted.
        GLint values[3] = {-2, -2, -2};
        for (int i = 0; i < 3; ++i) get(program, set[i], &values[i]);
        if (values[0] == wanted[0] && values[1] == wanted[1] && values[2] == wanted[2]) return true;
      }
    }
    return false;
  };
  for (const char* suffix : {"", "EXT", "ARB"}) {
    const auto set = reinterpret_cast<tProgramParameteri>(
        qzGL::GetProcAddress((std::string("glProgramParameteri") + suffix).c_str()));
    if (!set) continue;
    for (const auto& names : sets) {
      for (int i = 0; i < 3; ++i) set(program, names[i], wanted[i]);
      if (check()) {
        qzGL::ClearErrors();
        return;
      }
    }
  }
  qzGL::ClearErrors();
}

bool qzShader::checkTransformFeedbackVaryings() const { return checkTransformFeedbackVaryings(mProgram); }

// The linked program must report the varyings under the same names and at the same indices as the
// pass lists them. Nothing listed counts as success; a list without a program or without the query
// function counts as failure.
bool qzShader::checkTransformFeedbackVaryings(std::uint32_t program) const {
  if (!mPass || mPass->mTransformFeedbackVaryings.empty()) return true;
  if (program == kAbsent || !glGetTransformFeedbackVarying) return false;
  const auto& listed = mPass->mTransformFeedbackVaryings;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // Zeroed so that an index the program does not have leaves an empty name, which then differs
    // from the listed one and is reported as lost.
    char name[256] = {};
    GLsizei length = 0, size = 0;
    GLenum type = 0;
    glGetTransformFeedbackVarying(program, GLuint(i), sizeof name, &length, &size, &type, name);
    if (listed[i] != name) {
      std::cerr << "Error: target transform feedback varying " << listed[i] << " lost" << std::endl;
      return false;
    }
  }
  return true;
}

void qzShader::fillUniformCache(std::uint32_t program) {
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  // glUniform1iv below writes to the current program, so this one has to be made current first.
  glUseProgram(program);
  GLint unit = -1;
  for (GLint index = 0; index < count; ++index) {
    char buffer[100] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(index), sizeof buffer, &length, &size, &type, buffer);
    const std::string name(buffer);
    const GLint location = glGetUniformLocation(program, buffer);
    mUniformLocations[name] = location;
    if (qzStringUtils::endsWith(name, "[0]")) {
      // GL reports an array once, by its first element, so the others are looked up here.
      // "lights[0]" with size 4 gives the stem "lights["; k = 1 to 3 add "lights[1]" to
      // "lights[3]", and k = 4 gets -1 and ends the loop. Names are stored as reported, so the
      // first element is found as "lights[0]" and not as "lights".
      const std::string stem = name.substr(0, name.size() - 2);
      // The implementation reports the element count; the bound keeps a
      // wrong answer from running on.
      for (GLint k = 1; k < std::max<GLint>(size, 1) + 1 && k < 65536; ++k) {
        const std::string element = stem + std::to_string(k) + "]";
        const GLint at = glGetUniformLocation(program, element.c_str());
        if (at == -1) break;
        mUniformLocations[element] = at;
      }
    }
    // Units are handed out in the order of the active uniforms: a 2D sampler, a vec4 and a cube
    // sampler get unit 0, none and unit 1. setSamplerOnly can choose another unit later.
    if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_2D_RECT) {
      ++unit;
      glUniform1iv(location, 1, &unit);
    }
  }
  // Leaves no program current, so a shader that was active before a build must be activated again.
  glUseProgram(0);
}

// Attributes the linked program does not use get -1, so callers must test for that before enabling
// an array.
void qzShader::initializeAttribLocations() {
  for (int i = 0; i < ATTRIB_COUNT; ++i) mAttribLocations[std::size_t(i)] = glGetAttribLocation(mProgram, kAttribNames[i]);
}

// Appends a framed block to lines and returns whether there was anything to add; the caller prints
// the collected blocks later.
bool qzShader::PrintShaderInfoLog(const std::string& stageName, std::uint32_t shader, ShaderType,
                                  std::vector<std::string>& lines) const {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating zero, while written does not: a log of "ok" reports
  // 3 and writes 2, and the resize cuts the spare byte. A driver that reports 1 for an empty log
  // is caught by the second test.
  if (length < 1) return false;
  std::string text(std::size_t(length), '\0');
  GLsizei written = 0;
  glGetShaderInfoLog(shader, length, &written, text.data());
  text.resize(std::size_t(std::max<GLsizei>(written, 0)));
  if (text.empty()) return false;
  lines.push_back("######## compile result of '" + stageName + "' ########");
  for (const std::string& line : logLines(text)) lines.push_back("#\t" + line);
  lines.push_back(kLogEnd);
  return true;
}

// Frames the log as PrintShaderInfoLog does, but lists the names of the stages first, since a link
// message may concern any of them.
bool qzShader::PrintProgramInfoLog(const std::string& title, std::uint32_t program,
                                   std::vector<std::string>& lines) const {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return false;
  std::string text(std::size_t(length), '\0');
  GLsizei written = 0;
  glGetProgramInfoLog(program, length, &written, text.data());
  text.resize(std::size_t(std::max<GLsizei>(written, 0)));
  if (text.empty()) return false;
  lines.push_back("######## " + title + " '" + mShaderName + "' ########");
  const std::pair<const char*, const std::string*> stages[5] = {{"#\tvertex   => '", &mVertexName},
                                                                {"#\thull     => '", &mHullName},
                                                                {"#\tdomain   => '", &mDomainName},
                                                                {"#\tgeometry => '", &mGeometryName},
                                                                {"#\tfragment => '", &mFragmentName}};
  for (const auto& [label, name] : stages)
    if (!name->empty()) lines.push_back(label + *name + "'");
  lines.push_back("#");
  for (const std::string& line : logLines(text)) lines.push_back("#\t" + line);
  lines.push_back(kLogEnd);
  return true;
}

// Detaches before deleting, because GL keeps a deleted shader object alive as long as it is
// attached to a program. Every id is reset to kAbsent, so a second call does nothing.
void qzShader::deleteContext() {
  if (mProgram != kAbsent) {
    for (std::uint32_t object : {mVertexObject, mFragmentObject, mGeometryObject, mHullObject, mDomainObject})
      if (object != kAbsent) glDetachShader(mProgram, object);
  }
  for (std::uint32_t* object : {&mGeometryObject, &mHullObject, &mDomainObject, &mVertexObject, &mFragmentObject}) {
    if (*object != kAbsent) glDeleteShader(*object);
    *object = kAbsent;
  }
  if (mProgram != kAbsent) glDeleteProgram(mProgram);
  mProgram = kAbsent;
}

// A shader that was never built selects program 0, which is what the manager's null shader relies
// on. The function pointer is null until GLEW has loaded it, hence the test.
void qzShader::activate() const {
  if (glUseProgram) glUseProgram(mProgram == kAbsent ? 0 : mProgram);
}

void qzShader::release() const {
  if (glUseProgram) glUseProgram(0);
}

// Unit 2 selects GL_TEXTURE0 + 2. That unit stays the active one afterwards, so later texture
// calls elsewhere apply to it.
void qzShader::BindOnly(std::int32_t unit, std::uint32_t target, std::uint32_t texture) {
  if (glActiveTexture) glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(target, texture);
}

// Unknown names give -1, a location that the glUniform calls ignore silently; setting a uniform
// the linker removed is therefore harmless.
std::int32_t qzShader::getUniformLocation(const std::string& name) const {
  const auto at = mUniformLocations.find(name);
  return at == mUniformLocations.end() ? -1 : at->second;
}

// Each use defines a pair: a setter by name that looks up the location and one by location that
// calls GL. count is the number of elements and not of components, so a Vec3f call with count 2
// reads six floats.
#define QZ_UNIFORM_SETTERS(Suffix, Type, call)                                                              \
  void qzShader::setUniformName##Suffix(const std::string& name, const Type* values, int count) const {    \
    setUniform##Suffix(getUniformLocation(name), values, count);                                            \
  }                                                                                                         \
  void qzShader::setUniform##Suffix(std::int32_t location, const Type* values, int count) {                 \
    if (call) call(location, count, values);                                                                \
  }
QZ_UNIFORM_SETTERS(Scalarf, float, glUniform1fv)
QZ_UNIFORM_SETTERS(Scalari, std::int32_t, glUniform1iv)
QZ_UNIFORM_SETTERS(Vec2f, float, glUniform2fv)
QZ_UNIFORM_SETTERS(Vec3f, float, glUniform3fv)
QZ_UNIFORM_SETTERS(Vec4f, float, glUniform4fv)
QZ_UNIFORM_SETTERS(Vec2i, std::int32_t, glUniform2iv)
QZ_UNIFORM_SETTERS(Vec3i, std::int32_t, glUniform3iv)
QZ_UNIFORM_SETTERS(Vec4i, std::int32_t, glUniform4iv)
#undef QZ_UNIFORM_SETTERS

void qzShader::setUniformNameMatrix3f(const std::string& name, const float* values, int count, bool transpose) const {
  setUniformMatrix3f(getUniformLocation(name), values, count, transpose);
}
void qzShader::setUniformNameMatrix4f(const std::string& name, const float* values, int count, bool transpose) const {
  setUniformMatrix4f(getUniformLocation(name), values, count, transpose);
}
// Without transpose the nine floats of each matrix are taken column by column; count is the number
// of matrices.
void qzShader::setUniformMatrix3f(std::int32_t location, const float* values, int count, bool transpose) {
  if (glUniformMatrix3fv) glUniformMatrix3fv(location, count, transpose ? GL_TRUE : GL_FALSE, values);
}
void qzShader::setUniformMatrix4f(std::int32_t location, const float* values, int count, bool transpose) {
  if (glUniformMatrix4fv) glUniformMatrix4fv(location, count, transpose ? GL_TRUE : GL_FALSE, values);
}

// Binding the texture does not depend on the program, but the sampler uniform does, so this shader
// must be active for the second step.
void qzShader::setSampler(std::int32_t unit, const std::string& name, std::uint32_t target,
                          std::uint32_t texture) const {
  BindOnly(unit, target, texture);
  setSamplerOnly(unit, name);
}

void qzShader::setSamplerOnly(std::int32_t unit, const std::string& name) const {
  // The uniform takes the plain unit index, 2 and not GL_TEXTURE0 + 2. Pointing at the parameter
  // is fine because GL reads the value during the call.
  setUniformNameScalari(name, &unit, 1);
}

} // namespace qz
