#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <string>

namespace kv::kvimpl {

/// The quoted identifier of a data session's schema: "UserData_" and the
/// session id between double quotes, a double quote inside doubled, so that
/// no session id can change what a statement does.
KEVRANEDBADAPTER_EXPORT std::string QuoteSessionSchemaName(const std::string& sessionId);

} // namespace kv::kvimpl
