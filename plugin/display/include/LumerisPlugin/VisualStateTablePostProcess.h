#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPass.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGBA.h>

#include <string>
#include <vector>

namespace of {
class ofVisualStateTable;
}
namespace qz {
class FBODescriptor;
class FrameBufferObject;
class qzShader;
} // namespace qz

namespace kv::client::FX {

/// Tints the selected instances with the pulsing highlight colour, borders
/// the selection and, with the outline on, darkens the edges between
/// instances; reads the lit "OUT_TEXTURE", the G-buffer's ids, the
/// reconstructed depth and the visual-state table, and publishes its result
/// as "OUT_TEXTURE". With a G-buffer depth in the pipeline it shades only the
/// pixels where something was drawn (elsewhere the output keeps its cleared
/// colour: the blend shows the background there). With the outline off and
/// no instance selected in the table it draws nothing: the lit image stays
/// "OUT_TEXTURE", which is what the program would give. The program is rebuilt
/// only when its inputs' layout or the outline changes. GL thread only,
/// inside the engine's draw; the table is the display's, not owned.
class LUMERISPLUGIN_EXPORT VisualStateTablePostProcess : public qz::qzOpenGLPass {
public:
  /// The highlight before pulsing: (239, 214, 71) / 255.
  static const Wm4::ColorRGBA kSelectionColor;
  /// The selection border; its blue is above 1 on purpose.
  static const Wm4::ColorRGBA kOutlineColor;
  /// The pulse factor at a time in milliseconds: |cos(t / 1000)| + 0.3.
  static double PulseFactor(double timeMs);
  /// The time used when the highlight does not pulse: factor 0.8.
  static double SteadyTimeMs();

  VisualStateTablePostProcess(const std::string& name, of::ofVisualStateTable* table);
  ~VisualStateTablePostProcess() override;
  VisualStateTablePostProcess(const VisualStateTablePostProcess&) = delete;
  VisualStateTablePostProcess& operator=(const VisualStateTablePostProcess&) = delete;

  of::ofVisualStateTable* getVisualStateTable() const { return mTable; }
  /// Edge darkening; the program is made again at the next frame.
  void setOutline(bool on);
  bool isOutline() const { return mOutline; }
  /// The screenshot's supersampling factor (border and edges scale with it).
  void setOutlineWidthPx(float width) { mOutlineWidthPx = width; }
  float getOutlineWidthPx() const { return mOutlineWidthPx; }
  void setOutlineLimit(float limit) { mOutlineLimit = limit; }
  float getOutlineLimit() const { return mOutlineLimit; }
  /// Screenshots draw the highlight steady.
  void setPulseOff(bool off) { mPulseOff = off; }
  bool isPulseOff() const { return mPulseOff; }
  /// The selection colour of the last frame, pulse applied.
  const Wm4::ColorRGBA& getLastSelectionColor() const { return mLastSelectionColor; }
  /// Whether the last frame ran the program (false: nothing to tint).
  bool shadedLastFrame() const { return mShadedLastFrame; }
  qz::qzShader* getProgram() const { return mProgram; }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer.get(); }
  /// How many times the program was looked up or made.
  unsigned getProgramBuildCount() const { return mProgramBuilds; }

  void begin(bool flag) override;
  void run() override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  qz::qzShader* mProgram = nullptr;
  qz::qzLightingDataHelper mLightingData{true};
  qz::qzPointer<qz::FrameBufferObject> mFrameBuffer;
  std::vector<qz::LightingDataSource> mSources;
  const qz::FBODescriptor* mGBufferDescriptor = nullptr;
  of::ofVisualStateTable* mTable = nullptr;
  float mOutlineLimit = 10000.0f;
  float mOutlineWidthPx = 1.0f;
  bool mOutline = false;
  bool mProgramDirty = true;
  // The target's depth is the G-buffer's: drawn pixels only, never cleared.
  bool mOnDrawnPixels = false;
  bool mShadedLastFrame = false;
  bool mPulseOff = false;
  const bool* mPulseAllowed = nullptr;
  Wm4::ColorRGBA mLastSelectionColor;
  unsigned mProgramBuilds = 0;
};

} // namespace kv::client::FX
