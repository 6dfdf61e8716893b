#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {

/// A material library in memory: named materials, each offering named
/// techniques (variants for different hardware), each a list of rendering
/// passes naming their shader programs, defines, uniforms, output formats
/// and transform-feedback outputs. A material driver fills it from a file;
/// the renderer's shader manager walks it. Plain values throughout.
class QZSCENEGRAPH_EXPORT qzMaterialInfo {
public:
  struct Pass {
    /// A uniform: kind 0 for "vec4", 1 for any other type, and its name.
    using tVariable = std::pair<std::int32_t, std::string>;

    std::string mVertexShader;
    std::string mHullShader;
    std::string mDomainShader;
    std::string mGeometryShader;
    std::string mGeometryInput;
    std::string mGeometryOutput;
    std::string mMaxVerticesOut;
    std::string mPixelShader;
    std::string mTypeShader;
    std::vector<tVariable> mVariables;
    std::vector<std::string> mFormats;
    std::vector<std::string> mDefines;
    std::vector<std::string> mTransformFeedbackVaryings;
  };

  struct Technique {
    std::string mName;
    std::list<Pass> mPasses;
  };

  struct Material {
    std::string mName;
    std::map<std::string, Technique> mTechniques;
  };

  qzMaterialInfo();
  qzMaterialInfo(const qzMaterialInfo& other);
  qzMaterialInfo& operator=(const qzMaterialInfo& other);
  ~qzMaterialInfo();

  std::uint64_t getMaterialQuantity() const { return mMaterials.size(); }
  /// The index-th material in name order, null outside 0 to count - 1.
  /// Valid until that material is deleted.
  Material* getMaterial(std::int32_t index);
  /// Copies the named material into material; false (material unchanged)
  /// when there is none.
  bool getMaterial(const std::string& name, Material& material) const;
  /// A material whose name is present already is dropped.
  void putNewMaterial(Material material);
  bool deleteMaterial(const std::string& name);
  /// Every material; the XML name stays.
  void deleteAll() { mMaterials.clear(); }
  const std::string& getXMLName() const { return mXMLName; }
  /// Sets the XML name to path and has the material manager parse the file
  /// into this description, keeping the materials already present.
  void updateInfo(const std::string& path);

private:
  std::map<std::string, Material> mMaterials;
  std::string mXMLName;
};

} // namespace qz
