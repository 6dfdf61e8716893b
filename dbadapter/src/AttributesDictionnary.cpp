/*
 * Loads the attribute records from a project document, indexes them by name, then asks a use-case
 * solver for the annotation view types. The records are filled synchronously, while the view types
 * arrive later through onUseCaseReady, which marks the dictionary initialised and emits the
 * signal.
 */
#include <KevraneDBAdapter/AttributesDictionnary.h>

#include "AttributeNameIndex.h"
#include "IndexInformationReader.h"

#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/KevraneDBAdapter.h>

#include <TaskCore/UseCaseGetAnnotationViewTypes.h>
#include <TaskCore/UseCaseSolver.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::client {

AttributesDictionnary::AttributesDictionnary() = default;

AttributesDictionnary::~AttributesDictionnary() { clearDictionnary(); }

const AttributesDictionnaryInterface::AttributeInfo& AttributesDictionnary::getAttributeInfo(
    const QString& name) const {
  const auto found = mInfoByName.find(name);
  // An unknown name gives the shared empty record, not an error. A found record is a reference
  // into mDictionnary, so it dangles after the next clearDictionnary.
  return found == mInfoByName.end() ? mEmptyInfo : *found->second;
}

void AttributesDictionnary::requestInitializeDictionnary(const KevraneDBAdapter* adapter,
                                                         GuiScriptCustomizer* customizer) {
  clearDictionnary();
  const QByteArray document = adapter ? adapter->getProjectDocument("com.3davavi:indexinfo") : QByteArray();
  if (document.isEmpty())
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "com.3davavi:indexinfo is missing";
  else
    kvimpl::IndexInformationReader::Read(document.constData(), std::size_t(document.size()), mDictionnary,
                                         mNestedPathEffectivities);
  // The customizer edits the records before Build, since the index points into mDictionnary. This
  // runs even when the document is missing and no records were read.
  if (customizer) customizer->completeAttributeInfo(mDictionnary);
  kvimpl::AttributeNameIndex::Build(mDictionnary, mInfoByName);

  mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(false));
  // Connected before startSolving so that a completion reported during that call is not lost.
  connect(mUseCaseSolver.get(), &AsyncDocument::asyncDocumentUpdateDone, this,
          &AttributesDictionnary::onUseCaseReady);
  const UseCaseGetAnnotationViewTypes request;
  mUseCaseSolver->startSolving(request);
}

void AttributesDictionnary::clearDictionnary() {
  mInitialized = false;
  mUseCaseSolver.reset();
  mInfoByName.clear();
  mDictionnary.clear();
  mNestedPathEffectivities.clear();
}

void AttributesDictionnary::onUseCaseReady() {
  // Set on failure too: an error only costs the view types, and listeners still get the signal.
  mInitialized = true;
  if (mUseCaseSolver) {
    const QString error = mUseCaseSolver->getLastError();
    if (!error.isEmpty()) {
      qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
          << "Error while retrieving annotation views types : " << error.toStdString();
    } else {
      const std::unique_ptr<UseCaseInterface> result = mUseCaseSolver->getResult();
      // The type test guards the static_cast below.
      if (result && result->getType() == UseCaseInterface::GetAnnotationViewTypes)
        std::swap(static_cast<UseCaseGetAnnotationViewTypes&>(*result).editResult().types, mAnnotationViewTypes);
    }
  }
  emit dictionnaryInitialized();
}

} // namespace kv::client
