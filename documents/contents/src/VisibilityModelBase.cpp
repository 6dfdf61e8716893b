#include <TaskCore/VisibilityModelBase.h>

#include "ContentListSignals.h"

namespace kv::client {

template class OrderedListModel<LayerModel>;

VisibilityModelBase::VisibilityModelBase(QObject* parent)
    : OrderedListModel<LayerModel>(QByteArrayLiteral("visibility"), parent) {}
VisibilityModelBase::~VisibilityModelBase() = default;

kv::asset::Content* VisibilityModelBase::CreateInstance() { return new VisibilityModelBase(); }

void VisibilityModelBase::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  EmitContentListSignal(*this, type, id);
}

} // namespace kv::client
