#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzMaterialInfo.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qz {

class qzShaderMgr;

/// One GLSL program of the renderer: up to five stage sources (vertex, hull
/// = tessellation control, domain = tessellation evaluation, geometry,
/// fragment), the OpenGL program and stage objects built from them, the
/// vertex attribute locations the renderer binds geometry to, a cache of
/// uniform locations and the diagnostics of the last build.
///
/// Every source goes through preprocess first. A build that fails keeps the
/// previous program, stage objects and tables, so a broken edit never leaves
/// the renderer without a program; its diagnostics go to the log (WARNING;
/// DEBUG "gl" after a successful build). The shader keeps its own copy of the
/// material pass it was built from, so that re-reading a catalogue never
/// leaves it pointing into a freed one. Made and owned by the shader manager;
/// used on the thread of the GL context, without locks.
class QZRENDERING_EXPORT qzShader {
public:
  /// Vertex attributes, indexing the attribute table; kAttribNames gives
  /// their GLSL names.
  enum AttribName : std::int32_t {
    VERTEX_POSITION = 0, VERTEX_BLENDWEIGHT, VERTEX_NORMAL, VERTEX_COLOR0, VERTEX_COLOR1, VERTEX_FOG,
    VERTEX_PSIZE, VERTEX_BLENDINDICES, VERTEX_TCOORD0, VERTEX_TCOORD1, VERTEX_TCOORD2, VERTEX_TCOORD3,
    VERTEX_TCOORD4, VERTEX_TCOORD5, VERTEX_TCOORD6, VERTEX_TCOORD7, VERTEX_TCOORD8, VERTEX_TCOORD9,
    VERTEX_TCOORD10, VERTEX_TANGENT, VERTEX_BITANGENT, VERTEX_USER_BYTE0, VERTEX_USER_BYTE1,
    VERTEX_USER_BYTE2, VERTEX_USER_BYTE3, VERTEX_USER_UBYTE0, VERTEX_USER_UBYTE1, VERTEX_USER_UBYTE2,
    VERTEX_USER_UBYTE3, VERTEX_USER_SHORT0, VERTEX_USER_SHORT1, VERTEX_USER_SHORT2, VERTEX_USER_SHORT3,
    VERTEX_USER_USHORT0, VERTEX_USER_USHORT1, VERTEX_USER_USHORT2, VERTEX_USER_USHORT3, VERTEX_USER_INT0,
    VERTEX_USER_INT1, VERTEX_USER_INT2, VERTEX_USER_INT3, VERTEX_USER_UINT0, VERTEX_USER_UINT1,
    VERTEX_USER_UINT2, VERTEX_USER_UINT3,
    ATTRIB_COUNT
  };
  static const char* const kAttribNames[ATTRIB_COUNT];

  /// Read mode of a user attribute: 1 normalised, 2 not normalised, any
  /// other value integer.
  enum IntegerAttributeMappingType : std::int32_t { INTEGER = 0, NORMALIZED = 1, NOT_NORMALIZED = 2 };
  /// Stage of a diagnostic.
  enum ShaderType : std::int32_t { VERTEX = 0, GEOMETRY = 1, FRAGMENT = 2, HULL = 3, DOMAIN = 4 };

  /// The value of absent program and stage objects.
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  explicit qzShader(const std::string& name);
  /// Deletes the OpenGL objects (the shader's context must be current).
  ~qzShader();
  qzShader(const qzShader&) = delete;
  qzShader& operator=(const qzShader&) = delete;

  /// Reads the five files (an empty path skips its stage) through the I/O
  /// manager's text files, preprocesses them with the pass's defines, stores
  /// them, puts the prefix in front and builds. Without a pass the stored one
  /// is used; without either, false. A file that cannot be read: CRITICAL
  /// "Fail to load shader source file <path>", false.
  bool loadFromFiles(const std::string& vertex, const std::string& hull, const std::string& domain,
                     const std::string& geometry, const std::string& fragment, const std::string& prefix,
                     qzShaderMgr* manager, bool checkCompile, bool checkLink, bool validate,
                     const std::string& includeFolder, const qzMaterialInfo::Pass* pass);
  bool loadFromFiles(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                     const std::string& prefix, qzShaderMgr* manager, bool checkCompile, bool checkLink,
                     bool validate, const std::string& includeFolder, const qzMaterialInfo::Pass* pass);
  /// Compiles and links the sources as they are (empty hull, domain and
  /// geometry sources make no stage). Without a pass, the geometry
  /// parameters come from the parent. The manager is not consulted.
  bool loadFromSourceCode(const std::string& vertex, const std::string& hull, const std::string& domain,
                          const std::string& geometry, const std::string& fragment, qzShaderMgr* manager,
                          bool checkCompile, bool checkLink, bool validate, const qzShader* parent);
  /// Rebuilds from the stored sources with another prefix in front.
  bool recompileShader(const std::string& prefix, qzShaderMgr* manager, bool checkCompile, bool checkLink,
                       bool validate);
  /// Preprocesses the three sources in place with the parent's pass (else
  /// the shader's own; without one, false), stores them and builds. The
  /// parent's include set receives the include names too.
  bool updateFromSourceCode(std::string& vertex, std::string& geometry, std::string& fragment,
                            qzShaderMgr* manager, bool checkCompile, bool checkLink, bool validate,
                            qzShader* parent, const std::string& includeFolder);

