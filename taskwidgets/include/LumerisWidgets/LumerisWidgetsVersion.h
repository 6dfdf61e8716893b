#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace LumerisWidgets {

/// The version of the shared tool widgets library: 3.2.18.237 of June 2026.
/// The texts live as long as the program; the flags are ignored. Any thread
/// may call.
struct LUMERISWIDGETS_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace LumerisWidgets
