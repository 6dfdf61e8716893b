/*
 * Writes the bill of materials of an exported scene as XML or CSV, with the options deciding the
 * format before the path's ending does. Both save methods end in one write function, which takes
 * the single root of the objects and walks it with a callback and an untyped pointer to that
 * callback's state. XML needs one walk; CSV needs two, the first to gather the column names and
 * the second to write rows against them. The writing callbacks return 0 once their writer reports
 * an error.
 */
#include <LumerisPlugin/BomDriver.h>

#include <LumerisPlugin/BomRecords.h>
#include <LumerisPlugin/ExportSceneTraversal.h>
#include <LumerisPlugin/ExportTmpMetadata.h>
#include <LumerisPlugin/qzQIoDevice.h>

#include "ExportMetadataIds.h"

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <QTextStream>
#include <QXmlStreamWriter>

#include <fstream>
#include <set>

namespace kv::client {

namespace {

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
// The match is case-sensitive.
bool endsWith(const std::string& text, const char* suffix) {
  const std::string tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), int(text.size())); }

/// Text that XML 1.0 can carry: every character outside its Char production
/// (controls but tab, line feed and carriage return, lone surrogates,
/// U+FFFE and U+FFFF) becomes U+FFFD.
QString xmlText(const std::string& utf8) {
  QString text = fromUtf8(utf8);
  for (int i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    // A valid pair, such as D83D DE00, is stepped over as two units. A lone half falls through to
    // the test below and is replaced, since D800 to DFFF lies between its two ranges.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      ++i;
      continue;
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
    if (!allowed) text[i] = QChar(QChar::ReplacementCharacter);
  }
  return text;
}

/// What both formats read on a node that gives an entry.
struct Entry {
  // Borrowed from the node, so an entry must not outlive the node's metadata.
  const qz::qzSemanticMetaData* attributes = nullptr;
  std::uint32_t count = 1;
  bool leaf = false;
};

/// False for a node that gives no entry: not representative, or without
/// semantic metadata.
bool readEntry(const qz::qzSpatial& node, bool representative, Entry& entry) {
  if (!representative) return false;
  // The static cast relies on the type id: what is stored under it must be of this class.
  entry.attributes = static_cast<const qz::qzSemanticMetaData*>(
      node.getMetadata(kSemanticMetadataTypeId).get());
  if (!entry.attributes) return false;
  const auto* instance =
      static_cast<const qz::qzInstanceMetaData*>(node.getMetadata(kInstanceMetadataTypeId).get());
  // Without instance metadata or a definition id the node counts as one instance.
  entry.count = instance && instance->getInstanceDefId() ? instance->getInstanceDefId()->getInstanceCount() : 1;
  const ExportTmpMetadata* link = ExportTmpMetadata::find(node);
  // A node without a link or part record is reported as a node, not a leaf.
  entry.leaf = link && link->partRecord && link->partRecord->hasGeometry;
  return true;
}

// The element is closed before returning, so items are siblings under the root element and do not
// nest as the scene does. A node without an entry returns 1, as a written one does.
int writeXmlItem(qz::qzSpatial* node, void* userData, bool representative) {
  Entry entry;
  if (!readEntry(*node, representative, entry)) return 1;
  auto& writer = *static_cast<QXmlStreamWriter*>(userData);
  writer.writeStartElement(QStringLiteral("item"));
  writer.writeAttribute(QStringLiteral("id"), xmlText(node->GetName()));
  // The count goes under one name only: a leaf with three instances gets nb_leaf_instances="3" and
  // no nb_node_instances.
  writer.writeAttribute(entry.leaf ? QStringLiteral("nb_leaf_instances") : QStringLiteral("nb_node_instances"),
                        QString::number(entry.count));
  for (const auto& [key, value] : *entry.attributes) {
    writer.writeStartElement(QStringLiteral("value"));
    writer.writeAttribute(QStringLiteral("name"), xmlText(key));
    writer.writeCDATA(xmlText(value.toString()));
    writer.writeEndElement();
  }
  writer.writeEndElement();
  return writer.hasError() ? 0 : 1;
}

// Applies the same two conditions as readEntry, so every attribute of a later row finds its
// column. The set drops duplicates and fixes a sorted column order.
int collectCsvColumns(qz::qzSpatial* node, void* userData, bool representative) {
  // Only the attributes count here: the rest of an entry is left unread.
  const auto* attributes = representative ? static_cast<const qz::qzSemanticMetaData*>(
                                                node->getMetadata(kSemanticMetadataTypeId).get())
                                          : nullptr;
  if (attributes) {
    auto& columns = *static_cast<std::set<std::string>*>(userData);
    for (const auto& attribute : *attributes) columns.insert(attribute.first);
  }
  return 1;
}

/// A field's text with its quotes doubled.
QString escapedCsv(const std::string& text) {
  QString field = fromUtf8(text);
  if (field.contains(QLatin1Char('"'))) field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return field;
}

/// The text as a quoted field, straight into the stream.
void writeQuoted(QTextStream& out, const std::string& text) {
  out << QLatin1Char('"') << escapedCsv(text) << QLatin1Char('"');
}

