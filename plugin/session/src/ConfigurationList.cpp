#include <LumerisPlugin/ConfigurationList.h>

#include <qzSystem/qzStringUtils.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace kv::client {

namespace {

// The lanes of eight units from `data` that hold NUL or a surrogate, two
// bits a unit (a byte mask of the 16-bit lanes).
unsigned NulOrSurrogateLanes(const char16_t* data) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i nul = _mm_cmpeq_epi16(units, _mm_setzero_si128());
  const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xF800))),
                                            _mm_set1_epi16(short(0xD800)));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(nul, surrogate)));
}

// The name's UTF-16 units up to its first NUL, where its UTF-8 comparison
// stops too; false when they hold a surrogate, which the UTF-8 comparison
// reads in another form (a pair as one code point, a lone one replaced).
// Names rarely hold either: they are looked at eight units at a time, the
// last eight of a name overlapping those before, and only the first unit
// flagged decides; names under eight units are looked at one by one.
bool PlainUnits(const char16_t* data, std::size_t size, std::u16string_view& units) {
  std::size_t flagged = size;
  if (size >= 8) {
    for (std::size_t i = 0;; i += 8) {
      const std::size_t at = std::min(i, size - 8);
      if (const unsigned lanes = NulOrSurrogateLanes(data + at)) {
        flagged = at + std::size_t(__builtin_ctz(lanes)) / 2;
        break;
      }
      if (at == size - 8) break;
    }
  } else {
    for (std::size_t i = 0; i < size; ++i)
      if (data[i] == u'\0' || (data[i] & 0xF800) == 0xD800) {
        flagged = i;
        break;
      }
  }
  if (flagged < size && data[flagged] != u'\0') return false;
  units = std::u16string_view(data, flagged);
  return true;
}

} // namespace

ConfigurationList::ConfigurationList() = default;

ConfigurationList::~ConfigurationList() = default;

const ConfigurationList::Entry* ConfigurationList::insert(const Entry& entry) {
  const auto [where, inserted] = mIndex.emplace(entry.id, nullptr);
  if (!inserted) return nullptr;
  auto slot = std::make_unique<Slot>(Slot{entry});
  where->second = slot.get();
  mEntries.push_back(std::move(slot));
  return &mEntries.back()->entry;
}

const ConfigurationList::Entry* ConfigurationList::find(const std::string& id) const {
  const auto found = mIndex.find(id);
  return found == mIndex.end() ? nullptr : &found->second->entry;
}

void ConfigurationList::clear() {
  mIndex.clear();
  mEntries.clear();
}

void ConfigurationList::sortByName() {
  // Each name's key is made once, in the locale of this call: keys order
  // exactly as lessByName, equal keys for names it holds equal. The slots
  // move only once every key and the new order are made, so a failure on
  // the way leaves the list as it was.
  std::vector<std::pair<std::wstring, std::size_t>> keyed;
  keyed.reserve(mEntries.size());
  for (std::size_t i = 0; i < mEntries.size(); ++i) {
    const QString& name = mEntries[i]->entry.name;
    const auto* data = reinterpret_cast<const char16_t*>(name.constData());
    std::u16string_view units;
    keyed.emplace_back(PlainUnits(data, std::size_t(name.size()), units)
                           ? qz::qzStringUtils::UTF16NaturalSortKey(units.data(), units.size())
                           : qz::qzStringUtils::UTF8NaturalSortKey(name.toUtf8().toStdString()),
                       i);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& first, const auto& second) { return first.first < second.first; });
  decltype(mEntries) sorted;
  sorted.reserve(mEntries.size());
  for (const auto& key : keyed) sorted.push_back(std::move(mEntries[key.second]));
  mEntries.swap(sorted);
}

bool ConfigurationList::lessByName(const Entry& first, const Entry& second) {
  // Both names are reached before either is scanned: in a sort one of
  // them is rarely in the cache, and where neither is, their misses overlap.
  const auto* dataA = reinterpret_cast<const char16_t*>(first.name.constData());
  const auto* dataB = reinterpret_cast<const char16_t*>(second.name.constData());
  const std::size_t sizeA = std::size_t(first.name.size());
  const std::size_t sizeB = std::size_t(second.name.size());
  std::u16string_view a, b;
  if (PlainUnits(dataA, sizeA, a) && PlainUnits(dataB, sizeB, b))
    return qz::qzStringUtils::CompareUTF16Natural(a.data(), a.size(), b.data(), b.size(), true) == -1;
  return qz::qzStringUtils::UTF8NaturalSortFunction(first.name.toUtf8().toStdString(),
                                                    second.name.toUtf8().toStdString());
}

} // namespace kv::client
