#pragma once

// The state of one VrmlReader: the open input, the tables through which
// the generated scanner and parser hand strings and parse elements to the
// grammar actions (VrmlReaderHooks.h), the DEF table, the image cache and
// the results. Values on the parser's stacks are table indices, so the
// parser never owns an object; index 0 of both tables means "nothing".

#include "tNodeItem.h"
#include "tParseElement.h"
#include "tVrmlValue.h"

#include <qzVrmlDriver/VrmlReader.h>

#include <qzSceneGraph/qzImage.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct gzFile_s* gzFile;

namespace qz {

class MaterialParser;
class UnifiedParser;

class VrmlReaderPrivate {
public:
  explicit VrmlReaderPrivate(VrmlReaderOwner& owner);
  ~VrmlReaderPrivate();
  VrmlReaderPrivate(const VrmlReaderPrivate&) = delete;
  VrmlReaderPrivate& operator=(const VrmlReaderPrivate&) = delete;

  bool load(const std::string& path, const qzMaterialState* defaultMaterial,
            qzProgressNotifierInterface* progress);
  void reset();
  void clearObjects();

  // Tables. Storing takes the most recently freed index, else appends;
  // freeing 0, an index past the end or an empty slot does nothing.
  std::int64_t storeString(std::string text);
  /// Empty for "nothing".
  const std::string& stringAt(std::int64_t index) const;
  void freeString(std::int64_t index);
  std::int64_t storeElement(std::unique_ptr<tParseElement> element);
  /// Null for "nothing".
  tParseElement* elementAt(std::int64_t index) const;
  /// Moves the element out: its slot is freed. Null for "nothing".
  std::unique_ptr<tParseElement> takeElement(std::int64_t index);
  void freeElement(std::int64_t index);

  /// The builder registered for a node type, or null.
  UnifiedParser* builderFor(std::string_view type) const;
  /// The token code of a keyword, 0 for any other word.
  static int keywordToken(std::string_view word);

  /// Counts the bytes a copy of spatial would make against the load's copy
  /// budget; false (and the parse must stop with "memory exhausted") once
  /// they pass it. The count starts at each load and goes on after it, for
  /// the copies the driver makes of the results.
  bool spendUseCopies(const qzSpatial& spatial);

  VrmlReaderOwner& mOwner;
  VrmlReader::tSettings mSettings;
  std::int64_t mFileSize = 0;
  std::FILE* mPlainFile = nullptr;
  gzFile mGzipFile = nullptr;
  qzProgressNotifierInterface* mProgress = nullptr;
  float mLastReportedPosition = 0.0f;
  bool mCancelled = false;
  bool mExhausted = false;
  std::uint64_t mCopyBytes = 0;
  std::vector<qzPointer<qzObject>> mResults;
  std::map<std::string, std::unique_ptr<tNodeItem>> mDefinitions;
  std::string mTextBuffer;
  std::string mPath;
  std::string mFolder;
  std::map<std::string, qzPointer<qzImage>> mImageCache;
  // The line of the text being scanned (the scanner keeps the columns in
  // its token locations).
  int mScanLine = 1;

private:
  void closeInput();

  std::map<std::string, std::unique_ptr<UnifiedParser>, std::less<>> mBuilders;
  MaterialParser* mMaterialBuilder = nullptr;
  std::vector<std::optional<std::string>> mStrings;
  std::vector<std::int64_t> mFreeStrings;
  std::vector<std::unique_ptr<tParseElement>> mElements;
  std::vector<std::int64_t> mFreeElements;
};

} // namespace qz
