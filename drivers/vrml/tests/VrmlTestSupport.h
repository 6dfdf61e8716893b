#pragma once

// Test-side pieces of the VRML tests: scenes built in code, saves through a
// driver of the test's own, gzip inflation with zlib, and a second VRML 97
// reader (OpenSceneGraph's Inventor plug-in) that tells whether a file is
// readable and what it shows.

#include "QzTestSupport.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/Notify>
#include <osgDB/ReadFile>

#include <zlib.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qztest {

using tObjects = qz::qzCoreMeshDriver::tObjects;

/// What a mesh carries besides its positions.
struct MeshLayout {
  bool normals = false;
  bool textureCoordinates = false;
};

/// A new geometry of the positions (x, y, z per vertex) and indices as given
/// (an index need not name a vertex); normals (0, 0, 1) and texture
/// coordinates (x, y) when asked.
inline qz::qzPointer<qz::qzGeometry> makeMesh(const std::string& name,
                                              const std::vector<float>& xyz,
                                              const std::vector<std::int32_t>& indices,
                                              MeshLayout layout = {}) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  if (layout.normals) attributes.SetNormalChannels(3);
  if (layout.textureCoordinates) attributes.SetTCoordChannels(0, 2);
  const int count = int(xyz.size() / 3);
  auto* vertices = new qz::qzVertexBuffer(attributes, count);
  for (int i = 0; i < count; ++i) {
    vertices->Position3(i) = Wm4::Vector3<float>(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    if (layout.normals) vertices->Normal3(i) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    if (layout.textureCoordinates)
      vertices->TCoord2(0, i) = Wm4::Vector2<float>(xyz[3 * i], xyz[3 * i + 1]);
  }
  auto* indexBuffer = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*indexBuffer)[int(i)] = indices[i];
  qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, indexBuffer);
  mesh->SetName(name);
  return mesh;
}

/// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
inline qz::qzPointer<qz::qzGeometry> triangle(const std::string& name, MeshLayout layout = {}) {
  return makeMesh(name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, layout);
}

inline qz::qzPointer<qz::qzNode> makeNode(const std::string& name,
                                          std::initializer_list<qz::qzSpatial*> children = {}) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName(name);
  for (qz::qzSpatial* child : children) node->attachChild(child);
  return node;
}

/// The root "Root" holding the triangle "Part", its bounds up to date.
inline qz::qzPointer<qz::qzNode> exampleRoot() {
  auto root = makeNode("Root", {triangle("Part").get()});
  root->UpdateGS(true);
  return root;
}

/// A chain of levels + 1 nodes of one name, the root first. Built from the
/// bottom: each attach marks every ancestor, so a chain built from the top
/// takes time with the square of its depth.
inline std::vector<qz::qzPointer<qz::qzNode>> makeChain(int levels, const std::string& name) {
  std::vector<qz::qzPointer<qz::qzNode>> chain;
  for (int i = 0; i <= levels; ++i) chain.push_back(makeNode(name));
  for (int i = levels; i > 0; --i) chain[std::size_t(i) - 1]->attachChild(chain[std::size_t(i)].get());
  return chain;
}

/// The nodes of a chain from its root down (through each first child).
inline std::vector<qz::qzPointer<qz::qzNode>> chainOf(qz::qzNode* root) {
  std::vector<qz::qzPointer<qz::qzNode>> chain;
  for (qz::qzSpatial* node = root; node && node->IsDerived(qz::qzNode::TYPE);
       node = static_cast<qz::qzNode*>(node)->getChild(0))
    chain.push_back(static_cast<qz::qzNode*>(node));
  return chain;
}

/// Takes a chain apart while the vector holds every node: the scene graph
/// releases children recursively and marks every ancestor on a detach, so
/// the slots are dropped without either.
inline void dismantle(std::vector<qz::qzPointer<qz::qzNode>>& chain) {
  for (const auto& node : chain) node->setNbChildren(0);
  chain.clear();
}

/// Runs work on a thread whose stack is stackBytes large, so that work
/// that recursed over a deep tree would overflow it.
template <class Work> void runOnSmallStack(std::size_t stackBytes, Work work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<Work*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

inline qz::qzPointer<qz::qzMaterialState> makeMaterial(const std::string& name) {
  qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  material->SetName(name);
  return material;
}

/// A texture state of one diffuse texture over a 2 x 2 RGB image.
inline qz::qzPointer<qz::qzTextureState> makeTextures(const std::string& imageName) {
  auto* pixels = new unsigned char[12]{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  qz::qzPointer<qz::qzImage> image =
      new qz::qzImage(qz::qzImage::IT_RGB888, 2, 2, pixels, imageName.c_str());
  qz::qzPointer<qz::qzTextureState> textures = new qz::qzTextureState();
  textures->addTexture(new qz::qzTexture(nullptr, image.get(), qz::qzTexture::CT_STANDARD, false));
  return textures;
}

inline bool save(const qz::qzVrmlMeshDriver& driver, qz::qzSpatial* root, const std::string& path,
                 qz::qzProgressNotifierInterface* notifier = nullptr, bool append = false) {
  const tObjects objects{qz::qzPointer<qz::qzObject>(root)};
  return driver.saveMeshes(objects, path, notifier, {}, append);
}

/// The bytes a gzip file inflates to; empty when it does not inflate whole.
inline std::string inflateFile(const std::string& path) {
  std::string out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return out;
  char buffer[65536];
  int read = 0;
  while ((read = gzread(file, buffer, sizeof(buffer))) > 0) out.append(buffer, std::size_t(read));
  const bool whole = read == 0;
  gzclose(file);
  return whole ? out : std::string();
}

/// What another VRML 97 reader finds in a file.
struct OtherReaderView {
  bool loaded = false;
  int geometries = 0;
  std::size_t vertices = 0;
  std::size_t indices = 0;
};

struct GeometryCounter : osg::NodeVisitor {
  GeometryCounter() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Drawable& drawable) override {
    const osg::Geometry* geometry = drawable.asGeometry();
    if (!geometry) return;
    ++view.geometries;
    if (geometry->getVertexArray()) view.vertices += geometry->getVertexArray()->getNumElements();
    for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i)
      view.indices += geometry->getPrimitiveSet(i)->getNumIndices();
  }
  OtherReaderView view;
};

/// The file read by OpenSceneGraph's Inventor plug-in, a VRML 97 reader of
/// its own. Only drawn shapes count: what sits in a Switch that selects
/// nothing is not drawn. The reader takes names as Inventor does, without
/// the "|" that VRML 97 allows and that our repeated names carry, so it
/// reads a copy (inflated when compressed) in which "_|" is "_I".
inline OtherReaderView readWithOtherReader(const std::string& path) {
  osg::setNotifyLevel(osg::WARN);
  std::string text = readFile(path);
  if (text.size() >= 2 && text[0] == '\x1f' && text[1] == '\x8b') text = inflateFile(path);
  for (std::size_t at = text.find("_|"); at != std::string::npos; at = text.find("_|", at))
    text[at + 1] = 'I';
  const std::string readable = path + ".other.wrl";
  writeFile(readable, text);
  GeometryCounter counter;
  const osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(readable);
  std::filesystem::remove(readable);
  if (!node) return counter.view;
  node->accept(counter);
  counter.view.loaded = true;
  return counter.view;
}

} // namespace qztest
