#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <qzSystem/qzTypeName.h>

#include <iostream>
#include <typeinfo>

namespace qz {

const qzRtti qzGenericPass::TYPE("qzCore.qzGenericPass", &qzObject::TYPE);
const qzRtti qzGenericMetaPass::TYPE("qzCore.qzGenericMetaPass", &qzGenericPass::TYPE);

qzGenericPass::qzGenericPass(const std::string& applicationName) : mApplicationName(applicationName) {}

qzGenericPass::~qzGenericPass() {
  if (!mPipeline || !mPipeline->isDestroyingPasses(this))
    std::cerr << "Warning you try to destroy a pass outside of it's pipeline\n";
}

const qzRtti& qzGenericPass::GetType() const { return TYPE; }

std::string qzGenericPass::getStats() const { return {}; }
void qzGenericPass::initializeImplementation() {}
void qzGenericPass::begin(bool) {}
void qzGenericPass::finalize() {}
void qzGenericPass::end(bool, bool, bool) {}
void qzGenericPass::inOutVariableResolution(qzGenericPassPipelineCompileContext*) {}

std::string qzGenericPass::getTypeName() const {
  // Demangling costs more than the statistics of a whole frame; the most
  // derived type no longer changes once the pass is in use.
  if (mTypeName.empty()) mTypeName = qzRuntimeTypeName(typeid(*this));
  return mTypeName;
}

void qzGenericPass::compilePass(qzGenericPassPipelineCompileContext* context) {
  additionalInOutVariableResolution(context);
  inOutVariableResolution(context);
}

void qzGenericPass::additionalInOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  for (const InputPipelineObject& input : mInputs)
    qzGenericPassPipeline::ResolveInputVariable(input.mName, input.mType, input.mTarget, context, input.mOptional);
  for (const OutputPipelineObject& output : mOutputs) {
    if (output.mOverwrite)
      qzGenericPassPipeline::OverWriteOutputVariable(output.mName, output.mType, output.mAddress, context);
    else
      qzGenericPassPipeline::DeclareOutputVariable(output.mName, output.mType, output.mAddress, context);
  }
}

void qzGenericPass::initializePass() {
  if (mInitialized) return;
  initializeImplementation();
  mInitialized = true;
}

void qzGenericPass::setPipeline(qzGenericPassPipeline* pipeline) {
  if (mPipeline && mPipeline != pipeline) std::cerr << "Error this pass is already used in an other pipeline\n";
  mPipeline = pipeline;
}

void qzGenericPass::runFrame(qzGenericRenderingContext* context, bool flag, bool detailed) {
  setCurrentContext(context);
  begin(flag);
  run();
  end(flag, detailed, false);
}

// ------------------------------------------------------------------ meta pass

qzGenericMetaPass::qzGenericMetaPass(const std::string& applicationName) : qzGenericPass(applicationName) {}

qzGenericMetaPass::~qzGenericMetaPass() {
  if (mOwnsSubPipeline) delete mSubPipeline;
}

const qzRtti& qzGenericMetaPass::GetType() const { return TYPE; }

void qzGenericMetaPass::setSubPipeline(qzGenericPassPipeline* pipeline, bool owns) {
  if (mSubPipeline && mOwnsSubPipeline && mSubPipeline != pipeline) delete mSubPipeline;
  mSubPipeline = pipeline;
  mOwnsSubPipeline = owns;
}

void qzGenericMetaPass::declareGlobalVariableForSubPipeline(qzGenericPassPipeline*,
                                                            qzGenericPassPipelineCompileContext*) {}

void qzGenericMetaPass::drawWithSubPipeline(qzGenericRenderingContext* context) {
  if (mSubPipeline) mSubPipeline->draw(context, true);
}

void qzGenericMetaPass::compilePass(qzGenericPassPipelineCompileContext* context) {
  additionalInOutVariableResolution(context);
  inOutVariableResolution(context);
  if (!mSubPipeline) return;
  qzGenericPassPipelineCompileContext subContext;
  if (mUseParentContext) subContext.merge(context);
  declareGlobalVariableForSubPipeline(mSubPipeline, &subContext);
  qzGenericPassPipeline::Configuration* configuration =
      mSubPipeline->editConfiguration(mSubPipeline->getActiveConfiguration());
  if (!configuration || !mSubPipeline->validateConfiguration(configuration, &subContext)) {
    context->mSuccess = false;
    context->mLog += "Could not validate sub pipeline\n";
  }
}

} // namespace qz
