#pragma once

#include <LumerisPlugin/ExportSceneDriver.h>

#include <QString>

#include <string>

namespace kv::client {

/// The bill-of-materials driver of exports (save extensions "xml" and
/// "csv"): one entry per instance definition of an exported product
/// structure, with its instance count and the attributes the customisation
/// script gave its part (the node's semantic metadata).
///
/// XML: `<bom>` with one `<item id=… nb_leaf_instances|nb_node_instances=…>`
/// per entry and one `<value name=…>` CDATA per attribute; characters that
/// XML 1.0 forbids are written as U+FFFD. CSV: UTF-8 with a byte-order mark,
/// line feeds, RFC 4180 quoting, one column per attribute key (byte order).
/// A save fails when the device fails under the writer; what was written
/// stays. Saves may run on any thread.
class LUMERISPLUGIN_EXPORT BomDriver : public ExportSceneDriver {
public:
  enum Format { None = 0, Xml = 1, CsvComma = 2, CsvSemicolon = 3 };

  BomDriver();
  ~BomDriver() override;

  /// The format from the options and the options alone.
  bool saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// The format from the options, else from the file name's suffix. The
  /// file is truncated; false when it cannot be opened.
  bool saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;

  /// Options "csvfr", "csv", "xml" in that order, then a path ending in
  /// ".csv" or ".xml" (case-sensitive); None otherwise.
  static int selectFormat(const qz::qzVariant::qzVariantMapImpl& options, const std::string& path);
  /// The text between double quotes, its quotes doubled.
  static QString quoteCsv(const std::string& text);

private:
  static bool write(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                    int format);
  static bool writeXml(qz::qzSpatial* root, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier);
  static bool writeCsv(qz::qzSpatial* root, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                       QChar separator);
};

} // namespace kv::client
