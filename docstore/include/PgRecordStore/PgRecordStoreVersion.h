#pragma once

#include <PgRecordStore/PgRecordStoreExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace PgRecordStore {

/// The version of the document-store library: 3.2.18.237 of June 2026. The
/// texts live as long as the program; the flags are ignored. Any thread may call.
struct PGRECORDSTORE_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace PgRecordStore
