#include <TaskCore/ObjectGroupContainerModel.h>

#include "ContentListSignals.h"

namespace kv::client {

template class OrderedListModel<ObjectGroupModel>;

ObjectGroupContainerModel::ObjectGroupContainerModel(QObject* parent)
    : OrderedListModel<ObjectGroupModel>(QByteArrayLiteral("objectGroupContainer"), parent) {}
ObjectGroupContainerModel::~ObjectGroupContainerModel() = default;

kv::asset::Content* ObjectGroupContainerModel::CreateInstance() {
  return new ObjectGroupContainerModel();
}

void ObjectGroupContainerModel::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  EmitContentListSignal(*this, type, id);
}

} // namespace kv::client
