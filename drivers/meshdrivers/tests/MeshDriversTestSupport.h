#pragma once

// Helpers shared by the mesh-driver tests: schema files written from text,
// and attribute lists shown as text so that tables can state them.

#include "QzTestSupport.h"

#include <qzMeshDrivers/ExpressSchema.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qztest {

/// A file in memory (memfd) under a path that opens it, for loops that
/// rewrite one file many times: truncating a file on disk costs a journal
/// commit each time.
class MemoryFile {
public:
  MemoryFile() : mFd(::memfd_create("qztest", MFD_CLOEXEC)) { EXPECT_GE(mFd, 0); }
  ~MemoryFile() {
    if (mFd >= 0) ::close(mFd);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(mFd); }
  void set(const std::string& bytes) {
    ASSERT_EQ(::ftruncate(mFd, 0), 0);
    ASSERT_EQ(::pwrite(mFd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

private:
  int mFd;
};

/// An attribute list as "KEY(entity.name flags,...)" per key, in key order.
/// Flags: "?" optional, "-" omitted, "*" written as derived by a subtype,
/// "=R" an explicit and "=D" a derived redeclaration.
inline std::string describe(const qz::express::ExpressSchema::tAttributeMap& attributes) {
  std::string text;
  for (const auto& [key, list] : attributes) {
    text += key + "(";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const qz::express::Attribute& a = list[i];
      if (i) text += ",";
      text += a.mEntity + "." + a.mName;
      if (a.mOptional) text += "?";
      if (a.mOmitted) text += "-";
      if (a.mDerivedBySubtype) text += "*";
      if (a.mRedeclared) text += a.mDerived ? "=D" : "=R";
    }
    text += ")";
  }
  return text;
}

/// A schema loaded from text through a file, as the library loads it.
class SchemaFile {
public:
  explicit SchemaFile(const std::string& text) {
    writeFile(mDir.file("schema.exp"), text);
    mLoaded = mSchema.loadSchema(mDir.file("schema.exp"));
  }
  bool loaded() const { return mLoaded; }
  const qz::express::ExpressSchema& schema() const { return mSchema; }
  /// The query's answer and its list as described above ("false" when it fails).
  std::string query(const std::vector<std::string>& names) const {
    qz::express::ExpressSchema::tAttributeMap attributes;
    return mSchema.getAttributeList(names, attributes) ? describe(attributes) : "false";
  }

private:
  ScopedTempDir mDir;
  qz::express::ExpressSchema mSchema;
  bool mLoaded = false;
};

using tPoints = std::vector<Wm4::Vector3<float>>;

/// A triangle mesh of the points and indices, 32- or 16-bit, with a diffuse
/// colour when one is given.
inline qz::qzPointer<qz::qzGeometry> makeMesh(const tPoints& points, const std::vector<int>& indices,
                                              bool shortIndices = false, const float* diffuse = nullptr) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, int(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) vertices->Position3(int(i)) = points[i];
  qz::qzPointer<qz::qzIndexBuffer> buffer = new qz::qzIndexBuffer(
      int(indices.size()), shortIndices ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (shortIndices) buffer->GetShortData()[i] = std::uint16_t(indices[i]);
    else (*buffer)[int(i)] = indices[i];
  }
  qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, buffer);
  if (diffuse) {
    qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
    material->setDiffuse(Wm4::ColorRGB(diffuse[0], diffuse[1], diffuse[2]));
    mesh->setMaterialState(material, false);
  }
  return mesh;
}

} // namespace qztest
