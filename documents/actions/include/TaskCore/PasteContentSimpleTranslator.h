#pragma once

#include <TaskCore/PasteContentTranslatorInterface.h>

namespace kv::client {

struct ServicesInterface;

/// Pastes the first of its configured formats that reads, as it stands.
/// The services are not owned. GUI thread only.
class TASKCORE_EXPORT PasteContentSimpleTranslator : public PasteContentTranslatorInterface {
public:
  /// The instance the panels configure and use.
  static PasteContentSimpleTranslator sGlobalInstace;

  PasteContentSimpleTranslator() = default;
  ~PasteContentSimpleTranslator() override;

  void configureTranslator(ServicesInterface* services, const QStringList& mimeTypes);
  bool couldExtractContentFromClipboard() override;
  /// Stops at the first format that reads (an empty one included); true
  /// when contents came out.
  bool extractContentsFromClipboard(tContents& contents, tReferencedContents& referenced,
                                    tResources& resources) override;

private:
  [[maybe_unused]] ServicesInterface* mServices = nullptr;
  QStringList mMimeTypes;
};

} // namespace kv::client
