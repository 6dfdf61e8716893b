#include <TaskCore/CopyContentAction.h>

#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLogObject.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QVariantList>

#include <algorithm>
#include <map>
#include <memory>

namespace kv::client {

namespace {

void Warn(const char* text) { qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << text; }

QVariantMap Entry(const kv::asset::Content& content) {
  QVariantMap data;
  content.toVariantMap(data);
  return {{QStringLiteral("contentid"), QString::fromUtf8(content.getContentId())},
          {QStringLiteral("contenttype"), QString::fromUtf8(content.getTypeName())},
          {QStringLiteral("content"), data}};
}

} // namespace

const QString CopyContentAction::sMimeTypePrefix = QStringLiteral("application/x-com.3davavi:");

CopyContentAction::CopyContentAction(ServicesInterface* services, kal::kalActionManager* manager)
    : kalAction(QStringLiteral("CopyContentAction"),
                QCoreApplication::translate("CopyContentAction", "Copy"), manager),
      mServices(services) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/copy.png")));
  connect(this, &QAction::triggered, this, &CopyContentAction::onTriggered);
}

CopyContentAction::~CopyContentAction() = default;

void CopyContentAction::setContentToCopy(const kv::asset::Container* container,
                                         const QByteArray& id, tExtraDataCallback callback,
                                         void* user) {
  setContentsToCopy(container, {id}, callback, user);
}

void CopyContentAction::setContentsToCopy(const kv::asset::Container* container,
                                          const std::vector<QByteArray>& ids,
                                          tExtraDataCallback callback, void* user) {
  clearCopyContentAction();
  mContainer = container;
  mIds = ids;
  mCallback = callback;
  mUser = user;
  setEnabled(!mIds.empty());
}

void CopyContentAction::clearCopyContentAction() {
  mIds.clear();
  mContainer = nullptr;
  mCallback = nullptr;
  mUser = nullptr;
  setEnabled(false);
}

void CopyContentAction::BuildMimeDataPayload(const kv::asset::Content* content,
                                             const std::vector<kv::asset::Content*>& contents,
                                             const kv::asset::tResourceMap& resources,
                                             QMap<QString, QVariant>& payload) {
  payload.clear();
  std::vector<const kv::asset::Content*> referenced;
  referenced.reserve(contents.size());
  for (const kv::asset::Content* each : contents)
    if (each && each != content) referenced.push_back(each);
  std::stable_sort(referenced.begin(), referenced.end(),
                   [](const kv::asset::Content* a, const kv::asset::Content* b) {
                     return a->getTypeName() < b->getTypeName();
                   });
  QVariantList list;
  list.reserve(static_cast<int>(referenced.size()));
  for (const kv::asset::Content* each : referenced) list.push_back(Entry(*each));
  payload.insert(QStringLiteral("referencedcontents"), list);
  if (content) {
    const QVariantMap self = Entry(*content);
    for (auto it = self.begin(); it != self.end(); ++it) payload.insert(it.key(), it.value());
  }
  QVariantMap encoded;
  kv::asset::PrivateContainer::ResourcesToVariantMap(resources, encoded);
  payload.insert(QStringLiteral("resources"), encoded);
}

void CopyContentAction::onTriggered() {
  if (!mContainer) {
    Warn("Copy content error, missing container");
    return;
  }
  std::map<QString, QVariantList> formats;
  for (const QByteArray& id : mIds) {
    kv::asset::tResourceMap resources;
    std::vector<kv::asset::Content*> contents;
    const kv::asset::Content* content = mContainer->getContent(id, &resources, &contents);
    if (!content) {
      Warn("Copy content error, fail to retrieve content");
      return;
    }
    QVariantMap payload;
    BuildMimeDataPayload(content, contents, resources, payload);
    formats[sMimeTypePrefix + QString::fromUtf8(content->getTypeName())].push_back(payload);
  }
  if (formats.empty()) return;

  auto data = std::make_unique<QMimeData>();
  for (const auto& [mimeType, payloads] : formats) {
    QByteArray text;
    if (!qz::json::Json2Qt::Convert(payloads, text, false)) {
      Warn("Copy content error, fail to stream json");
      return;
    }
    data->setData(mimeType, text);
  }
  if (mCallback) mCallback(mIds, *data, mUser);
  QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
}

} // namespace kv::client