  /// Rewrites source: the defines in front (the last one first), "#include"
  /// lines expanded from includeFolder + name (with their DEFAULTSHADER and
  /// REPLACE clauses), "#replace(A,B)" applied, the first "#version" line
  /// moved to the top. Include names are recorded in this shader's include
  /// set and the parent's. False, with the source as it was, when an include
  /// cannot be read or a directive is malformed or never ends (a line on
  /// standard output names the shader and the directive).
  bool preprocess(std::string& source, const std::vector<std::string>* defines,
                  const std::string& includeFolder, qzShader* parent);
  /// Moves the first "#version" line to the front; a source without one
  /// gets a leading line feed.
  static void checkVersionString(std::string& source);

  /// Stores the extra code of a derived shader, ending it with a line feed.
  void setAdditionalInfo(const std::string& text);
  const std::string& getAdditionalInfo() const { return mAdditionalInfo; }

  /// Makes the program current (no program: none current).
  void activate() const;
  void release() const;
  static void BindOnly(std::int32_t unit, std::uint32_t target, std::uint32_t texture);
  /// Deletes the OpenGL objects; the shader has none afterwards.
  void deleteContext();
  /// True without a pass or varyings; otherwise the captured varyings must
  /// be the listed ones in order ("Error: target transform feedback varying
  /// <name> lost" on standard error otherwise).
  bool checkTransformFeedbackVaryings() const;

  // Names, sources and tables.
  const std::string& getShaderName() const { return mShaderName; }
  const std::string& getParentName() const { return mParentName; }
  void setParentName(const std::string& name) { mParentName = name; }
  /// Sets the vertex and fragment stage names and empties the geometry one.
  void setNames(const std::string& vertex, const std::string& fragment);
  const std::string& getVertexName() const { return mVertexName; }
  const std::string& getHullName() const { return mHullName; }
  const std::string& getDomainName() const { return mDomainName; }
  const std::string& getGeometryName() const { return mGeometryName; }
  const std::string& getFragmentName() const { return mFragmentName; }
  const std::string& getVertexSource() const { return mVertexSource; }
  const std::string& getHullSource() const { return mHullSource; }
  const std::string& getDomainSource() const { return mDomainSource; }
  const std::string& getGeometrySource() const { return mGeometrySource; }
  const std::string& getFragmentSource() const { return mFragmentSource; }
  void setVertexSource(const std::string& source) { mVertexSource = source; }
  void setGeometrySource(const std::string& source) { mGeometrySource = source; }
  void setFragmentSource(const std::string& source) { mFragmentSource = source; }
  const std::set<std::string>& getIncludeFiles() const { return mIncludeFiles; }
  void insertInclude(const std::string& name) { mIncludeFiles.insert(name); }
  const qzMaterialInfo::Pass* getMaterialPass() const { return mPass ? &*mPass : nullptr; }
  std::uint32_t getProgram() const { return mProgram; }
  bool hasProgram() const { return mProgram != kAbsent; }
  std::int32_t getGeometryInputType() const { return mGeometryInputType; }
  std::int32_t getGeometryOutputType() const { return mGeometryOutputType; }
  std::int32_t getMaxOutputVertices() const { return mMaxOutputVertices; }
  std::int32_t getAttribLocation(AttribName attribute) const { return mAttribLocations[attribute]; }
  IntegerAttributeMappingType getIntegerAttributeMappingType(AttribName attribute) const {
    return mIntegerMappings[attribute];
  }
  void setIntegerAttributeMappingType(AttribName attribute, IntegerAttributeMappingType type) {
    mIntegerMappings[attribute] = type;
  }
  const std::map<std::string, std::int32_t>& getUniformLocations() const { return mUniformLocations; }
  /// The cached location, -1 for a name not in the cache; OpenGL is not asked.
  std::int32_t getUniformLocation(const std::string& name) const;

