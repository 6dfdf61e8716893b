/*
 * Loads a VRML file, plain or gzip-compressed, and keeps the tables its parse works on. load()
 * drops what an earlier load left, opens the input, checks the header, runs vrmlParse and then
 * clears the parse state, leaving objects in mResults only on success. Strings and elements sit in
 * two slot tables with free lists, so a freed index soon names something else and must not be
 * kept. The builders are made once, in the constructor, and serve each load.
 */
#include "VrmlReaderPrivate.h"

#include "AppearanceParser.h"
#include "BoxParser.h"
#include "CylinderParser.h"
#include "GroupParser.h"
#include "ImageTextureParser.h"
#include "IndexedFaceSetParser.h"
#include "InlineParser.h"
#include "LODParser.h"
#include "MaterialParser.h"
#include "ShapeParser.h"
#include "SphereParser.h"
#include "SwitchParser.h"
#include "TransformParser.h"
#include "VecArrayParser.h"
#include "VrmlCopyBudget.h"
#include "VrmlReaderHooks.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <zlib.h>

#include <array>
#include <cstring>
#include <iostream>

namespace qz {

namespace {

// One keyword and the code keywordToken() returns for it. No code may be 0, which stands for any
// other word. Words compare byte by byte, so "SFVec3f" comes before "Script".
struct tKeyword {
  std::string_view word;
  int token;
};

// Sorted by word, for a binary search.
constexpr std::array<tKeyword, 34> kKeywords{{
    {"DEF", 258},         {"EXTERNPROTO", 261}, {"FALSE", 267},      {"IS", 272},
    {"MFColor", 273},     {"MFFloat", 274},     {"MFInt32", 275},    {"MFNode", 276},
    {"MFRotation", 277},  {"MFString", 278},    {"MFVec2f", 279},    {"MFVec3f", 280},
    {"NULL", 268},        {"PROTO", 260},       {"ROUTE", 269},      {"SFBool", 281},
    {"SFColor", 282},     {"SFFloat", 283},     {"SFImage", 284},    {"SFInt32", 285},
    {"SFNode", 286},      {"SFRotation", 287},  {"SFString", 288},   {"SFTime", 289},
    {"SFVec2f", 290},     {"SFVec3f", 291},     {"Script", 271},     {"TO", 270},
    {"TRUE", 266},        {"USE", 259},         {"eventIn", 262},    {"eventOut", 263},
    {"exposedField", 265}, {"field", 264},
}};

const std::string kNoText;

// The header: "#VRML", a version and an encoding, split at blanks, tabs,
// CR and LF.
std::vector<std::string> firstWords(const char* text, std::size_t count) {
  std::vector<std::string> words;
  std::string word;
  // Stops at the terminating zero, which also ends the last word, or once count words are
  // complete: "#VRML V2.0 utf8 x" with count 3 gives "#VRML", "V2.0" and "utf8".
  for (const char* at = text;; ++at) {
    const char c = *at;
    if (c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (c == '\0' || words.size() == count) break;
    } else {
      word.push_back(c);
    }
  }
  return words;
}

} // namespace

VrmlReaderPrivate::VrmlReaderPrivate(VrmlReaderOwner& owner) : mOwner(owner) {
  // keywordToken() searches by halves and could miss a word out of order; this stops the build
  // instead.
  static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end(),
                               [](const tKeyword& a, const tKeyword& b) { return a.word < b.word; }));
  mStrings.emplace_back();
  mElements.emplace_back();
  auto material = std::make_unique<MaterialParser>();
  mMaterialBuilder = material.get();
  mBuilders.emplace("Material", std::move(material));
  mBuilders.emplace("Group", std::make_unique<GroupParser>(*this));
  mBuilders.emplace("Anchor", std::make_unique<GroupParser>(*this));
  mBuilders.emplace("Transform", std::make_unique<TransformParser>(*this));
  mBuilders.emplace("Inline", std::make_unique<InlineParser>(*this));
  mBuilders.emplace("LOD", std::make_unique<LODParser>(*this));
  mBuilders.emplace("Switch", std::make_unique<SwitchParser>());
  mBuilders.emplace("Shape", std::make_unique<ShapeParser>(owner));
  mBuilders.emplace("Box", std::make_unique<BoxParser>());
  mBuilders.emplace("Sphere", std::make_unique<SphereParser>());
  mBuilders.emplace("Cylinder", std::make_unique<CylinderParser>());
  mBuilders.emplace("IndexedFaceSet", std::make_unique<IndexedFaceSetParser>(*this));
  mBuilders.emplace("Color", std::make_unique<Vec3fArrayParser>("color", ItemKind::kColors));
  mBuilders.emplace("Coordinate", std::make_unique<Vec3fArrayParser>("point", ItemKind::kCoordinates));
  mBuilders.emplace("Normal", std::make_unique<Vec3fArrayParser>("vector", ItemKind::kNormals));
  mBuilders.emplace("TextureCoordinate",
                    std::make_unique<Vec2fArrayParser>("point", ItemKind::kTexCoords));
  mBuilders.emplace("ImageTexture", std::make_unique<ImageTextureParser>(*this));
  mBuilders.emplace("Appearance", std::make_unique<AppearanceParser>());
}

