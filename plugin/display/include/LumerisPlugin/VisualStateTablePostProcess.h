#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace of {
class ofVisualStateTable;
}

namespace kv::client::FX {

/// Highlights, outlines and edges the items by their visual state.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT VisualStateTablePostProcess : public qz::qzOpenGLPass {
public:
  VisualStateTablePostProcess(const std::string& name, of::ofVisualStateTable* table);
  ~VisualStateTablePostProcess() override;
  VisualStateTablePostProcess(const VisualStateTablePostProcess&) = delete;
  VisualStateTablePostProcess& operator=(const VisualStateTablePostProcess&) = delete;

  of::ofVisualStateTable* getVisualStateTable() const { return mTable; }
  /// The screenshot pipeline draws the highlight steady, without the pulse.
  void setHighlightPulseEnabled(bool enabled) { mHighlightPulse = enabled; }
  bool isHighlightPulseEnabled() const { return mHighlightPulse; }

  void run() override;

private:
  of::ofVisualStateTable* mTable = nullptr;
  bool mHighlightPulse = true;
};

} // namespace kv::client::FX
