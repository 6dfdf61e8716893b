#include <qzSceneGraph/qzController.h>

namespace qz {

const qzRtti qzController::TYPE("qzCore.qzController", &qzObject::TYPE);

qzController::~qzController() = default;

const qzRtti& qzController::GetType() const { return TYPE; }

bool qzController::Update(double) { return false; }

qzRttiInterface* qzController::Factory(qzBaseStream&) { return nullptr; }
void qzController::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzController::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