VrmlReaderPrivate::~VrmlReaderPrivate() {
  reset();
  clearObjects();
}

int VrmlReaderPrivate::keywordToken(std::string_view word) {
  // Finds the first entry not less than word, which may be another keyword: "def" lands on
  // "eventIn" and so yields 0. Case matters.
  const auto found = std::lower_bound(kKeywords.begin(), kKeywords.end(), word,
                                      [](const tKeyword& k, std::string_view w) { return k.word < w; });
  return found != kKeywords.end() && found->word == word ? found->token : 0;
}

UnifiedParser* VrmlReaderPrivate::builderFor(std::string_view type) const {
  const auto found = mBuilders.find(type);
  return found == mBuilders.end() ? nullptr : found->second.get();
}

bool VrmlReaderPrivate::load(const std::string& path, const qzMaterialState* defaultMaterial,
                             qzProgressNotifierInterface* progress) {
  reset();
  clearObjects();
  // Zeroed here and not in reset(), which also runs at the end of a load: copies made of the
  // results go on spending the same budget.
  mCopyBytes = 0;
  mProgress = progress;
  mMaterialBuilder->setBaseMaterial(defaultMaterial);

  const std::string localPath =
      qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  mPlainFile = std::fopen(localPath.c_str(), "rb");
  if (!mPlainFile) return false;
  char head[1024] = {};
  const std::size_t read = std::fread(head, 1, sizeof(head) - 1, mPlainFile);
  if (read == 0) {
    reset();
    return false;
  }
  std::fseek(mPlainFile, 0, SEEK_END);
  mFileSize = std::ftell(mPlainFile);
  std::fseek(mPlainFile, 0, SEEK_SET);

  qzProgressNotifierGroupCloser closer;
  if (mProgress) mProgress->beginStepGroup(1, double(mFileSize), &closer);

  if (!std::strstr(head, "VRML")) {
    // Not text that names the format: maybe the same compressed.
    std::fclose(mPlainFile);
    mPlainFile = nullptr;
    // zlib passes an uncompressed file through unchanged, so a plain text without "VRML" also gets
    // this far and is turned away by the header check below.
    mGzipFile = gzopen(localPath.c_str(), "rb");
    if (!mGzipFile) {
      reset();
      return false;
    }
    std::memset(head, 0, sizeof(head));
    const int inflated = gzread(mGzipFile, head, sizeof(head) - 1);
    // gzread gives 0 for no data and a negative value for an error. It returns at most 1023 bytes
    // here, so the zero written below lies inside head.
    if (inflated <= 0 || gzseek(mGzipFile, 0, SEEK_SET) != 0) {
      reset();
      return false;
    }
    head[inflated] = '\0';
  }
  const std::vector<std::string> words = firstWords(head, 3);
  // The first word must match whole, while the version may be any word: "#VRMLV2.0 utf8" fails
  // with two words, whereas "#VRML V1.0 ascii" passes with a warning.
  if (words.size() < 3 || words[0] != "#VRML") {
    reset();
    return false;
  }
  if (words[2] != "utf8") std::cout << "Warning, unknown format" << std::endl;

  mPath = path;
  mFolder = qzDirUtils::ExtractFolder(path);
  const int parsed = vrmlParse(*this);
  // Copied first, since reset() sets mCancelled back to false.
  const bool cancelled = mCancelled;
  reset();
  if (parsed != 0 || cancelled) {
    clearObjects();
    return false;
  }
  return true;
}

