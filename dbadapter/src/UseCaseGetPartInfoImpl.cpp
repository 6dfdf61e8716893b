/*
 * Fetches the metadata documents of parts, links and instances with one statement and files each
 * under its id in one of three maps. prepare() encodes the three id lists, and buildStatement()
 * gives each its own UNION ALL branch, marked with doctype 3, 4 or 6. readResult() picks the map
 * by that mark, so the numbers in the SQL text and in the reader must stay the same. Reading ends
 * at the first row that cannot be filed, and the entries stored before it remain.
 */
#include <KevraneDBAdapter/UseCaseGetPartInfoImpl.h>

#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/UseCaseGetPartInfo.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl {

namespace {

constexpr int kColumnCount = 4;

// A list that is not given counts as empty.
std::vector<std::uint32_t> Values(const kv::client::IdList* ids) {
  return ids ? ids->getList(kv::BuildSource) : std::vector<std::uint32_t>();
}

// Replaces the entry by the document's object, or keeps it for an empty
// document; "id" is the document's own when it has one.
void StoreDocument(const char* bytes, int length, const std::string& documentId,
                   kv::client::UseCaseGetPartInfo::tDocument& entry) {
  // The entry may have just been created by the caller's map lookup; an empty document then leaves
  // it without even an "id".
  if (length <= 0) return;
  entry.clear();
  kv::client::UseCaseGetPartInfo::tDocument document;
  // Parsed into a separate object, so a failed parse leaves nothing half read in the entry: it
  // ends up with "id" alone.
  if (qz::json::Json2Qt::Convert(bytes, std::uint64_t(length), document)) entry.swap(document);
  if (!entry.contains("id")) entry.insert("id", QString::fromStdString(documentId));
}

} // namespace

UseCaseGetPartInfoImpl::UseCaseGetPartInfoImpl() : UseCaseImplInterface(new kv::client::UseCaseGetPartInfo) {}

UseCaseGetPartInfoImpl::~UseCaseGetPartInfoImpl() = default;

bool UseCaseGetPartInfoImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetPartInfo*>(input);
  EncodeIdSet(Values(question->getPids()), mPartIds);
  std::vector<std::uint32_t> links;
  // Links come as typed ids and are unwrapped to plain numbers first, because the encoder works on
  // those.
  if (const auto* given = question->getLinkIds())
    for (const kv::tLinkId& link : *given) links.push_back(link.value());
  EncodeIdSet(std::move(links), mLinkIds);
  EncodeIdSet(Values(question->getInstanceMdIds()), mInstanceMdIds);
  return true;
}

bool UseCaseGetPartInfoImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                            const UseCaseServerIds&, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = false;
  const std::string schema = QuoteSessionSchemaName(sessionId);
  // All three branches are sent even when some id sets are empty. The doctype is needed because
  // ids of different kinds may be equal: part 5 and link 5 differ only by 3 and 4.
  const std::string sql =
      "SELECT rids, rmd, rmddocid, 3 as doctype FROM " + schema +
      ".getidcardsfromids(kv_int4setconv_int4('m',$1,'s'), 3, 'partmetadata')UNION ALL SELECT rids, rmd, rmddocid, "
      "4 as doctype FROM " +
      schema +
      ".getidcardsfromids(kv_int4setconv_int4('m',$2,'s'), 4, 'linkmetadata')UNION ALL SELECT rids, rmd, rmddocid, "
      "6 as doctype FROM " +
      schema + ".getidcardsfromids(kv_int4setconv_int4('m',$3,'s'), 6, 'instancemetadata')";
  const bool bound = query.setStatement(sql, {PG_INT4_ARRAY, PG_INT4_ARRAY, PG_INT4_ARRAY}, false) &&
                     query.setParameterValueAsInt32Array(1, mPartIds) &&
                     query.setParameterValueAsInt32Array(2, mLinkIds) &&
                     query.setParameterValueAsInt32Array(3, mInstanceMdIds);
  // The sets are released after binding, so another statement needs another prepare().
  std::vector<std::int32_t>().swap(mPartIds);
  std::vector<std::int32_t>().swap(mLinkIds);
  std::vector<std::int32_t>().swap(mInstanceMdIds);
  return bound;
}

void UseCaseGetPartInfoImpl::readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter&,
                                        const of::ofGeometricDbCache&, const std::atomic<bool>& canceled,
                                        std::string& error) {
  if (!result.isValid() || result.getColumnCount() != kColumnCount) {
    error = "Unexpected query result";
    return;
  }
  auto& answer = static_cast<kv::client::UseCaseGetPartInfo&>(*mUseCase);
  const int rows = result.getHeldRowCount();
  for (int row = 0; row < rows; ++row) {
    if (canceled.load(std::memory_order_relaxed)) return;
    const std::uint32_t id = std::uint32_t(result.getValueAsInt32(row, 0));
    const std::string documentId = result.getValueAsText(row, 2);
    const std::int32_t type = result.getValueAsInt32(row, 3);
    const bool isNull = result.isValueNull(row, 1);
    int length = 0;
    const char* document = isNull ? nullptr : result.getValueAsByteaConstRef(row, 1, length);
    kv::client::UseCaseGetPartInfo::tDocument* entry = nullptr;
    if (!isNull) {
      // operator[] creates the entry on first sight of an id. It is reached only for a non-null
      // document, so a null one leaves no empty entry behind.
      if (type == 3) entry = &answer.getPartInfoResult()[kv::tPartId(id, kv::BuildSource)];
      else if (type == 4) entry = &answer.getPartInfoResultLinkMd()[kv::tLinkId(id, kv::BuildSource)];
      else if (type == 6) entry = &answer.getPartInfoResultInstanceMd()[kv::tInstanceMetadataId(id, kv::BuildSource)];
    }
    // Reached for a null document or a doctype other than 3, 4 and 6. It gives up on the remaining
    // rows instead of skipping this one.
    if (!entry) {
      error = "Fail to retrieve metadata doc content of " + documentId;
      return;
    }
    StoreDocument(document, length, documentId, *entry);
  }
}

} // namespace kv::kvimpl
