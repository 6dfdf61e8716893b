// Test only: an implementation library that records its life cycle and
// answers every kit query with the neutral value. Built three times: a good
// one, one without the factory (QZCT_FAKE_WITHOUT_FACTORY) and one whose
// factory answers null (QZCT_FAKE_NULL_FACTORY).

#include "CallRecorder.h"

#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <cstdint>

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The anonymous namespace gives each of the three builds a class of its own, so they can be loaded
// into one process without their classes clashing. A caller that gets an object, starts it, stops
// it, deletes it and closes the library leaves "factory", "startKernel", "shutdownKernel",
// "destructor" and "unloaded" in the list, in that order.
class FakeImplementation final : public qzCt::qzCoreTechnoInterface {
public:
  // This code lives in the library itself, so the owner has to delete the object before closing
  // the library; "destructor" then comes ahead of "unloaded".
  ~FakeImplementation() override { qzcttest::record("destructor"); }

  bool startKernel() override {
    // Noted before the answer is read, so a refused start is in the list too.
    qzcttest::record("startKernel");
    // Read afresh on each call. clearRecordedCalls puts it back to true, so a test that wants a
    // refusal clears first and calls setKernelStartResult(false) after.
    return qzcttest::kernelStartResult();
  }
  bool shutdownKernel() override {
    qzcttest::record("shutdownKernel");
    return true;
  }

