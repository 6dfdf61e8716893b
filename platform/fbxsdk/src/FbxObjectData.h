#pragma once

// What an object keeps beside its public face: its properties, its
// connections in both directions, its user data and its places in the
// manager's and the document's lists.

#include "FbxPropertyValue.h"

#include <fbxsdk/FbxDataType.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FbxObject;

struct FbxPropertyRecord {
  FbxPropertyRecord(FbxObject* owner_, std::size_t index_, std::string name_, const FbxDataType& type_,
                    std::string label_, unsigned flags_)
      : owner(owner_), index(index_), name(std::move(name_)), type(type_), label(std::move(label_)), flags(flags_),
        value(type_.GetType()) {}

  FbxObject* owner;
  std::size_t index;
  std::string name;
  FbxDataType type;
  std::string label;
  unsigned flags;
  FbxPropertyValue value;
  std::vector<FbxObject*> sources;
};

struct FbxObjectData {
  struct Destination {
    FbxObject* object;
    FbxPropertyRecord* property;
  };

  std::string name;
  /// [0] is the root property; the others are its descendants.
  std::vector<std::unique_ptr<FbxPropertyRecord>> properties;
  /// The first property of each name, keyed by the record's own name
  /// (records are never renamed or removed).
  std::unordered_map<std::string_view, FbxPropertyRecord*> byName;
  std::vector<Destination> destinations;
  std::unordered_map<std::uint64_t, void*> userData;
  std::size_t managerSlot = 0;
  std::size_t documentSlot = 0;
};