  // Uniforms of the current program, by cached name or by location; a
  // location of -1 is ignored by OpenGL.
  void setUniformNameScalarf(const std::string& name, const float* values, int count = 1) const;
  void setUniformNameScalari(const std::string& name, const std::int32_t* values, int count = 1) const;
  void setUniformNameVec2f(const std::string& name, const float* values, int count = 1) const;
  void setUniformNameVec3f(const std::string& name, const float* values, int count = 1) const;
  void setUniformNameVec4f(const std::string& name, const float* values, int count = 1) const;
  void setUniformNameVec2i(const std::string& name, const std::int32_t* values, int count = 1) const;
  void setUniformNameVec3i(const std::string& name, const std::int32_t* values, int count = 1) const;
  void setUniformNameVec4i(const std::string& name, const std::int32_t* values, int count = 1) const;
  void setUniformNameMatrix3f(const std::string& name, const float* values, int count = 1,
                              bool transpose = false) const;
  void setUniformNameMatrix4f(const std::string& name, const float* values, int count = 1,
                              bool transpose = false) const;
  static void setUniformScalarf(std::int32_t location, const float* values, int count = 1);
  static void setUniformScalari(std::int32_t location, const std::int32_t* values, int count = 1);
  static void setUniformVec2f(std::int32_t location, const float* values, int count = 1);
  static void setUniformVec3f(std::int32_t location, const float* values, int count = 1);
  static void setUniformVec4f(std::int32_t location, const float* values, int count = 1);
  static void setUniformVec2i(std::int32_t location, const std::int32_t* values, int count = 1);
  static void setUniformVec3i(std::int32_t location, const std::int32_t* values, int count = 1);
  static void setUniformVec4i(std::int32_t location, const std::int32_t* values, int count = 1);
  static void setUniformMatrix3f(std::int32_t location, const float* values, int count = 1, bool transpose = false);
  static void setUniformMatrix4f(std::int32_t location, const float* values, int count = 1, bool transpose = false);
  /// Binds the texture on unit and target and sets the named sampler to the unit.
  void setSampler(std::int32_t unit, const std::string& name, std::uint32_t target, std::uint32_t texture) const;
  void setSamplerOnly(std::int32_t unit, const std::string& name) const;

private:
  bool readStage(const std::string& path, std::string& name, std::string& text);
  /// Preprocesses the stage sources in place; the include set becomes the
  /// union of theirs.
  void preprocessStages(std::initializer_list<std::string*> stages, const std::vector<std::string>& defines,
                        const std::string& includeFolder, qzShader* parent);
  void setGeometryParameters(std::uint32_t program) const;
  bool checkTransformFeedbackVaryings(std::uint32_t program) const;
  bool PrintShaderInfoLog(const std::string& stageName, std::uint32_t shader, ShaderType type,
                          std::vector<std::string>& lines) const;
  bool PrintProgramInfoLog(const std::string& title, std::uint32_t program, std::vector<std::string>& lines) const;
  void initializeAttribLocations();
  void fillUniformCache(std::uint32_t program);

  std::string mVertexSource, mHullSource, mDomainSource, mGeometrySource, mFragmentSource;
  std::string mShaderName;
  std::string mParentName;
  std::string mVertexName = "autogenVertexShader";
  std::string mHullName, mDomainName, mGeometryName;
  std::string mFragmentName = "autogenFragmentShader";
  std::string mAdditionalInfo;
  std::set<std::string> mIncludeFiles;
  std::map<std::string, std::int32_t> mUniformLocations;
  std::optional<qzMaterialInfo::Pass> mPass;
  std::array<std::int32_t, ATTRIB_COUNT> mAttribLocations{};
  std::array<IntegerAttributeMappingType, ATTRIB_COUNT> mIntegerMappings{};
  std::uint32_t mVertexObject = kAbsent, mFragmentObject = kAbsent, mGeometryObject = kAbsent,
                mHullObject = kAbsent, mDomainObject = kAbsent;
  std::int32_t mGeometryInputType = -1;
  std::int32_t mGeometryOutputType = -1;
  std::int32_t mMaxOutputVertices = 0;
  std::uint32_t mProgram = kAbsent;
};

} // namespace qz
