/*
 * Turns the CAD kit's C-style calls, which answer with error codes, into plain results: flags,
 * ids, text pointers and list handles. One State object per implementation holds what must outlive
 * a call: the text buffers behind returned pointers, the table of id lists and the flags of the
 * last load. A session starts the kernel, loads a file, walks from the main object through lists
 * of children, bodies and faces, then unloads the model, which drops the lists too. Attribute
 * reads take two steps, a search that selects an attribute and a field call that reads the
 * selected one. Markup trees are read through a small adapter handed to qzMarkupTree, and the
 * create calls at the end build models from meshes and placements.
 */
#include "qzCoreTechnoImplementation.h"
#include "qzMarkupTree.h"

#include <qzCoreTechno/qzCurveInfo.h>
#include <qzCoreTechno/qzFaceInfo.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariant.h>

#include <cadkit/CtApi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qzCt {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Of the flags named below only the XRef bit is set here: 0x1000F99 contains 0x80, but not 0x20,
// 0x40, 0x20000 or 0x80000. Metadata, annotations and hidden objects must therefore be switched on
// by the caller.
constexpr u32 kDefaultLoadFlags = 0x1000F99;
constexpr u32 kMetadataFlag = 0x20000;
constexpr u32 kAnnotationsFlag = 0x80000;
constexpr u32 kXRefFlag = 0x80;
constexpr u32 kHiddenObjectsFlag = 0x20;
// Only read in this file, by isExternalReference. No setter offers it, so it takes effect only
// when a caller puts the bit into the flags for loadFile.
constexpr u32 kUnloadedPartsAreLoadedFlag = 0x40;
constexpr int kEmptyAssemblyCode = 1202;
constexpr const char* kVersionName = "CoreTechnology";

// These are the kit's own attribute types, not the indices that callers pass to searchAttribute.
// Types 3 and 5 (colour and material) are missing from the table below, so the index-based calls
// cannot reach them; type 24 is index 11 there.
constexpr int kNameAttribute = 2;
constexpr int kColorAttribute = 3;
constexpr int kMaterialAttribute = 5;
constexpr int kIntegerValueAttribute = 14;
constexpr int kRealValueAttribute = 15;
constexpr int kTextValueAttribute = 16;
constexpr int kOriginalNameAttribute = 24;

// Attribute index -> kit attribute type.
constexpr int kAttributeTypes[17] = {2,  6,  10, 11, 12, 14, 15, 16, 17,
                                     18, 23, 24, 34, 40, 41, 42, 43};

// Bounds check for every index that comes from a caller: 0 gives type 2, 16 gives type 43, while
// -1 and 17 are refused and leave type as it was. The literal 17 must follow the size of the
// table.
bool attributeType(int index, int& type) {
  if (index < 0 || index >= 17) return false;
  type = kAttributeTypes[index];
  return true;
}

// Kit data-type codes <-> the interface's: kit 0 is 0, kit 2 to 11 are 1 to
// 10, anything else 11; back, 1 to 10 become 2 to 11, anything else 0.
int fromKitDataType(int kit) {
  // Kit code 1 has no partner and falls through to 11, like anything above 11.
  if (kit == 0) return 0;
  if (kit >= 2 && kit <= 11) return kit - 1;
  return 11;
}
// Not a full inverse of fromKitDataType: 1 to 10 survive the round trip (kit 5 reads as 4 and goes
// back as 5), but 11 goes back as 0.
int toKitDataType(int code) { return code >= 1 && code <= 10 ? code + 1 : 0; }

void setFlag(u32& flags, u32 flag, bool on) {
  if (on)
    flags |= flag;
  else
    flags &= ~flag;
}

// A colour component in 0 to 1 as a kit byte: clamped first, then
// truncated (0.999 gives 254), so that no value outside the byte's range
// (or a NaN) is ever converted.
u8 toKitByte(float component) {
  const float scaled = component * 255.0f;
  // The test is negated on purpose of its effect on NaN: every comparison with NaN is false, so
  // NaN ends here as 0. Written as scaled <= 0 it would slip past both tests and reach the cast.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<u8>(scaled);
}

void fromKitColor(const CT_COLOR& color, float rgb[3]) {
  rgb[0] = color.red / 255.0f;
  rgb[1] = color.green / 255.0f;
  rgb[2] = color.blue / 255.0f;
}

CT_COLOR toKitColor(const float rgb[3]) {
  return {toKitByte(rgb[0]), toKitByte(rgb[1]), toKitByte(rgb[2])};
}

void logCritical(const char* text) {
  qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << text;
}

} // namespace

/// The text buffers, flags and list table of one implementation object.
struct qzCoreTechnoImplementation::State {
  // A copy of the ids taken when the list was made, with a cursor that only moves forward. To walk
  // the same ids again, a caller has to ask for a new list.
  struct List {
    std::vector<u64> ids;
    std::size_t cursor = 0;
  };

  // Returned text pointers point into these buffers, so each one lasts only until the next call
  // that fills the same buffer. mObjectText is shared by the kernel version, both name calls and
  // the external file name; mNodeFieldName by the branch and node field names; mLeafText by
  // askLeafString and askDimensionFakeValue. A caller that needs two of these texts together must
  // copy the first.
  CT_STR mDefinitionName;
  CT_STR mFieldName;
  CT_STR mStringField;
  CT_STR mTypeName;
  CT_STR mNodeFieldName;
  CT_STR mLeafText;
  CT_STR mObjectText;
  char mEmptyText[1] = {'\0'};
  // Flags of the latest loadFile or loadFileWithOptions call, stored before the kit is asked and
  // so kept even when that load fails.
  u32 mLoadFlags = 0;
  bool mVersionRegistered = false;
  // A handle is the index plus one, which leaves 0 free to mean no list. A null entry is a free
  // handle. The records sit behind pointers, so a List reference stays valid when the vector
  // grows.
  std::vector<std::unique_ptr<List>> mLists;

  State() { mLists.reserve(16); }

