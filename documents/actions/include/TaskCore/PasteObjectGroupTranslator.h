#pragma once

#include <TaskCore/PasteContentTranslatorInterface.h>

#include <QByteArray>

namespace kv::client {

struct ServicesInterface;

/// Pastes object groups (layers, colour buckets, export buckets) into a
/// target of an object-group type: the target's own format first, then the
/// other group formats, each pasted group converted into the target type
/// with its object-group data and its new id. A layer target takes only
/// layers; groups with sub-contents are refused. The services are not
/// owned. GUI thread only.
class TASKCORE_EXPORT PasteObjectGroupTranslator : public PasteContentTranslatorInterface {
public:
  /// The instance the panels configure and use.
  static PasteObjectGroupTranslator sGlobalInstace;

  PasteObjectGroupTranslator() = default;
  ~PasteObjectGroupTranslator() override;

  void configureTranslator(ServicesInterface* services, const QByteArray& targetType);
  /// For a layer target, whether the layer format is offered; otherwise
  /// whether any of the three group formats is.
  bool couldExtractContentFromClipboard() override;
  /// False, every content released, when nothing came out or a group
  /// cannot be pasted into the target type.
  bool extractContentsFromClipboard(tContents& contents, tReferencedContents& referenced,
                                    tResources& resources) override;

private:
  [[maybe_unused]] ServicesInterface* mServices = nullptr;
  QByteArray mTargetType;
};

} // namespace kv::client
