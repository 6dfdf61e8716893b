#include <LumerisPlugin/ConfigurationList.h>

#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace kv::client {

namespace {

// Whether a unit among four (a 64-bit word) is NUL or a surrogate, with
// the usual test for a zero lane: a lane borrows from its top bit only
// when it is zero or a lane below it borrowed.
bool HoldsNulOrSurrogate(std::uint64_t units) {
  constexpr std::uint64_t kOnes = 0x0001000100010001u;
  constexpr std::uint64_t kTops = 0x8000800080008000u;
  const std::uint64_t surrogates = (units & 0xF800F800F800F800u) ^ 0xD800D800D800D800u;
  return (((units - kOnes) & ~units) | ((surrogates - kOnes) & ~surrogates)) & kTops;
}

// The name's UTF-16 units up to its first NUL, where its UTF-8 comparison
// stops too; false when they hold a surrogate, which the UTF-8 comparison
// reads in another form (a pair as one code point, a lone one replaced).
// Names rarely hold either: they are looked at four units at a time, and
// one by one only when a word holds one.
bool PlainUnits(const char16_t* data, std::size_t size, std::u16string_view& units) {
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (HoldsNulOrSurrogate(word)) break;
  }
  for (; i < size && data[i] != u'\0'; ++i)
    if ((data[i] & 0xF800) == 0xD800) return false;
  units = std::u16string_view(data, i);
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
