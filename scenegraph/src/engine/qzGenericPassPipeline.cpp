#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <algorithm>
#include <iostream>

namespace qz {

// ------------------------------------------------------------------ configuration

qzGenericPassPipeline::Configuration::Configuration(const std::string& name, const std::string& description)
    : mName(name), mDescription(description) {}

void qzGenericPassPipeline::Configuration::clear() {
  mPasses.clear();
  mInitialized = mCompiled = mValid = false;
}

std::vector<qzGenericPass*> qzGenericPassPipeline::Configuration::getPassByTypeName(const std::string& typeName) const {
  std::vector<qzGenericPass*> passes;
  for (qzGenericPass* pass : mPasses)
    if (pass && pass->getTypeName() == typeName) passes.push_back(pass);
  return passes;
}

// ------------------------------------------------------------------ pipeline

qzGenericPassPipeline::qzGenericPassPipeline() = default;

qzGenericPassPipeline::qzGenericPassPipeline(const qzGenericPassPipeline& other)
    : mStatisticsCollector(other.mStatisticsCollector), mActiveConfiguration(other.mActiveConfiguration),
      mGlobalCompileContext(other.mGlobalCompileContext), mPassSet(other.mPassSet),
      mConfigurations(other.mConfigurations), mConfigurationsChanged(other.mConfigurationsChanged) {
  for (qzGenericPass* pass : mPassSet) pass->IncrementReferences();
}

qzGenericPassPipeline& qzGenericPassPipeline::operator=(const qzGenericPassPipeline& other) {
  if (this == &other) return *this;
  for (qzGenericPass* pass : other.mPassSet) pass->IncrementReferences();
  clearPasses();
  mStatisticsCollector = other.mStatisticsCollector;
  mActiveConfiguration = other.mActiveConfiguration;
  mGlobalCompileContext = other.mGlobalCompileContext;
  mPassSet = other.mPassSet;
  mConfigurations = other.mConfigurations;
  mConfigurationsChanged = other.mConfigurationsChanged;
  return *this;
}

qzGenericPassPipeline::~qzGenericPassPipeline() { clearPasses(); }

bool qzGenericPassPipeline::addConfiguration(const Configuration& configuration, bool) {
  if (configuration.mName.empty()) {
    std::cerr << "Your configuration has an invalid name\n";
    return false;
  }
  for (qzGenericPass* pass : configuration.mPasses) {
    if (!pass) continue;
    pass->setPipeline(this);
    if (mPassSet.insert(pass).second) pass->IncrementReferences();
    if (pass->getTypeName().empty()) {
      std::cerr << "Error : your pass has en empty type name" << std::endl;
      return false;
    }
    if (pass->getApplicationName().empty()) {
      std::cerr << "Error : your pass has en empty application name" << std::endl;
      return false;
    }
  }
  mConfigurations.push_back(configuration);
  mConfigurationsChanged = true;
  return true;
}

bool qzGenericPassPipeline::activateConfiguration(const std::string& name, bool compile) {
  Configuration* configuration = editConfiguration(name);
  if (!configuration) {
    mActiveConfiguration.clear();
    return false;
  }
  if (compile) {
    qzGenericPassPipelineCompileContext context;
    context.merge(&mGlobalCompileContext);
    initializeConfiguration(configuration);
    compileConfiguration(configuration, &context);
  }
  mActiveConfiguration = name;
  return true;
}

std::string qzGenericPassPipeline::getActiveConfiguration() const {
  if (mActiveConfiguration.empty() && !mConfigurations.empty()) return mConfigurations.front().mName;
  return mActiveConfiguration;
}

const qzGenericPassPipeline::Configuration* qzGenericPassPipeline::getConfiguration(const std::string& name) const {
  auto found = std::find(mConfigurations.begin(), mConfigurations.end(), name);
  return found == mConfigurations.end() ? nullptr : &*found;
}

qzGenericPassPipeline::Configuration* qzGenericPassPipeline::editConfiguration(const std::string& name) {
  auto found = std::find(mConfigurations.begin(), mConfigurations.end(), name);
  return found == mConfigurations.end() ? nullptr : &*found;
}

qzGenericPassPipeline::Configuration* qzGenericPassPipeline::activeConfiguration() {
  return editConfiguration(getActiveConfiguration());
}

const qzGenericPassPipeline::Configuration* qzGenericPassPipeline::activeConfiguration() const {
  return getConfiguration(getActiveConfiguration());
}

bool qzGenericPassPipeline::validateConfiguration(Configuration* configuration,
                                                  qzGenericPassPipelineCompileContext* context) {
  if (!configuration || !context) return false;
  context->merge(&mGlobalCompileContext);
  initializeConfiguration(configuration);
  return compileConfiguration(configuration, context);
}

void qzGenericPassPipeline::initializeConfiguration(Configuration* configuration) {
  for (qzGenericPass* pass : configuration->mPasses)
    if (pass) pass->initializePass();
  configuration->mInitialized = true;
}

bool qzGenericPassPipeline::compileConfiguration(Configuration* configuration,
                                                 qzGenericPassPipelineCompileContext* context) {
  configuration->mCompiled = true;
  configuration->mValid = false;
  for (qzGenericPass* pass : configuration->mPasses) {
    if (!pass) continue;
    pass->compilePass(context);
    if (!context->mSuccess) {
      std::cerr << "Fail to compile the configuration " << configuration->mName << "\n"
                << "Error on pass " << pass->getTypeName() << "(" << static_cast<const void*>(pass)
                << "), compilation log :\n"
                << context->mLog;
      return false;
    }
  }
  configuration->mValid = true;
  return true;
}

// ------------------------------------------------------------------ variables

namespace {
using Variable = qzGenericPassPipelineCompileContext::Variable;

void logInvalidAddress(const std::string& name, qzGenericPassPipelineCompileContext* context) {
  context->mLog += "Variable :" + name + ", the input ptr is invalid\n";
  context->mSuccess = false;
}
} // namespace

bool qzGenericPassPipeline::declareGlobalVariable(const std::string& name, const std::string& type, void* address,
                                                  qzGenericPassPipelineCompileContext* context) {
  if (!address) {
    std::cerr << "The input ptr is invalid" << std::endl;
    return false;
  }
  if (!context) context = &mGlobalCompileContext;
  auto [where, added] = context->mGlobalVariables.try_emplace(name, Variable{type, address});
  if (!added) {
    std::cerr << "The variable : " << name << " is already register with type : " << where->second.mType
              << " and  address : " << where->second.mAddress << std::endl;
    return false;
  }
  return true;
}

bool qzGenericPassPipeline::DeclareOutputVariable(std::string name, std::string type, void* address,
                                                  qzGenericPassPipelineCompileContext* context) {
  if (!context) return false;
  if (!address) {
    logInvalidAddress(name, context);
    return false;
  }
  auto output = context->mOutputVariables.find(name);
  auto global = context->mGlobalVariables.find(name);
  if (output == context->mOutputVariables.end() && global == context->mGlobalVariables.end()) {
    context->mOutputVariables.emplace(name, Variable{type, address});
    return true;
  }
  const std::string& recorded =
      output != context->mOutputVariables.end() ? output->second.mType : global->second.mType;
  context->mLog += "The variable : " + name + " is already register with type : " + recorded + "\n";
  context->mSuccess = false;
  return false;
}

bool qzGenericPassPipeline::OverWriteOutputVariable(std::string name, std::string type, void* address,
                                                    qzGenericPassPipelineCompileContext* context) {
  if (!context) return false;
  if (!address) {
    logInvalidAddress(name, context);
    return false;
  }
  auto global = context->mGlobalVariables.find(name);
  if (global != context->mGlobalVariables.end()) {
    context->mLog += "The variable : " + name + " is already registered as a global variable with type : " +
                     global->second.mType + "\n";
    context->mSuccess = false;
    return false;
  }
  auto [output, added] = context->mOutputVariables.try_emplace(name, Variable{type, address});
  if (!added) output->second.mAddress = address;
  return true;
}

bool qzGenericPassPipeline::ResolveInputVariable(std::string name, std::string type, void** target,
                                                 qzGenericPassPipelineCompileContext* context, bool optional) {
  if (!context) return false;
  const Variable* variable = nullptr;
  if (auto output = context->mOutputVariables.find(name); output != context->mOutputVariables.end())
    variable = &output->second;
  else if (auto global = context->mGlobalVariables.find(name); global != context->mGlobalVariables.end())
    variable = &global->second;
  if (!variable) {
    if (!optional) {
      context->mLog += "The variable : " + name + " with type : " + type + " is not registered\n";
      context->mSuccess = false;
    }
    return false;
  }
  if (variable->mType != type) {
    context->mLog += "Type inconsistency, request " + type + " and got " + variable->mType + "\n";
    context->mSuccess = false;
    return false;
  }
  if (target) *target = variable->mAddress;
  return true;
}

// ------------------------------------------------------------------ drawing

void qzGenericPassPipeline::draw(qzGenericRenderingContext* context, bool flag) {
  Configuration* configuration = activeConfiguration();
  if (!configuration) return;
  if (context) context->mConfigurationName = configuration->mName;
  if (!configuration->mValid) return;
  const int level = mStatisticsCollector ? mStatisticsCollector->getInfoLevel() : 0;
  if (level != 2 && level != 3) {
    for (qzGenericPass* pass : configuration->mPasses)
      if (pass && pass->isEnabled()) pass->runFrame(context, flag, false);
    return;
  }
  for (qzGenericPass* pass : configuration->mPasses) {
    if (!pass) continue;
    float timeMs = -1.0f;
    if (pass->isEnabled()) {
      qzEngineStopwatch timer;
      timer.start();
      pass->runFrame(context, flag, level == 3);
      timer.stop();
      timeMs = float(timer.elapsedMs());
    }
    mStatisticsCollector->addPassStats(pass->getTypeName(), timeMs, pass->getStats());
  }
}

void qzGenericPassPipeline::clearPasses() {
  mConfigurations.clear();
  // Released one at a time from the front, so that a pass destroyed here
  // (its last reference) finds itself as the pass being released.
  while (!mPassSet.empty()) {
    qzGenericPass* pass = *mPassSet.begin();
    mDestroyingPass = pass;
    pass->finalize();
    mPassSet.erase(mPassSet.begin());
    // A pass that outlives this release must not point back at a pipeline
    // that may be gone when the pass is destroyed.
    if (pass->GetReferences() > 1 && pass->mPipeline == this) pass->mPipeline = nullptr;
    pass->DecrementReferences();
  }
  mDestroyingPass = nullptr;
}

qzGenericPass* qzGenericPassPipeline::getPassByApplicationName(const std::string& typeName,
                                                               const std::string& applicationName) const {
  for (qzGenericPass* pass : mPassSet)
    if (pass->getTypeName() == typeName && pass->getApplicationName() == applicationName) return pass;
  return nullptr;
}

void qzGenericPassPipeline::getActivePassInActiveConfiguration(const std::string& typeName,
                                                               std::vector<const qzGenericPass*>& passes) const {
  if (const Configuration* configuration = activeConfiguration())
    for (const qzGenericPass* pass : configuration->mPasses)
      if (pass && pass->isEnabled() && pass->getTypeName() == typeName) passes.push_back(pass);
}

void qzGenericPassPipeline::editActivePassInActiveConfiguration(const std::string& typeName,
                                                                std::vector<qzGenericPass*>& passes) const {
  if (const Configuration* configuration = activeConfiguration())
    for (qzGenericPass* pass : configuration->mPasses)
      if (pass && pass->isEnabled() && pass->getTypeName() == typeName) passes.push_back(pass);
}

std::vector<bool> qzGenericPassPipeline::getPassEnabledFlags() const {
  std::vector<bool> flags;
  const Configuration* configuration = activeConfiguration();
  if (!configuration || !configuration->mValid) return flags;
  for (auto it = configuration->mPasses.rbegin(); it != configuration->mPasses.rend(); ++it) {
    const qzGenericPass* pass = *it;
    if (!pass) continue;
    if (pass->IsDerived(qzGenericMetaPass::TYPE)) {
      if (const qzGenericPassPipeline* sub = static_cast<const qzGenericMetaPass*>(pass)->getSubPipeline()) {
        const std::vector<bool> subFlags = sub->getPassEnabledFlags();
        flags.insert(flags.end(), subFlags.begin(), subFlags.end());
      }
      continue;
    }
    flags.push_back(pass->isEnabled());
  }
  return flags;
}

void qzGenericPassPipeline::getAllVisibleSetProducers(std::vector<qzVisibleSetProducer*>& producers) {
  producers.clear();
  for (const Configuration& configuration : mConfigurations) {
    if (configuration.mName != mActiveConfiguration) continue;
    for (qzGenericPass* pass : configuration.mPasses)
      if (auto* producer = dynamic_cast<qzVisibleSetProducer*>(pass)) producers.push_back(producer);
  }
}

void qzGenericPassPipeline::clearAllVisibleSetProducers(bool releaseMemory) {
  for (const Configuration& configuration : mConfigurations)
    for (qzGenericPass* pass : configuration.mPasses)
      if (auto* producer = dynamic_cast<qzVisibleSetProducer*>(pass)) {
        producer->clear();
        if (releaseMemory) std::vector<qzRenderableSpatial*>().swap(producer->editVisibleSet());
      }
}

// ------------------------------------------------------------------ visible sets

qzVisibleSetProducer::qzVisibleSetProducer() : mLODPolicy(qzLODNode::GetBasePolicy()) {}
qzVisibleSetProducer::~qzVisibleSetProducer() = default;

void qzVisibleSetProducer::clear() { editVisibleSet().clear(); }

void qzVisibleSetProducer::copyVisibleSet(std::vector<qzRenderableSpatial*>& out, bool append) {
  const std::vector<qzRenderableSpatial*>& set = getVisibleSet();
  if (&out == &set) {
    if (append) {
      const std::vector<qzRenderableSpatial*> copy = set;
      out.insert(out.end(), copy.begin(), copy.end());
    }
    return;
  }
  if (append)
    out.insert(out.end(), set.begin(), set.end());
  else
    out = set;
}

bool qzVisibleSetProducer::removeVisibleItem(qzRenderableSpatial* item) {
  bool found = false;
  for (qzRenderableSpatial*& element : editVisibleSet())
    if (element == item) {
      element = nullptr;
      found = true;
    }
  return found;
}

} // namespace qz
