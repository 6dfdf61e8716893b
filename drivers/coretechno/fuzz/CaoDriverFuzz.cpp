// Each input scripts the in-memory kit: how many objects, the type of each,
// its children, an instance's target and scale, a face's data types, counts
// and index values, materials and attributes; then one load runs through
// the driver. The kit's arrays always hold what its counts say (the real
// kit's do); every value inside them, every type code and every link
// between objects comes from the input. The load must end, true or false,
// without touching memory it does not own.

#include "FuzzInput.h"
#include "fake/ScriptedKit.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

using namespace qzcttest;

const int kTypes[] = {kBody, kInstance, kFace, kComponent, kPart, kAssembly, kUnloadedComponent,
                      kUnloadedAssembly, kUnloadedPart, 999};
const int kDataTypes[] = {0, 1, 2, 3, 4, 5, 9, 10, 11};

std::size_t sizeOf(int type) {
  switch (type) {
  case 1: case 2: return 1;
  case 3: case 4: return 2;
  case 5: case 9: return 4;
  case 10: return 8;
  default: return 4;
  }
}

std::vector<unsigned char> array(Input& in, std::size_t count, int type) {
  std::vector<unsigned char> bytes(count * sizeOf(type));
  for (unsigned char& b : bytes) b = in.byte();
  return bytes;
}

void script(ScriptedKit& kit, Input& in) {
  kit.objects.clear();
  kit.materials.clear();
  kit.colors.clear();
  kit.attributeTypes.clear();
  const std::uint32_t count = 1 + in.below(48);
  for (std::uint64_t id = 1; id <= count; ++id) {
    KitObject object;
    object.type = kTypes[in.below(std::size(kTypes))];
    object.hasName = in.below(2);
    object.name = "o" + std::to_string(id);
    object.shown = in.below(4) != 0;
    const std::uint32_t children = in.below(5);
    for (std::uint32_t i = 0; i < children; ++i) object.children.push_back(1 + in.below(count));
    object.child = in.below(count + 1);
    object.scale[in.below(3)] = 1 + in.below(3);
    object.translation[0] = in.byte();
    object.materialId = int(in.below(4));
    object.colorId = in.below(3);
    object.external = in.below(6) == 0;
    object.externalKnown = in.below(4) != 0;
    object.externalFile = in.below(2) ? "/m/model.stp" : "/m/other.stp";
    object.isPart = object.type == kPart;
    if (object.type == kFace) {
      Tessellation& t = object.tessellation;
      t.vertexCount = in.below(9);
      const std::uint32_t normals = in.below(3);
      t.normalCount = normals == 0 ? t.vertexCount : normals == 1 ? 1 : in.below(9);
      t.indexCount = in.below(13);
      t.vertexType = kDataTypes[in.below(std::size(kDataTypes))];
      t.normalType = kDataTypes[in.below(std::size(kDataTypes))];
      t.indexType = kDataTypes[in.below(std::size(kDataTypes))];
      t.kitFlag = in.below(8) == 0;
      t.fails = in.below(16) == 0;
      if (in.below(8)) t.vertices = array(in, 3 * std::size_t(t.vertexCount), t.vertexType);
      if (in.below(8)) t.normals = array(in, 3 * std::size_t(t.normalCount), t.normalType);
      if (in.below(8)) t.indices = array(in, t.indexCount, t.indexType);
    }
    if (in.below(4) == 0) {
      object.attributes[7].push_back({Field{2, 0, 0, "k" + std::to_string(in.below(3))}, Field{0, in.byte(), 0, ""}});
      object.attributes[2].push_back({Field{0, in.byte(), 0, ""}});
    }
    kit.objects[id] = object;
  }
  for (int m = 1; m < 4; ++m) {
    KitMaterial material;
    material.diffuse[0] = float(in.byte()) / 255;
    material.fails = in.below(8) == 0;
    kit.materials[m] = material;
  }
  kit.colors[1] = {1, 0, 0};
  kit.attributeTypes[7] = {"Named", {{"key", 2}, {"value", int(in.below(3))}}};
  kit.attributeTypes[2] = {"Record", {{"R", int(in.below(5))}}};
  kit.mainObject = 1 + in.below(count);
  kit.loadAnswer = in.below(16) == 0 ? 2 : 0;
  kit.unit = in.below(2) ? 0.001 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    // The driver's console lines are not what is tested here.
    std::cout.setstate(std::ios::badbit);
    return qz::loadCoreTechnoInterface(QZCT_FAKE_SCRIPTED);
  }();
  if (!ready) return 0;
  static qz::qzCaoMeshDriver driver;
  ScriptedKit* kit = ScriptedKit::current();
  Input in(data, size);
  script(*kit, in);
  qz::qzVariant::qzVariantMapImpl options;
  options[qz::qzMeshManager::sOptionLoadMetadata] = in.below(2) == 1;
  options[qz::qzMeshManager::sOptionLoadGeometry] = in.below(4) != 0;
  qz::qzCoreMeshDriver::tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  driver.clearErrorMessages();
  driver.loadMeshes(out, "/m/model.stp", nullptr, options, images);
  return 0;
}
