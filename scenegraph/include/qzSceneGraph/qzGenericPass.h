#pragma once

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>
#include <vector>

namespace qz {

class qzGenericPassPipeline;
class qzGenericPassPipelineCompileContext;
class qzGenericRenderingContext;

/// The base of every render pass: it declares the pipeline variables it
/// reads (inputs) and publishes (outputs), is initialised once, compiled with
/// each compilation of a configuration that holds it, and run once per
/// frame. Reference counted; its pipeline holds a reference while it is
/// registered. Destroying a pass outside its pipeline's release warns on
/// standard error. Engine thread (or the threaded pipeline's worker).
class QZSCENEGRAPH_EXPORT qzGenericPass : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;

  struct InputPipelineObject {
    std::string mName;
    std::string mType;
    /// Receives the resolved address.
    void** mTarget = nullptr;
    bool mOptional = false;
  };
  struct OutputPipelineObject {
    std::string mName;
    std::string mType;
    void* mAddress = nullptr;
    bool mOverwrite = false;
  };

  explicit qzGenericPass(const std::string& applicationName);
  ~qzGenericPass() override;
  const qzRtti& GetType() const override;

  virtual std::string getStats() const;
  virtual void setCurrentContext(qzGenericRenderingContext* context) = 0;
  virtual void run() = 0;

  void addInputPipelineObject(const InputPipelineObject& input) { mInputs.push_back(input); }
  void addOutputPipelineObject(const OutputPipelineObject& output) { mOutputs.push_back(output); }

  /// The most derived class's name ("class qz::..."), one fixed text per class.
  std::string getTypeName() const;
  const std::string& getApplicationName() const { return mApplicationName; }
  bool isEnabled() const { return mEnabled; }
  void setEnabled(bool enabled) { mEnabled = enabled; }
  bool isInitialized() const { return mInitialized; }
  qzGenericPassPipeline* getPipeline() const { return mPipeline; }

protected:
  virtual void initializeImplementation();
  virtual void begin(bool flag);
  virtual void finalize();
  /// detailed: statistics level 3.
  virtual void end(bool flag, bool detailed, bool unused);
  virtual void inOutVariableResolution(qzGenericPassPipelineCompileContext* context);

  /// Resolves the declared inputs, then declares the outputs.
  void additionalInOutVariableResolution(qzGenericPassPipelineCompileContext* context);
  /// Runs initializeImplementation once in the life of the pass.
  void initializePass();

private:
  friend class qzGenericPassPipeline;
  friend class qzGenericThreadedPassPipeline;
  friend class qzGenericMetaPass;

  virtual void compilePass(qzGenericPassPipelineCompileContext* context);
  void setPipeline(qzGenericPassPipeline* pipeline);
  /// One frame's calls on the pass.
  void runFrame(qzGenericRenderingContext* context, bool flag, bool detailed);

  qzGenericPassPipeline* mPipeline = nullptr;
  std::string mApplicationName;
  std::vector<InputPipelineObject> mInputs;
  std::vector<OutputPipelineObject> mOutputs;
  bool mEnabled = true;
  bool mInitialized = false;
  mutable std::string mTypeName;
};

/// A pass that runs a whole sub-pipeline, by default owned and compiled with
/// the parent's variables visible. Concrete meta passes call
/// drawWithSubPipeline from their run.
class QZSCENEGRAPH_EXPORT qzGenericMetaPass : public qzGenericPass {
public:
  static const qzRtti TYPE;

  explicit qzGenericMetaPass(const std::string& applicationName);
  ~qzGenericMetaPass() override;
  // A copy would share the owned sub-pipeline, and both would delete it.
  qzGenericMetaPass(const qzGenericMetaPass&) = delete;
  qzGenericMetaPass& operator=(const qzGenericMetaPass&) = delete;
  const qzRtti& GetType() const override;

  /// Deletes the previous owned sub-pipeline unless it is the one given.
  virtual void setSubPipeline(qzGenericPassPipeline* pipeline, bool owns);
  qzGenericPassPipeline* getSubPipeline() const { return mSubPipeline; }
  void useParentContext(bool use) { mUseParentContext = use; }

protected:
  virtual void declareGlobalVariableForSubPipeline(qzGenericPassPipeline* pipeline,
                                                   qzGenericPassPipelineCompileContext* context);
  void drawWithSubPipeline(qzGenericRenderingContext* context);

private:
  void compilePass(qzGenericPassPipelineCompileContext* context) override;

  qzGenericPassPipeline* mSubPipeline = nullptr;
  bool mOwnsSubPipeline = true;
  bool mUseParentContext = true;
};

} // namespace qz
