/*
 * Private state of FbxManager, kept apart from its public header.
 */
#pragma once

#include "FbxClassRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class FbxIOSettings;
class FbxObject;

struct FbxRegisteredClass {
  std::string name;
  FbxClassRecord record;
};

struct FbxManagerData {
  /// Every live object; each knows its slot (FbxObjectData::managerSlot).
  std::vector<FbxObject*> objects;
  std::uint64_t nextId = 1;
  // Held by pointer because class ids and the override table refer to the records by address,
  // which must not move.
  std::vector<std::unique_ptr<FbxRegisteredClass>> registered;
  // From the original class to its replacement; a replacement may have an entry of its own.
  std::unordered_map<const FbxClassRecord*, const FbxClassRecord*> overrides;
  FbxIOSettings* ioSettings = nullptr;
};
