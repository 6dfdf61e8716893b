#pragma once

// A lighting composer outside a pipeline, for the composer's tests and
// benchmark: the caller's lighting data, and frame buffers described the way
// a deriving pass would (accumulation colour of the given format over a
// depth-stencil texture, positions in RGB32F), their textures held.

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzOpenGLPassLightingComposer.h>

#include <GL/glew.h>

#include <vector>

namespace qztest {

class Composer : public qz::qzOpenGLPassLightingComposer {
public:
  Composer() : qz::qzOpenGLPassLightingComposer("composer") {}
  void run() override {}
  void setSources(const std::vector<qz::LightingDataSource>& sources) {
    editLightingData().computeShaderCodeFromLightingData(sources);
  }
  /// False when a frame buffer cannot be completed.
  bool describeBuffers(int width, int height, GLenum accumulationFormat) {
    qz::FBODescriptor accumulation(width, height);
    qz::FBOColorDescriptor color(qz::TM_DYNAMIC, true, accumulationFormat, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST,
                                 0);
    color.lockName = "COMPOSER_ACCUMULATION";
    accumulation.editColorDescriptors().push_back(color);
    qz::FBOColorDescriptor depth(qz::TM_DYNAMIC, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                 GL_NEAREST, GL_NEAREST, 0);
    depth.lockName = "COMPOSER_DEPTH";
    accumulation.setDepthDescriptor(depth);
    getAccumLightingFBO()->setDescriptor(accumulation);

    qz::FBODescriptor positions(width, height);
    qz::FBOColorDescriptor position(qz::TM_STATIC, true, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    position.lockName = "COMPOSER_POSITIONS";
    positions.editColorDescriptors().push_back(position);
    positions.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                        GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    getConvertedPositionsFBO()->setDescriptor(positions);
    return getAccumLightingFBO()->lockTextures() && getConvertedPositionsFBO()->lockTextures();
  }
  /// Gives the held textures back.
  void releaseBuffers() {
    getConvertedPositionsFBO()->releaseTextures();
    getAccumLightingFBO()->releaseTextures();
  }
};

} // namespace qztest
