#include <TaskCore/IdVectors.h>

namespace kv {

// Out of line so that the type records and tables of the id lists live in
// this library, one copy for every caller.
tGIIDVector::~tGIIDVector() = default;
tPIIDVector::~tPIIDVector() = default;
tPIDVector::~tPIDVector() = default;
tIMDIDVector::~tIMDIDVector() = default;
tPICIDVector::~tPICIDVector() = default;

} // namespace kv
