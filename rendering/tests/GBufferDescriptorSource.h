#pragma once

// A stand-in for the G-buffer pass's published descriptor, for passes that
// read "GBufferDescriptor" in tests and benchmarks.

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzOpenGLPass.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

#include <string>
#include <vector>

namespace qztest {

/// Publishes "GBufferDescriptor" with one RGBA16F colour attachment per
/// name given, published under that name, as the G-buffer pass would.
class GBufferDescriptorSource : public qz::qzOpenGLPass {
public:
  explicit GBufferDescriptorSource(const std::vector<std::string>& names) : qz::qzOpenGLPass("descriptor") {
    for (const std::string& name : names) {
      qz::FBOColorDescriptor color(qz::TM_DYNAMIC, true, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
      color.lockName = name;
      mDescriptor.editColorDescriptors().push_back(color);
    }
  }
  void run() override {}
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    qz::qzGenericPassPipeline::DeclareOutputVariable("GBufferDescriptor", "qzFBODescriptor*", &mDescriptor, context);
  }
  qz::FBODescriptor mDescriptor;
};

} // namespace qztest
