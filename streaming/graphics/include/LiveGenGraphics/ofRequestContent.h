#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

namespace ofLoader {

/// The polymorphic base of what a streaming request carries; a request owns
/// its content and deletes it through this base.
class LIVEGENGRAPHICS_EXPORT RequestContent {
public:
  RequestContent() = default;
  virtual ~RequestContent();
  RequestContent(const RequestContent&) = default;
  RequestContent& operator=(const RequestContent&) = default;
};

} // namespace ofLoader
