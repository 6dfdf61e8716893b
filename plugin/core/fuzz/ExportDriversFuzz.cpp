// The metadata the customisation script gives parts is outside input: with
// any names, keys and values, each export driver writes a file that its
// format's reader accepts, or fails the save.
#include <LumerisPlugin/BomDriver.h>
#include <LumerisPlugin/BomRecords.h>
#include <LumerisPlugin/ExportTmpMetadata.h>
#include <LumerisPlugin/JsonDriver.h>

#include <JsonKit/Json2Variant.h>
#include <TaskCore/HierarchyExportResult.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

/// The fields of the input, split at NUL bytes.
std::vector<std::string> fieldsOf(const std::uint8_t* data, std::size_t size) {
  // Starting with one empty field means the result is never empty, so `fields.back()` is valid
  // even for a zero-length input. The bytes "a", NUL, NUL, "b" give three fields, the middle one
  // empty.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      fields.emplace_back();
    else
      fields.back().push_back(char(data[i]));
  }
  return fields;
}

/// Every record of an RFC 4180 text holds as many fields as the first.
bool isRectangularCsv(const std::string& text, char separator) {
  // The text must open with the UTF-8 byte order mark; a shorter text compares unequal and is
  // refused here.
  const std::string bom = "\xEF\xBB\xBF";
  if (text.compare(0, bom.size(), bom) != 0) return false;
  std::size_t expected = 0, fields = 1;
  bool quoted = false, first = true;
  for (std::size_t i = bom.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote: skipping its second half keeps the
      // quoted state. Separators and newlines in that state are data and are not counted.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      ++fields;
    } else if (c == '\n') {
      // The first record sets the width: "a,b" followed by a newline makes `expected` 2, and a
      // later record of 1 or 3 fields fails.
      if (first) expected = fields;
      if (fields != expected) return false;
      first = false;
      fields = 1;
    }
  }
  // Fields are compared only at a newline, so a last record without one would go unchecked; hence
  // the text must end with it, outside quotes.
  return !quoted && !text.empty() && text.back() == '\n';
}

bool isWellFormedXml(const std::string& text) {
  QXmlStreamReader reader(QByteArray::fromStdString(text));
  while (!reader.atEnd()) reader.readNext();
  // `atEnd()` also turns true on a parse error, so the loop ends on malformed text and only
  // `hasError()` tells the two endings apart.
  return !reader.hasError();
}

std::string save(const qz::qzCoreMeshDriver& driver, qz::qzNode* root, const qz::qzVariant::qzVariantMapImpl& options,
                 bool& saved) {
  std::string text;
  qz::qzIoDeviceByteContainer<std::string> device(text);
  saved = driver.saveMeshes({qz::qzPointer<qz::qzObject>(root)}, device, nullptr, options, false);
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<std::string> fields = fieldsOf(data, size);

  // A root holding one node per four fields: name, key, value and source
  // model path of its part; the name's first byte picks leaf and first-of-
  // definition flags.
  std::deque<kv::client::BomPartRecord> parts;
  // The links below keep raw pointers into both deques. `emplace_back` on a deque leaves existing
  // elements where they are, which a vector would not, and the deques outlive `root` because they
  // are declared before it.
  std::deque<kv::HierarchyExportResult> entries;
  qz::qzPointer<qz::qzNode> root(new qz::qzNode());
  root->SetName("RootNode");
  auto* rootLink = new kv::client::ExportTmpMetadata();
  rootLink->representative = true;
  root->setMetadata(rootLink);
  qz::qzNode* parent = root.get();
  // An incomplete last group is dropped, and at most 16 nodes are made. Ten fields give two nodes,
  // at `i` 0 and 4.
  for (std::size_t i = 0; i + 3 < fields.size() && i < 64; i += 4) {
    // A name starting with 'A' (0x41) has geometry, is representative and stays childless; one
    // starting with 'G' (0x47) has geometry, is not representative and takes the nodes after it as
    // children.
    const unsigned char flags = fields[i].empty() ? 0 : static_cast<unsigned char>(fields[i][0]);
    kv::client::BomPartRecord& part = parts.emplace_back();
    part.name = fields[i];
    part.sourceModelPath = fields[i + 3];
    part.hasGeometry = flags & 1;
    part.semanticMetadata = new qz::qzSemanticMetaData();
    part.semanticMetadata->edit()[fields[i + 1]] = fields[i + 2];
    kv::HierarchyExportResult& entry = entries.emplace_back();
    entry.instanceId = kv::tPartInstanceId(std::uint32_t(i + 1), kv::BuildSource);
    auto* node = new qz::qzNode();
    node->SetName(part.name);
    auto* link = new kv::client::ExportTmpMetadata();
    link->partRecord = &part;
    link->hierarchyEntry = &entry;
    link->representative = !(flags & 2);
    node->setMetadata(link);
    node->setMetadata(part.semanticMetadata.get());
    auto* instance = new qz::qzInstanceMetaData();
    // The same key and value as in the semantic metadata, so both sources of a node carry the same
    // name.
    instance->editInstanceMd()[fields[i + 1]] = fields[i + 2];
    node->setMetadata(instance);
    parent->attachChild(node);
    // The parent only ever moves down, so the nodes form one chain with childless siblings along
    // it.
    if (flags & 4) parent = node;
  }
  root->UpdateGS(true);

  qz::qzVariant::qzVariantMapImpl options;
  bool saved = false;
  const kv::client::JsonDriver json;
  std::string text = save(json, root.get(), options, saved);
  qz::qzVariant::qzVariantListImpl documents;
  // A refused save is a valid outcome; only text reported as saved must parse, here as a JSON
  // array and with `allmetadata` as an object.
  if (saved && !qz::json::Json2Variant::Convert(text.data(), text.size(), documents)) std::abort();

  options["allmetadata"] = true;
  options["allmetadata_instanceprefix"] = fields.back();
  text = save(json, root.get(), options, saved);
  qz::qzVariant::qzVariantMapImpl all;
  if (saved && !qz::json::Json2Variant::Convert(text.data(), text.size(), all)) std::abort();

  const kv::client::BomDriver bom;
  for (const char* format : {"csv", "csvfr", "xml"}) {
    qz::qzVariant::qzVariantMapImpl choice;
    choice[format] = true;
    text = save(bom, root.get(), choice, saved);
    if (!saved) continue;
    // `format[3]` is the terminating NUL of "csv", which picks the comma, and the 'f' of "csvfr",
    // which picks the semicolon.
    const bool readable = format[0] == 'x' ? isWellFormedXml(text) : isRectangularCsv(text, format[3] ? ';' : ',');
    if (!readable) std::abort();
  }
  return 0;
}
