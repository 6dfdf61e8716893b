/*
 * Fills a caller's map with the facts held in the system information record, plus a power supply
 * reading taken afresh on each call. The Wmic tables are gathered on first request and shared by
 * later calls on the same record. The device list and the registry map are extended if already
 * there; the other entries are overwritten.
 */
#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include "qzPowerSupplyFolder.h"
#include "qzSystemInfoRecord.h"
#include <qzSystem/qzUnitPrefixFormat.h>

namespace qz {

namespace {

// The system-management tables a report lists, in query order. They come
// from a Windows-only service: here every table is present and has no rows.
const char* const kWmicTables[] = {"Win32_VideoController", "Win32_ComputerSystem",
                                   "Win32_OperatingSystem", "Win32_Processor",
                                   "Win32_DesktopMonitor"};

void gatherWmicMap(qzVariant::qzVariantMapImpl& map) {
  map.clear();
  for (const char* table : kWmicTables) map[table] = qzVariant(qzVariant::LIST);
}

// An entry of report that must hold a value of the given type, kept when it
// already does.
qzVariant& entryOfType(qzVariant::qzVariantMapImpl& report, const char* key, qzVariant::Type type) {
  // A missing key is created here and then given the wanted type. A value of another type is
  // discarded: a string under "Registry" becomes an empty map.
  qzVariant& entry = report[key];
  if (entry.getType() != type) entry = qzVariant(type);
  return entry;
}

} // namespace

const qzVariant::qzVariantMapImpl& qzSystemUtils::GetWmicInfo(bool anonymous) {
  impl::qzSystemInfoRecord& info = impl::editSystemInfoRecord();
  // Concurrent first callers wait until both maps are filled. The reference returned below points
  // into the record, so it ends with it at TerminateSystemUtils.
  std::call_once(info.mWmicGathered, [&info] {
    gatherWmicMap(info.mWmicAnonymous);
    gatherWmicMap(info.mWmicFull);
  });
  return anonymous ? info.mWmicAnonymous : info.mWmicFull;
}

void qzSystemUtils::GenerateHardwareReport(qzVariant::qzVariantMapImpl& report, bool anonymous) {
  report["CPU"] = qzVariant(GetCPUInfo().toVariantMap());
  report["RAM"] = qzVariant(impl::formatMemorySize(GetRamQuantityInBytes()) + "B");
  report["LogicalCore"] = qzVariant(static_cast<std::int64_t>(GetIdealThreadCount()));
  report["OS"] = qzVariant(GetOSInfo());

  qzVariant& devices = entryOfType(report, "DirectX Devices", qzVariant::LIST);
  for (const DirectXDeviceInfo& adapter : GetDirectXDevices())
    devices.editList().push_back(qzVariant(adapter.toVariantMap()));

  report["Wmic"] = qzVariant(GetWmicInfo(anonymous));

  qzVariant& registry = entryOfType(report, "Registry", qzVariant::MAP);
  registry.editMap()["LogPixels"] =
      GetRegistryValue("HKEY_LOCAL_MACHINE",
                       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontDPI", "LogPixels");

  const impl::qzPowerSupplyState power = impl::ReadPowerSupplyFolder(impl::kPowerSupplyFolder);
  // An unreadable folder gives an empty value, which keeps unknown apart from false. Otherwise
  // mACLineStatus 2 gives false even with a system battery.
  report["IsLaptop"] = power.mReadable
                           ? qzVariant(power.mStatus.mACLineStatus != 2 && power.mHasSystemBattery)
                           : qzVariant();

  report["thirdparty"] = qzVariant(GetThirdPartyLibVersionInfo());
}

} // namespace qz
