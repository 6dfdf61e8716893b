/*
 * Turns clipboard JSON into new contents, each with the contents it refers to and its resources.
 * The three output lists run parallel: entry i of each belongs to payload i. Building gives every
 * content an id of its own, and a table from old to new ids then rewrites the references within
 * the payload. The caller owns what a successful extraction returns and releases it with
 * FreeContents; a failed one leaves it nothing to free.
 */
#include <TaskCore/PasteContentTranslatorInterface.h>

#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLogObject.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariantList>
#include <QVariantMap>

namespace kv::client {

namespace {

using tIdTable = kv::asset::Content::tContentIdMap;

/// A new content from one payload object, its old id entered in the table;
/// null when the type does not build or the id is empty or already met in
/// this payload.
kv::asset::Content* BuildOne(const QVariant& value, tIdTable& ids) {
  if (value.type() != QVariant::Map) return nullptr;
  const QVariantMap object = value.toMap();
  const QVariant type = object.value(QStringLiteral("contenttype"));
  const QVariant data = object.value(QStringLiteral("content"));
  const QVariant oldId = object.value(QStringLiteral("contentid"));
  if (type.type() != QVariant::String || oldId.type() != QVariant::String) return nullptr;
  // A "content" entry that is not a map counts as empty data, and the type is still built from it.
  const QVariantMap map = data.type() == QVariant::Map ? data.toMap() : QVariantMap();
  kv::asset::Content* content =
      kv::asset::factory::BuildContent(type.toString().toUtf8(), map, QByteArray());
  if (!content) return nullptr;
  const QByteArray old = oldId.toString().toUtf8();
  // The emplace fails on an id met before: if the pasted content and a referenced one both carry
  // "a", the second is deleted here and the whole extraction fails, as references to "a" would be
  // ambiguous.
  if (old.isEmpty() || !ids.emplace(old, content->getContentId()).second) {
    delete content;
    return nullptr;
  }
  return content;
}

/// Deletes what the call appended and cuts the three lists back, so that
/// they stay parallel.
void Restore(PasteContentTranslatorInterface::tContents& contents,
             PasteContentTranslatorInterface::tReferencedContents& referenced,
             PasteContentTranslatorInterface::tResources& resources, std::size_t contentCount,
             std::size_t referencedCount, std::size_t resourceCount) {
  // Entries below the saved counts came from the caller and are kept. With 2 contents on entry and
  // 3 now, only index 2 is deleted and the size goes back to 2.
  for (std::size_t i = contentCount; i < contents.size(); ++i) delete contents[i];
  contents.resize(contentCount);
  for (std::size_t i = referencedCount; i < referenced.size(); ++i)
    for (kv::asset::Content* each : referenced[i]) delete each;
  referenced.resize(referencedCount);
  resources.resize(resourceCount);
}

bool ExtractFromBytes(const QByteArray& bytes, PasteContentTranslatorInterface::tContents& contents,
                      PasteContentTranslatorInterface::tReferencedContents& referenced,
                      PasteContentTranslatorInterface::tResources& resources) {
  // Empty data succeeds with nothing added, so a true result alone does not promise any content.
  if (bytes.isEmpty()) return true;
  QVariantList payloads;
  if (!qz::json::Json2Qt::Convert(bytes.constData(), static_cast<std::uint64_t>(bytes.size()),
                                  payloads))
    return false;

  const std::size_t contentCount = contents.size();
  const std::size_t referencedCount = referenced.size();
  const std::size_t resourceCount = resources.size();
  const auto fail = [&] {
    Restore(contents, referenced, resources, contentCount, referencedCount, resourceCount);
    return false;
  };
  for (const QVariant& element : payloads) {
    // A new table for each payload, so two payloads may use the same old id without a clash.
    tIdTable ids;
    kv::asset::Content* pasted = BuildOne(element, ids);
    if (!pasted) return fail();
    const QVariantMap payload = element.toMap();
    // The content goes into the list before its referenced contents are built, so that a failure
    // further down finds it there and deletes it. The empty entries pushed beside it keep the
    // lists parallel even when the payload has no resources or references.
    contents.push_back(pasted);
    referenced.emplace_back();
    resources.emplace_back();
    const QVariant stored = payload.value(QStringLiteral("resources"));
    if (stored.type() == QVariant::Map)
      kv::asset::PrivateContainer::ResourcesFromVariantMap(stored.toMap(), resources.back());
    const QVariant aggregated = payload.value(QStringLiteral("referencedcontents"));
    if (aggregated.type() == QVariant::List) {
      for (const QVariant& each : aggregated.toList()) {
        kv::asset::Content* content = BuildOne(each, ids);
        if (!content) return fail();
        referenced.back().push_back(content);
      }
    }
    // Remapping waits until the table is complete, since a content may refer to one that comes
    // later or back to the pasted one. With "a" pasted and "b" referenced, the table holds both
    // new ids before either content is rewritten.
    pasted->remapContentId(ids);
    for (kv::asset::Content* each : referenced.back()) each->remapContentId(ids);
  }
  return true;
}

} // namespace

PasteContentTranslatorInterface::~PasteContentTranslatorInterface() = default;

bool PasteContentTranslatorInterface::ExtractContentFromClipboard(const QString& mimeType,
                                                                  tContents& contents,
                                                                  tReferencedContents& referenced,
                                                                  tResources& resources) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  // False means either that the format is absent or that its data did not parse; both let a caller
  // try another format.
  if (!data || !data->hasFormat(mimeType)) return false;
  return ExtractFromBytes(data->data(mimeType), contents, referenced, resources);
}

bool PasteContentTranslatorInterface::extractPasteableContents(tContents& contents,
                                                               tReferencedContents& referenced,
                                                               tResources& resources) {
  const bool extracted = extractContentsFromClipboard(contents, referenced, resources);
  // An override may return true with lists that don't match. They are checked here because the
  // paste takes the front entry of all three without looking.
  if (extracted && !contents.empty() && referenced.size() == contents.size() &&
      resources.size() == contents.size())
    return true;
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
      << "PasteContentToContentListAction : fail to extract contents";
  FreeContents(contents, referenced);
  resources.clear();
  return false;
}

void PasteContentTranslatorInterface::FreeContents(tContents& contents) {
  for (kv::asset::Content* each : contents) delete each;
  // Emptied after the deletes, so freeing the same list again, as happens when an override has
  // already released it, does nothing.
  contents.clear();
}

void PasteContentTranslatorInterface::FreeContents(tContents& contents,
                                                   tReferencedContents& referenced) {
  FreeContents(contents);
  for (tContents& inner : referenced) FreeContents(inner);
  referenced.clear();
}

// Compares format names only and parses nothing, so a later extraction can still fail.
bool PasteContentTranslatorInterface::IsMimeTypeInClipboard(const QStringList& mimeTypes) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!data) return false;
  const QStringList offered = data->formats();
  for (const QString& type : mimeTypes)
    if (offered.contains(type)) return true;
  return false;
}

} // namespace kv::client
