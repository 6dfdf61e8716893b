// Each input scripts a part whose views hold annotations given as branch
// trees: node names from the vocabulary the annotation readers look for,
// leaf types and values (texts with angle brackets and GD&T tags, numbers
// of any size, matrices), links between nodes (shared nodes and cycles
// included), referenced geometry and view planes. One load with the
// annotations option reads them through readAnnotationMetadata; it must
// end without touching memory it does not own.

#include "FuzzInput.h"
#include "fake/ScriptedKit.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSystem/qzSystemInit.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>

namespace {

using namespace qzcttest;

// Turns the fuzzer's bytes into a small scripted model and runs one driver load over it. The
// tables hold the choices, and script draws from them through Input to fill the kit's objects,
// first the numbered ones, then the links from views to annotations, then the part that owns the
// views. The entry point sets the library up once per process, and the driver and kit outlive each
// input, so script clears the objects and the entry point clears the messages before every load.
const char* const kNames[] = {
    "Properties", "Matrix", "Frame", "Type", "Locked", "Leaders", "item", "PathPoints", "X", "Y", "Z",
    "HeadSymbol", "ShapeType", "Text", "Lines", "Segments", "String", "OriginalText", "TextProperties",
    "FontName", "Height", "Thickness", "IsItalic", "AroundTexts", "Above", "Before", "After", "Below",
    "DimensionProperties", "MainValue", "FakeOption", "FakeValueString", "Value", "Precisions",
    "RoundingRange", "ToleranceUpperValue", "ToleranceLowerValue", "ToleranceFormat", "MergeSameTolerances",
    "FirstDimensionLine", "SecondDimensionLine", "WitnessLine", "StartPoint", "EndPoint", "SymbolSide",
    "Datums", "Primary", "Secondary", "Tertiary", "Prefix", "Texts", "Other"};
const char* const kAnnotationTypes[] = {"MARKUP_TEXT",       "MARKUP_DATUM",          "MARKUP_DIMENSION_DISTANCE",
                                        "MARKUP_DIMENSION_DIAMETER", "MARKUP_DIMENSION_LENGTH", "MARKUP_SYMBOL",
                                        "MARKUP_TOLERANCE",  "MARKUP_OTHER"};
const char* const kLeafTypes[] = {"LEAFSTRING", "LEAFINTEGER", "LEAFDOUBLE", "LEAFBOOL", "LEAFMATRIX", "LEAFCHAR"};
const char* const kPieces[] = {"<", ">", "a", "<PLUSMINUS/>", "<&8>", "<<GTOL-FLAT>>", "1.5", " "};
const double kNumbers[] = {0, 1, -1, 0.05, 0.25, 0.3, 1e-12, 1e300, -1e300, 6.35, 51, 72,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};

// Takes two bytes: the first picks the source, the second the value. Bytes 3, 200 give -56 (a
// signed byte), bytes 1, 12 give the NaN at index 12, and a used-up input gives 0.
double number(Input& in) {
  return in.below(3) == 0 ? double(std::int8_t(in.byte())) : kNumbers[in.below(std::size(kNumbers))];
}

void script(ScriptedKit& kit, Input& in) {
  kit.objects.clear();
  // From 2 to 97, so object 2 always exists and count - 1 below is never 0.
  const std::uint32_t count = 2 + in.below(96);
  // Object 1 is the part; the others are nodes, leaves, annotations and views.
  std::vector<u64> annotations, views;
  for (std::uint64_t id = 2; id <= count; ++id) {
    KitObject object;
    object.name = kNames[in.below(std::size(kNames))];
    object.hasName = in.below(4) != 0;
    // Draws 3 and 4 both make a node, so nodes are twice as likely as each other kind.
    switch (in.below(5)) {
    case 0: // a leaf
      object.leaf = true;
      object.nodeTypeName = kLeafTypes[in.below(std::size(kLeafTypes))];
      // The bound is drawn once, in the initializer; counting down keeps the condition from
      // consuming input.
      for (std::uint32_t i = in.below(6); i > 0; --i) object.leafText += kPieces[in.below(std::size(kPieces))];
      // Every value is filled whatever the leaf type.
      object.leafDouble = number(in);
      object.leafInteger = int(std::int8_t(in.byte()));
      object.leafBool = in.below(2);
      object.leafChar = char(in.byte());
      for (double& m : object.leafMatrix) m = number(in);
      break;
    case 1: // an annotation
      object.branch = true;
      object.nodeTypeName = kAnnotationTypes[in.below(std::size(kAnnotationTypes))];
      // Ids 0 to 7: the narrow range makes annotations often name the same entity, and 0 names no
      // object.
      for (std::uint32_t i = in.below(4); i > 0; --i) object.referenced.push_back(in.below(8));
      object.hasColor = in.below(2);
      annotations.push_back(id);
      break;
    case 2: // a view
      // One draw in eight leaves the flag false, yet the id still goes into the part's view list.
      object.view = in.below(8) != 0;
      for (float& p : object.plane) p = float(number(in));
      views.push_back(id);
      break;
    default: // a node
      object.branch = true;
      object.nodeTypeName = "NODE";
      break;
    }
    // Ids run from 2 to count, so the object itself and ids not yet filled can be drawn, but never
    // the part. Leaves get children too.
    for (std::uint32_t i = in.below(6); i > 0; --i) object.children.push_back(2 + in.below(count - 1));
    kit.objects[id] = object;
  }
  // Needs a second pass, because a view may have a lower id than the annotations it lists. The
  // same annotation can be drawn twice.
  for (u64 view : views)
    for (std::uint32_t i = in.below(5); i > 0 && !annotations.empty(); --i)
      kit.objects[view].annotations.push_back(annotations[in.below(std::uint32_t(annotations.size()))]);
  KitObject part;
  part.type = kPart;
  part.isPart = true;
  part.name = "Part";
  part.hasName = true;
  part.views = views;
  kit.objects[1] = part;
  kit.mainObject = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs on the first input only; a failed setup makes every later input return at once.
  static const bool ready = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    std::cout.setstate(std::ios::badbit);
    return qz::loadCoreTechnoInterface(QZCT_FAKE_SCRIPTED);
  }();
  if (!ready) return 0;
  static qz::qzCaoMeshDriver driver;
  ScriptedKit* kit = ScriptedKit::current();
  Input in(data, size);
  script(*kit, in);
  qz::qzVariant::qzVariantMapImpl options;
  options[qz::qzMeshManager::sOptionLoadAnnotations] = true;
  // Read after the script, so this choice comes from the byte that follows the model.
  options[qz::qzMeshManager::sOptionReturnOriginalAnnotationData] = in.below(2) == 1;
  qz::qzCoreMeshDriver::tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  driver.clearErrorMessages();
  // The answer is ignored, since a refused model is as valid an outcome as a loaded one.
  driver.loadMeshes(out, "/m/model.stp", nullptr, options, images);
  return 0;
}
