/*
 * Describes one directory, either the local one or a remote one given by name, host and port, and
 * draws its round icon. The id is derived from the address, and the icon's colour from the id, so
 * a directory looks the same at each start. fromVariantMap and toVariantMap are each other's
 * inverse for the stored fields; the icon is not stored but drawn again on reading.
 */
#include <LumerisHubTray/DirectoryItem.h>

#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace kv {

namespace {

constexpr int kIconSize = 64;

// The icon colours, picked by the low four bits of the id's MD5 digest.
const QColor& iconColour(const QString& id) {
  static const QColor kColours[16] = {{27, 188, 155}, {22, 160, 134}, {45, 204, 112}, {39, 174, 97},
                                      {53, 152, 219}, {41, 127, 184}, {154, 89, 181}, {141, 68, 173},
                                      {52, 73, 92},   {45, 62, 80},   {232, 76, 61},  {210, 84, 0},
                                      {230, 127, 34}, {243, 156, 17}, {241, 196, 15}, {193, 57, 43}};
  const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5);
  // The mask keeps the index within the 16 colours: a first digest byte of 0x2B gives 11, the
  // orange {210, 84, 0}.
  return kColours[static_cast<unsigned char>(digest.at(0)) & 0x0F];
}

} // namespace

const char* const DirectoryItem::kLocalId = "{1757FE31-809E-4709-84D3-828BFDDBFE7B}";

DirectoryItem::DirectoryItem(bool isLocal) : mIsLocal(isLocal) {}

DirectoryItem::~DirectoryItem() = default;

// Host "example" with port 443 gives "example_443". Changing the address therefore changes the id
// under which the database finds the item.
QString DirectoryItem::id() const {
  return mIsLocal ? QString::fromLatin1(kLocalId) : QString("%1_%2").arg(mHost).arg(mPort);
}

// Does not redraw the icon; its letter follows the name at the next setDirectoryAddress or
// fromVariantMap.
void DirectoryItem::setName(const QString& name) { mName = name; }

void DirectoryItem::setDirectoryAddress(const QString& host, int port) {
  mHost = host;
  mPort = port;
  generateDefaultPixmap();
}

// The local flag stays as it was, and the icon is left null.
void DirectoryItem::clear() {
  mName.clear();
  mHost.clear();
  mPort = 0;
  mIcon = QPixmap();
}

void DirectoryItem::fromVariantMap(const QVariantMap& map) {
  // The missing host key is what marks the local entry, matching the empty map that toVariantMap
  // leaves for it.
  if (!map.contains("directoryHost")) {
    mName.clear();
    mHost.clear();
    mPort = 0;
    mIsLocal = true;
  } else {
    mName = map.value("directoryName").toString();
    mHost = map.value("directoryHost").toString();
    // A number or a numeric text; anything else reads as 0.
    mPort = map.value("directoryPort").toInt();
    mIsLocal = false;
  }
  generateDefaultPixmap();
}

void DirectoryItem::toVariantMap(QVariantMap& map) const {
  map.clear();
  if (mIsLocal) return;
  map.insert("directoryName", mName);
  map.insert("directoryHost", mHost);
  map.insert("directoryPort", mPort);
}

void DirectoryItem::generateDefaultPixmap() {
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(iconColour(id()));
  const QPointF centre(pixmap.width() / 2.0, pixmap.height() / 2.0);
  painter.drawEllipse(centre, 32.0, 32.0);
  if (!mName.isEmpty()) {
    QFont font("Arial");
    font.setWeight(QFont::Bold);
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, mName.toUpper().left(1));
  } else {
    const QImage image(":/icons/icons/directory.png");
    painter.drawImage(QPointF(centre.x() - image.width() / 2.0, centre.y() - image.height() / 2.0), image);
  }
  // Painting must end before the pixmap is shared with mIcon, as a copy taken under an active
  // painter is not a plain shared one.
  painter.end();
  mIcon = pixmap;
}

// The icon is left out, being derived from the other fields.
bool DirectoryItem::operator==(const DirectoryItem& other) const {
  return mName == other.mName && mHost == other.mHost && mPort == other.mPort && mIsLocal == other.mIsLocal;
}

} // namespace kv
