/*
 * Stores the three test contents as variant maps, restores them, and reports what they point to.
 * References to other contents are plain ids that pass through the aggregated-id and remap
 * methods, while pictures and thumbnails are reported separately as resource ids. Ids held as
 * bytes are written as UTF-8 text and turned back into bytes on reading. The factory knows these
 * types only between the constructor and destructor of a RegisteredTestContents object.
 */
#include "TestContents.h"

#include <TaskCore/factory.h>

#include <QVariantList>

namespace tasktest {

const QByteArray LeafContent::cType = QByteArrayLiteral("testLeaf");
const QByteArray ListContent::cType = QByteArrayLiteral("testList");
const QByteArray CameraContent::cType = QByteArrayLiteral("testCamera");

namespace {

// An id the map does not name comes back unchanged, so a partial map leaves the other references
// intact.
QByteArray Remapped(const QByteArray& id, const kv::asset::Content::tContentIdMap& ids) {
  const auto found = ids.find(id);
  return found == ids.end() ? id : found->second;
}

} // namespace

void LeafContent::toVariantMap(QVariantMap& map) const {
  map.insert("text", mText);
  map.insert("pictures", mPictures);
}

bool LeafContent::fromVariantMap(const QVariantMap& map) {
  mPictures = map.value("pictures").toStringList();
  // Only the presence of the key counts: an empty text is accepted, and without the key mText
  // keeps its value.
  if (!map.contains("text")) return false;
  mText = map.value("text").toString();
  return true;
}

void LeafContent::appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const {
  for (const QString& picture : mPictures) resources.insert(picture.toUtf8());
}

void ListContent::toVariantMap(QVariantMap& map) const {
  QVariantList members;
  for (const QByteArray& member : mMembers) members.append(QString::fromUtf8(member));
  map.insert("members", members);
  map.insert("thumbnail", QString::fromUtf8(mThumbnail));
}

bool ListContent::fromVariantMap(const QVariantMap& map) {
  // Cleared first, since the loop appends and the object may already hold members.
  mMembers.clear();
  for (const QVariant& member : map.value("members").toList())
    mMembers.append(member.toString().toUtf8());
  mThumbnail = map.value("thumbnail").toString().toUtf8();
  return true;
}

void ListContent::remapContentId(const tContentIdMap& ids) {
  for (QByteArray& member : mMembers) member = Remapped(member, ids);
}

void ListContent::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  for (const QByteArray& member : mMembers) ids.push_back(member);
}

void ListContent::appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const {
  // An empty thumbnail means there is none, so no empty id gets into the set.
  if (!mThumbnail.isEmpty()) resources.insert(mThumbnail);
}

void CameraContent::toVariantMap(QVariantMap& map) const {
  Notable::toVariantMap(map);
  map.insert("drawing", QString::fromUtf8(mDrawing));
}

bool CameraContent::fromVariantMap(const QVariantMap& map) {
  mDrawing = map.value("drawing").toString().toUtf8();
  return Notable::fromVariantMap(map);
}

void CameraContent::instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) {
  // The leaf is handed over through the vector; the camera keeps only its id, not a pointer.
  auto* drawing = new LeafContent;
  mDrawing = drawing->getContentId();
  contents.push_back(drawing);
}

void CameraContent::remapContentId(const tContentIdMap& ids) { mDrawing = Remapped(mDrawing, ids); }

void CameraContent::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  ids.push_back(mDrawing);
}

RegisteredTestContents::RegisteredTestContents() {
  kv::asset::factory::RegisterContent(&LeafContent::Create);
  kv::asset::factory::RegisterContent(&ListContent::Create);
  kv::asset::factory::RegisterContent(&CameraContent::Create);
}

// Unregisters in the reverse order of registration.
RegisteredTestContents::~RegisteredTestContents() {
  kv::asset::factory::UnRegisterContent(&CameraContent::Create);
  kv::asset::factory::UnRegisterContent(&ListContent::Create);
  kv::asset::factory::UnRegisterContent(&LeafContent::Create);
}

} // namespace tasktest