  // The lowest free handle, with a fresh record in its entry.
  u32 takeList() {
    // Freed handles are used again before the table grows: with 1, 2 and 3 taken and 2 released,
    // the next list gets 2, and the one after it 4.
    for (std::size_t i = 0; i < mLists.size(); ++i) {
      if (!mLists[i]) {
        mLists[i] = std::make_unique<List>();
        return static_cast<u32>(i + 1);
      }
    }
    mLists.push_back(std::make_unique<List>());
    return static_cast<u32>(mLists.size());
  }
  List* list(u32 handle) {
    // Zero, a handle beyond the table and a released handle all give null, so callers need one
    // check only.
    if (handle == 0 || handle > mLists.size()) return nullptr;
    return mLists[handle - 1].get();
  }
  void release(u32 handle) {
    // Releasing an unknown or already free handle does nothing. A released number can be handed
    // out again, though, so an old copy of it may come to name another list.
    if (handle == 0 || handle > mLists.size()) return;
    mLists[handle - 1].reset();
  }
  // Fills a list through one kit call; a failing call gives its entry back.
  template <class KitCall> u32 makeList(KitCall call) {
    // The entry is taken before the kit is called, so the failure path must give it back or the
    // handle would stay occupied. A kit list with no items still gets a real handle; only a failed
    // call returns 0.
    const u32 handle = takeList();
    CT_LIST_IO kitList;
    if (call(kitList) != IO_OK) {
      release(handle);
      return 0;
    }
    List& made = *list(handle);
    made.ids.resize(kitList.Count());
    // The iterator has to be rewound before the first IteratorIter. Exactly Count() ids are
    // copied, after which the kit's list is no longer needed.
    kitList.IteratorInitialize();
    for (u64& id : made.ids) id = kitList.IteratorIter();
    made.cursor = 0;
    return handle;
  }
  // The text of a buffer, or the shared empty text when it has none.
  const char* text(const CT_STR& buffer) {
    // Never null, which lets the calls built on it return an empty text where the kit has none.
    return buffer.IsEmpty() ? mEmptyText : buffer.toASCII();
  }
};

// The matrix starts as all zeros; askLeafMatrix fills it completely before handing it out.
qzCoreTechnoImplementation::qzCoreTechnoImplementation()
    : mState(std::make_unique<State>()), mMatrix{} {}

// Defined here, where State is a complete type, because a unique_ptr to it cannot be destroyed
// from a place that sees only the declaration.
qzCoreTechnoImplementation::~qzCoreTechnoImplementation() = default;

bool qzCoreTechnoImplementation::startKernel() {
  if (CT_KERNEL_IO::InitializeKernel() != IO_OK) return false;
  // The kernel may be started more than once, but the version is registered only the first time,
  // until shutdownKernel clears the flag.
  if (!mState->mVersionRegistered) {
    CT_STR version;
    CT_KERNEL_IO::AskVersion(version);
    qz::impl::RegisterThirdPartyLibVersionInfo(kVersionName, version.toASCII());
    mState->mVersionRegistered = true;
  }
  return true;
}

bool qzCoreTechnoImplementation::shutdownKernel() {
  // The registration is withdrawn before the kernel goes down and whatever the shutdown returns,
  // so a later startKernel registers the version afresh. Only the kit's own shutdown decides the
  // result.
  if (mState->mVersionRegistered) {
    qz::impl::UnRegisterThirdPartyLibVersionInfo(kVersionName);
    mState->mVersionRegistered = false;
  }
  return CT_KERNEL_IO::ShutdownKernel() == IO_OK;
}

// Returns 0 when loaded, 2 for an empty assembly and 1 for any other kit error. mainObject is
// written only on 0; error is emptied first and holds a text only on 1 or 2.
int qzCoreTechnoImplementation::loadFile(const char* path, u64& mainObject, u32 loadFlags,
                                         std::string& error) {
  error.clear();
  mState->mLoadFlags = loadFlags;
  CT_OBJECT_ID main = 0;
  const CT_IO_ERROR code =
      CT_KERNEL_IO::LoadFile(CT_STR(path), main, mState->mLoadFlags, 0, CT_STR());
  if (code == IO_OK) {
    mainObject = main;
    return 0;
  }
  if (code == kEmptyAssemblyCode) {
    error = "CT Empty assembly";
    return 2;
  }
  error = "CT error code " + qz::qzStringUtils::fromInt(code, 1);
  return 1;
}

// The same load with the four optional flags packed into bits: 1 metadata, 2 annotations, 4 XRef,
// 8 hidden objects. Each bit sets or clears its flag, so 0 also removes the XRef bit that the
// defaults carry (0x1000F99 becomes 0x1000F19), and 5 gives 0x1020F99. The result codes are those
// of loadFile, with the raw kit code in kitError instead of a text.
int qzCoreTechnoImplementation::loadFileWithOptions(const std::string& path, u64& mainObject,
                                                    int options, int& kitError) {
  u32 flags = kDefaultLoadFlags;
  setFlag(flags, kMetadataFlag, (options & 1) != 0);
  setFlag(flags, kAnnotationsFlag, (options & 2) != 0);
  setFlag(flags, kXRefFlag, (options & 4) != 0);
  setFlag(flags, kHiddenObjectsFlag, (options & 8) != 0);
  mState->mLoadFlags = flags;
  CT_OBJECT_ID main = 0;
  const CT_IO_ERROR code = CT_KERNEL_IO::LoadFile(CT_STR(path.c_str()), main, flags, 0, CT_STR());
  kitError = code;
  if (code == IO_OK) {
    mainObject = main;
    return 0;
  }
  return code == kEmptyAssemblyCode ? 2 : 1;
}

// Folds the kit's types into kinds: 1 body, 2 instance, 3 face, 4 component, 5 part, 6 assembly.
// The unloaded variants (785, 8977, 4881) share the kind of their loaded form, so use
// isExternalReference to tell them apart. An unknown type and a failed query both give 0.
int qzCoreTechnoImplementation::getObjectKind(u64 id) {
  int type = 0;
  if (CT_OBJECT_IO::AskType(id, type) != IO_OK) return 0;
  switch (type) {
  case 17:
  case 785:
    return 4;
  case 18:
    return 1;
  case 33:
    return 2;
  case 50:
    return 3;
  case 273:
  case 4881:
    return 6;
  case 529:
  case 8977:
    return 5;
  default:
    return 0;
  }
}

// Fills the same buffer as askName, so a name pointer obtained earlier does not survive this call.
const char* qzCoreTechnoImplementation::askKernelVersion() {
  if (CT_KERNEL_IO::AskVersion(mState->mObjectText) != IO_OK) mState->mObjectText = CT_STR();
  return mState->text(mState->mObjectText);
}

