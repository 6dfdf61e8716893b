#pragma once

#include <Drawing/ExternalResourcesInterface.h>

#include <QVariantMap>

/// The sketch layer's pictures, read from the job's "resources" map (id to
/// bytes), which it copies. Read-only: a screenshot adds no resources.
/// GUI thread.
class ScreenshotExtResources final : public kv::drawing::controller::ExternalResourcesInterface {
public:
  explicit ScreenshotExtResources(const QVariantMap& resources);
  ~ScreenshotExtResources();

  /// Stores nothing; always false.
  bool addResource(const QByteArray& id, const QByteArray& bytes) override;
  /// The bytes stored under the id (read as UTF-8); false, `bytes`
  /// untouched, when the map has no such id.
  bool getResource(const QByteArray& id, QByteArray& bytes) const override;

private:
  QVariantMap mResources;
};
