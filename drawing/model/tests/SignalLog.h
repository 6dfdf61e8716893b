#pragma once

// Records the signals of sketch objects, in order of emission, as short
// texts ("added 0", "modified", "z 1"), so that a test compares whole
// sequences.

#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <ostream>

namespace drawingtest {

class SignalLog : public QObject {
public:
  /// The model's add, remove and modified signals, and the z changes of
  /// every primitive listed now or added later.
  void watchModel(kv::drawing::model::PrimitiveModel* model) {
    using kv::drawing::model::PrimitiveModel;
    connect(model, &PrimitiveModel::primitiveAdded, this, [this, model](int index) {
      mEntries << QStringLiteral("added %1").arg(index);
      watchZ(model->get(index));
    });
    connect(model, &PrimitiveModel::primitiveRemoved, this,
            [this](int index) { mEntries << QStringLiteral("removed %1").arg(index); });
    connect(model, &PrimitiveModel::modified, this, [this] { mEntries << QStringLiteral("modified"); });
    for (int i = 0; i < model->count(); ++i) watchZ(model->get(i));
  }

  void watchZ(kv::drawing::model::PrimitiveInterface* primitive) {
    connect(primitive, &kv::drawing::model::PrimitiveInterface::zChanged, this,
            [this, primitive] { mEntries << QStringLiteral("z %1").arg(primitive->z()); });
  }

  /// Any no-argument signal, recorded under `name`.
  template <class Object, class Signal> void watch(Object* object, Signal signal, const QString& name) {
    connect(object, signal, this, [this, name] { mEntries << name; });
  }

  QStringList take() {
    QStringList entries = mEntries;
    mEntries.clear();
    return entries;
  }

private:
  QStringList mEntries;
};

} // namespace drawingtest

// Readable failures: lists of texts print as their texts.
inline void PrintTo(const QStringList& list, std::ostream* out) { *out << list.join(QStringLiteral(", ")).toStdString(); }
