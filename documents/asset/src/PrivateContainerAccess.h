#pragma once

// The tests' and the fuzzer's way into a record: the reading entry points
// and the fields, which the library keeps to the live documents and the
// storage driver. Not part of the library's face.

#include <TaskCore/PrivateContainer.h>

namespace kv::asset {

struct PrivateContainerAccess {
  static bool readAndPatchVariantMap(PrivateContainer& record, QVariantMap& map,
                                     const kv::client::AttributesDictionnaryInterface* dictionary) {
    return record.readAndPatchVariantMap(map, dictionary);
  }
  static bool fromVariantMap(PrivateContainer& record, const qz::qzVariant::qzVariantMapImpl& map) {
    return record.fromVariantMap(map);
  }

  static tResourceMap& resources(PrivateContainer& r) { return r.mResources; }
  static std::vector<PrivateContainer::ContentRecord>& contents(PrivateContainer& r) {
    return r.mContents;
  }
  static ContainerInterface::ContainerRevisionInformation& revision(PrivateContainer& r) {
    return r.mRevisionInformation;
  }
  static bool& isSession(PrivateContainer& r) { return r.mIsSession; }
  static QString& name(PrivateContainer& r) { return r.mName; }
  static QString& description(PrivateContainer& r) { return r.mDescription; }
  static QString& applicationType(PrivateContainer& r) { return r.mApplicationType; }
  static QString& applicationVersion(PrivateContainer& r) { return r.mApplicationVersion; }
  static QStringList& tags(PrivateContainer& r) { return r.mTags; }
  static QByteArray& creationUserId(PrivateContainer& r) { return r.mCreationUserId; }
  static QString& creationUserName(PrivateContainer& r) { return r.mCreationUserName; }
  static std::uint64_t& creationDate(PrivateContainer& r) { return r.mCreationDate; }
  static bool& unsavedModifications(PrivateContainer& r) { return r.mUnsavedModifications; }
  static std::vector<PrivateContainer>& containers(PrivateContainer& r) { return r.mContainers; }
};

} // namespace kv::asset
