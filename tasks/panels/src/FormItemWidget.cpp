/*
 * Turns one item of a script-defined annotation form into a label and a matching editor, and reads
 * the edited value back. The item's type string picks the editor in buildEditor, and getValue uses
 * the same string to decide how to read it, so both must be extended together. Most editors hold
 * their value themselves; url and file editors keep it in a dynamic property, updated by the slots
 * for typing and browsing. An unknown type leaves only the label and yields an invalid value.
 */
#include <LumerisTasks/FormItemWidget.h>

#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzDirUtils.h>

#include "TaskLog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace kv::client {

namespace {

// Names of the dynamic properties in which the file button and the url field carry their value.
// getValue reads them back, so writer and reader must share these constants.
const char* const cRawData = "rawData";
const char* const cUrlProperty = "url";
const QString cLastFolderKey = QStringLiteral("LastAnnotationFolder");

QString Tr(const char* text) { return QCoreApplication::translate("", text); }

/// Minimum and maximum from a "range" of two numbers; false when the range
/// is missing or short, so that the editor keeps its widest bounds.
bool ReadRange(const QVariant& range, QVariant& minimum, QVariant& maximum) {
  const QVariantList bounds = range.toList();
  // A value that is not a list converts to an empty one and ends here too. Entries after the
  // second are ignored.
  if (bounds.size() < 2) return false;
  minimum = bounds.at(0);
  maximum = bounds.at(1);
  return true;
}

} // namespace

// Base64 turns three bytes into four; the text must fit in one byte array.
const qint64 FormItemWidget::cMaxFileBytes =
    (static_cast<qint64>(std::numeric_limits<int>::max()) - 64) / 4 * 3;

FormItemWidget::FormItemWidget(QSettings* settings, const QMap<QString, QVariant>& item,
                               const QMap<QString, QVariant>& values,
                               MetaAnnotationCustomizer* customizer, QWidget* parent,
                               Qt::WindowFlags flags)
    : QWidget(parent, flags), mSettings(settings) {
  auto* layout = new QVBoxLayout(this);
  // Labels and static texts come from the project's script: shown as they stand.
  auto* label = new QLabel(this);
  plaintext::setLabelText(*label, item.value(QStringLiteral("label")).toString());
  layout->addWidget(label);

  mTarget = item.value(QStringLiteral("target")).toString();
  const QVariant value = values.value(mTarget);
  // A missing value is logged but not fatal: the editor is still built from the null value, so a
  // text field starts empty and a number is converted from zero.
  if (value.isNull()) {
    qz::qzLogObject(qz::DEBUG, "script", qz::qzLog::editPtr())
        << "Unable to get value for attribute " << mTarget.toStdString()
        << " in the json given by the metaAnnotation script.";
  }
  // Set before buildEditor, which reads the type from the member.
  mType = item.value(QStringLiteral("type")).toString();
  mEditor = buildEditor(item, value, customizer);
  if (mEditor) {
    mEditor->setMinimumWidth(125);
    layout->addWidget(mEditor);
  }
}

