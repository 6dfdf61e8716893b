#pragma once

// Test-side pieces of the VRML tests: scenes built in code, saves through a
// driver of the test's own, gzip inflation with zlib, and a second VRML 97
// reader (OpenSceneGraph's Inventor plug-in) that tells whether a file is
// readable and what it shows.

#include "QzTestScenes.h"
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

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qztest {

using tObjects = qz::qzCoreMeshDriver::tObjects;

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