// Points at locals of writeCsv. The columns must stay unchanged between the header and the last
// row, or fields and headings no longer line up.
struct CsvRows {
  QTextStream* stream;
  const std::set<std::string>* columns;
  QChar separator;
};

int writeCsvRow(qz::qzSpatial* node, void* userData, bool representative) {
  Entry entry;
  if (!readEntry(*node, representative, entry)) return 1;
  const auto& rows = *static_cast<CsvRows*>(userData);
  QTextStream& out = *rows.stream;
  writeQuoted(out, node->GetName());
  // Both count columns are filled, one of them with 0: with a comma, a node of three instances
  // gives 3,0 and a leaf of three gives 0,3.
  out << rows.separator << (entry.leaf ? 0u : entry.count) << rows.separator
      << (entry.leaf ? entry.count : 0u);
  const qz::qzSemanticMetaData::tMap& attributes = entry.attributes->get();
  for (const std::string& column : *rows.columns) {
    // The separator is written before the lookup, so a missing attribute leaves an empty field.
    // With columns a, b, c and no b, the row ends in "1",,"3".
    out << rows.separator;
    const auto found = attributes.find(column);
    if (found != attributes.end()) writeQuoted(out, found->second.toString());
  }
  out << '\n';
  return out.status() == QTextStream::Ok ? 1 : 0;
}

} // namespace

BomDriver::BomDriver() : ExportSceneDriver({"xml", "csv"}) {}

BomDriver::~BomDriver() = default;

// Only the presence of an option key counts, not its value. An option beats the ending: "csv" with
// a path ending in .xml gives comma-separated CSV.
int BomDriver::selectFormat(const qz::qzVariant::qzVariantMapImpl& options, const std::string& path) {
  if (options.contains("csvfr")) return CsvSemicolon;
  if (options.contains("csv")) return CsvComma;
  if (options.contains("xml")) return Xml;
  if (endsWith(path, ".csv")) return CsvComma;
  if (endsWith(path, ".xml")) return Xml;
  return None;
}

QString BomDriver::quoteCsv(const std::string& text) {
  return QLatin1Char('"') + escapedCsv(text) + QLatin1Char('"');
}

bool BomDriver::saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                           const qz::qzVariant::qzVariantMapImpl& options, bool) const {
  // There is no path to judge by here, so without a format option the write returns false.
  return write(objects, device, notifier, selectFormat(options, std::string()));
}

bool BomDriver::saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                           const qz::qzVariant::qzVariantMapImpl& options, bool) const {
  // Binary mode keeps the line ends exactly as the writers produce them on every platform.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  bool written = false;
  {
    // The inner scope ends the proxy's life before the stream under it is closed.
    qz::qzIoDeviceStdStreamProxy device(nullptr, &file);
    written = write(objects, device, notifier, selectFormat(options, path));
  }
  // What the stream still buffers reaches the disk here: a full disk fails.
  file.close();
  return written && !file.fail();
}

bool BomDriver::write(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                      int format) {
  qz::qzSpatial* root = singleSpatial(objects);
  if (!root) return false;
  switch (format) {
  case Xml:
    return writeXml(root, device, notifier);
  case CsvComma:
    return writeCsv(root, device, notifier, QLatin1Char(','));
  case CsvSemicolon:
    return writeCsv(root, device, notifier, QLatin1Char(';'));
  default:
    return false;
  }
}

bool BomDriver::writeXml(qz::qzSpatial* root, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier) {
  qzQIoDevice output(&device);
  if (!output.open(QIODevice::WriteOnly)) return false;
  QXmlStreamWriter writer(&output);
  writer.setCodec("UTF-8");
  writer.setAutoFormatting(false);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("bom"));
  // When the walk returns false the closing tags are not written, so the device may hold an
  // incomplete document.
  if (!traverseExportScene(root, notifier, &writeXmlItem, &writer)) return false;
  writer.writeEndElement();
  writer.writeEndDocument();
  return !writer.hasError();
}

bool BomDriver::writeCsv(qz::qzSpatial* root, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                         QChar separator) {
  std::set<std::string> columns;
  // Runs before the output is opened, so a failure here leaves the device without a byte written.
  if (!traverseExportScene(root, notifier, &collectCsvColumns, &columns)) return false;
  qzQIoDevice output(&device);
  if (!output.open(QIODevice::WriteOnly)) return false;
  // Declared after the output device, so it is destroyed first and its last flush still has a live
  // device.
  QTextStream stream(&output);
  stream.setCodec("UTF-8");
  // Must be set before the first text goes out. The mark lets spreadsheet programs recognise the
  // file as UTF-8.
  stream.setGenerateByteOrderMark(true);
  stream << "id" << separator << "nb_node_instances" << separator << "nb_leaf_instances";
  for (const std::string& column : columns) stream << separator << quoteCsv(column);
  stream << '\n';
  CsvRows rows{&stream, &columns, separator};
  const bool walked = traverseExportScene(root, notifier, &writeCsvRow, &rows);
  // The stream buffers text, so a refused write may only show in the status after this flush.
  stream.flush();
  return walked && stream.status() == QTextStream::Ok;
}

} // namespace kv::client