// Creates the editor for mType, filled with value, or returns null for an unknown type. The widget
// class chosen for each type is a contract with getValue, which casts without checking.
QWidget* FormItemWidget::buildEditor(const QMap<QString, QVariant>& item, const QVariant& value,
                                     MetaAnnotationCustomizer* customizer) {
  if (mType == QLatin1String("string")) {
    auto* edit = new QLineEdit(this);
    edit->setText(value.toString());
    return edit;
  }
  if (mType == QLatin1String("text")) {
    auto* edit = new QPlainTextEdit(this);
    edit->setPlainText(value.toString());
    return edit;
  }
  QVariant minimum;
  QVariant maximum;
  const bool ranged = ReadRange(item.value(QStringLiteral("range")), minimum, maximum);
  if (mType == QLatin1String("double")) {
    auto* spin = new QDoubleSpinBox(this);
    spin->setSizePolicy(QSizePolicy::Expanding, spin->sizePolicy().verticalPolicy());
    if (ranged) {
      // The range must come before the value. A spin box starts with an upper limit of 99 and
      // clamps, so a value of 250 set first would become 99. A value outside the script's own
      // range is clamped as well: 25 in a range of 0 to 10 shows, and returns, 10.
      spin->setRange(minimum.toDouble(), maximum.toDouble());
    } else {
      spin->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    }
    spin->setValue(value.toDouble());
    return spin;
  }
  if (mType == QLatin1String("int")) {
    auto* spin = new QSpinBox(this);
    spin->setSizePolicy(QSizePolicy::Expanding, spin->sizePolicy().verticalPolicy());
    if (ranged) {
      spin->setRange(minimum.toInt(), maximum.toInt());
    } else {
      spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    spin->setValue(value.toInt());
    return spin;
  }
  if (mType == QLatin1String("bool")) {
    auto* check = new QCheckBox(this);
    check->setSizePolicy(QSizePolicy::Expanding, check->sizePolicy().verticalPolicy());
    check->setChecked(value.toBool());
    return check;
  }
  if (mType == QLatin1String("enum"))
    return buildEnum(item.value(QStringLiteral("enum")).toList(), value, customizer);
  if (mType == QLatin1String("date")) {
    auto* edit = new QDateEdit(this);
    edit->setSizePolicy(QSizePolicy::Expanding, edit->sizePolicy().verticalPolicy());
    edit->setDate(value.toDate());
    return edit;
  }
  if (mType == QLatin1String("datetime")) {
    auto* edit = new QDateTimeEdit(this);
    edit->setSizePolicy(QSizePolicy::Expanding, edit->sizePolicy().verticalPolicy());
    edit->setDateTime(value.toDateTime());
    return edit;
  }
  if (mType == QLatin1String("url")) return buildUrl(value);
  if (mType == QLatin1String("file")) return buildFile(value);
  if (mType == QLatin1String("static")) {
    auto* label = new QLabel(this);
    plaintext::setLabelText(*label, value.toString());
    label->setObjectName(QStringLiteral("statictext"));
    label->setEnabled(false);
    return label;
  }
  return nullptr;
}

// Fills the combo with text and raster choices. The item data, not the visible text, is what
// getValue returns: the value itself for a text, the internal id for a raster.
QWidget* FormItemWidget::buildEnum(const QVariantList& choices, const QVariant& value,
                                   MetaAnnotationCustomizer* customizer) {
  auto* combo = new qz::qzComboBox(this);
  combo->setSizePolicy(QSizePolicy::Expanding, combo->sizePolicy().verticalPolicy());
  const QString current = value.toString();
  int currentIndex = -1;
  for (const QVariant& entry : choices) {
    const QVariantMap choice = entry.toMap();
    const QString kind = choice.value(QStringLiteral("type")).toString();
    const QString choiceValue = choice.value(QStringLiteral("value")).toString();
    if (kind == QLatin1String("text")) {
      combo->addItem(choiceValue, choiceValue);
      // The index comes from the combo, not from the loop, because skipped choices take no row. If
      // the first raster is missing and the second choice matches, the index is 0. The first match
      // wins over later duplicates.
      if (currentIndex < 0 && choiceValue == current) currentIndex = combo->count() - 1;
    } else if (kind == QLatin1String("raster") && customizer) {
      // The script names a raster by its user id, while the stored value is compared with the
      // internal id below.
      const MetaAnnotationCustomizer::RasterData& raster =
          customizer->getRasterDataByUserId(choiceValue);
      if (raster.data.isEmpty()) {
        tasklog::Line(qz::WARNING) << "Missing raster data in metaAnnotation customizer";
        continue;
      }
      const QByteArray format = raster.extension.toUtf8();
      combo->addItem(QIcon(qz::qzQtUtils::ConvertBase64ToPixmap(raster.data, format.constData())),
                     raster.name, raster.internalId);
      if (currentIndex < 0 && raster.internalId == current) currentIndex = combo->count() - 1;
    }
  }
  // A value that matches no choice falls back to the first one, which getValue then returns. With
  // no choices at all the combo stays empty and its data invalid.
  if (combo->count() > 0) combo->setCurrentIndex(currentIndex < 0 ? 0 : currentIndex);
  return combo;
}

QWidget* FormItemWidget::buildUrl(const QVariant& value) {
  auto* container = new QWidget(this);
  auto* layout = new QVBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* edit = new QLineEdit(container);
  edit->setText(value.toString());
  edit->setPlaceholderText(Tr("Enter a valid url"));
  layout->addWidget(edit);
  // The first check only sets the field's property: the label comes after.
  mEditor = container;
  // The slot finds the field through mEditor, which the constructor would assign only after this
  // method returns. An invalid starting value therefore shows no error until the text is edited.
  onUrlLineEditChanged(edit->text());
  auto* error = new QLabel(Tr("Invalid url"), container);
  error->setObjectName(QStringLiteral("labelError"));
  error->setProperty("class", QStringLiteral("textError"));
  error->hide();
  layout->addWidget(error);
  connect(edit, &QLineEdit::textChanged, this, &FormItemWidget::onUrlLineEditChanged);
  return container;
}

QWidget* FormItemWidget::buildFile(const QVariant& value) {
  auto* button = new QPushButton(this);
  button->setProperty("class", QStringLiteral("textButton"));
  button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
  // The given value is kept as it is, so getValue returns it unchanged until another file is
  // chosen.
  button->setProperty(cRawData, value);
  connect(button, &QPushButton::clicked, this, &FormItemWidget::onBrowseButtonClicked);
  updateBrowseButton(button);
  return button;
}

// Checks the text and records it in the field's property only when it is valid. An invalid text
// clears the property, so getValue then returns an empty string rather than the last valid url.
void FormItemWidget::onUrlLineEditChanged(const QString& text) {
  if (!mEditor) return;
  auto* edit = mEditor->findChild<QLineEdit*>();
  if (!edit) return;
  const QUrl url(text);
  // The scheme is required because a bare host name parses as a valid relative url.
  const bool valid = url.isValid() && !url.scheme().isEmpty();
  edit->setProperty(cUrlProperty, valid ? text : QString());
  if (auto* error = mEditor->findChild<QLabel*>(QStringLiteral("labelError")))
    error->setVisible(!valid);
}

// Reads a whole file into rawData as base64 text with its name and suffix. On failure it returns
// false and leaves rawData untouched.
bool FormItemWidget::ReadFileData(const QString& path, QVariantMap& rawData) {
  // Only a regular file has a size to trust: a device or a pipe would be
  // read until memory runs out. One that grows while it is read (or a
  // kernel file that reports no size) is refused as well.
  const QFileInfo info(path);
  QFile file(path);
  // The limit works out at 1610612685 bytes, whose base64 text takes 2147483580, just below the
  // largest int.
  if (!info.isFile() || file.size() > cMaxFileBytes || !file.open(QIODevice::ReadOnly))
    return false;
  const qint64 size = file.size();
  const QByteArray bytes = file.read(size);
  // The first test catches a file that shrank or failed to read, the second one that has more
  // bytes than its reported size.
  if (bytes.size() != size || !file.read(1).isEmpty()) return false;
  rawData.insert(QStringLiteral("data"), bytes.toBase64());
  // The name is split at its first dot: scan.tar.gz gives the name scan and the suffix tar.gz,
  // which updateBrowseButton joins again.
  rawData.insert(QStringLiteral("ext"), info.completeSuffix());
  rawData.insert(QStringLiteral("fileName"), info.baseName());
  return true;
}

void FormItemWidget::onBrowseButtonClicked() {
  auto* button = qobject_cast<QPushButton*>(mEditor);
  if (!button) return;
  const QString documents = QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8());
  const QString folder =
      mSettings ? mSettings->value(cLastFolderKey, documents).toString() : documents;
  // The dialog opens in the last folder used, or in the documents folder when there are no
  // settings or nothing is stored yet.
  const QString path =
      QFileDialog::getOpenFileName(nullptr, Tr("Browse"), folder, QStringLiteral("All files (*.*)"));
  if (path.isEmpty()) return;
  QVariantMap rawData;
  // A cancelled dialog or an unreadable file keeps the previous value and leaves the remembered
  // folder alone.
  if (!ReadFileData(path, rawData)) return;
  const QString chosenFolder = QFileInfo(path).absolutePath();
  if (mSettings && chosenFolder != folder) mSettings->setValue(cLastFolderKey, chosenFolder);
  button->setProperty(cRawData, rawData);
  updateBrowseButton(button);
}

