#include <LumerisHubTray/DirectoryItem.h>

namespace kv {

const char* const DirectoryItem::kLocalId = "{1757FE31-809E-4709-84D3-828BFDDBFE7B}";

DirectoryItem::DirectoryItem(bool isLocal) : mIsLocal(isLocal) {}

DirectoryItem::~DirectoryItem() = default;

QString DirectoryItem::id() const { return mIsLocal ? QString(kLocalId) : QString("%1_%2").arg(mHost).arg(mPort); }

void DirectoryItem::setName(const QString& name) { mName = name; }

void DirectoryItem::setDirectoryAddress(const QString& host, int port) {
  mHost = host;
  mPort = port;
}

void DirectoryItem::clear() {
  mName.clear();
  mHost.clear();
  mPort = 0;
  mIcon = QPixmap();
}

void DirectoryItem::fromVariantMap(const QVariantMap&) {}

void DirectoryItem::toVariantMap(QVariantMap& map) const { map.clear(); }

void DirectoryItem::generateDefaultPixmap() {}

bool DirectoryItem::operator==(const DirectoryItem& other) const {
  return mName == other.mName && mHost == other.mHost && mPort == other.mPort && mIsLocal == other.mIsLocal;
}

} // namespace kv
