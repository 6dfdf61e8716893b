#include <qzSystem/qzTypeName.h>

#include <cxxabi.h>

#include <cstdlib>

namespace qz {

std::string qzRuntimeTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = "class ";
  name += (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return name;
}

} // namespace qz
