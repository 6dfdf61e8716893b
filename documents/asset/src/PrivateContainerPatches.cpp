#include "PrivateContainerPatches.h"

#include "AssetBase64.h"

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <JsonQtKit/QtVariantConversion.h>

#include <qzSystem/qzVariant.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

#include <string>
#include <utility>

namespace kv::asset {

const char* const kDefaultRasterPictureName = "annot_raster_+0c6epCsRIV+tOmGsQ1LZqNmxOIrDQAA.png";

namespace {

using qz::qzVariant;
using Map = qz::qzVariant::qzVariantMapImpl;
using List = qz::qzVariant::qzVariantListImpl;

const qzVariant kEmptyList{qzVariant::LIST};
const qzVariant kEmptyMap{qzVariant::MAP};
const qzVariant kEmptyText{""};

// --- Reading and writing the working copy ------------------------------------

/// A default write of a kind: an absent key gets the value, a value of
/// another kind is replaced by it, a value of that kind stays.
qzVariant& EditTyped(Map& map, const std::string& key, const qzVariant& value) {
  qzVariant& entry = map.editValue(key, value);
  if (entry.getType() != value.getType()) entry = value;
  return entry;
}

/// The value under the key when it is of that kind, else null.
qzVariant* FindTyped(Map& map, const char* key, qzVariant::Type type) {
  const auto entry = map.find(key);
  return entry != map.end() && entry->second.getType() == type ? &entry->second : nullptr;
}

Map* FindMap(Map* map, const char* key) {
  qzVariant* value = map ? FindTyped(*map, key, qzVariant::MAP) : nullptr;
  return value ? &value->editMap() : nullptr;
}

List* FindList(Map* map, const char* key) {
  qzVariant* value = map ? FindTyped(*map, key, qzVariant::LIST) : nullptr;
  return value ? &value->editList() : nullptr;
}

std::string TextOf(const Map& map, const char* key) {
  const auto entry = map.find(key);
  return entry == map.end() ? std::string() : entry->second.toString();
}

std::int64_t IntegerOf(const Map& map, const char* key) {
  const auto entry = map.find(key);
  return entry == map.end() ? 0 : entry->second.toInteger();
}

Map& EditResources(Map& document) { return EditTyped(document, "resources", kEmptyMap).editMap(); }

/// Runs `visit` on every content map of the document; a missing contents
/// list, a content that is not a map, or a false visit fail the step.
template <class Visit> bool ForEachContent(Map& document, Visit visit) {
  List* contents = FindList(&document, "contents");
  if (!contents) return false;
  for (qzVariant& content : *contents) {
    if (content.getType() != qzVariant::MAP || !visit(content.editMap())) return false;
  }
  return true;
}

/// Edits a system-variant copy of the document and, when `edit` succeeds,
/// writes the copy back with its new version; otherwise the document stays.
template <class Edit> bool PatchCopy(QVariantMap& document, const char* targetVersion, Edit edit) {
  Map copy;
  kv::client::qVariantMapToQzVariantMap(document, copy);
  if (!edit(copy)) return false;
  copy["ver"] = targetVersion;
  document.clear();
  copy.toQVariantMap(document);
  return true;
}

// --- Filters -----------------------------------------------------------------

bool IsFilterContent(const std::string& type) {
  return type == "layer" || type == "colorBucket" || type == "exportBucket";
}

/// The filter set's own keys as both filter steps complete them.
void CompleteFilterSet(Map& filterSet, std::int64_t filterVersion) {
  filterSet.editValue("active", true);
  filterSet.editValue("buildid", kEmptyText);
  filterSet.editValue("data", qzVariant());
  filterSet["filterVersion"] = filterVersion;
  filterSet.editValue("inverted", false);
  filterSet.editValue("operator", std::int64_t(0));
  filterSet.editValue("settype", std::int64_t(1));
  filterSet.editValue("type", std::int64_t(3));
}

/// The filter set of a content of a filter type, or null when the content
/// does not hold one as the filter steps need it.
Map* FilterSetOf(Map& content) { return FindMap(FindMap(&content, "data"), "filterset"); }

/// Runs `visit(filter, isLayer)` on every filter of the filter sets of the
/// layers, colour buckets and export buckets, after completing each set's
/// own keys for the filter form; a content without its set, a set whose
/// filters are not a list, a filter that is not a map or a false visit fail
/// the step.
template <class Visit> bool ForEachFilter(Map& document, std::int64_t filterVersion, Visit visit) {
  return ForEachContent(document, [&](Map& content) {
    const std::string type = TextOf(content, "type");
    if (!IsFilterContent(type)) return true;
    Map* filterSet = FilterSetOf(content);
    if (!filterSet) return false;
    CompleteFilterSet(*filterSet, filterVersion);
    List* filters = FindList(filterSet, "filters");
    if (!filters) return false;
    for (qzVariant& filter : *filters) {
      if (filter.getType() != qzVariant::MAP || !visit(filter.editMap(), type == "layer"))
        return false;
    }
    return true;
  });
}

Map FilterMap(bool active, const std::string& buildId, List&& data, bool inverted,
              std::int64_t filterOperator, std::int64_t type) {
  Map filter;
  filter["active"] = active;
  filter["buildid"] = buildId;
  filter["data"] = std::move(data);
  filter["filterVersion"] = std::int64_t(3);
  filter["inverted"] = inverted;
  filter["operator"] = filterOperator;
  filter["type"] = type;
  return filter;
}

/// The dictionary's known values of the attribute without the filter's
/// values (each removing one equal entry), in the dictionary's order.
List OtherKnownValues(const QStringList& known, const List& values) {
  QHash<QString, int> removals;
  removals.reserve(static_cast<int>(values.size()));
  for (const qzVariant& value : values) ++removals[QString::fromStdString(value.toString())];
  List others;
  for (const QString& candidate : known) {
    const auto removal = removals.find(candidate);
    if (removal != removals.end() && *removal > 0) {
      --*removal;
      continue;
    }
    others.push_back(qzVariant(candidate.toStdString()));
  }
  return others;
}

/// A filter on the values of one attribute becomes a set of set type 2: the
/// value filter followed by an inverted filter on the attribute alone.
Map ValueFilterAsSet(const List& data, bool inverted, const std::string& buildId, bool isLayer,
                     const kv::client::AttributesDictionnaryInterface* dictionary) {
  const std::string attribute = data[0].toString();
  const bool sense = inverted != isLayer;
  List values;
  for (std::size_t i = 1; i < data.size(); ++i) values.push_back(data[i]);
  if (sense && dictionary)
    values = OtherKnownValues(
        dictionary->getAttributeInfo(QString::fromStdString(attribute)).mValues, values);

  List setData;
  setData.push_back(qzVariant(attribute));
  setData.push_back(qzVariant(sense));
  List memberData;
  memberData.push_back(qzVariant(attribute));
  for (const qzVariant& value : values) {
    setData.push_back(value);
    memberData.push_back(value);
  }
  List attributeOnly;
  attributeOnly.push_back(qzVariant(attribute));
  List members;
  members.push_back(qzVariant(FilterMap(true, buildId, std::move(memberData), false, 0, 6)));
  members.push_back(qzVariant(FilterMap(sense, buildId, std::move(attributeOnly), true, 0, 10)));

  Map set = FilterMap(true, buildId, std::move(setData), false, isLayer ? 2 : 0, 3);
  set["filters"] = std::move(members);
  set["settype"] = std::int64_t(2);
  return set;
}

/// Six range values become two values and one list holding the other four
/// followed by true; shorter data is left as it is.
void RestructureRangeData(List& data) {
  if (data.size() < 6) return;
  List bounds;
  for (std::size_t i = 2; i < 6; ++i) bounds.push_back(data[i]);
  bounds.push_back(qzVariant(true));
  List wrapped;
  wrapped.push_back(qzVariant(std::move(bounds)));
  List restructured;
  restructured.push_back(data[0]);
  restructured.push_back(data[1]);
  restructured.push_back(qzVariant(std::move(wrapped)));
  data = std::move(restructured);
}

} // namespace

// --- Pictures ----------------------------------------------------------------

QString ImageResourceName(const QByteArray& pictureText) {
  QByteArray key = QCryptographicHash::hash(pictureText, QCryptographicHash::Sha1);
  const auto length = static_cast<std::uint32_t>(pictureText.size());
  for (int shift = 0; shift < 32; shift += 8)
    key.append(static_cast<char>((length >> shift) & 0xFF));
  return QStringLiteral("img_") + EncodeBase64(key) + QStringLiteral(".png");
}

const QString& DefaultRasterPicture() {
  static const QString text = [] {
    QFile picture(QStringLiteral(":/TaskCore/annot_raster_default.png"));
    return picture.open(QIODevice::ReadOnly) ? EncodeBase64(picture.readAll()) : QString();
  }();
  return text;
}

// --- The steps ---------------------------------------------------------------

bool PatchAssetFrom0To0_1(QVariantMap& document) {
  return PatchCopy(document, "0.1", [](Map& copy) {
    bool usesDefaultPicture = false;
    const bool visited = ForEachContent(copy, [&](Map& content) {
      if (TextOf(content, "type") != "annotation") return true;
      qzVariant& views = content.editValuePath("data/annotationViews", kEmptyList, '/');
      if (views.getType() != qzVariant::LIST) views = kEmptyList;
      for (qzVariant& view : views.editList()) {
        if (view.getType() != qzVariant::MAP) return false;
        Map& viewMap = view.editMap();
        if (!viewMap.contains("rasterannotations")) continue;
        for (qzVariant& raster : EditTyped(viewMap, "rasterannotations", kEmptyList).editList()) {
          if (raster.getType() != qzVariant::MAP) return false;
          qzVariant& name = EditTyped(raster.editMap(), "rastername", kEmptyText);
          if (name.getString() == "1") {
            name = kDefaultRasterPictureName;
            usesDefaultPicture = true;
          }
        }
      }
      return true;
    });
    if (!visited) return false;
    if (usesDefaultPicture)
      EditTyped(EditResources(copy), kDefaultRasterPictureName,
                qzVariant(DefaultRasterPicture().toStdString()));
    return true;
  });
}

bool PatchAssetFrom2_0To2_1(QVariantMap& document) {
  return PatchCopy(document, "2.1", [](Map& copy) {
    return ForEachContent(copy, [&copy](Map& content) {
      const std::string type = TextOf(content, "type");
      if (type == "camera") {
        Map* revision = FindMap(&content, "revinfo");
        const qzVariant* revisionId =
            revision ? FindTyped(*revision, "id", qzVariant::STRING) : nullptr;
        Map* data = FindMap(&content, "data");
        qzVariant* thumbnail = data ? FindTyped(*data, "thumbnail", qzVariant::STRING) : nullptr;
        if (!revisionId || !thumbnail) return false;
        std::string picture = std::move(thumbnail->editString());
        data->remove("thumbnail");
        const std::string name = "thumb_" + revisionId->getString() + ".png";
        EditTyped(*data, "thumbnailId", qzVariant(name));
        // Set as an entry, never through a '/' path: a stored revision id may
        // hold a '/', which would nest maps and lose the thumbnail.
        EditTyped(EditResources(copy), name, qzVariant(std::move(picture)));
      }
      if (type == "drawing") {
        List* primitives = FindList(FindMap(&content, "data"), "primitives");
        if (!primitives) return false;
        for (qzVariant& primitive : *primitives) {
          if (primitive.getType() != qzVariant::MAP) return false;
          Map& primitiveMap = primitive.editMap();
          qzVariant* image = FindTyped(primitiveMap, "image", qzVariant::STRING);
          if (TextOf(primitiveMap, "type") != "Image" || !image) continue;
          std::string picture = std::move(image->editString());
          primitiveMap.remove("image");
          const QByteArray pictureText =
              QByteArray::fromRawData(picture.data(), static_cast<int>(picture.size()));
          const std::string name = ImageResourceName(pictureText).toStdString();
          EditTyped(primitiveMap, "resourceid", qzVariant(name));
          Map& resources = EditResources(copy);
          if (!resources.contains(name)) resources[name] = std::move(picture);
        }
      }
      return true;
    });
  });
}

bool PatchAssetFrom2_1To2_2(QVariantMap& document,
                            const kv::client::AttributesDictionnaryInterface* dictionary) {
  return PatchCopy(document, "2.2", [dictionary](Map& copy) {
    return ForEachFilter(copy, 3, [dictionary](Map& filter, bool isLayer) {
      filter["filterVersion"] = std::int64_t(3);
      if (IntegerOf(filter, "type") != 6) return true;
      const List* data = FindList(&filter, "data");
      const qzVariant* inverted = FindTyped(filter, "inverted", qzVariant::BOOL);
      const qzVariant* buildId = FindTyped(filter, "buildid", qzVariant::STRING);
      if (!data || !inverted || !buildId) return false;
      // Without an attribute name there is nothing to rebuild from.
      if (data->empty()) return true;
      Map set =
          ValueFilterAsSet(*data, inverted->toBool(), buildId->getString(), isLayer, dictionary);
      filter = std::move(set);
      return true;
    });
  });
}

bool PatchAssetFrom2_2To2_3(QVariantMap& document) {
  return PatchCopy(document, "2.3", [](Map& copy) {
    return ForEachFilter(copy, 4, [](Map& filter, bool isLayer) {
      qzVariant& filterVersion = filter.editValue("filterVersion", qzVariant());
      if (filterVersion.toInteger() >= 4) return true;
      filterVersion = std::int64_t(4);
      const std::int64_t filterType = IntegerOf(filter, "type");
      if (filterType == 8) {
        List* data = FindList(&filter, "data");
        if (!data) return false;
        RestructureRangeData(*data);
      } else if (filterType == 3) {
        const std::int64_t setType = IntegerOf(filter, "settype");
        List* members = FindList(&filter, "filters");
        if (!members) return false;
        for (qzVariant& member : *members) {
          if (member.getType() != qzVariant::MAP) return false;
          member.editMap()["filterVersion"] = std::int64_t(4);
        }
        if (setType != 2) return true;
        filter["inverted"] = isLayer;
        if (members->size() == 3) members->erase(members->begin());
        for (qzVariant& member : *members) member.editMap()["operator"] = std::int64_t(0);
      }
      return true;
    });
  });
}

} // namespace kv::asset