  // The reference parameters stay unwritten: after the answer 1 the caller's main object and error
  // text are what they were before the call.
  int loadFile(const char*, u64&, u32, std::string&) override { return 1; }
  int loadFileWithOptions(const std::string&, u64&, int, int&) override { return 1; }
  int getObjectKind(u64) override { return 0; }
  const char* askKernelVersion() override { return "fake"; }
  // The nine type codes from here on equal those of KitType in ScriptedKit.h and differ from one
  // another, so code that compares types sees the same values from both kits.
  int getBodyType() override { return 18; }
  int getInstanceType() override { return 33; }
  int getFaceType() override { return 50; }
  int getComponentType() override { return 17; }
  int getPartType() override { return 529; }
  int getAssemblyType() override { return 273; }
  int getUnloadedComponentType() override { return 785; }
  int getUnloadedAssemblyType() override { return 4881; }
  int getUnloadedPartType() override { return 8977; }
  // The four flag setters below change nothing, so flags that start from this value keep it
  // whatever options are switched on.
  u32 getDefaultLoadFlags() override { return 0x1000F99; }
  bool isView(u64) override { return false; }
  bool isAnnotationBranch(u64) override { return false; }
  bool isBranch(u64) override { return false; }
  double askUnit() override { return 0; }
  bool askTesselationParameters(double&, double&, double&, bool&, int&, int&, int&) override {
    return false;
  }
  bool changeTesselationParameters(double, double, double, bool, int, int, int) override {
    return false;
  }
  // ScriptedKit::saveModel also answers true when its saveFails is set, and false once it has
  // stored the path and root.
  bool saveModel(const char*, u64) override { return true; }
  void unloadModel() override {}
  void setLoadMetadataFlag(u32&, bool) override {}
  void setLoadAnnotationsFlag(u32&, bool) override {}
  void setLoadXRefFlag(u32&, bool) override {}
  void setLoadHiddenObjectsFlag(u32&, bool) override {}
  bool askObjectCounts(u32&, u32&, u32&) override { return false; }
  bool askObjectType(u64, int&) override { return false; }
  const char* askName(u64) override { return nullptr; }
  const char* askOriginalName(u64) override { return nullptr; }
  bool askColor(u64, u8[3]) override { return false; }
  bool isShown(u64) override { return true; }
  bool searchAttribute(u64, int, int) override { return false; }
  bool askAttributeDefinition(int, u16&, const char*&) override { return false; }
  bool askFieldDefinition(int, int, int&, const char*&) override { return false; }
  bool askIntField(int, int&) override { return false; }
  bool askDoubleField(int, double&) override { return false; }
  bool askStringField(int, const char*&) override { return false; }
  u32 askBodyFaces(u64) override { return 0; }
  // The list queries answer 0, which is no list, and 0 here is no item, so a loop that runs until
  // 0 ends at once.
  u64 nextListItem(u32) override { return 0; }
  void releaseList(u32) override {}
  bool askInstanceMatrix(u64, double*) override { return false; }
  bool askInstanceTranslation(u64, double*) override { return false; }
  bool askInstanceScale(u64, double*) override { return false; }
  bool askInstanceTransformation(u64, double*) override { return false; }
  bool askInstanceChild(u64, u64&) override { return false; }
  bool cleanFaceTesselation(u64) override { return false; }
  bool loadUnloadedComponent(u64, const char*, int) override { return false; }
  bool askMaterialAndColor(u64, int&, u32&) override { return false; }
  bool askMaterial(int, float[3], float[3], float[3], float&, float&, float&, int&) override {
    return false;
  }
  bool askIndexedColor(int, float[3]) override { return false; }
  bool isExternalReference(u64) override { return false; }
  bool askExternalDefinition(u64, const char*&) override { return false; }
  bool isPart(u64) override { return false; }
  bool isAssembly(u64) override { return false; }
  u32 askComponentChildren(u64) override { return 0; }
  bool askCurveTesselation(qzCt::qzCurveInfo&) override { return false; }
  bool askFaceTesselation(qzCt::qzFaceInfo&) override { return false; }
  bool askFaceTesselationData(u64, u32&, u32&, u32&, int&, int&, int&, bool&, u16&, int&, void*&,
                              void*&, void*&, void*&, void*&, void*&) override {
    return false;
  }
  const char* askBranchFieldName(u64, int) override { return ""; }
  const char* askNodeFieldName(u64) override { return ""; }
  u32 askComponentViews(u64) override { return 0; }
  void askViewPlane(u64, float[3], float[3], float[3]) override {}
  u32 askViewAnnotations(u64) override { return 0; }
  u32 askReferencedGeometry(u64) override { return 0; }
  u32 askComponentCaptures(u64) override { return 0; }
  int askBranchNodeCount(u64) override { return 0; }
  bool askBranchNode(u64, int, u64&) override { return false; }
  bool isLeaf(u64) override { return false; }
  const char* askNodeTypeName(u64) override { return ""; }
  bool isNodeOfType(u64, const char*) override { return false; }
  // Points at the static array below, so the caller must not free it or use it after the library
  // is unloaded.
  const double* askLeafMatrix(u64) override { return kIdentity; }
  const char* askLeafString(u64) override { return ""; }
  double askLeafDouble(u64) override { return 0; }
  int askLeafInteger(u64) override { return 0; }
  char askLeafChar(u64) override { return 0; }
  bool askLeafBool(u64) override { return false; }
  u64 askLeafGeometry(u64) override { return 0; }
  bool askLeaderHeadSymbol(u64, std::int64_t& symbol) override {
    // Written although the answer is false, so a caller that reads the symbol anyway gets 0; the
    // other queries that answer false leave their outputs alone.
    symbol = 0;
    return false;
  }
  const char* askDimensionFakeValue(u64) override { return nullptr; }
  bool createComponent(u64, u64&, u64&, const double[16], const char*) override { return false; }
  bool createInstance(u64, u64, u64&, const double[16]) override { return false; }
  bool addMeshBody(u64, u32, const float*, const float*, u32, const u32*, u64) override {
    return false;
  }
  bool defineMaterial(u64&, const char*, const float[3], const float[3], const float[3], float,
                      float) override {
    return false;
  }
  bool addVariantAttribute(u64, const std::string&, const qz::qzVariant&) override { return false; }
  bool setAttributeFromVariant(u64, int, const qz::qzVariant&) override { return false; }

private:
  // Ones at indices 0, 5, 10 and 15, zeros elsewhere: the diagonal of a 4x4 matrix.
  static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// dlclose runs this when the library really goes.
__attribute__((destructor)) void recordUnloading() { qzcttest::record("unloaded"); }

} // namespace

#ifndef QZCT_FAKE_WITHOUT_FACTORY
// C linkage keeps the name unmangled, so dlsym finds it by its plain text, and default visibility
// exports it even where the build hides symbols.
extern "C" __attribute__((visibility("default"))) qzCt::qzCoreTechnoInterface*
getCoreTechnoImplementation() {
  // Recorded ahead of the branch, so the null build leaves "factory" in the list as well, with no
  // "startKernel" or "destructor" to follow from it.
  qzcttest::record("factory");
#ifdef QZCT_FAKE_NULL_FACTORY
  return nullptr;
#else
  // A new object for each call, owned by the caller. It can be deleted through the interface
  // pointer, since the destructor above overrides a virtual one.
  return new FakeImplementation();
#endif
}
#endif
