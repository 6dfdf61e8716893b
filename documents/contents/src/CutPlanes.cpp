/*
 * Instantiates the ordered list for CutPlaneModel and passes each change the list reports to
 * EmitContentListSignal, which emits moved, deleted or added.
 */
#include <TaskCore/CutPlanes.h>

#include "ContentListSignals.h"

namespace kv::client {

template class OrderedListModel<CutPlaneModel>;

CutPlanes::CutPlanes(QObject* parent)
    : OrderedListModel<CutPlaneModel>(QByteArrayLiteral("cutPlanes"), parent) {}
CutPlanes::~CutPlanes() = default;

kv::asset::Content* CutPlanes::CreateInstance() { return new CutPlanes(); }

void CutPlanes::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  EmitContentListSignal(*this, type, id);
}

} // namespace kv::client
