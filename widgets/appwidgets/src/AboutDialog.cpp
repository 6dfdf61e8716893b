/*
 * Builds a frameless about box with a header, the name and version of the program, a button for
 * the licence manual and a button for the makers' web site. The constructor has the form struct
 * fill the central widget, connects the buttons to the slots by object name, and then replaces the
 * form's sample texts with the real ones. The form only creates and arranges widgets, and what a
 * click does is decided in the slots. Both link slots hand a URL to the desktop and show a message
 * box when that fails.
 */
#include <AppWidgetKit/AboutDialog.h>
#include <AppWidgetKit/AppWidgetKitVersion.h>

#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>

#include <qzSystem/qzDirUtils.h>

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVariant>
#include <QVBoxLayout>

namespace kv::client {

// Only the click handler reads this address. The caption of quorzelButton is a separate text in
// setupUi, so a change here does not alter what the user sees.
const char* const AboutDialog::kMakerAddress = "https://www.example.org/";

namespace impl {

namespace {
// The form struct is no QObject and has no tr() of its own, so this one looks texts up in the
// "AboutDialog" context. Without a matching translation the source text comes back unchanged.
QString tr(const char* text) { return QCoreApplication::translate("AboutDialog", text); }

// The parent owns the new frame, so callers never delete it. The name must be Latin-1.
QFrame* frame(QWidget* parent, const char* name) {
  auto* widget = new QFrame(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setFrameShape(QFrame::NoFrame);
  return widget;
}

// A horizontal separator. Its name matters: the form's style sheet selects the separators by
// object name.
QFrame* line(QWidget* parent, const char* name) {
  auto* widget = new QFrame(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setFrameShape(QFrame::HLine);
  widget->setFrameShadow(QFrame::Sunken);
  return widget;
}

// Makes a push button that behaves like a link. The object name is part of the wiring, because the
// slot on_<name>_clicked is found through it.
QPushButton* linkButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  // A dynamic property, so that a style sheet can select link buttons as a group rather than by
  // name.
  button->setProperty("class", QStringLiteral("linkButton"));
  button->setCursor(QCursor(Qt::PointingHandCursor));
  button->setText(text);
  return button;
}
} // namespace

// Plain pointers into the widget tree, without a value until setupUi has run; nothing may read
// them earlier. The struct owns none of the widgets: each belongs to its Qt parent.
struct AboutDialogForm {
  QVBoxLayout* verticalLayout;
  QFrame* mainFrame;
  QFrame* contentFrame;
  QFrame* headerFrame;
  QLabel* label_3;
  QLabel* label_2;
  QPushButton* closeButton;
  QFrame* applicationFrame;
  QLabel* applicationIcon;
  QLabel* applicationLabel;
  QLabel* platform;
  QLabel* applicationVersion;
  // The row about external libraries: libUseLabel, thirdPartyButton and the label that fills the
  // rest.
  QWidget* widget;
  QLabel* libUseLabel;
  QPushButton* thirdPartyButton;
  QLabel* label;
  QWidget* widget_2;
  QLabel* copyrightLabel;
  QPushButton* quorzelButton;