void VrmlReaderPrivate::closeInput() {
  if (mPlainFile) std::fclose(mPlainFile);
  mPlainFile = nullptr;
  if (mGzipFile) gzclose(mGzipFile);
  mGzipFile = nullptr;
}

// Ends a parse but spares mResults, which load() hands on after calling this, as well as the
// builders, the settings and the count of copied bytes.
void VrmlReaderPrivate::reset() {
  closeInput();
  mPath.clear();
  mFolder.clear();
  mProgress = nullptr;
  mFileSize = 0;
  mLastReportedPosition = 0.0f;
  mCancelled = false;
  mExhausted = false;
  mDefinitions.clear();
  mImageCache.clear();
  mTextBuffer.clear();
  mScanLine = 1;
  // Elements may hold objects whose release walks other elements' objects:
  // emptied slot by slot, the table staying valid meanwhile.
  mElements.resize(1);
  // The free lists go with the slots: an index kept here would make a later store write past the
  // shortened table.
  mFreeElements.clear();
  mStrings.resize(1);
  mFreeStrings.clear();
}

void VrmlReaderPrivate::clearObjects() { mResults.clear(); }

std::int64_t VrmlReaderPrivate::storeString(std::string text) {
  // Last freed, first used: after freeing 3 and then 5, the next two strings get 5 and 3.
  if (!mFreeStrings.empty()) {
    const std::int64_t index = mFreeStrings.back();
    mFreeStrings.pop_back();
    mStrings[std::size_t(index)] = std::move(text);
    return index;
  }
  mStrings.emplace_back(std::move(text));
  return std::int64_t(mStrings.size() - 1);
}

// The reference holds until the string is freed or the next storeString(), which may move the
// whole table.
const std::string& VrmlReaderPrivate::stringAt(std::int64_t index) const {
  if (index <= 0 || std::uint64_t(index) >= mStrings.size() || !mStrings[std::size_t(index)])
    return kNoText;
  return *mStrings[std::size_t(index)];
}

void VrmlReaderPrivate::freeString(std::int64_t index) {
  if (index <= 0 || std::uint64_t(index) >= mStrings.size() || !mStrings[std::size_t(index)])
    return;
  // An emptied slot fails the test above, so freeing an index twice cannot list it twice and later
  // give it to two strings.
  mStrings[std::size_t(index)].reset();
  mFreeStrings.push_back(index);
}

std::int64_t VrmlReaderPrivate::storeElement(std::unique_ptr<tParseElement> element) {
  if (!element) return 0;
  if (!mFreeElements.empty()) {
    const std::int64_t index = mFreeElements.back();
    mFreeElements.pop_back();
    mElements[std::size_t(index)] = std::move(element);
    return index;
  }
  mElements.push_back(std::move(element));
  return std::int64_t(mElements.size() - 1);
}

tParseElement* VrmlReaderPrivate::elementAt(std::int64_t index) const {
  if (index <= 0 || std::uint64_t(index) >= mElements.size()) return nullptr;
  return mElements[std::size_t(index)].get();
}

std::unique_ptr<tParseElement> VrmlReaderPrivate::takeElement(std::int64_t index) {
  if (!elementAt(index)) return nullptr;
  mFreeElements.push_back(index);
  // Moving out leaves the slot null, so a second take of the same index returns null and does not
  // list it again.
  return std::move(mElements[std::size_t(index)]);
}

void VrmlReaderPrivate::freeElement(std::int64_t index) { takeElement(index); }

bool VrmlReaderPrivate::spendUseCopies(const qzSpatial& spatial) {
  return vrmlSpendCopies(spatial, mCopyBytes, mSettings.maxCopyBytes);
}

} // namespace qz