// The numbers below are the kit's type codes as askObjectType reports them, not the kinds from
// getObjectKind: a body is type 18 but kind 1.
int qzCoreTechnoImplementation::getBodyType() { return 18; }
int qzCoreTechnoImplementation::getInstanceType() { return 33; }
int qzCoreTechnoImplementation::getFaceType() { return 50; }
int qzCoreTechnoImplementation::getComponentType() { return 17; }
int qzCoreTechnoImplementation::getPartType() { return 529; }
int qzCoreTechnoImplementation::getAssemblyType() { return 273; }
int qzCoreTechnoImplementation::getUnloadedComponentType() { return 785; }
int qzCoreTechnoImplementation::getUnloadedAssemblyType() { return 4881; }
int qzCoreTechnoImplementation::getUnloadedPartType() { return 8977; }
u32 qzCoreTechnoImplementation::getDefaultLoadFlags() { return kDefaultLoadFlags; }

bool qzCoreTechnoImplementation::isView(u64 id) { return CT_OBJECT_IO::IsA(id, 37) == CT_TRUE; }
// Tests the same kit type as isBranch, so the two always agree on an id.
bool qzCoreTechnoImplementation::isAnnotationBranch(u64 id) {
  return CT_OBJECT_IO::IsA(id, 548) == CT_TRUE;
}
bool qzCoreTechnoImplementation::isBranch(u64 id) { return CT_OBJECT_IO::IsA(id, 548) == CT_TRUE; }
bool qzCoreTechnoImplementation::isLeaf(u64 id) { return CT_OBJECT_IO::IsA(id, 292) == CT_TRUE; }
// Takes any answer but CT_FALSE as yes, while isView, isBranch and isLeaf insist on CT_TRUE.
bool qzCoreTechnoImplementation::isPart(u64 id) { return CT_OBJECT_IO::IsA(id, 529) != CT_FALSE; }
bool qzCoreTechnoImplementation::isAssembly(u64 id) {
  return CT_OBJECT_IO::IsA(id, 273) != CT_FALSE;
}

// Unloaded components and assemblies always count as external. An unloaded part counts only if the
// last load ran without flag 0x40; after loadFileWithOptions that is always the case, since
// neither its defaults nor its options contain that bit.
bool qzCoreTechnoImplementation::isExternalReference(u64 id) {
  if (CT_OBJECT_IO::IsA(id, 785) != CT_FALSE) return true;
  if (CT_OBJECT_IO::IsA(id, 4881) != CT_FALSE) return true;
  return CT_OBJECT_IO::IsA(id, 8977) != CT_FALSE &&
         (mState->mLoadFlags & kUnloadedPartsAreLoadedFlag) == 0;
}

// A result of 0 means that the kit gave no unit, so check it before dividing or scaling by it.
double qzCoreTechnoImplementation::askUnit() {
  double unit = 0;
  return CT_KERNEL_IO::AskUnit(unit) == IO_OK ? unit : 0;
}

bool qzCoreTechnoImplementation::askTesselationParameters(double& maxSag, double& maxLength,
                                                          double& maxAngle, bool& highQuality,
                                                          int& dataType1, int& dataType2,
                                                          int& dataType3) {
  // The kit reports a second set of three limits, which the interface does not pass on; one
  // variable takes all three and is then ignored. The quality flag and the data types go through
  // locals, so the caller's copies change only on success.
  double scratch = 0;
  CT_LOGICAL quality = CT_FALSE;
  int kit1 = 0, kit2 = 0, kit3 = 0;
  if (CT_KERNEL_IO::AskTesselationParameters(maxSag, maxLength, maxAngle, scratch, scratch, scratch,
                                             quality, kit1, kit2, kit3) != IO_OK)
    return false;
  highQuality = quality != CT_FALSE;
  dataType1 = fromKitDataType(kit1);
  dataType2 = fromKitDataType(kit2);
  dataType3 = fromKitDataType(kit3);
  return true;
}

// Gives the same three limits to both of the kit's sets, so the second one, which
// askTesselationParameters drops, cannot drift from the first. Data type codes outside 1 to 10 are
// sent as 0.
bool qzCoreTechnoImplementation::changeTesselationParameters(double maxSag, double maxLength,
                                                             double maxAngle, bool highQuality,
                                                             int dataType1, int dataType2,
                                                             int dataType3) {
  return CT_KERNEL_IO::ChangeTesselationParameters(
             maxSag, maxLength, maxAngle, maxSag, maxLength, maxAngle,
             highQuality ? CT_TRUE : CT_FALSE, toKitDataType(dataType1), toKitDataType(dataType2),
             toKitDataType(dataType3)) == IO_OK;
}

// The result is inverted compared with the other calls here: true means failure and false means
// saved. Each failure is also logged as critical. The format follows from the file extension
// alone, in upper or lower case.
bool qzCoreTechnoImplementation::saveModel(const char* path, u64 mainObject) {
  std::string extension = qz::qzDirUtils::ExtractFileExtension(path ? path : "");
  qz::qzStringUtils::toLower(extension);
  const char* format = nullptr;
  const char* configuration = nullptr;
  if (extension == "step" || extension == "stp") {
    format = "Step";
    configuration = "Verdance";
  } else if (extension == "jt") {
    format = "Jt";
    configuration = "JtOpen";
  } else if (extension == "ct") {
    // The kit's own format leaves configuration null, which skips the conversion step below and
    // goes straight to saving.
    format = "Ct";
  } else {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Unsupported output format " << extension;
    return true;
  }
  if (configuration) {
    // The configuration applies to the Convert call that follows, so it must be set first; if
    // either step fails, nothing is written.
    const CT_IO_ERROR configured =
        CT_CONVERT_IO::SetConvertConfiguration(CT_STR(configuration), CT_STR(format));
    if (configured != IO_OK) {
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "CT SetConvertConfiguration error " << configured;
      return true;
    }
    const CT_IO_ERROR converted = CT_CONVERT_IO::Convert(mainObject, CT_TRUE);
    if (converted != IO_OK) {
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "CT Convert error " << converted;
      return true;
    }
  }
  // SaveFile is not told which object to save, so this check makes sure that the kit's current
  // main object is the one the caller asked for. It runs after the conversion and just before the
  // save.
  CT_OBJECT_ID main = 0;
  if (CT_KERNEL_IO::AskMainObject(main) != IO_OK) {
    logCritical("Fail to retrieve CT main object");
    return true;
  }
  if (main != mainObject) {
    logCritical("CT save, wrong main object");
    return true;
  }
  const CT_IO_ERROR saved = CT_KERNEL_IO::SaveFile(CT_STR(path), CT_STR(format), 0);
  if (saved != IO_OK) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "CT save fail with error " << saved;
    return true;
  }
  return false;
}

