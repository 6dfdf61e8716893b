#include <qzSystem/qzVariantListImpl.h>

#include <algorithm>
#include <stdexcept>

namespace qz {

using List = qzVariant::qzVariantListImpl;

List& List::operator=(const qzVariantListImpl& other) {
  if (this != &other) {
    // Copied before the old elements go: other may be a list held inside them.
    tContainer copy(other.mItems);
    mItems.swap(copy);
  }
  return *this;
}

List& List::operator=(qzVariantListImpl&& other) noexcept {
  if (this != &other) {
    tContainer taken(std::move(other.mItems));
    other.mItems.clear();
    mItems.swap(taken);
  }
  return *this;
}

void List::reserve(std::size_t count) {
  if (count > mItems.max_size()) throw std::length_error("vector too long");
  mItems.reserve(count);
}

void List::resize(std::size_t count, const qzVariant& value) { mItems.resize(count, value); }

qzVariant& List::push_back(const qzVariant& value) {
  mItems.push_back(value);
  return mItems.back();
}

qzVariant& List::push_back(qzVariant&& value) {
  mItems.push_back(std::move(value));
  return mItems.back();
}

std::string List::toString(const std::string& separator) const {
  std::string text;
  for (std::size_t i = 0; i < mItems.size(); ++i) {
    if (i) text += separator;
    text += mItems[i].toString();
  }
  return text;
}

bool List::operator==(const qzVariantListImpl& other) const { return mItems == other.mItems; }

bool List::operator<(const qzVariantListImpl& other) const {
  return std::lexicographical_compare(mItems.begin(), mItems.end(), other.mItems.begin(),
                                      other.mItems.end());
}

} // namespace qz
