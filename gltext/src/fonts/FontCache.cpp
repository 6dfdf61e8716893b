#include <qzGLText/FontCache.h>

#include <qzGLText/FontLoader.h>

#include "GLTextLog.h"

#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace qz::annotation {

using impl::Log;

namespace {

constexpr std::uint64_t kGlyphRecordCost = 40;

// Faces left open from one pack to the next: a family's four styles. Each
// holds its file's bytes, so the bound is what the cache keeps between packs.
constexpr std::size_t kKeptFaces = 4;

struct FontEntry;
struct OpenFace;

struct GlyphRecord {
  FontEntry* mEntry;
  std::uint64_t mKey;
  std::uint64_t mCost;
};
using tRecords = std::list<GlyphRecord>;

struct CachedGlyph {
  Font::Glyph mGlyph;
  tRecords::iterator mRecord;
};

struct FontEntry {
  explicit FontEntry(const FontDescriptor& descriptor) : mDescriptor(descriptor) {}
  const Font& font() const { return mShared ? *mShared : mFaceless; }
  Font& font() { return mShared ? *mShared : mFaceless; }

  FontDescriptor mDescriptor;
  /// The open face, shared with every descriptor that resolves to the same
  /// face of the same file; null when none could be opened.
  std::shared_ptr<Font> mShared;
  /// Where mShared is kept open, to mark its use; null with mShared or when
  /// the face is not kept.
  OpenFace* mKept = nullptr;
  /// Stands in when no face opened: preset metrics, square glyphs.
  Font mFaceless;
  std::unordered_map<std::uint64_t, CachedGlyph> mGlyphs;
  std::unordered_map<unsigned int, unsigned int> mCodePoints;
  bool mNeedsLoading = true;
};

struct OpenFace {
  std::shared_ptr<Font> mFont;
  std::uint64_t mLastUse = 0;
};
using tFaceKey = std::pair<std::string, std::int32_t>;

} // namespace

struct FontCache::Private {
  tRecords mRecords;
  std::uint64_t mCount = 0;
  std::uint64_t mTotalCost = 0;
  std::uint32_t mGlyphIndex = 0;
  std::uint32_t mPixelSize = 0;
  FontLoader mLoader;
  /// After the loader: the faces close before its FreeType library does.
  std::map<tFaceKey, OpenFace> mFaces;
  std::uint64_t mUseTick = 0;
  std::map<FontDescriptor, std::unique_ptr<FontEntry>> mFonts;
  FontEntry* mCurrent = nullptr;
  Font::Glyph mEmptyGlyph;
  Font mEmptyFont;

  void evict(tRecords::iterator record) {
    mTotalCost -= record->mCost;
    --mCount;
    record->mEntry->mGlyphs.erase(record->mKey);
    mRecords.erase(record);
  }

  /// Gives the entry the open face its descriptor resolves to: one kept
  /// from an earlier pack when the loader already knows where the
  /// descriptor's face lies, else a newly parsed one, kept for the next packs.
  void openFace(FontEntry& entry) {
    const auto use = [&](OpenFace& kept) {
      entry.mShared = kept.mFont;
      entry.mKept = &kept;
      kept.mLastUse = ++mUseTick;
    };
    const auto& table = mLoader.getFontTable();
    auto known = table.find(entry.mDescriptor);
    if (known != table.end()) {
      const auto open = mFaces.find({known->second.mPath, known->second.mFaceIndex});
      if (open != mFaces.end()) return use(open->second);
    }
    auto font = std::make_shared<Font>();
    std::string error;
    if (!font->loadFont(entry.mDescriptor, mLoader, &error)) {
      Log(CRITICAL) << "Fail to load font '" << entry.mDescriptor.toString() << "', error was " << error;
      return;
    }
    known = table.find(entry.mDescriptor);
    if (known == table.end()) {
      entry.mShared = std::move(font);
      return;
    }
    use(mFaces.try_emplace({known->second.mPath, known->second.mFaceIndex}, OpenFace{font, 0}).first->second);
  }

  /// Closes the faces used longest ago until at most `keep` stay open; faces
  /// that a current entry still holds close when it lets them go.
  void closeFaces(std::size_t keep) {
    while (mFaces.size() > keep) {
      auto oldest = mFaces.begin();
      for (auto face = mFaces.begin(); face != mFaces.end(); ++face)
        if (face->second.mLastUse < oldest->second.mLastUse) oldest = face;
      mFaces.erase(oldest);
    }
  }
};