void qzCoreTechnoImplementation::unloadModel() {
  // The lists hold ids of the model about to go, so all of them are dropped with it. Every handle
  // given out before becomes invalid, and numbering starts at 1 again. This also frees lists that
  // a caller never released.
  mState->mLists.clear();
  CT_KERNEL_IO::UnloadModel();
}

// This and the next three setters let a caller adjust a flag word, usually one from
// getDefaultLoadFlags, before passing it to loadFile. They change only that word, not the flags
// stored for the current model.
void qzCoreTechnoImplementation::setLoadMetadataFlag(u32& flags, bool on) {
  setFlag(flags, kMetadataFlag, on);
}
void qzCoreTechnoImplementation::setLoadAnnotationsFlag(u32& flags, bool on) {
  setFlag(flags, kAnnotationsFlag, on);
}
void qzCoreTechnoImplementation::setLoadXRefFlag(u32& flags, bool on) {
  setFlag(flags, kXRefFlag, on);
}
void qzCoreTechnoImplementation::setLoadHiddenObjectsFlag(u32& flags, bool on) {
  setFlag(flags, kHiddenObjectsFlag, on);
}

// The queries run in order and stop at the first failure, so after false the later counts have not
// been asked for and none of the three should be used.
bool qzCoreTechnoImplementation::askObjectCounts(u32& faces, u32& components, u32& instances) {
  return CT_KERNEL_IO::AskNbObjectsType(faces, 50) == IO_OK &&
         CT_KERNEL_IO::AskNbObjectsType(components, 17) == IO_OK &&
         CT_KERNEL_IO::AskNbObjectsType(instances, 33) == IO_OK;
}

bool qzCoreTechnoImplementation::askObjectType(u64 id, int& type) {
  return CT_OBJECT_IO::AskType(id, type) == IO_OK;
}

// Null means that the object has no readable name, while an empty text means that it has a name
// attribute with nothing in it. The search makes the name attribute the current one, so a caller
// in the middle of reading fields after searchAttribute must search again after this call.
const char* qzCoreTechnoImplementation::askName(u64 id) {
  if (CT_OBJECT_IO::SearchAttribute(id, kNameAttribute, 0) != IO_OK ||
      CT_CURRENT_ATTRIB_IO::AskStrField(0, mState->mObjectText) != IO_OK) {
    mState->mObjectText = CT_STR();
    return nullptr;
  }
  return mState->text(mState->mObjectText);
}

// Shares its buffer with askName: to compare an object's two names, copy the first before asking
// for the second.
const char* qzCoreTechnoImplementation::askOriginalName(u64 id) {
  if (CT_OBJECT_IO::SearchAttribute(id, kOriginalNameAttribute, 0) != IO_OK ||
      CT_CURRENT_ATTRIB_IO::AskStrField(0, mState->mObjectText) != IO_OK) {
    mState->mObjectText = CT_STR();
    return nullptr;
  }
  return mState->text(mState->mObjectText);
}

// Two lookups: the colour attribute holds only a colour id in field 0, which the kit's colour
// table turns into bytes. rgb is untouched when any step fails, so a caller can fill in its
// fallback beforehand.
bool qzCoreTechnoImplementation::askColor(u64 id, u8 rgb[3]) {
  int colorId = 0;
  CT_COLOR color;
  if (CT_OBJECT_IO::SearchAttribute(id, kColorAttribute, 0) != IO_OK ||
      CT_CURRENT_ATTRIB_IO::AskIntField(0, colorId) != IO_OK ||
      CT_MATERIAL_IO::AskIndexedColor(static_cast<CT_COLOR_ID>(colorId), color) != IO_OK)
    return false;
  rgb[0] = color.red;
  rgb[1] = color.green;
  rgb[2] = color.blue;
  return true;
}

bool qzCoreTechnoImplementation::isShown(u64 id) {
  int show = 0;
  // An object whose show state cannot be read counts as visible.
  if (CT_OBJECT_IO::AskShowAttribute(id, show) != IO_OK) return true;
  return show != 0;
}

// Selects the attribute that askIntField, askDoubleField and askStringField read next.
// attributeIndex is a position in the table of kit types, so 0 searches for type 2, the name.
// occurrence tells apart several attributes of one type on the same object, and the calls in this
// file that want a single one pass 0.
bool qzCoreTechnoImplementation::searchAttribute(u64 id, int attributeIndex, int occurrence) {
  int type = 0;
  return attributeType(attributeIndex, type) &&
         CT_OBJECT_IO::SearchAttribute(id, type, occurrence) == IO_OK;
}

bool qzCoreTechnoImplementation::askAttributeDefinition(int attributeIndex, u16& fieldCount,
                                                        const char*& name) {
  int type = 0;
  u8 userDefined = 0;
  // On failure the outputs still get usable values, no fields and an empty name, so a loop over
  // the field count simply does not run.
  if (!attributeType(attributeIndex, type) ||
      CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(type, mState->mDefinitionName, userDefined,
                                                      fieldCount) != IO_OK) {
    mState->mDefinitionName = CT_STR();
    fieldCount = 0;
    name = mState->mEmptyText;
    return false;
  }
  name = mState->text(mState->mDefinitionName);
  return true;
}

// Field types come out as 0 integer, 1 double, 2 string and 4 for anything else. A field of
// another kit type is still a success, but with type 4 and an empty name; false is kept for an
// unknown index or a failed kit query.
bool qzCoreTechnoImplementation::askFieldDefinition(int attributeIndex, int field, int& fieldType,
                                                    const char*& fieldName) {
  int type = 0;
  int kitType = 0;
  if (!attributeType(attributeIndex, type) ||
      CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(type, field, kitType, mState->mFieldName) !=
          IO_OK) {
    mState->mFieldName = CT_STR();
    fieldType = 4;
    fieldName = mState->mEmptyText;
    return false;
  }
  switch (kitType) {
  case CT_FIELD_INTEGER:
    fieldType = 0;
    break;
  case CT_FIELD_DOUBLE:
    fieldType = 1;
    break;
  case CT_FIELD_STRING:
    fieldType = 2;
    break;
  default:
    fieldType = 4;
    break;
  }
  if (fieldType == 4) mState->mFieldName = CT_STR();
  fieldName = mState->text(mState->mFieldName);
  return true;
}

