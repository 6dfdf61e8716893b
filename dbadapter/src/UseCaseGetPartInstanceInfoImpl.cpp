/*
 * Builds an information card for each requested part instance from rows that each describe one
 * level of it. buildStatement() binds the instance ids kept by prepare(), and readResult() walks
 * the rows in order while a CardBuilder gathers the levels until the group id changes. The
 * configurations that prepare() extracts are used only in readResult(), to cut the metadata down.
 * The lists in a card run in parallel, index i in each belonging to the same row, so a row must be
 * added to all of them or to none. A last pass adds bounding boxes from the geometry cache.
 */
#include <KevraneDBAdapter/UseCaseGetPartInstanceInfoImpl.h>

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/PackedTransformation.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ConfQueries.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>

#include <JsonKit/Json2Variant.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QVariantList>

#include <charconv>
#include <limits>

namespace kv::kvimpl {

namespace {

using qz::qzVariant;

// Has to equal the number of entries in Column and of columns selected in buildStatement().
constexpr int kColumnCount = 20;

// The values are positions in the select list of buildStatement(). A column put in the middle
// shifts the ones after it, and only the column count is checked at run time.
enum Column : int {
  InstanceGroupId = 0,
  PartMd = 1,
  LinkMd = 2,
  InstanceId = 3,
  PartMdId = 4,
  LinkMdId = 5,
  StatusBits = 6,
  ViewIds = 7,
  ViewNames = 8,
  ViewAnnotationCounts = 9,
  ViewTypes = 10,
  ViewRasters = 11,
  IsLeaf = 12,
  AttachedDocuments = 13,
  InstanceClassId = 14,
  InstanceMd = 15,
  InstanceMdId = 16,
  Transformation = 17,
  SubLeafMin = 18,
  SubLeafMax = 19,
};

// One raster id of an array literal's piece: decimal, "0x" hexadecimal or
// octal after a leading "0", read without the process locale. Anything
// else (a sign, a stray character, 0, a value beyond 32 bits) is no id.
bool ParseRasterId(std::string_view piece, std::uint32_t& id) {
  // "12" gives 12, "0x1F" gives 31 and "017" gives 15. A lone "0" stays decimal and is refused
  // below for its value.
  int base = 10;
  if (piece.size() > 1 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) {
    base = 16;
    piece.remove_prefix(2);
  } else if (piece.size() > 1 && piece[0] == '0') {
    base = 8;
    piece.remove_prefix(1);
  }
  // Tested after the prefix is removed, so "0x" with nothing behind it and "0x-5" are refused too.
  if (piece.empty() || piece[0] == '-' || piece[0] == '+') return false;
  std::uint64_t value = 0;
  const auto [end, status] = std::from_chars(piece.data(), piece.data() + piece.size(), value, base);
  // from_chars stops at the first character it cannot use, so "12a" reads as 12 with the end short
  // of the piece; the second test refuses it.
  if (status != std::errc() || end != piece.data() + piece.size()) return false;
  if (value == 0 || value > std::numeric_limits<std::uint32_t>::max()) return false;
  id = std::uint32_t(value);
  return true;
}

// The raster ids of an int array literal such as "{5,12}".
std::vector<std::uint32_t> ParseRasterIds(const std::string& text) {
  std::vector<std::uint32_t> ids;
  // "{}" and anything shorter has no room for an id, and the substr() below needs at least two
  // characters.
  if (text.size() <= 2) return ids;
  const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
  std::size_t start = 0;
  // For "{5,12}" the inner text is "5,12". The first piece ends at the comma at 1 and gives 5, the
  // second runs from 2 to the end at 4 and gives 12, then start becomes 5 and the loop ends.
  // Pieces that are empty or no id, such as NULL, are skipped.
  while (start <= inner.size()) {
    std::size_t comma = inner.find(',', start);
    if (comma == std::string_view::npos) comma = inner.size();
    std::uint32_t id = 0;
    if (comma > start && ParseRasterId(inner.substr(start, comma - start), id)) ids.push_back(id);
    start = comma + 1;
  }
  return ids;
}

// The views of a row are spread over five arrays, where index i in each describes view i. If one
// cannot be read, the row counts as having no views.
std::vector<kv::tAnnotationViewInfo> ReadViews(const kvGenericResult& result, int row) {
  std::vector<kv::tAnnotationViewInfo> views;
  if (result.isValueNull(row, ViewIds)) return views;
  std::vector<std::int32_t> ids, counts, types;
  std::vector<std::string> names, rasters;
  if (!result.getValueAsInt32Array(row, ViewIds, ids) || !result.getValueAsTextArray(row, ViewNames, names) ||
      !result.getValueAsInt32Array(row, ViewAnnotationCounts, counts) ||
      !result.getValueAsInt32Array(row, ViewTypes, types) || !result.getValueAsTextArray(row, ViewRasters, rasters))
    return views;
  const std::size_t count = ids.size();
  // Arrays of unequal length cannot be matched up by index, so the views are dropped as a whole
  // and none gets another's name or rasters.
  if (names.size() != count || counts.size() != count || types.size() != count || rasters.size() != count)
    return views;
  views.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    views[i].viewId = std::uint32_t(ids[i]);
    views[i].name = names[i];
    views[i].annotationCount = counts[i];
    views[i].type = std::uint32_t(types[i]);
    views[i].rasterIds = ParseRasterIds(rasters[i]);
  }
  return views;
}

// A missing key gives an empty string. Values of other types are turned into text, so a document
// whose "id" is a number still has an id.
std::string TextOf(const qz::qzVariant::qzVariantMapImpl& map, const std::string& key) {
  const auto found = map.find(key);
  if (found == map.end()) return {};
  return found->second.getType() == qzVariant::STRING ? found->second.getString() : found->second.toString();
}

void Warn(const char* what, std::int32_t instance) {
  qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << what << std::uint32_t(instance);
}

// A faulty element costs only itself: it is logged with the instance and skipped, and the others
// are kept.
std::vector<kv::client::AttachedDocumentInfo> ReadAttachedDocuments(const kvGenericResult& result, int row,
                                                                    std::int32_t instance) {
  std::vector<kv::client::AttachedDocumentInfo> documents;
  std::vector<std::vector<char>> elements;
  if (result.isValueNull(row, AttachedDocuments) || !result.getValueAsByteaArray(row, AttachedDocuments, elements))
    return documents;
  for (const std::vector<char>& element : elements) {
    qz::qzVariant::qzVariantMapImpl map;
    // An empty element is not parsed. Its map stays empty, so it fails the test for id and name
    // below and is logged there.
    if (!element.empty() && !qz::json::Json2Variant::Convert(element.data(), element.size(), map)) {
      Warn("Fail to parse attached document, instance ", instance);
      continue;
    }
    kv::client::AttachedDocumentInfo document;
    document.id = TextOf(map, "id");
    document.name = TextOf(map, "name");
    document.description = TextOf(map, "description");
    document.mimeType = TextOf(map, "mime-type");
    // Lowers ASCII letters only, whatever the locale: "Image/PNG" becomes "image/png".
    for (char& c : document.mimeType)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    document.url = TextOf(map, "url");
    const auto ts = map.find("ts");
    if (ts != map.end()) document.timestamp = ts->second.toInteger();
    // Id and name are required; the other fields may be empty.
    if (document.id.empty() || document.name.empty()) {
      Warn("Invalid attached document, instance ", instance);
      continue;
    }
    documents.push_back(std::move(document));
  }
  return documents;
}

// Whether `value` applies to the configurations; what does not apply is
// removed from the maps and lists inside it.
bool ApplyEffectivity(qzVariant& value, const kv::conf::tConfEffectivityList& confs) {
  // Scalars match neither branch and always apply, so only a map with an "effectivity" field can
  // be refused.
  if (value.getType() == qzVariant::MAP) {
    auto& map = value.editMap();
    const auto effectivity = map.find("effectivity");
    if (effectivity != map.end()) {
      if (!kv::conf::IsEffectivityFieldMatchConfs(effectivity->second, confs)) return false;
      // The field has served its purpose and is taken out. A match also ends the descent, so
      // values nested in this map are kept as they are.
      map.erase(effectivity);
      return true;
    }
    // No increment in the loop head, because erase() already returns the following entry. A map or
    // list that loses its whole content stays as an empty one, since the function still returns
    // true for it.
    for (auto entry = map.begin(); entry != map.end();)
      entry = ApplyEffectivity(entry->second, confs) ? std::next(entry) : map.erase(entry);
  } else if (value.getType() == qzVariant::LIST) {
    auto& list = value.editList();
    for (auto element = list.begin(); element != list.end();)
      element = ApplyEffectivity(*element, confs) ? std::next(element) : list.erase(element);
  }
  return true;
}

// A level's metadata document as the card shows it: its object with "id"
// (the document's own, else `documentId`), without "ts" and "type", its
// "metadata" cut down to the configurations.
QVariantMap PrepareDocument(const kvGenericResult& result, int row, int column, const std::string& documentId,
                            const kv::conf::tConfEffectivityList& confs) {
  // A null, empty or unparsable document leaves the map empty, and the result then holds just the
  // "id". Each row thus yields a document, which keeps the lists of the card aligned.
  qz::qzVariant::qzVariantMapImpl map;
  if (!result.isValueNull(row, column)) {
    int length = 0;
    const char* bytes = result.getValueAsByteaConstRef(row, column, length);
    if (length > 0 && !qz::json::Json2Variant::Convert(bytes, std::uint64_t(length), map)) map.clear();
  }
  if (!map.contains("id")) map["id"] = qzVariant(documentId);
  map.remove("ts");
  map.remove("type");
  const auto metadata = map.find("metadata");
  if (metadata != map.end()) ApplyEffectivity(metadata->second, confs);
  QVariantMap out;
  map.toQVariantMap(out);
  return out;
}

// Copies rotation and scale separately when the source keeps them apart, so that the result has
// the same form; otherwise the general matrix is copied whole. Going from double to float rounds
// the values.
template <class To, class From> qz::qzGenericTransformation<To> Convert(const qz::qzGenericTransformation<From>& in) {
  qz::qzGenericTransformation<To> out;
  if (in.IsIdentity()) return out;
  const auto& m = in.GetMatrix();
  const Wm4::Matrix3<To> matrix{To(m[0][0]), To(m[0][1]), To(m[0][2]), To(m[1][0]), To(m[1][1]), To(m[1][2]),
                                To(m[2][0]), To(m[2][1]), To(m[2][2])};
  if (in.IsRSMatrix()) {
    out.SetRotate(matrix);
    const auto& s = in.GetScale();
    out.SetScale(typename qz::qzGenericTransformation<To>::tVector(To(s[0]), To(s[1]), To(s[2])));
  } else {
    out.SetMatrix(matrix);
  }
  const auto& t = in.GetTranslate();
  out.SetTranslate(typename qz::qzGenericTransformation<To>::tVector(To(t[0]), To(t[1]), To(t[2])));
  return out;
}

// The card being read and the per-level lists of its metadata.
struct CardBuilder {
  kv::client::PartInstanceInfo card;
  QVariantList partDocuments, linkDocuments, instanceDocuments, hasAnnotations, hasAttachedDocuments;
  // Product of the levels read so far. It is kept in double so that less rounding error builds up
  // from level to level; the card gets float copies.
  qz::qzGenericTransformation<double> accumulated;

