/*
 * Carries up to three id lists to the backend by address and brings the documents back in three
 * maps, one per id kind. The lists are set on the asking instance and must outlive the start of
 * solving; the answers are read from the solver's separate result instance.
 */
#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>
#include <TaskCore/UseCaseInterface.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

namespace kv::client {

/// The metadata documents of parts, links and instance-metadata entries,
/// each keyed by its id. No dependency.
class TASKCORE_EXPORT UseCaseGetPartInfo : public UseCaseInterface {
public:
  using tDocument = QMap<QString, QVariant>;

  UseCaseGetPartInfo();
  ~UseCaseGetPartInfo() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  void setUseCaseData(const tPIDVector& parts, const std::vector<tLinkId>& links,
                      const tIMDIDVector& instanceMetadata);
  // Null until setUseCaseData has run, and so also on a fresh clone, which does not keep the
  // inputs.
  const tPIDVector* getPids() const { return mPids; }
  const std::vector<tLinkId>* getLinkIds() const { return mLinkIds; }
  const tIMDIDVector* getInstanceMdIds() const { return mInstanceMdIds; }
  std::map<tPartId, tDocument>& getPartInfoResult() { return mPartInfoResult; }
  std::map<tLinkId, tDocument>& getPartInfoResultLinkMd() { return mPartInfoResultLinkMd; }
  std::map<tInstanceMetadataId, tDocument>& getPartInfoResultInstanceMd() { return mPartInfoResultInstanceMd; }

private:
  // Ids order by value alone, so value 7 from source 0 and value 7 from source 1 would share one
  // entry.
  std::map<tPartId, tDocument> mPartInfoResult;
  std::map<tLinkId, tDocument> mPartInfoResultLinkMd;
  std::map<tInstanceMetadataId, tDocument> mPartInfoResultInstanceMd;
  const tPIDVector* mPids = nullptr;
  const std::vector<tLinkId>* mLinkIds = nullptr;
  const tIMDIDVector* mInstanceMdIds = nullptr;
};

} // namespace kv::client
