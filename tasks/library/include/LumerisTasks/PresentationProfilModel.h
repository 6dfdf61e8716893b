#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/ImageProfilModel.h>

#include <QByteArray>

#include <vector>

namespace kv::client {

/// How a presentation is exported: the document format and the image
/// profile the slides are rendered with. A value; owned by the profile
/// manager; GUI thread.
class LUMERISTASKS_EXPORT PresentationProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats a new presentation profile may name. Older settings may
  /// also bring "Format_Presentation_MD", "_ODP", "_HTML" or "_HTMLDZ",
  /// which the export refuses.
  static std::vector<QByteArray> GetExtensions();

  PresentationProfilModel();

  /// The base keys, then "image" (the image profile's own map).
  QVariantMap toQVariantMap() const override;
  /// False only when the base keys are refused; an absent or refused
  /// "image" map leaves the image profile as it was.
  bool fromQVariantMap(const QVariantMap& map) override;
  /// Imports "Export/presentation" (Base64 of a JSON object: "extension"
  /// and "commandLines"); an absent, empty or unreadable value changes
  /// nothing.
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// False for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  /// The image profile, then the base fields.
  virtual bool areDifferent(const PresentationProfilModel& other) const;

  const ImageProfilModel& getImageProfil() const { return mImageProfil; }
  ImageProfilModel& editImageProfil() { return mImageProfil; }

private:
  ImageProfilModel mImageProfil;
};

} // namespace kv::client
