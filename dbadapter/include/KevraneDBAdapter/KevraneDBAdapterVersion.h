#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace KevraneDBAdapter {

/// The version of the database adapter library: 3.2.18.237 of June 2026.
/// The texts live as long as the program; the flags are ignored. Any thread
/// may call.
struct KEVRANEDBADAPTER_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace KevraneDBAdapter
