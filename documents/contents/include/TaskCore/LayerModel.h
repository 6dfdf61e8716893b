#pragma once

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

/// A colour bucket marked as a layer: what the visibility content orders. A
/// layer whose filter set is empty when it gets its implementation receives
/// one filter that selects every part instance of the build. GUI thread
/// only.
class TASKCORE_EXPORT LayerModel : public ColorBucketModel {
  Q_OBJECT

public:
  static const QByteArray sLayerModelTypeName;
  /// The version of the layer's own key that toVariantMap writes.
  static constexpr int cLayerModelVersion = 1;

  explicit LayerModel(QObject* parent = nullptr);
  ~LayerModel() override;

  /// A new layer without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  bool isLayer() const override;
  /// The group's, then the all-part-instances filter when the root set is
  /// empty (nothing without common services).
  void createImplementation(ServicesInterface* services, bool updateDocument) override;

  /// The bucket's keys and "LayerModelVersion".
  void toVariantMap(QVariantMap& map) const override;
  /// False when the bucket does not read, without "LayerModelVersion"
  /// (silently) or for a newer version (WARNING line).
  bool fromVariantMap(const QVariantMap& map) override;
};

} // namespace kv::client
