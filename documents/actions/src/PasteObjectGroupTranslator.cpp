/*
 * Extracts object groups from the clipboard and converts them to the type of the paste target. The
 * target type set by configureTranslator decides which formats are tried and in what order. Groups
 * of another type are rebuilt as the target type from their common object-group data. One group
 * that can't be converted refuses the whole paste and frees everything extracted.
 */
#include <TaskCore/PasteObjectGroupTranslator.h>

#include <TaskCore/CopyContentAction.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/factory.h>

#include <QVariantMap>

namespace kv::client {

namespace {

// These names serve both as content type names and as the endings of the MIME types.
const QByteArray cLayer = QByteArrayLiteral("layer");
const QByteArray cColorBucket = QByteArrayLiteral("colorBucket");
const QByteArray cExportBucket = QByteArrayLiteral("exportBucket");

QString Format(const QByteArray& type) {
  return CopyContentAction::sMimeTypePrefix + QString::fromUtf8(type);
}

/// The formats tried for a target, in order of preference.
QStringList FormatsFor(const QByteArray& target) {
  if (target == cLayer) return {Format(cLayer)};
  // A bucket prefers its own format, then the other bucket's, then a layer; a layer target takes
  // layers alone.
  if (target == cColorBucket) return {Format(cColorBucket), Format(cExportBucket), Format(cLayer)};
  if (target == cExportBucket) return {Format(cExportBucket), Format(cColorBucket), Format(cLayer)};
  return {};
}

} // namespace

PasteObjectGroupTranslator PasteObjectGroupTranslator::sGlobalInstace;

PasteObjectGroupTranslator::~PasteObjectGroupTranslator() = default;

void PasteObjectGroupTranslator::configureTranslator(ServicesInterface* services,
                                                     const QByteArray& targetType) {
  mServices = services;
  mTargetType = targetType;
}

bool PasteObjectGroupTranslator::couldExtractContentFromClipboard() {
  if (mTargetType == cLayer) return IsMimeTypeInClipboard({Format(cLayer)});
  return IsMimeTypeInClipboard({Format(cColorBucket), Format(cExportBucket), Format(cLayer)});
}

bool PasteObjectGroupTranslator::extractContentsFromClipboard(tContents& contents,
                                                              tReferencedContents& referenced,
                                                              tResources& resources) {
  for (const QString& mimeType : FormatsFor(mTargetType))
    if (ExtractContentFromClipboard(mimeType, contents, referenced, resources)) break;
  const auto refuse = [&] {
    FreeContents(contents, referenced);
    return false;
  };
  if (contents.empty() || contents.size() != referenced.size()) return refuse();

  for (std::size_t i = 0; i < contents.size(); ++i) {
    // A group that brings referenced contents along is refused, even when its type matches.
    if (!referenced[i].empty()) return refuse();
    kv::asset::Content* pasted = contents[i];
    if (pasted->getTypeName() == mTargetType) continue;
    auto* group = qobject_cast<ObjectGroupModel*>(pasted);
    if (!group || mTargetType == cLayer) return refuse();
    kv::asset::Content* created =
        kv::asset::factory::CreateContent(mTargetType, pasted->getContentId());
    auto* target = qobject_cast<ObjectGroupModel*>(created);
    if (!target) {
      delete created;
      return refuse();
    }
    // The object-group level of both: what the derived types add is not
    // carried over.
    QVariantMap map;
    // The class-qualified call runs the object-group version even if a derived type overrides it;
    // reading back below does the same.
    group->ObjectGroupModel::toVariantMap(map);
    if (!target->ObjectGroupModel::fromVariantMap(map)) {
      delete created;
      return refuse();
    }
    // Deleted only once its data has been carried over; until then the list still owns it, so a
    // refusal frees it exactly once.
    delete pasted;
    contents[i] = target;
  }
  return !contents.empty();
}

} // namespace kv::client
