/*
 * Instantiates the ordered list for ExportBucketModel and passes each change the list reports to
 * EmitContentListSignal, which emits it as moved, deleted or added.
 */
#include <TaskCore/ExportsModel.h>

#include "ContentListSignals.h"

namespace kv::client {

template class OrderedListModel<ExportBucketModel>;

ExportsModel::ExportsModel(QObject* parent)
    : OrderedListModel<ExportBucketModel>(QByteArrayLiteral("exports"), parent) {}
ExportsModel::~ExportsModel() = default;

kv::asset::Content* ExportsModel::CreateInstance() { return new ExportsModel(); }

void ExportsModel::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  EmitContentListSignal(*this, type, id);
}

} // namespace kv::client
