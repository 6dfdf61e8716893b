#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QString>

#include <functional>
#include <map>

class QIODevice;

namespace kal {

/// Reads "key;value" lines that give library materials their display
/// names. `names` maps a name to a library index; a line whose key is there
/// renames that entry (`rename` receives the index and the translated
/// value) and re-keys the map by the value, so a later line can rename it
/// again. Lines are read in pieces of at most 2046 bytes, decoded as UTF-8;
/// a piece without exactly one ';' or with an unknown key changes nothing.
/// Reads until the end of the device; false only when it is not readable.
KALKERNEL_EXPORT bool readMaterialDescriptions(QIODevice& device, std::map<QString, unsigned>& names,
                                               const std::function<void(unsigned, const QString&)>& rename);

} // namespace kal
