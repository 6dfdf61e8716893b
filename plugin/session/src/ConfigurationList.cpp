#include <LumerisPlugin/ConfigurationList.h>

#include <qzSystem/qzStringUtils.h>

#include <algorithm>

namespace kv::client {

ConfigurationList::ConfigurationList() = default;

ConfigurationList::~ConfigurationList() = default;

const ConfigurationList::Entry* ConfigurationList::insert(const Entry& entry) {
  const auto [where, inserted] = mIndex.emplace(entry.id, nullptr);
  if (!inserted) return nullptr;
  auto slot = std::make_unique<Slot>(Slot{entry, entry.name.toUtf8().toStdString()});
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
  std::stable_sort(mEntries.begin(), mEntries.end(), [](const auto& first, const auto& second) {
    return qz::qzStringUtils::UTF8NaturalSortFunction(first->sortKey, second->sortKey);
  });
}

bool ConfigurationList::lessByName(const Entry& first, const Entry& second) {
  return qz::qzStringUtils::UTF8NaturalSortFunction(first.name.toUtf8().toStdString(),
                                                    second.name.toUtf8().toStdString());
}

} // namespace kv::client
