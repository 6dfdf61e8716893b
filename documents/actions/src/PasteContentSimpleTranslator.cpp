/*
 * Reads pasteable contents from the clipboard under a configurable list of MIME types, tried in
 * order. One shared instance serves its users, so configureTranslator has to come before each use,
 * as the last configuration counts.
 */
#include <TaskCore/PasteContentSimpleTranslator.h>

namespace kv::client {

PasteContentSimpleTranslator PasteContentSimpleTranslator::sGlobalInstace;

PasteContentSimpleTranslator::~PasteContentSimpleTranslator() = default;

void PasteContentSimpleTranslator::configureTranslator(ServicesInterface* services,
                                                       const QStringList& mimeTypes) {
  mServices = services;
  mMimeTypes = mimeTypes;
}

bool PasteContentSimpleTranslator::couldExtractContentFromClipboard() {
  return IsMimeTypeInClipboard(mMimeTypes);
}

bool PasteContentSimpleTranslator::extractContentsFromClipboard(tContents& contents,
                                                                tReferencedContents& referenced,
                                                                tResources& resources) {
  // A type that fails to parse leaves the lists as they were, so the next one starts from the same
  // state.
  for (const QString& mimeType : mMimeTypes)
    if (ExtractContentFromClipboard(mimeType, contents, referenced, resources)) break;
  return !contents.empty();
}

} // namespace kv::client
