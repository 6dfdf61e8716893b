#include <LumerisPlugin/ConfigurationList.h>

#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace kv::client {

namespace {

// The name's UTF-16 units up to its first NUL, where its UTF-8 comparison
// stops too; false when they hold a surrogate, which the UTF-8 comparison
// reads in another form (a pair as one code point, a lone one replaced).
bool PlainUnits(const QString& name, std::u16string_view& units) {
  const auto* data = reinterpret_cast<const char16_t*>(name.constData());
  const std::size_t size = std::size_t(name.size());
  // One pass without an early exit, which the compiler vectorises: names
  // rarely hold either.
  unsigned special = 0;
  for (std::size_t i = 0; i < size; ++i) special |= unsigned(data[i] == u'\0') | unsigned((data[i] & 0xF800) == 0xD800);
  std::size_t length = size;
  if (special) {
    length = 0;
    for (; length < size && data[length] != u'\0'; ++length)
      if ((data[length] & 0xF800) == 0xD800) return false;
  }
  units = std::u16string_view(data, length);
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
    std::u16string_view units;
    keyed.emplace_back(PlainUnits(name, units) ? qz::qzStringUtils::UTF16NaturalSortKey(units.data(), units.size())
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
  std::u16string_view a, b;
  if (PlainUnits(first.name, a) && PlainUnits(second.name, b))
    return qz::qzStringUtils::CompareUTF16Natural(a.data(), a.size(), b.data(), b.size(), true) == -1;
  return qz::qzStringUtils::UTF8NaturalSortFunction(first.name.toUtf8().toStdString(),
                                                    second.name.toUtf8().toStdString());
}

} // namespace kv::client
