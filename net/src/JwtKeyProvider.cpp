/*
 * Gives the key provider interface its defaulted destructor, defined out of line.
 */
#include <HttpKit/JwtKeyProvider.h>

namespace qz::jwt {

KeyProvider::~KeyProvider() = default;

} // namespace qz::jwt
