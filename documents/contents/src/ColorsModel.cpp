/*
 * Instantiates the ordered list for ColorBucketModel and passes each change the list reports to
 * EmitContentListSignal, which emits it as moved, deleted or added.
 */
#include <TaskCore/ColorsModel.h>

#include "ContentListSignals.h"

namespace kv::client {

template class OrderedListModel<ColorBucketModel>;

ColorsModel::ColorsModel(QObject* parent)
    : OrderedListModel<ColorBucketModel>(QByteArrayLiteral("colors"), parent) {}
ColorsModel::~ColorsModel() = default;

kv::asset::Content* ColorsModel::CreateInstance() { return new ColorsModel(); }

void ColorsModel::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  EmitContentListSignal(*this, type, id);
}

} // namespace kv::client
