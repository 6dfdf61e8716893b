#pragma once

// A sample library scene written to a real object-stream file, and the
// library's protected and private parts opened to the tests.
//
// The scene, in walk order: A (red, a plain textured map of tiling 3 and a
// mix texture), a group holding B (mix and falloff textures only) and a
// second A (blue, to be skipped), a geometry without material and Plain
// (no texture state). The OBJ reader merges groups of one name, so this
// fixture is built in code and saved with the object-stream driver.

#include <KalKernel/MaterialLibrary.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzTexture.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace kal {

struct MaterialLibraryAccess {
  static bool color(MaterialLibrary& library, int index, const Wm4::ColorRGB& color) {
    return library.changeMaterialColor(index, color);
  }
  static bool tiling(MaterialLibrary& library, int index, int tiling) {
    return library.changeMaterialTiling(index, tiling);
  }
  static qz::qzTriMesh* thumbnail(const QString& name, qz::qzSpatial* spatial) {
    return MaterialLibrary::findThumbnail(name, spatial);
  }
  static const qz::qzCatalogBase& images(const MaterialLibrary& library) { return library.mImages; }
  static qz::qzGeometry* sphere(const MaterialLibrary& library) { return library.mSphere.get(); }
};

namespace testing_support {

inline qz::qzImage* image(const char* name, unsigned char shade) {
  return new qz::qzImage(qz::qzImage::IT_RGBA8888, 2, 1,
                         new unsigned char[8]{shade, 0, 0, 255, 0, shade, 0, 255}, name);
}

inline qz::qzGeometry* geometry(const char* name, qz::qzMaterialState* material,
                                qz::qzTextureState* texture) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 2);
  qz::qzGeometry* mesh = qz::qzStandardMesh(attributes, false, nullptr).Box(1.0f, 1.0f, 1.0f);
  mesh->SetName(name);
  if (material) mesh->setMaterialState(material, false);
  if (texture) mesh->setTextureState(texture, false);
  return mesh;
}

inline qz::qzMaterialState* material(float r, float g, float b) {
  auto* state = new qz::qzMaterialState();
  state->setDiffuse(Wm4::ColorRGB(r, g, b));
  state->setSpecular(Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  return state;
}

inline qz::qzMixTexture* mix(qz::qzTexture* map1) {
  auto* texture = new qz::qzMixTexture();
  texture->getMap1() = map1;
  return texture;
}

/// The scene root of the sample library.
inline qz::qzNode* sampleScene() {
  auto* red = new qz::qzTextureState();
  auto* wood = new qz::qzTexture("wood", image("wood", 200));
  wood->setTiling(3);
  red->addTexture(wood);
  red->addTexture(mix(new qz::qzTexture("grain", image("grain", 100))));
  auto* compound = new qz::qzTextureState();
  compound->addTexture(mix(new qz::qzTexture("stone", image("stone", 50))));
  auto* falloff = new qz::qzFalloffTexture();
  falloff->getMap2() = new qz::qzTexture("dust", image("dust", 20));
  compound->addTexture(falloff);

  auto* root = new qz::qzNode();
  root->SetName("library");
  root->attachChild(geometry("A", material(1, 0, 0), red));
  auto* group = new qz::qzNode();
  group->SetName("group");
  group->attachChild(geometry("B", material(0, 1, 0), compound));
  group->attachChild(geometry("A", material(0, 0, 1), nullptr));
  root->attachChild(group);
  root->attachChild(new qz::qzNode());
  root->attachChild(geometry("NoMaterial", nullptr, nullptr));
  root->attachChild(geometry("Plain", material(0.2f, 0.2f, 0.2f), nullptr));
  return root;
}

/// The scene graph for the test's lifetime, the sample scene saved in a
/// temporary folder, and helpers to write description files there.
struct LibraryFiles {
  LibraryFiles() {
    qz::initializeQzSceneGraph();
    const qz::qzPointer<qz::qzObject> scene = sampleScene();
    saved = qz::qzIoManager::edit().editMeshManager().saveMesh(scene, path("library.qeb"), nullptr,
                                                               {}, false);
  }
  ~LibraryFiles() { qz::terminateQzSceneGraph(); }
  std::string path(const char* name) const { return folder.filePath(name).toStdString(); }
  QString qpath(const char* name) const { return folder.filePath(name); }
  QString write(const char* name, const QByteArray& text) const {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(text);
    return file.fileName();
  }

  QTemporaryDir folder;
  bool saved = false;
};

} // namespace testing_support
} // namespace kal
