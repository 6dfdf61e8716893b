#pragma once

#include <qzSystem/qzVariant.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qz {

/// The sequence payload of a LIST variant: variants in the order they were
/// added, owned by the list and copied deeply with it. No locking: const
/// operations may run from several threads, changes need outside
/// synchronisation.
class QZSYSTEM_EXPORT qzVariant::qzVariantListImpl {
public:
  using tContainer = std::vector<qzVariant>;
  using iterator = tContainer::iterator;
  using const_iterator = tContainer::const_iterator;
  using value_type = qzVariant;

  qzVariantListImpl() = default;
  qzVariantListImpl(const qzVariantListImpl& other) = default;
  qzVariantListImpl(qzVariantListImpl&& other) noexcept : mItems(std::move(other.mItems)) {
    other.mItems.clear();
  }
  ~qzVariantListImpl() = default;
  qzVariantListImpl& operator=(const qzVariantListImpl& other);
  qzVariantListImpl& operator=(qzVariantListImpl&& other) noexcept;
  void swap(qzVariantListImpl& other) noexcept { mItems.swap(other.mItems); }

  std::size_t size() const { return mItems.size(); }
  std::size_t capacity() const { return mItems.capacity(); }
  bool empty() const { return mItems.empty(); }
  /// Throws std::length_error("vector too long") beyond the largest size.
  void reserve(std::size_t count);
  void resize(std::size_t count, const qzVariant& value = qzVariant());
  qzVariant& push_back(const qzVariant& value);
  qzVariant& push_back(qzVariant&& value);
  qzVariantListImpl& operator<<(const qzVariant& value) {
    push_back(value);
    return *this;
  }

  /// The index is not checked: keep it below size().
  qzVariant& operator[](std::size_t index) { return mItems[index]; }
  const qzVariant& operator[](std::size_t index) const { return mItems[index]; }
  /// The list must not be empty.
  qzVariant& back() { return mItems.back(); }
  const qzVariant& back() const { return mItems.back(); }

  iterator begin() { return mItems.begin(); }
  iterator end() { return mItems.end(); }
  const_iterator begin() const { return mItems.begin(); }
  const_iterator end() const { return mItems.end(); }
  /// Returns the iterator to the same position, now the next element.
  iterator erase(iterator position) { return mItems.erase(position); }
  /// Keeps the allocated room.
  void clear() { mItems.clear(); }

  /// The elements' texts joined by separator.
  std::string toString(const std::string& separator) const;

  bool operator==(const qzVariantListImpl& other) const;
  bool operator!=(const qzVariantListImpl& other) const { return !(*this == other); }
  bool operator<(const qzVariantListImpl& other) const;

private:
  tContainer mItems;
};

} // namespace qz
