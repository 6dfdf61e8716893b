#include <qzSceneGraph/qzGlobalState.h>

#include <qzSceneGraph/qzBaseStream.h>

namespace qz {

const qzRtti qzGlobalState::TYPE("qzCore.qzGlobalState", &qzObject::TYPE);
const qzRtti& qzGlobalState::GetType() const { return TYPE; }
qzRttiInterface* qzGlobalState::Factory(qzBaseStream&) { return nullptr; }
void qzGlobalState::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGlobalState::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
