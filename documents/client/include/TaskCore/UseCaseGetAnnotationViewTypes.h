#pragma once

#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>

#include <QMap>
#include <QString>

#include <cstdint>

namespace kv::client {

/// The build's table of annotation view types. No input, no dependency.
class TASKCORE_EXPORT UseCaseGetAnnotationViewTypes : public UseCaseInterface {
public:
  struct tResult {
    /// Type name to type id.
    QMap<QString, std::uint32_t> types;
  };

  UseCaseGetAnnotationViewTypes();
  ~UseCaseGetAnnotationViewTypes() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  const tResult& getResult() const { return mResult; }
  tResult& editResult() { return mResult; }

private:
  tResult mResult;
};

} // namespace kv::client
