#pragma once

#include "FbxRecord.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace fbxsdk_impl {

/// One "P" entry of a Properties70 list.
struct FbxFileProperty {
  std::string name;
  std::string type;
  std::string label;
  std::string flags;
  /// The values after the four texts (none, a number, several numbers, a
  /// string).
  std::vector<const FbxRecordValue*> values;
};

/// One object of the Objects section.
struct FbxFileObject {
  std::int64_t id = 0;
  /// The record name ("Model", "Geometry", "Material", "ObjectMetaData").
  std::string kind;
  std::string name;
  /// The third value ("Mesh", "Null", "Camera"...).
  std::string subclass;
  std::vector<FbxFileProperty> properties;
  const FbxRecord* record = nullptr;

  const FbxFileProperty* property(const std::string& propertyName) const;
};

struct FbxFileConnection {
  /// "OO" (object to object) or "OP" (object to a property of an object).
  std::string kind;
  std::int64_t source = 0;
  std::int64_t destination = 0;
  std::string property;
};

/// The objects, their properties and their connections as an FBX 7.x file
/// holds them, read from its record tree. Id 0 is the scene's root node,
/// which has no record. Files of other versions (6.x name their objects
/// instead of numbering them) give no objects. Refers to the record tree,
/// which must outlive it.
class FbxFileObjects {
public:
  void read(const FbxRecordDocument& document);

  const std::vector<FbxFileObject>& objects() const { return mObjects; }
  const std::vector<FbxFileConnection>& connections() const { return mConnections; }
  /// Null for an unknown id (and for 0).
  const FbxFileObject* find(std::int64_t id) const;
  /// The objects connected (OO) as sources to `destination`, of that kind,
  /// in file order.
  std::vector<const FbxFileObject*> sources(std::int64_t destination, const std::string& kind) const;
  /// Checks the node tree that the models' parent connections (OO, from the
  /// root, id 0) make for an importer that follows each of them: false, with
  /// what is wrong, when a model is its own ancestor, or when models that
  /// have several parents would repeat so often that the tree outgrows
  /// kMaxTreeGrowth times the models.
  bool checkModelTree(std::string& problem) const;
  static constexpr std::uint64_t kMaxTreeGrowth = 16;
  /// The properties of the global settings.
  const std::vector<FbxFileProperty>& globalSettings() const { return mGlobalSettings; }
  const FbxFileProperty* globalSetting(const std::string& name) const;

private:
  std::vector<FbxFileObject> mObjects;
  std::unordered_map<std::int64_t, std::size_t> mById;
  std::vector<FbxFileConnection> mConnections;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> mByDestination;
  std::vector<FbxFileProperty> mGlobalSettings;
};

} // namespace fbxsdk_impl
