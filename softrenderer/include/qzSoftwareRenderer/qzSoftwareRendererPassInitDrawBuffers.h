#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sr {
class srDrawBufferClearing;
}

namespace qz {

/// Sizes and clears the draw and colour buffers, picks the sub-pixel offset.
/// The clears run on the context's number of threads.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassInitDrawBuffers : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassInitDrawBuffers(const std::string& name);
  ~qzSoftwareRendererPassInitDrawBuffers() override;
  void run() override;

  /// The sample position inside a pixel for frame n of m; (0.5, 0.5) is the
  /// centre, used for frame 0 and for n >= m.
  static Wm4::Vector2<float> computeSubPixelOffset(std::uint32_t n, std::uint32_t m);

private:
  std::unique_ptr<sr::srDrawBufferClearing> clearing;
};

} // namespace qz