  // Moves the card out, so the builder must be restarted or dropped afterwards.
  void finishInto(std::vector<kv::client::PartInstanceInfo>& cards) {
    card.metadata["partmd"] = partDocuments;
    card.metadata["linkmd"] = linkDocuments;
    card.metadata["instancemd"] = instanceDocuments;
    card.metadata["hasannotations"] = hasAnnotations;
    card.metadata["hasattacheddocuments"] = hasAttachedDocuments;
    cards.push_back(std::move(card));
  }
  // Resets the whole builder, including the accumulated transformation, which would otherwise
  // carry over into the next card.
  void start(kv::tPartInstanceId instance) {
    *this = CardBuilder();
    card.instanceId = instance;
  }
};

} // namespace

UseCaseGetPartInstanceInfoImpl::UseCaseGetPartInstanceInfoImpl()
    : UseCaseImplInterface(new kv::client::UseCaseGetPartInstanceInfo) {}

UseCaseGetPartInstanceInfoImpl::~UseCaseGetPartInstanceInfoImpl() = default;

bool UseCaseGetPartInstanceInfoImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetPartInstanceInfo*>(input);
  mInstanceIds.clear();
  mConfs.clear();
  if (const kv::tPIIDVector* instances = question->getPiids())
    EncodeIdSet(instances->getList(kv::BuildSource), mInstanceIds);
  mRetrieveAnnotationViewHeaders = question->isRetrieveAnnotationViewHeaders();
  const kv::client::ConfContext* context = question->getDependencies().confContext;
  const FilterManager* manager = FilterManager::Get();
  // The services' getters are not const although they change nothing.
  auto* services = manager ? const_cast<kv::client::CommonServicesInterface*>(manager->getCommonService()) : nullptr;
  // A missing context or missing services is no failure: mConfs just stays empty. Only an
  // extraction that is tried and fails refuses the question.
  if (context && services && !kv::conf::ExtractConfFromConfCtx(*context, services->getStaticConfList(), mConfs))
    return false;
  return true;
}

bool UseCaseGetPartInstanceInfoImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                                    const UseCaseServerIds&, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = false;
  // The order of the columns is the order of Column, by which readResult() finds them.
  const std::string sql =
      "SELECT rInstanceGrpId, rPartMd,rLinkMd,rInstanceId,rPartMdId,rLinkMdId,rStatusBitField, rAnnotViewIds, "
      "rAnnoViewNames, rAnnotsCount, rAnnotsType, rAnnotsRasters, rIsInstanceLeaf, rAttachedDocs, rInstanceClassId, "
      "rInstanceMd, rInstanceMdId, rXForm, rSubLeafMinId, rSubLeafMaxId FROM " +
      QuoteSessionSchemaName(sessionId) + ".getCompleteIdCardFromPartInstanceIds(kv_int4setconv_int4('m',$1,'s'),$2)";
  const bool bound = query.setStatement(sql, {PG_INT4_ARRAY, PG_BOOL}, false) &&
                     query.setParameterValueAsInt32Array(1, mInstanceIds) &&
                     query.setParameterValueAsBoolean(2, mRetrieveAnnotationViewHeaders);
  // Only the ids are released here; mConfs has to live on until the rows are read.
  std::vector<std::int32_t>().swap(mInstanceIds);
  return bound;
}

void UseCaseGetPartInstanceInfoImpl::readResult(const kvGenericResult& result,
                                                kv::client::InstanceIdToGeomIdConverter& converter,
                                                const of::ofGeometricDbCache& geometricDbCache,
                                                const std::atomic<bool>& canceled, std::string& error) {
  if (!result.isValid() || result.getColumnCount() != kColumnCount) {
    error = "Unexpected query result";
    return;
  }
  auto& cards = static_cast<kv::client::UseCaseGetPartInstanceInfo&>(*mUseCase).getPartInstanceInfoResult();
  // A fresh builder has a null instance id, which below stands for no open card.
  CardBuilder builder;
  const int rows = result.getHeldRowCount();
  for (int row = 0; row < rows; ++row) {
    // Breaks instead of returning, so the open card is still stored with the levels it has and the
    // boxes are filled in.
    if (canceled.load(std::memory_order_relaxed)) break;
    // This is the instance of the row's own level; the card it belongs to is named by the group id
    // further down.
    const std::int32_t instance = result.getValueAsInt32(row, InstanceId);
    std::vector<kv::tAnnotationViewInfo> views = ReadViews(result, row);
    std::vector<kv::client::AttachedDocumentInfo> documents = ReadAttachedDocuments(result, row, instance);
    QVariantMap partDocument = PrepareDocument(result, row, PartMd, result.getValueAsText(row, PartMdId), mConfs);
    QVariantMap linkDocument = PrepareDocument(result, row, LinkMd, result.getValueAsText(row, LinkMdId), mConfs);
    QVariantMap instanceDocument =
        PrepareDocument(result, row, InstanceMd, result.getValueAsText(row, InstanceMdId), mConfs);

    // Rows of one instance come together; rows of instance 0 belong to no
    // card and are dropped with it.
    const kv::tPartInstanceId group(std::uint32_t(result.getValueAsInt32(row, InstanceGroupId)), kv::BuildSource);
    // For groups 7, 7, 9 the first row opens card 7, the second adds a level, the third stores 7
    // and opens 9, and the code after the loop stores 9. Were the rows of a group not adjacent, it
    // would get more than one card.
    if (!(group == builder.card.instanceId)) {
      if (!builder.card.instanceId.isNull()) builder.finishInto(cards);
      builder.start(group);
    }
    // A reply over HTTP may announce more rows than it holds; those read as
    // instance 0, whose levels are never returned, so they are not kept.
    if (builder.card.instanceId.isNull()) continue;
    if (!result.isValueNull(row, Transformation)) {
      int length = 0;
      const char* packed = result.getValueAsByteaConstRef(row, Transformation, length);
      if (length > 0) {
        const qz::qzGenericTransformation<float> level = PackedTransformation::Decode(packed, std::size_t(length));
        // Multiplied in row order, so the transformation stored for level i is the product of
        // levels 0 to i. A null, empty or identity level leaves the product as it is.
        if (!level.IsIdentity()) builder.accumulated.Product(builder.accumulated, Convert<double>(level));
      }
    }
    kv::client::PartInstanceInfo& card = builder.card;
    card.isLeaf = result.getValueAsBool(row, IsLeaf);
    // The sign is carried into the upper bits: a status of -1 is stored as 0xFFFFFFFF.
    card.statusBits.push_back(std::uint32_t(std::int32_t(result.getValueAsInt16(row, StatusBits))));
    // Both flags are taken before the vectors are moved into the card, since their content cannot
    // be relied on afterwards.
    const bool hasViews = !views.empty();
    const bool hasDocuments = !documents.empty();
    card.annotationViews.push_back(std::move(views));
    card.instanceIds.emplace_back(std::uint32_t(instance), kv::BuildSource);
    card.subLeafMinIds.emplace_back(std::uint32_t(result.getValueAsInt32(row, SubLeafMin)), kv::BuildSource);
    card.subLeafMaxIds.emplace_back(std::uint32_t(result.getValueAsInt32(row, SubLeafMax)), kv::BuildSource);
    card.instanceClassIds.emplace_back(std::uint32_t(result.getValueAsInt32(row, InstanceClassId)), kv::BuildSource);
    card.attachedDocuments.push_back(std::move(documents));
    // Added even when the row has no transformation of its own, to keep this list as long as the
    // others.
    card.transformations.push_back(Convert<float>(builder.accumulated));
    builder.partDocuments.append(partDocument);
    builder.linkDocuments.append(linkDocument);
    builder.instanceDocuments.append(instanceDocument);
    builder.hasAnnotations.append(hasViews);
    builder.hasAttachedDocuments.append(hasDocuments);
  }
  // No later row closes the last card, so it is stored here.
  if (!builder.card.instanceId.isNull()) builder.finishInto(cards);

  for (kv::client::PartInstanceInfo& card : cards) {
    if (card.subLeafMinIds.empty()) continue;
    // Takes the subleaf range of the last level in the card. Minimum and maximum form one pair,
    // which is why it goes to the converter as a RangeArray.
    const std::vector<int> leaves = {int(card.subLeafMinIds.back().value()), int(card.subLeafMaxIds.back().value())};
    kv::tGIIDVector geometry;
    converter.getGeomIdFromInstanceIdArray(leaves, kv::client::InstanceIdToGeomIdConverter::RangeArray, geometry);
    const std::vector<std::uint32_t>& ids = geometry.getList(kv::BuildSource);
    // Without geometry there is nothing to measure, and the box keeps its initial value.
    if (ids.empty()) continue;
    geometricDbCache.getGeometricInstanceAABB(ids, card.box);
    std::vector<float> diagonal;
    // The diagonal is set only for a leaf with exactly one geometry instance for which the cache
    // gives exactly one value; other cards keep the field's initial value.
    if (ids.size() == 1 && card.isLeaf && geometricDbCache.getOBBDiagonalSquared(ids, diagonal) && diagonal.size() == 1)
      card.obbDiagonalSquared = diagonal[0];
  }
}

} // namespace kv::kvimpl
