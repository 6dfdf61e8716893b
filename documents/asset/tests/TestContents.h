#pragma once

// Content types of the tests' own, registered with the factory the way the
// content-model libraries register theirs: a plain content that shows
// pictures, a list that aggregates other contents and has a thumbnail, and
// a named camera that aggregates its sketch. The fuzzer builds documents of
// these types too.

#include <TaskCore/Content.h>
#include <TaskCore/Notable.h>

#include <QStringList>

namespace tasktest {

/// "testLeaf": a text and the resource ids of the pictures it shows.
class LeafContent : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray cType;
  static kv::asset::Content* Create() { return new LeafContent; }

  explicit LeafContent(QObject* parent = nullptr) : Content(cType, parent) {}

  void toVariantMap(QVariantMap& map) const override;
  /// False without "text".
  bool fromVariantMap(const QVariantMap& map) override;
  void initializeWithServices(kv::client::ServicesInterface* services) override {
    mServices = services;
  }
  void remapContentId(const tContentIdMap&) override {}

  QString mText;
  QStringList mPictures;
  kv::client::ServicesInterface* mServices = nullptr;

protected:
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override;
};

/// "testList": an ordered list of member contents (aggregated) and a
/// thumbnail resource of its own.
class ListContent : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray cType;
  static kv::asset::Content* Create() { return new ListContent; }

  explicit ListContent(QObject* parent = nullptr) : Content(cType, parent) {}

  void toVariantMap(QVariantMap& map) const override;
  bool fromVariantMap(const QVariantMap& map) override;
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap& ids) override;

  QList<QByteArray> mMembers;
  QByteArray mThumbnail;

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override;
};

/// "testCamera": a named content that aggregates its sketch (a leaf it makes
/// itself when it is created new).
class CameraContent : public kv::asset::Notable {
  Q_OBJECT

public:
  static const QByteArray cType;
  static kv::asset::Content* Create() { return new CameraContent; }

  explicit CameraContent(QObject* parent = nullptr) : Notable(cType, parent) {}

  void toVariantMap(QVariantMap& map) const override;
  bool fromVariantMap(const QVariantMap& map) override;
  void instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) override;
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap& ids) override;

  QByteArray mDrawing;

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;
};

/// Registers the three types for its lifetime.
class RegisteredTestContents {
public:
  RegisteredTestContents();
  ~RegisteredTestContents();
  RegisteredTestContents(const RegisteredTestContents&) = delete;
  RegisteredTestContents& operator=(const RegisteredTestContents&) = delete;
};

} // namespace tasktest
