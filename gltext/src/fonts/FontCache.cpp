#include <qzGLText/FontCache.h>

#include <qzGLText/FontLoader.h>

#include "GLTextLog.h"

#include <list>
#include <map>
#include <unordered_map>

namespace qz::annotation {

using impl::Log;

namespace {

constexpr std::uint64_t kGlyphRecordCost = 40;

struct FontEntry;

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
  FontDescriptor mDescriptor;
  Font mFont;
  std::unordered_map<std::uint64_t, CachedGlyph> mGlyphs;
  std::unordered_map<unsigned int, unsigned int> mCodePoints;
  bool mNeedsLoading = true;
};

} // namespace

struct FontCache::Private {
  tRecords mRecords;
  std::uint64_t mCount = 0;
  std::uint64_t mTotalCost = 0;
  std::uint32_t mGlyphIndex = 0;
  std::uint32_t mPixelSize = 0;
  FontLoader mLoader;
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
};

FontCache::FontCache() : d(std::make_unique<Private>()) {}

FontCache::~FontCache() { fitCache(0, 0); }

void FontCache::setCurrentFont(const FontDescriptor& descriptor, unsigned short pixelSize) {
  if (d->mCurrent && d->mCurrent->mDescriptor == descriptor) {
    d->mCurrent->mFont.setPixelSize(pixelSize);
    d->mPixelSize = d->mCurrent->mFont.getPixelSize();
    return;
  }
  auto& slot = d->mFonts[descriptor];
  if (!slot) slot = std::make_unique<FontEntry>(descriptor);
  d->mCurrent = slot.get();
  if (d->mCurrent->mNeedsLoading) {
    d->mCurrent->mNeedsLoading = false;
    std::string error;
    d->mCurrent->mFont.unloadFont();
    if (!d->mCurrent->mFont.loadFont(descriptor, d->mLoader, &error))
      Log(CRITICAL) << "Fail to load font '" << descriptor.toString() << "', error was " << error;
  }
  d->mCurrent->mFont.setPixelSize(pixelSize);
  d->mPixelSize = d->mCurrent->mFont.getPixelSize();
}

const Font& FontCache::getFont() const { return d->mCurrent ? d->mCurrent->mFont : d->mEmptyFont; }

const Font::Glyph* FontCache::getGlyph(unsigned int codePoint) {
  FontEntry* entry = d->mCurrent;
  if (!entry) return &d->mEmptyGlyph;
  auto known = entry->mCodePoints.find(codePoint);
  if (known == entry->mCodePoints.end())
    known = entry->mCodePoints.emplace(codePoint, entry->mFont.extractGlyphIndex(codePoint)).first;
  d->mGlyphIndex = known->second;
  const std::uint64_t key = std::uint64_t(d->mGlyphIndex) | std::uint64_t(d->mPixelSize) << 32;
  const auto cached = entry->mGlyphs.find(key);
  if (cached != entry->mGlyphs.end()) {
    d->mRecords.splice(d->mRecords.begin(), d->mRecords, cached->second.mRecord);
    return &cached->second.mGlyph;
  }
  CachedGlyph& added = entry->mGlyphs[key];
  added.mGlyph.mGlyphIndex = d->mGlyphIndex;
  entry->mFont.loadGlyphDataAndMetrics(added.mGlyph);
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
    entry->second->mFont.unloadFont();
    entry->second->mNeedsLoading = true;
    entry->second->mCodePoints.clear();
    if (entry->second->mGlyphs.empty())
      entry = d->mFonts.erase(entry);
    else
      ++entry;
  }
  d->mCurrent = nullptr;
}

FontLoader& FontCache::editFontLoader() { return d->mLoader; }
std::uint64_t FontCache::getGlyphCount() const { return d->mCount; }
std::uint64_t FontCache::getTotalCost() const { return d->mTotalCost; }
std::size_t FontCache::getFontCount() const { return d->mFonts.size(); }

} // namespace qz::annotation
