#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

namespace ofLoader {

class RequestContentProcessedVisibilityInfo;

/// What a processed-visibility request reports to on the GUI thread: the
/// request client derives from it.
class LIVEGENGRAPHICS_EXPORT ProcessedVisibilityReceiver {
public:
  virtual ~ProcessedVisibilityReceiver();
  virtual void setLastProcessedInfo(const RequestContentProcessedVisibilityInfo& info) = 0;
};

} // namespace ofLoader
