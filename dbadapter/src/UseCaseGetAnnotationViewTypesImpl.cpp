/*
 * Loads the table of annotation view types into a map from type name to type id. The question
 * carries no input, so prepare() has nothing to check and the statement has no parameters.
 */
#include <KevraneDBAdapter/UseCaseGetAnnotationViewTypesImpl.h>

#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/UseCaseGetAnnotationViewTypes.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl {

UseCaseGetAnnotationViewTypesImpl::UseCaseGetAnnotationViewTypesImpl()
    : UseCaseImplInterface(new kv::client::UseCaseGetAnnotationViewTypes) {}

UseCaseGetAnnotationViewTypesImpl::~UseCaseGetAnnotationViewTypesImpl() = default;

bool UseCaseGetAnnotationViewTypesImpl::prepare(const kv::client::UseCaseInterface*) { return true; }

bool UseCaseGetAnnotationViewTypesImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                                       const UseCaseServerIds&, const std::string&) {
  rowByRow = true;
  // readResult() uses the first two columns; the constant NULL in the third is not read.
  return query.setStatement("(SELECT typeid, typename, NULL FROM \"Metadata\".\"AnnotationViewTypes\")", {}, false);
}

void UseCaseGetAnnotationViewTypesImpl::readResult(const kvGenericResult& result,
                                                   kv::client::InstanceIdToGeomIdConverter&,
                                                   const of::ofGeometricDbCache&, const std::atomic<bool>& canceled,
                                                   std::string&) {
  auto& types = static_cast<kv::client::UseCaseGetAnnotationViewTypes&>(*mUseCase).editResult().types;
  const int rows = result.getHeldRowCount();
  for (int row = 0; row < rows; ++row) {
    // Cancelling keeps the types read so far and reports no error.
    if (canceled.load(std::memory_order_relaxed)) return;
    // The name is the key, so if two rows had the same name the later id would replace the earlier
    // one.
    types[QString::fromStdString(result.getValueAsText(row, 1))] = std::uint32_t(result.getValueAsInt32(row, 0));
  }
}

} // namespace kv::kvimpl
