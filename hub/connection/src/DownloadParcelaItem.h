#pragma once

#include "NetworkStackItem.h"

#include <string>

namespace kv {

/// The packed-build download of one build, opened in the browser.
class DownloadParcelaItem : public NetworkStackItem {
public:
  DownloadParcelaItem() : NetworkStackItem(DownloadParcela) {}
  std::string mBuildId;
};

} // namespace kv