// Takes the button as a parameter because buildFile calls it before mEditor is assigned.
void FormItemWidget::updateBrowseButton(QPushButton* button) {
  if (!button) return;
  const QVariantMap rawData = button->property(cRawData).toMap();
  if (rawData.value(QStringLiteral("data")).toString().isEmpty()) {
    button->setText(Tr("Browse..."));
  } else {
    // Both parts go into one arg call, which replaces them in a single pass. With chained calls, a
    // file name containing %2 would be taken for a placeholder.
    button->setText(QStringLiteral("%1.%2").arg(rawData.value(QStringLiteral("fileName")).toString(),
                                               rawData.value(QStringLiteral("ext")).toString()));
  }
}

// Returns the value in the editor's own type, for example a QDate for a date. The casts hold
// because mType is set once, in the constructor, before the editor is built from it.
QVariant FormItemWidget::getValue() const {
  if (!mEditor) return QVariant();
  if (mType == QLatin1String("string")) return static_cast<QLineEdit*>(mEditor)->text();
  if (mType == QLatin1String("text")) return static_cast<QPlainTextEdit*>(mEditor)->toPlainText();
  if (mType == QLatin1String("double")) return static_cast<QDoubleSpinBox*>(mEditor)->value();
  if (mType == QLatin1String("int")) return static_cast<QSpinBox*>(mEditor)->value();
  if (mType == QLatin1String("bool")) return static_cast<QCheckBox*>(mEditor)->isChecked();
  if (mType == QLatin1String("enum")) return static_cast<qz::qzComboBox*>(mEditor)->currentData();
  if (mType == QLatin1String("date")) return static_cast<QDateEdit*>(mEditor)->date();
  if (mType == QLatin1String("datetime"))
    return static_cast<QDateTimeEdit*>(mEditor)->dateTime();
  if (mType == QLatin1String("url")) {
    const auto* edit = mEditor->findChild<QLineEdit*>();
    // Read from the property rather than the visible text, so that only a checked url leaves the
    // form.
    return edit ? edit->property(cUrlProperty).toString() : QString();
  }
  if (mType == QLatin1String("file")) return mEditor->property(cRawData);
  if (mType == QLatin1String("static")) return static_cast<QLabel*>(mEditor)->text();
  return QVariant();
}

} // namespace kv::client