// Reads from whichever attribute was selected last, so it must follow a successful searchAttribute
// with no other attribute call in between. askColor and askMaterialAndColor, for example, move the
// selection.
bool qzCoreTechnoImplementation::askIntField(int field, int& value) {
  return CT_CURRENT_ATTRIB_IO::AskIntField(field, value) == IO_OK;
}

bool qzCoreTechnoImplementation::askDoubleField(int field, double& value) {
  return CT_CURRENT_ATTRIB_IO::AskDblField(field, value) == IO_OK;
}

// Has a buffer of its own, so a field's value can be held together with its name from
// askFieldDefinition. The next string field overwrites it.
bool qzCoreTechnoImplementation::askStringField(int field, const char*& value) {
  if (CT_CURRENT_ATTRIB_IO::AskStrField(field, mState->mStringField) != IO_OK) {
    mState->mStringField = CT_STR();
    value = mState->mEmptyText;
    return false;
  }
  value = mState->text(mState->mStringField);
  return true;
}

// Like the other list calls, returns a handle to be walked with nextListItem and given back with
// releaseList, or 0 when the kit refuses.
u32 qzCoreTechnoImplementation::askBodyFaces(u64 body) {
  return mState->makeList([body](CT_LIST_IO& list) { return CT_BODY_IO::AskFaces(body, list); });
}

u32 qzCoreTechnoImplementation::askComponentChildren(u64 component) {
  return mState->makeList(
      [component](CT_LIST_IO& list) { return CT_COMPONENT_IO::AskChildren(component, list); });
}

u32 qzCoreTechnoImplementation::askComponentViews(u64 component) {
  return mState->makeList(
      [component](CT_LIST_IO& list) { return CT_COMPONENT_IO::AskViews(component, list); });
}

u32 qzCoreTechnoImplementation::askViewAnnotations(u64 view) {
  return mState->makeList(
      [view](CT_LIST_IO& list) { return CT_VIEW_IO::AskAnnotations(view, list); });
}

u32 qzCoreTechnoImplementation::askComponentCaptures(u64 component) {
  return mState->makeList(
      [component](CT_LIST_IO& list) { return CT_COMPONENT_IO::GetCaptures(component, list); });
}

// Fills its list by hand instead of through makeList because the ids are filtered and replaced.
// Shells and faces are exchanged for their body, the listed types stay as they are and all others
// are dropped. Nothing removes duplicates: two referenced faces of one body give that body twice.
u32 qzCoreTechnoImplementation::askReferencedGeometry(u64 annotation) {
  const u32 handle = mState->takeList();
  CT_LIST_IO kitList;
  if (CT_ANNOTATION_IO::AskReferencedGeometry(annotation, kitList) != IO_OK) {
    mState->release(handle);
    return 0;
  }
  State::List& made = *mState->list(handle);
  made.ids.reserve(kitList.Count());
  kitList.IteratorInitialize();
  for (CT_OBJECT_ID id = kitList.IteratorIter(); id != 0; id = kitList.IteratorIter()) {
    int type = 0;
    // An id whose type cannot be read fails the whole call, and the handle is given back. A shell
    // or face without a readable body is merely left out.
    if (CT_OBJECT_IO::AskType(id, type) != IO_OK) {
      mState->release(handle);
      return 0;
    }
    CT_OBJECT_ID kept = 0;
    switch (type) {
    case 18:
    case 35:
    case 51:
    case 98:
    case 291:
    case 803:
    case 70179:
      kept = id;
      break;
    case 34:
      if (CT_SHELL_IO::AskBody(id, kept) != IO_OK) kept = 0;
      break;
    case 50:
      if (CT_FACE_IO::AskBody(id, kept) != IO_OK) kept = 0;
      break;
    default:
      break;
    }
    // A zero must not enter the list, as nextListItem returns 0 to signal the end and a walk would
    // stop there. If nothing is kept, the caller still gets a valid handle to an empty list.
    if (kept != 0) made.ids.push_back(kept);
  }
  made.cursor = 0;
  return handle;
}

u64 qzCoreTechnoImplementation::nextListItem(u32 handle) {
  State::List* list = mState->list(handle);
  // An unknown handle and a finished list both answer 0, so a loop that runs until 0 also copes
  // with the 0 handle of a failed list call. Reaching the end does not free the list.
  if (!list || list->cursor >= list->ids.size()) return 0;
  return list->ids[list->cursor++];
}

void qzCoreTechnoImplementation::releaseList(u32 handle) { mState->release(handle); }

// The last argument of the kit call picks what is written: 1 the matrix, 3 the translation, 2 the
// scale, 0 the transformation. The size of out is not passed along, so the caller must provide
// enough room for the chosen form.
bool qzCoreTechnoImplementation::askInstanceMatrix(u64 instance, double* out) {
  return CT_INSTANCE_IO::AskTransformation(instance, out, 1) == IO_OK;
}
bool qzCoreTechnoImplementation::askInstanceTranslation(u64 instance, double* out) {
  return CT_INSTANCE_IO::AskTransformation(instance, out, 3) == IO_OK;
}
bool qzCoreTechnoImplementation::askInstanceScale(u64 instance, double* out) {
  return CT_INSTANCE_IO::AskTransformation(instance, out, 2) == IO_OK;
}
bool qzCoreTechnoImplementation::askInstanceTransformation(u64 instance, double* out) {
  return CT_INSTANCE_IO::AskTransformation(instance, out, 0) == IO_OK;
}

// The step from a placement to what it places. An instance from askComponentChildren leads to a
// child whose own children can be asked for in turn.
bool qzCoreTechnoImplementation::askInstanceChild(u64 instance, u64& child) {
  CT_OBJECT_ID found = 0;
  if (CT_INSTANCE_IO::AskChild(instance, found) != IO_OK) return false;
  child = found;
  return true;
}

bool qzCoreTechnoImplementation::cleanFaceTesselation(u64 face) {
  return CT_FACE_IO::CleanTesselation(face) == IO_OK;
}

// The flags go to the kit for this one component and are not stored, so isExternalReference keeps
// judging by the flags of the last file load.
bool qzCoreTechnoImplementation::loadUnloadedComponent(u64 component, const char* fileName,
                                                       int flags) {
  return CT_COMPONENT_IO::LoadUnloadedComponent(component, static_cast<u32>(flags), 0, CT_STR(),
                                                CT_STR(fileName), CT_STR()) == IO_OK;
}

