#include <qzMeshLib/qzDefaultHash.h>

#include <cstdint>
#include <cstring>

unsigned int tDefaultHash<unsigned int>::hash(unsigned int const& key) {
  unsigned char bytes[4];
  std::memcpy(bytes, &key, sizeof(bytes));
  std::uint32_t x[4];
  for (int k = 0; k < 4; ++k) x[k] = 0xBADFACE1u + std::uint32_t(bytes[k]) * 0xDEADBEEFu;
  std::uint32_t h = x[0] ^ (x[0] >> 13);
  for (int k = 1; k < 4; ++k) h ^= (((x[k] >> 8) ^ h) >> 5) ^ x[k];
  return h ^ (h >> 5);
}
