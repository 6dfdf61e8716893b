#include <Drawing/PrimitiveModel.h>

#include <Drawing/PrimitiveEllipse.h>
#include <Drawing/PrimitiveFreeForm.h>
#include <Drawing/PrimitiveImage.h>
#include <Drawing/PrimitiveLine.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/PrimitiveText.h>

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>

#include <algorithm>
#include <memory>
#include <vector>

namespace kv::drawing::model {

namespace {
using tCreator = PrimitiveInterface* (*)(QObject* parent);

template <class T> PrimitiveInterface* createPrimitive(QObject* parent) { return new T(parent); }
} // namespace

struct PrimitiveModel::Private {
  QHash<QString, tCreator> creators;
  QList<PrimitiveInterface*> primitives;
};

PrimitiveModel::PrimitiveModel(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
  d->creators.insert(PrimitiveRectangle::sType, &createPrimitive<PrimitiveRectangle>);
  d->creators.insert(PrimitiveEllipse::sType, &createPrimitive<PrimitiveEllipse>);
  d->creators.insert(PrimitiveLine::sType, &createPrimitive<PrimitiveLine>);
  d->creators.insert(PrimitiveText::sType, &createPrimitive<PrimitiveText>);
  d->creators.insert(PrimitiveImage::sType, &createPrimitive<PrimitiveImage>);
  d->creators.insert(PrimitiveFreeForm::sType, &createPrimitive<PrimitiveFreeForm>);
}

PrimitiveModel::~PrimitiveModel() {
  clear();
  emit modelDestroyed();
}

PrimitiveInterface* PrimitiveModel::create(const QVariantMap& map) {
  const auto creator = d->creators.constFind(map.value(QStringLiteral("type"), QStringLiteral("unknown")).toString());
  if (creator == d->creators.constEnd()) return nullptr;
  // The model adopts only what it keeps: Qt finds a child that leaves its
  // parent by a search from the oldest, so a rejected map would otherwise
  // cost a walk over the whole sketch.
  std::unique_ptr<PrimitiveInterface> primitive((*creator)(nullptr));
  if (!primitive->fromQVariantMap(map)) return nullptr;
  primitive->setParent(this);
  connect(primitive.get(), &PrimitiveInterface::modified, this, &PrimitiveModel::modified);
  connect(primitive.get(), &QObject::destroyed, this, [this](QObject* object) { dropDestroyed(object); });
  return primitive.release();
}

// Inside `destroyed` the object is a plain QObject (the primitive's own
// destructor has run): its entry is found by address and dropped, so that
// the list never holds a primitive that is gone.
void PrimitiveModel::dropDestroyed(QObject* object) {
  const auto entry = std::find_if(d->primitives.begin(), d->primitives.end(),
                                  [object](const PrimitiveInterface* p) { return static_cast<const QObject*>(p) == object; });
  if (entry == d->primitives.end()) return;
  const int index = static_cast<int>(entry - d->primitives.begin());
  d->primitives.erase(entry);
  renumberFrom(index);
  emit modified();
}

// Only positions from `index` on can have changed, so the walk starts
// there: a sketch of n primitives then loads in n steps, not n * n / 2.
void PrimitiveModel::renumberFrom(int index) {
  for (int i = std::max(0, index); i < d->primitives.size(); ++i) d->primitives[i]->setZ(i);
}

int PrimitiveModel::addPrimitive(const QVariantMap& map) {
  PrimitiveInterface* primitive = create(map);
  if (!primitive) return -1;
  const int index = d->primitives.size();
  d->primitives.append(primitive);
  renumberFrom(index);
  emit primitiveAdded(index);
  emit modified();
  return index;
}

void PrimitiveModel::insertPrimitive(const QVariantMap& map, int index) {
  PrimitiveInterface* primitive = create(map);
  if (!primitive) return;
  index = std::clamp(index, 0, static_cast<int>(d->primitives.size()));
  d->primitives.insert(index, primitive);
  renumberFrom(index);
  emit primitiveAdded(index);
  emit modified();
}

PrimitiveInterface* PrimitiveModel::take(int& index) {
  if (index < 0 || index >= d->primitives.size()) return nullptr;
  QPointer<PrimitiveInterface> primitive = d->primitives[index];
  emit primitiveRemoved(index);
  // A receiver may have changed the list meanwhile: the primitive is found
  // again, and one that a receiver already removed is left alone.
  if (!primitive) return nullptr;
  if (d->primitives.value(index) != primitive) index = d->primitives.indexOf(primitive.data());
  if (index < 0) return nullptr;
  d->primitives.removeAt(index);
  disconnect(primitive, nullptr, this, nullptr);
  return primitive;
}

void PrimitiveModel::removePrimitive(int index) {
  PrimitiveInterface* primitive = take(index);
  if (!primitive) return;
  delete primitive;
  renumberFrom(index);
  emit modified();
}

// Each primitive leaves the list with its signals, the front one first, and
// all are deleted once the list is empty, the back one first: Qt unlinks a
// deleted child by searching its parent's children from the oldest, so
// deleting the newest first would cost n * n / 2 steps on a wide sketch.
void PrimitiveModel::clear() {
  std::vector<QPointer<PrimitiveInterface>> removed;
  while (!d->primitives.isEmpty()) {
    int index = d->primitives.size() - 1;
    PrimitiveInterface* primitive = take(index);
    if (!primitive) continue;
    removed.emplace_back(primitive);
    renumberFrom(index);
    emit modified();
  }
  for (auto primitive = removed.rbegin(); primitive != removed.rend(); ++primitive) delete primitive->data();
}

int PrimitiveModel::count() const { return d->primitives.size(); }

PrimitiveInterface* PrimitiveModel::get(int index) const {
  return index >= 0 && index < d->primitives.size() ? d->primitives[index] : nullptr;
}

int PrimitiveModel::indexOf(const PrimitiveInterface* primitive) const {
  return d->primitives.indexOf(const_cast<PrimitiveInterface*>(primitive));
}

void PrimitiveModel::moveTo(int from, int to) {
  if (from < 0 || from >= d->primitives.size()) return;
  to = std::clamp(to, 0, static_cast<int>(d->primitives.size()) - 1);
  d->primitives.move(from, to);
  renumberFrom(std::min(from, to));
  emit modified();
}

void PrimitiveModel::moveToFront(int index) { moveTo(index, d->primitives.size() - 1); }

void PrimitiveModel::moveToBack(int index) { moveTo(index, 0); }

bool PrimitiveModel::toQVariantMap(QVariantMap& map) const {
  map[QStringLiteral("drawingVersion")] = kDrawingVersion;
  QVariantList primitives;
  primitives.reserve(d->primitives.size());
  bool ok = true;
  for (const PrimitiveInterface* primitive : d->primitives) {
    QVariantMap entry;
    ok = primitive->toQVariantMap(entry) && ok;
    primitives.append(entry);
  }
  map[QStringLiteral("primitives")] = primitives;
  return ok;
}

bool PrimitiveModel::fromQVariantMap(const QVariantMap& map) {
  clear();
  const auto version = map.constFind(QStringLiteral("drawingVersion"));
  if (version == map.constEnd()) {
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Fail to load DrawingModel, unknown version";
    return false;
  }
  if (qz::qzQtUtils::StoredVersion(*version) > kDrawingVersion) {
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Fail to load DrawingModel, incompatible version";
    return false;
  }
  const QVariantList primitives = map.value(QStringLiteral("primitives")).toList();
  for (const QVariant& primitive : primitives) addPrimitive(primitive.toMap());
  return true;
}

} // namespace kv::drawing::model