// Both ids are always written, with 0 for one that is absent or unreadable. The result is true
// when at least one of them is not 0, so an object with a colour but no material gives true with
// materialId 0.
bool qzCoreTechnoImplementation::askMaterialAndColor(u64 id, int& materialId, u32& colorId) {
  int material = 0;
  if (CT_OBJECT_IO::SearchAttribute(id, kMaterialAttribute, 0) != IO_OK ||
      CT_CURRENT_ATTRIB_IO::AskIntField(0, material) != IO_OK)
    material = 0;
  int color = 0;
  if (CT_OBJECT_IO::SearchAttribute(id, kColorAttribute, 0) != IO_OK ||
      CT_CURRENT_ATTRIB_IO::AskIntField(0, color) != IO_OK)
    color = 0;
  materialId = material;
  colorId = static_cast<u32>(color);
  return material != 0 || color != 0;
}

bool qzCoreTechnoImplementation::askMaterial(int materialId, float color1[3], float color2[3],
                                             float color3[3], float& factor1, float& factor2,
                                             float& factor3, int& kitValue) {
  CT_STR name;
  CT_COLOR diffuse, ambient, specular;
  float shininess = 0, transparency = 0, reflexion = 0;
  int value = 0;
  if (CT_MATERIAL_IO::AskParameters(static_cast<CT_MATERIAL_ID>(materialId), name, diffuse, ambient,
                                    specular, shininess, transparency, reflexion, value) != IO_OK)
    return false;
  fromKitColor(diffuse, color1);
  fromKitColor(ambient, color2);
  fromKitColor(specular, color3);
  // Rescales the kit's values: shininess 0.5 becomes 64, and transparency 0.25 becomes 0.75 in
  // factor2. defineMaterial applies the reverse, so a change here needs the matching change there.
  factor1 = shininess * 128.0f;
  factor2 = 1.0f - transparency;
  factor3 = reflexion;
  kitValue = value;
  return true;
}

bool qzCoreTechnoImplementation::askIndexedColor(int colorId, float rgb[3]) {
  CT_COLOR color;
  if (CT_MATERIAL_IO::AskIndexedColor(static_cast<CT_COLOR_ID>(colorId), color) != IO_OK)
    return false;
  fromKitColor(color, rgb);
  return true;
}

// The fileName pointer lies in the buffer that askName also uses, so copy it before asking for the
// component's name. The format that the kit reports is dropped.
bool qzCoreTechnoImplementation::askExternalDefinition(u64 component, const char*& fileName) {
  CT_STR format;
  if (CT_COMPONENT_IO::AskExternalDefinition(component, mState->mObjectText, format) != IO_OK) {
    mState->mObjectText = CT_STR();
    fileName = mState->mEmptyText;
    return false;
  }
  fileName = mState->text(mState->mObjectText);
  return true;
}

bool qzCoreTechnoImplementation::askCurveTesselation(qzCurveInfo& info) {
  int kitType = 0;
  if (CT_CURVE_IO::AskTesselation(info.mCurveId, info.mPointCount, kitType, info.mPoints) != IO_OK)
    return false;
  // Translated only after success; the count and the points are handed to the kit directly.
  info.mPointType = fromKitDataType(kitType);
  return true;
}

bool qzCoreTechnoImplementation::askFaceTesselation(qzFaceInfo& info) {
  // The flag travels through a local, so mKitFlag keeps its old value when the kit call fails.
  bool flag = false;
  const bool done = askFaceTesselationData(
      info.mFaceId, info.mVertexCount, info.mNormalCount, info.mIndexCount, info.mVertexType,
      info.mKitType2, info.mNormalType, flag, info.mKitValue, info.mIndexType, info.mVertices,
      info.mKitData2, info.mNormals, info.mKitData4, info.mKitData5, info.mIndices);
  if (done) info.mKitFlag = flag;
  return done;
}

// The type codes are translated into the interface's numbers, but the data pointers are passed on
// exactly as the kit returns them: nothing is copied or freed here. Read each array by its count
// and type code, and only after a true result.
bool qzCoreTechnoImplementation::askFaceTesselationData(
    u64 face, u32& vertexCount, u32& normalCount, u32& indexCount, int& vertexType, int& kitType2,
    int& normalType, bool& kitFlag, u16& kitValue, int& indexType, void*& vertices, void*& kitData2,
    void*& normals, void*& kitData4, void*& kitData5, void*& indices) {
  int kitVertexType = 0, kitSecondType = 0, kitNormalType = 0, kitIndexType = 0;
  CT_LOGICAL logical = CT_FALSE;
  if (CT_FACE_IO::AskTesselation(face, vertexCount, normalCount, indexCount, kitVertexType,
                                 kitSecondType, kitNormalType, logical, kitValue, kitIndexType,
                                 vertices, kitData2, normals, kitData4, kitData5, indices) != IO_OK)
    return false;
  kitFlag = logical != CT_FALSE;
  vertexType = fromKitDataType(kitVertexType);
  kitType2 = fromKitDataType(kitSecondType);
  normalType = fromKitDataType(kitNormalType);
  indexType = fromKitDataType(kitIndexType);
  return true;
}

const char* qzCoreTechnoImplementation::askBranchFieldName(u64 branch, int i) {
  // A failed query clears the buffer, so the caller gets an empty text and not the field name of
  // an earlier node.
  if (CT_HBRANCH_IO::AskIthFieldName(branch, i, mState->mNodeFieldName) != IO_OK)
    mState->mNodeFieldName = CT_STR();
  return mState->text(mState->mNodeFieldName);
}

const char* qzCoreTechnoImplementation::askNodeFieldName(u64 node) {
  if (CT_HNODE_IO::AskFieldName(node, mState->mNodeFieldName) != IO_OK)
    mState->mNodeFieldName = CT_STR();
  return mState->text(mState->mNodeFieldName);
}

const char* qzCoreTechnoImplementation::askNodeTypeName(u64 node) {
  // Uses a separate buffer from the field names, so a node's type name and field name can be held
  // at the same time.
  if (CT_HNODE_IO::AskTypeName(node, mState->mTypeName) != IO_OK) mState->mTypeName = CT_STR();
  return mState->text(mState->mTypeName);
}

