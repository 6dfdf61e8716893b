/*
 * Gives the document iterator interface its defaulted destructor, defined outside the class.
 */
#include <DaemonRelayCore/BuildDocumentsIteratorInterface.h>

namespace kv::server {

BuildDocumentsIteratorInterface::~BuildDocumentsIteratorInterface() = default;

} // namespace kv::server
