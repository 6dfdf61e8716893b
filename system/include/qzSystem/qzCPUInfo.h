#pragma once

#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qz {

/// What the processor is and which instruction-set extensions code may use,
/// read with CPUID (and XGETBV for the registers the operating system saves)
/// when the object is built. The library keeps one, built at initialisation,
/// reached through qzSystemUtils::GetCPUInfo; building another is cheap.
/// A built object is a plain value: const members may be called from any
/// thread.
class QZSYSTEM_EXPORT qzSystemUtils::CPUInfo {
public:
  enum InstructionSet : std::int32_t {
    Unknown = 0,
    BMI1 = 1,
    BMI2 = 2,
    ABM = 3,
    TBM = 4,
    POPCNT = 5,
    LZCNT = 6,
    RDRAND = 7,
    RDSEED = 8,
    MMX = 9,
    SSE = 10,
    SSE2 = 11,
    SSE3 = 12,
    SSSE3 = 13,
    SSE4_1 = 14,
    SSE4_2 = 15,
    SSE4a = 16,
    XOP = 17,
    F16C = 18,
    AVX = 19,
    AVX2 = 20,
    FMA3 = 21,
    AVX512F = 22,
    AVX512PF = 23,
    AVX512ER = 24,
    AVX512CD = 25,
    AES = 26,
    SHA = 27
  };

  /// Reads the processor at once.
  CPUInfo();

  bool isInstructionSetAvailable(InstructionSet set) const;
  bool isRunningOnVirtualMachine() const { return mIsHypervisor; }

  /// Empties both texts and both sets; the hypervisor and hyper-threading
  /// flags stay.
  void clearCPUInfos();

  /// "vendor", "brand", "ishypervisor", "ishyperthreaded", and the display
  /// names of the usable and of the disabled extensions as text-sorted
  /// string lists "instructionsets" and "disabledinstructionsets".
  qzVariant::qzVariantMapImpl toVariantMap() const;

  /// The display name ("SSE4.1" for SSE4_1); "Unkown enum" for a value
  /// outside the enumeration.
  static std::string InstructionSetToString(InstructionSet set);

  std::string mVendor;
  std::string mBrand;
  std::set<InstructionSet> mInstructionSets;
  /// Extensions the processor has but the operating system does not enable.
  std::set<InstructionSet> mDisabledInstructionSets;
  bool mIsHypervisor;
  bool mIsHyperThreaded;

protected:
  struct tRegisters {
    std::uint32_t mEax = 0;
    std::uint32_t mEbx = 0;
    std::uint32_t mEcx = 0;
    std::uint32_t mEdx = 0;
  };

  /// Decodes CPUID leaves already executed: standard leaves from 0 up,
  /// extended leaves from 0x80000000 up, and the XCR0 register (read only
  /// when the processor reports OSXSAVE). The default constructor feeds it
  /// the real processor; tests feed it processors that are not this one.
  CPUInfo(const std::vector<tRegisters>& standardLeaves,
          const std::vector<tRegisters>& extendedLeaves, std::uint64_t xcr0);

private:
  void decode(const std::vector<tRegisters>& standardLeaves,
              const std::vector<tRegisters>& extendedLeaves, std::uint64_t xcr0);
};

} // namespace qz