void qzCoreTechnoImplementation::askViewPlane(u64 view, float origin[3], float normal[3],
                                              float xAxis[3]) {
  // These defaults, the origin with normal Z and X axis X, stand when the view has no plane.
  double o[3] = {0, 0, 0}, n[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  CT_OBJECT_ID plane = 0;
  if (CT_VIEW_IO::AskPlane(view, plane) == IO_OK &&
      CT_PLANE_IO::AskParameters(plane, o, n, x) != IO_OK) {
    // The plane query may have written some of the values before failing, so all nine are set back
    // to the defaults; otherwise a mix of both could come out.
    o[0] = o[1] = o[2] = 0;
    n[0] = n[1] = 0;
    n[2] = 1;
    x[0] = 1;
    x[1] = x[2] = 0;
  }
  for (int k = 0; k < 3; ++k) {
    origin[k] = static_cast<float>(o[k]);
    normal[k] = static_cast<float>(n[k]);
    xAxis[k] = static_cast<float>(x[k]);
  }
}

int qzCoreTechnoImplementation::askBranchNodeCount(u64 branch) {
  int count = 0;
  // A failed query counts as a branch without nodes.
  return CT_HBRANCH_IO::AskNodesCount(branch, count) == IO_OK ? count : 0;
}

bool qzCoreTechnoImplementation::askBranchNode(u64 branch, int i, u64& node) {
  CT_OBJECT_ID found = 0;
  if (CT_HBRANCH_IO::AskIthNode(branch, i, found) != IO_OK) return false;
  node = found;
  return true;
}

bool qzCoreTechnoImplementation::isNodeOfType(u64 node, const char* typeName) {
  return CT_HNODE_IO::IsOfType(node, CT_STR(typeName)) == CT_TRUE;
}

const double* qzCoreTechnoImplementation::askLeafMatrix(u64 leaf) {
  // The type is tested before the value is read, as in the leaf readers below. On any failure the
  // whole matrix becomes the identity: i % 5 is 0 for 0, 5, 10 and 15, the diagonal of a 4 by 4
  // matrix. The pointer refers to a member, so the next call overwrites the values.
  if (!isNodeOfType(leaf, "LEAFMATRIX") || CT_HLEAF_IO::AskMatrix(leaf, mMatrix) != IO_OK)
    for (int i = 0; i < 16; ++i) mMatrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
  return mMatrix;
}

const char* qzCoreTechnoImplementation::askLeafString(u64 leaf) {
  if (!isNodeOfType(leaf, "LEAFSTRING") || CT_HLEAF_IO::AskString(leaf, mState->mLeafText) != IO_OK)
    mState->mLeafText = CT_STR();
  return mState->text(mState->mLeafText);
}

double qzCoreTechnoImplementation::askLeafDouble(u64 leaf) {
  double value = 0;
  // A wrong node type, a failed read and a stored 0 all look the same to the caller; use
  // isNodeOfType first where the difference matters.
  return isNodeOfType(leaf, "LEAFDOUBLE") && CT_HLEAF_IO::AskDouble(leaf, value) == IO_OK ? value
                                                                                          : 0;
}

int qzCoreTechnoImplementation::askLeafInteger(u64 leaf) {
  int value = 0;
  return isNodeOfType(leaf, "LEAFINTEGER") && CT_HLEAF_IO::AskInteger(leaf, value) == IO_OK ? value
                                                                                            : 0;
}

char qzCoreTechnoImplementation::askLeafChar(u64 leaf) {
  char value = 0;
  return isNodeOfType(leaf, "LEAFCHAR") && CT_HLEAF_IO::AskChar(leaf, value) == IO_OK ? value : 0;
}

bool qzCoreTechnoImplementation::askLeafBool(u64 leaf) {
  int value = 0;
  // Only a stored 1 counts as true; any other number is false.
  return isNodeOfType(leaf, "LEAFBOOL") && CT_HLEAF_IO::AskBool(leaf, value) == IO_OK && value == 1;
}

u64 qzCoreTechnoImplementation::askLeafGeometry(u64 leaf) {
  CT_OBJECT_ID geometry = 0;
  if (CT_HNODE_IO::IsOfType(leaf, CT_STR("GEOMETRY")) != CT_TRUE ||
      CT_HLEAF_IO::AskGeometry(leaf, geometry) != IO_OK)
    return 0;
  return geometry;
}

namespace {

/// The kit's branch trees as the markup readers walk them.
class KitNodes final : public qzMarkupTree::Nodes {
public:
  bool isBranch(u64 id) override { return CT_OBJECT_IO::IsA(id, 548) == CT_TRUE; }
  bool isLeaf(u64 id) override { return CT_OBJECT_IO::IsA(id, 292) == CT_TRUE; }
  bool fieldName(u64 id, std::string& name) override {
    CT_STR text;
    if (CT_HNODE_IO::AskFieldName(id, text) != IO_OK) return false;
    // The text is copied into the caller's string because the kit buffer is local and ends with
    // this call.
    name = text.IsEmpty() ? std::string() : std::string(text.toASCII());
    return true;
  }
  bool isOfType(u64 id, const char* typeName) override {
    return CT_HNODE_IO::IsOfType(id, CT_STR(typeName)) == CT_TRUE;
  }
  int childCount(u64 branch) override {
    int count = 0;
    // A negative count is turned into 0 as well, so a walker can use the result directly as a loop
    // limit.
    return CT_HBRANCH_IO::AskNodesCount(branch, count) == IO_OK && count > 0 ? count : 0;
  }
  u64 child(u64 branch, int i) override {
    CT_OBJECT_ID node = 0;
    // 0 stands for a child that could not be read, so a walker has to test for it before going
    // deeper.
    return CT_HBRANCH_IO::AskIthNode(branch, i, node) == IO_OK ? node : 0;
  }
  // Unlike askLeafInteger and askLeafDouble, these readers do not test the node type first;
  // isOfType is there for that.
  bool integer(u64 leaf, int& value) override { return CT_HLEAF_IO::AskInteger(leaf, value) == IO_OK; }
  bool real(u64 leaf, double& value) override { return CT_HLEAF_IO::AskDouble(leaf, value) == IO_OK; }
  bool text(u64 leaf, std::string& value) override {
    CT_STR text;
    if (CT_HLEAF_IO::AskString(leaf, text) != IO_OK) return false;
    value = text.IsEmpty() ? std::string() : std::string(text.toASCII());
    return true;
  }
};

} // namespace

bool qzCoreTechnoImplementation::askLeaderHeadSymbol(u64 annotation, std::int64_t& symbol) {
  // The adapter has no state of its own, so a fresh one for each call costs little and nothing is
  // kept between calls.
  KitNodes nodes;
  return qzMarkupTree(nodes).leaderHeadSymbol(annotation, symbol);
}

const char* qzCoreTechnoImplementation::askDimensionFakeValue(u64 annotation) {
  KitNodes nodes;
  std::string value;
  if (!qzMarkupTree(nodes).dimensionFakeValue(annotation, value)) return nullptr;
  // The value is a local string, so it is moved into a State buffer before a pointer to it is
  // returned. Null means that no value was found, an empty text that one was found but is empty. A
  // later askLeafString overwrites it.
  mState->mLeafText = CT_STR(value.c_str());
  return mState->text(mState->mLeafText);
}

// Makes a component together with its first placement under parent, then names it. Both ids are
// written as soon as the creation succeeds, so after a false from the naming steps they already
// refer to the new objects.
bool qzCoreTechnoImplementation::createComponent(u64 parent, u64& component, u64& instance,
                                                 const double matrix[16], const char* name) {
  CT_OBJECT_ID madeComponent = 0, madeInstance = 0;
  if (CT_COMPONENT_IO::Create(madeComponent, madeInstance, matrix, parent) != IO_OK) return false;
  component = madeComponent;
  instance = madeInstance;
  if (CT_OBJECT_IO::AddAttribute(madeComponent, kNameAttribute) != IO_OK) return false;
  return CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(name)) == IO_OK;
}

