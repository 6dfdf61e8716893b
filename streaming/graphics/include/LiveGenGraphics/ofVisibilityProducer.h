/*
 * Abstract source of a visibility that a caller can poll for, read by reference and clear
 * separately.
 */
#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofVisibility.h>

namespace ofLoader {

/// Implemented by the display's occlusion managers.
class LIVEGENGRAPHICS_EXPORT VisibilityProducer {
public:
  virtual ~VisibilityProducer();
  virtual bool hasNewVisibility() const = 0;
  // Being a reference, the result must be copied to outlive the producer.
  virtual const Visibility& getVisibility() const = 0;
  virtual void clearNewVisibility() = 0;
  virtual bool onNewDMU() = 0;
};

} // namespace ofLoader