FontCache::FontCache() : d(std::make_unique<Private>()) {}

FontCache::~FontCache() { fitCache(0, 0); }

void FontCache::setCurrentFont(const FontDescriptor& descriptor, unsigned short pixelSize) {
  if (d->mCurrent && d->mCurrent->mDescriptor == descriptor) {
    d->mCurrent->font().setPixelSize(pixelSize);
    d->mPixelSize = d->mCurrent->font().getPixelSize();
    return;
  }
  auto& slot = d->mFonts[descriptor];
  if (!slot) slot = std::make_unique<FontEntry>(descriptor);
  d->mCurrent = slot.get();
  if (d->mCurrent->mNeedsLoading) {
    d->mCurrent->mNeedsLoading = false;
    d->openFace(*d->mCurrent);
  } else if (d->mCurrent->mKept) {
    d->mCurrent->mKept->mLastUse = ++d->mUseTick;
  }
  d->mCurrent->font().setPixelSize(pixelSize);
  d->mPixelSize = d->mCurrent->font().getPixelSize();
}

const Font& FontCache::getFont() const { return d->mCurrent ? d->mCurrent->font() : d->mEmptyFont; }

const Font::Glyph* FontCache::getGlyph(unsigned int codePoint) {
  FontEntry* entry = d->mCurrent;
  if (!entry) return &d->mEmptyGlyph;
  auto known = entry->mCodePoints.find(codePoint);
  if (known == entry->mCodePoints.end())
    known = entry->mCodePoints.emplace(codePoint, entry->font().extractGlyphIndex(codePoint)).first;
  d->mGlyphIndex = known->second;
  const std::uint64_t key = std::uint64_t(d->mGlyphIndex) | std::uint64_t(d->mPixelSize) << 32;
  const auto cached = entry->mGlyphs.find(key);
  if (cached != entry->mGlyphs.end()) {
    d->mRecords.splice(d->mRecords.begin(), d->mRecords, cached->second.mRecord);
    return &cached->second.mGlyph;
  }
  CachedGlyph& added = entry->mGlyphs[key];
  added.mGlyph.mGlyphIndex = d->mGlyphIndex;
  entry->font().loadGlyphDataAndMetrics(added.mGlyph);
  const std::uint64_t cost = kGlyphRecordCost + (added.mGlyph.hasBitmap() ? added.mGlyph.getBitmapBytes() : 0);
  d->mRecords.push_front({entry, key, cost});
  added.mRecord = d->mRecords.begin();
  d->mTotalCost += cost;
  ++d->mCount;
  return &added.mGlyph;
}

void FontCache::fitCache(std::uint64_t maxCost, std::uint64_t maxCount) {
  if (maxCost == 0) {
    while (!d->mRecords.empty()) d->evict(d->mRecords.begin());
  } else if (d->mTotalCost >= maxCost || d->mCount >= maxCount) {
    std::uint64_t running = 0;
    std::uint64_t position = 0;
    auto record = d->mRecords.begin();
    for (; record != d->mRecords.end(); ++record, ++position) {
      running += record->mCost;
      if (running >= maxCost || position >= maxCount) break;
    }
    while (record != d->mRecords.end()) {
      const auto next = std::next(record);
      d->evict(record);
      record = next;
    }
  }
  for (auto entry = d->mFonts.begin(); entry != d->mFonts.end();) {
    entry->second->mShared.reset();
    entry->second->mKept = nullptr;
    entry->second->mFaceless.unloadFont();
    entry->second->mNeedsLoading = true;
    entry->second->mCodePoints.clear();
    if (entry->second->mGlyphs.empty())
      entry = d->mFonts.erase(entry);
    else
      ++entry;
  }
  d->closeFaces(maxCost == 0 ? 0 : kKeptFaces);
  d->mCurrent = nullptr;
}

FontLoader& FontCache::editFontLoader() { return d->mLoader; }
std::uint64_t FontCache::getGlyphCount() const { return d->mCount; }
std::uint64_t FontCache::getTotalCost() const { return d->mTotalCost; }
std::size_t FontCache::getFontCount() const { return d->mFonts.size(); }

} // namespace qz::annotation
