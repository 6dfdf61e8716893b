/*
 * Holds an image's resource id, centre and scale, and converts them to and from a map. The id is
 * the one part a map must carry; the others have a fallback. Changes go through form::store, which
 * signals only when the value differs.
 */
#include <Drawing/PrimitiveImage.h>

#include "PrimitiveForm.h"

namespace kv::drawing::model {

const QString PrimitiveImage::sType = QStringLiteral("Image");

struct PrimitiveImage::Private {
  QByteArray resourceId;
  QPointF center{0, 0};
  qreal scale = 1.0;
};

PrimitiveImage::PrimitiveImage(QObject* parent) : PrimitiveInterface(parent), d(std::make_unique<Private>()) {}

PrimitiveImage::~PrimitiveImage() = default;

QString PrimitiveImage::type() const { return sType; }
QPointF PrimitiveImage::center() const { return d->center; }
qreal PrimitiveImage::scale() const { return d->scale; }
QByteArray PrimitiveImage::resourceId() const { return d->resourceId; }

void PrimitiveImage::setCenter(const QPointF& center) {
  form::store(this, d->center, center, &PrimitiveImage::centerChanged);
}
void PrimitiveImage::setScale(qreal scale) { form::store(this, d->scale, scale, &PrimitiveImage::scaleChanged); }
void PrimitiveImage::setResourceId(const QByteArray& id) {
  form::store(this, d->resourceId, id, &PrimitiveImage::resourceIdChanged);
}

// An image has no style of its own: both methods report success and change nothing, so applying
// parameters leaves it as it is.
bool PrimitiveImage::getParameters(QVariantMap&) const { return true; }
bool PrimitiveImage::setParameters(const QVariantMap&) { return true; }

bool PrimitiveImage::toQVariantMap(QVariantMap& map) const {
  map[QStringLiteral("type")] = sType;
  map[QStringLiteral("center")] = form::list({d->center.x(), d->center.y()});
  map[QStringLiteral("scale")] = d->scale;
  // The id is text up to its first zero byte.
  const int end = d->resourceId.indexOf('\0');
  // The bytes "ab", zero, "c" are stored as "ab"; without a zero byte indexOf gives -1 and the
  // whole id is taken.
  map[QStringLiteral("resourceid")] = QString::fromUtf8(end < 0 ? d->resourceId : d->resourceId.left(end));
  map[QStringLiteral("parameters")] = QVariantMap();
  return true;
}

bool PrimitiveImage::fromQVariantMap(const QVariantMap& map) {
  // A missing or malformed centre is no failure: the current one stays.
  if (const auto center = form::numbers<2>(map.value(QStringLiteral("center"))))
    setCenter(QPointF((*center)[0], (*center)[1]));
  setScale(map.value(QStringLiteral("scale"), 1.0).toReal());
  const QString id = map.value(QStringLiteral("resourceid")).toString();
  // Checked after centre and scale are set, so a map refused here has already changed them. The
  // model's create discards such an object.
  if (id.isEmpty()) return false;
  setResourceId(id.toUtf8());
  return setParameters(form::parameters(map));
}

} // namespace kv::drawing::model