  // Stacks three blocks from top to bottom in the outer layout: mainFrame, widget and widget_2.
  // The order of the addWidget calls is the order on screen. Run it once per form, since a second
  // run would create every widget again.
  void setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("AboutDialog"));
    form->resize(969, 439);
    // The selectors match the object names given to line() below; renaming a separator there loses
    // its border colour.
    form->setStyleSheet(QStringLiteral("#line,#line_2{border-top:1px solid #4c4c4c;}\n"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mainFrame = frame(form, "mainFrame");
    auto* verticalLayout_62 = new QVBoxLayout(mainFrame);
    verticalLayout_62->setObjectName(QStringLiteral("verticalLayout_62"));
    verticalLayout_62->setSpacing(6);
    verticalLayout_62->setContentsMargins(0, 0, 0, 0);
    contentFrame = frame(mainFrame, "contentFrame");
    // Expanding in both directions, so this frame takes the spare height of mainFrame.
    contentFrame->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    auto* verticalLayout_63 = new QVBoxLayout(contentFrame);
    verticalLayout_63->setObjectName(QStringLiteral("verticalLayout_63"));
    verticalLayout_63->setSpacing(21);
    verticalLayout_63->setContentsMargins(0, 0, 0, 0);

    headerFrame = frame(contentFrame, "headerFrame");
    auto* horizontalLayout_3 = new QHBoxLayout(headerFrame);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    label_3 = new QLabel(headerFrame);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/miniLogo.png")));
    horizontalLayout_3->addWidget(label_3);
    label_2 = new QLabel(headerFrame);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("font-size:12pt;"));
    // The caption takes the spare width, which pushes the close button to the right edge of the
    // header.
    label_2->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    label_2->setText(tr("About"));
    horizontalLayout_3->addWidget(label_2);
    closeButton = new QPushButton(headerFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMaximumSize(28, 28);
    horizontalLayout_3->addWidget(closeButton);
    verticalLayout_63->addWidget(headerFrame);
    verticalLayout_63->addWidget(line(contentFrame, "line"));

    applicationFrame = frame(contentFrame, "applicationFrame");
    auto* horizontalLayout = new QHBoxLayout(applicationFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(32);
    horizontalLayout->setContentsMargins(24, 9, 24, 9);
    applicationIcon = new QLabel(applicationFrame);
    applicationIcon->setObjectName(QStringLiteral("applicationIcon"));
    // The same 211 x 167 at which the resource maker draws logo.png, so scaling the contents
    // leaves the picture undistorted. Change both sizes together.
    applicationIcon->setFixedSize(211, 167);
    applicationIcon->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/logo.png")));
    applicationIcon->setScaledContents(true);
    applicationIcon->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(applicationIcon);
    auto* frame_3 = frame(applicationFrame, "frame_3");
    auto* verticalLayout_3 = new QVBoxLayout(frame_3);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // Holds the name and the platform side by side; the version goes below them in the layout of
    // frame_3.
    auto* frame_4 = frame(frame_3, "frame_4");
    auto* horizontalLayout_2 = new QHBoxLayout(frame_4);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(9);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    const QString titleStyle = QStringLiteral("font-size:26pt;font-family:\"Euclid Flex B Medium\";");
    applicationLabel = new QLabel(frame_4);
    applicationLabel->setObjectName(QStringLiteral("applicationLabel"));
    applicationLabel->setMinimumWidth(64);
    applicationLabel->setStyleSheet(titleStyle);
    applicationLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    // A sample text, as is the version below; initializeWidget overwrites both before the dialog
    // is shown.
    applicationLabel->setText(tr("3D Trivo Lumeris"));
    horizontalLayout_2->addWidget(applicationLabel);
    platform = new QLabel(frame_4);
    platform->setObjectName(QStringLiteral("platform"));
    platform->setStyleSheet(titleStyle);
    platform->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    platform->setText(tr("x64"));
    horizontalLayout_2->addWidget(platform);
    verticalLayout_3->addWidget(frame_4);
    applicationVersion = new QLabel(frame_3);
    applicationVersion->setObjectName(QStringLiteral("applicationVersion"));
    applicationVersion->setStyleSheet(QStringLiteral("font-size:16pt;"));
    applicationVersion->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    applicationVersion->setText(tr("v x.x.xxx"));
    verticalLayout_3->addWidget(applicationVersion);
    horizontalLayout->addWidget(frame_3);
    verticalLayout_63->addWidget(applicationFrame);
    verticalLayout_63->addWidget(line(contentFrame, "line_2"));
    // Takes up the height left over, so the application block stays directly under the header when
    // the dialog grows.
    verticalLayout_63->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_62->addWidget(contentFrame);
    verticalLayout->addWidget(mainFrame);

    widget = new QWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    auto* horizontalLayout_4 = new QHBoxLayout(widget);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 9, 9, 9);
    libUseLabel = new QLabel(widget);
    libUseLabel->setObjectName(QStringLiteral("libUseLabel"));
    libUseLabel->setMargin(0);
    libUseLabel->setOpenExternalLinks(false);
    // The row's layout has a spacing of 0, so the blank at the end is what separates this text
    // from the link button after it. A translation has to keep it.
    libUseLabel->setText(tr(" 3DAvavi Lumeris works with "));
    horizontalLayout_4->addWidget(libUseLabel);
    thirdPartyButton = linkButton(widget, "thirdPartyButton", tr("external software libraries."));
    horizontalLayout_4->addWidget(thirdPartyButton);
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    // An empty paragraph: the label shows no words and serves, through its expanding width, to
    // hold the sentence and its button at the left.
    label->setText(QStringLiteral("<html><head/><body><p><br/></p></body></html>"));
    horizontalLayout_4->addWidget(label);
    verticalLayout->addWidget(widget);

    widget_2 = new QWidget(form);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* horizontalLayout_5 = new QHBoxLayout(widget_2);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    copyrightLabel = new QLabel(widget_2);
    copyrightLabel->setObjectName(QStringLiteral("copyrightLabel"));
    copyrightLabel->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    // The %1 stays in the label until initializeWidget puts the year in. A translation must keep
    // the marker, or no year appears.
    copyrightLabel->setText(tr("Copyright \u00a9 %1 the makers of 3DAvavi Lumeris. All rights reserved."));
    horizontalLayout_5->addWidget(copyrightLabel);
    quorzelButton = linkButton(widget_2, "quorzelButton", tr("www.example.org"));
    horizontalLayout_5->addWidget(quorzelButton);
    verticalLayout->addWidget(widget_2);

    // Set on the form, which is not the window itself; the constructor copies it to the dialog.
    form->setWindowTitle(tr("AboutDialog"));
  }
};

} // namespace impl

namespace {

// Takes untranslated texts and looks both up in the "HubWidget" context, not in "AboutDialog".
// Rewording a caller's text therefore also changes the key of its translation.
void showFailure(QWidget* parent, const char* title, const char* text) {
  qz::qzMessageBox::ShowMessage(QCoreApplication::translate("HubWidget", title),
                                QCoreApplication::translate("HubWidget", text), QMessageBox::Ok, parent,
                                QStringLiteral("textButton"), false);
}

} // namespace

// The order of the steps counts. setupUi must come first, because connectSlotsByName finds only
// children that already exist and the title and size are read from the finished form.
AboutDialog::AboutDialog(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint), mUi(new impl::AboutDialogForm),
      mMovableObject(nullptr), mApplication(application) {
  mUi->setupUi(getCentralWidget());
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  // The form's size is the box's: the frame around it has no size of its own.
  resize(getCentralWidget()->size());
  setResizableDialog(this);
  setProperty("class", QStringLiteral("defaultBack"));
  setStyleSheet(QStringLiteral("#%1{border:2px solid #393939;}").arg(objectName()));
  mUi->platform->setText(QStringLiteral("x64"));
  // A frameless window has no system title bar, so the header frame is registered as the anchor
  // for moving the dialog.
  mMovableObject = new qz::qzMovableObject(this);
  mMovableObject->setAnchorObject(mUi->headerFrame, this);
  mMovableObject->setExpandOnDlbClick(false);
  initializeWidget();
}

// Deleting mUi frees just the struct of pointers; the widgets go later, when the QWidget base
// destroys its children.
AboutDialog::~AboutDialog() {
  delete mMovableObject;
  delete mUi;
}

void AboutDialog::initializeWidget() {
  if (mInitialized) return;
  mUi->applicationLabel->setText(QStringLiteral("3DAvavi Lumeris"));
  mUi->applicationVersion->setText(QCoreApplication::translate("", "version ") +
                                   QString::fromLatin1(AppWidgetKit::Version::GetDescStringMajorMinorReleaseRevision()));
  // The label's own text is the pattern. The year is written in base 10, padded with zeros to 4
  // digits, so 2026 gives "2026".
  mUi->copyrightLabel->setText(mUi->copyrightLabel->text().arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0')));
  mInitialized = true;
}

// Builds the path from the folder of the running process. If that folder can't be found, "." makes
// the path relative to the working directory. The file itself is not checked here; the slot does
// that.
QString AboutDialog::GetThirdPartyManualPath() {
  std::string folder;
  const QString base = qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(folder) ? QString::fromStdString(folder)
                                                                               : QStringLiteral(".");
  return base + QStringLiteral("/manual/ThirdPartyLicences/3D Trivo Lumeris third party licenses.pdf");
}

// Closes the dialog with the Rejected result. No connect call names this slot or the two below:
// they are bound by the pattern on_<object name>_<signal>, so renaming a slot or its button breaks
// the link without a compile error.
void AboutDialog::on_closeButton_clicked() { reject(); }

// Tests for the file first and asks the desktop to open it only if it exists. A missing file and a
// refused open both lead to the same message.
void AboutDialog::on_thirdPartyButton_clicked() {
  const QFileInfo manual(GetThirdPartyManualPath());
  // A local-file URL built by Qt: pasting an absolute path after "file:///"
  // gives four slashes here, and the name holds blanks.
  if (manual.exists() && QDesktopServices::openUrl(QUrl::fromLocalFile(manual.absoluteFilePath()))) return;
  showFailure(this, "Third Party Licences", "Unable to find third party licences manual.");
}

// A true result ends the slot silently; the message appears only when the desktop refuses the URL.
void AboutDialog::on_quorzelButton_clicked() {
  if (QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerAddress)))) return;
  showFailure(this, "About", "Unable to open the web browser to reach the web site of the makers.");
}

} // namespace kv::client