// Places an existing prototype once more under parent, without copying its geometry here.
bool qzCoreTechnoImplementation::createInstance(u64 parent, u64 prototype, u64& instance,
                                                const double matrix[16]) {
  CT_OBJECT_ID made = 0;
  if (CT_INSTANCE_IO::Create(made, parent, prototype, matrix) != IO_OK) return false;
  instance = made;
  return true;
}

// Builds from the inside out, since each level needs the id of the one below: face, shell, body,
// then the body is added to the component. The kit takes a triangle count, so 36 indices are
// passed as 12 triangles, and indices beyond a multiple of three are not counted.
bool qzCoreTechnoImplementation::addMeshBody(u64 component, u32 vertexCount, const float* positions,
                                             const float* normals, u32 indexCount,
                                             const u32* indices, u64 materialId) {
  CT_OBJECT_ID face = 0, shell = 0, body = 0;
  if (CT_FACE_IO::Create(face, vertexCount, indexCount / 3, CT_TRUE, positions, normals, indices,
                         nullptr, nullptr) != IO_OK)
    return false;
  CT_LIST_IO faces;
  faces.PushBack(face);
  if (CT_SHELL_IO::Create(shell, faces) != IO_OK) return false;
  CT_LIST_IO shells;
  shells.PushBack(shell);
  if (CT_BODY_IO::CreateFromShells(body, 11, shells) != IO_OK) return false;
  CT_LIST_IO bodies;
  bodies.PushBack(body);
  if (CT_COMPONENT_IO::AddChildren(component, bodies) != IO_OK) return false;
  // The material is optional: 0 means none, and a failure to attach it does not change the result,
  // as the body is already in place. SetIntField writes to the attribute that AddAttribute has
  // just made current.
  if (materialId != 0 && CT_OBJECT_IO::AddAttribute(body, kMaterialAttribute) == IO_OK)
    CT_CURRENT_ATTRIB_IO::SetIntField(0, static_cast<int>(materialId));
  return true;
}

bool qzCoreTechnoImplementation::defineMaterial(u64& materialId, const char* name,
                                                const float color1[3], const float color2[3],
                                                const float color3[3], float factor1,
                                                float factor2) {
  CT_MATERIAL_ID made = 0;
  // The reverse of askMaterial: factor1 64 is stored as shininess 0.5, and factor2 0.75 as
  // transparency 0.25. Reflexion is fixed at 0, and the colours are clamped and cut down to bytes.
  if (CT_MATERIAL_IO::DefineNewMaterial(made, CT_STR(name), toKitColor(color1), toKitColor(color2),
                                        toKitColor(color3), factor1 / 128.0f, 1.0f - factor2,
                                        0.0f) != IO_OK)
    return false;
  materialId = made;
  return true;
}

bool qzCoreTechnoImplementation::addVariantAttribute(u64 id, const std::string& key,
                                                     const qz::qzVariant& value) {
  const int type = value.getType();
  // The variant's type picks the attribute: integers and booleans use the integer one, reals the
  // real one, and every other type is stored as text. In all three, field 0 holds the key and
  // field 1 the value.
  const int attribute = (type == qz::qzVariant::INTEGER || type == qz::qzVariant::BOOL)
                            ? kIntegerValueAttribute
                        : type == qz::qzVariant::REAL ? kRealValueAttribute
                                                      : kTextValueAttribute;
  if (CT_OBJECT_IO::AddAttribute(id, attribute) != IO_OK) return false;
  if (CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(key.c_str())) != IO_OK) return false;
  if (attribute == kIntegerValueAttribute)
    return CT_CURRENT_ATTRIB_IO::SetIntField(1, static_cast<int>(value.toInteger())) == IO_OK;
  if (attribute == kRealValueAttribute)
    return CT_CURRENT_ATTRIB_IO::SetDblField(1, value.toReal()) == IO_OK;
  return CT_CURRENT_ATTRIB_IO::SetStrField(1, CT_STR(value.toString())) == IO_OK;
}

// Here the kit's definition of field 0 decides how the value is written, not the variant's own
// type: an integer variant given to a text field is stored through toString. The definition is
// asked before the attribute is added, so an unknown index leaves the object unchanged.
bool qzCoreTechnoImplementation::setAttributeFromVariant(u64 id, int attributeIndex,
                                                         const qz::qzVariant& value) {
  int type = 0;
  int kitFieldType = 0;
  CT_STR fieldName;
  if (!attributeType(attributeIndex, type) ||
      CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(type, 0, kitFieldType, fieldName) != IO_OK ||
      CT_OBJECT_IO::AddAttribute(id, type) != IO_OK)
    return false;
  switch (kitFieldType) {
  case CT_FIELD_INTEGER:
    return CT_CURRENT_ATTRIB_IO::SetIntField(0, static_cast<int>(value.toInteger())) == IO_OK;
  case CT_FIELD_DOUBLE:
    return CT_CURRENT_ATTRIB_IO::SetDblField(0, value.toReal()) == IO_OK;
  case CT_FIELD_STRING:
    return CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(value.toString())) == IO_OK;
  default:
    return false;
  }
}

} // namespace qzCt
