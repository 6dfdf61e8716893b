#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>

namespace kv {

/// The machine's figures that the plug-in's settings bounds follow: the
/// ideal thread count (Qt's) and the installed RAM (qzSystem's). A figure
/// set here replaces the machine's one until it is set back to 0, so that
/// tests can play a 2-thread or a 1 GiB machine. Any thread.
class LUMERISPLUGIN_EXPORT HostResources {
public:
  HostResources() = delete;

  /// The hardware threads, at least 1.
  static int getIdealThreadCount();
  /// The installed physical memory in bytes.
  static std::int64_t getInstalledRamBytes();

  /// 0 gives the machine's figure back.
  static void setIdealThreadCount(int count);
  static void setInstalledRamBytes(std::int64_t bytes);
};

} // namespace kv
