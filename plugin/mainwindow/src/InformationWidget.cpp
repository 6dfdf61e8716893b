/*
 * Lays out and fills a frameless dialog that tells who is logged in, which servers are used, and
 * which project, build and session file are open. The constructor makes the named rows, and
 * showInformation fills them at its first call before it runs the dialog. The values read by fill
 * then stay as they were, except for the session file path. Signals of the session lead to
 * onSessionNameChanged, which reads that path again from the plug-in.
 */
#include <LumerisPlugin/InformationWidget.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzFlowLayout.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::client {

namespace {

// Free functions have no class tr() to call, so this one looks their texts up under a fixed
// context name.
QString tr(const char* text) { return QCoreApplication::translate("InformationWidget", text); }

// The row starts without a parent and gets one when the layout takes it in. Its QHBoxLayout
// installs itself through the constructor, which is why the helpers below can rely on
// row->layout().
QWidget* addRow(QVBoxLayout* layout, const char* name) {
  auto* row = new QWidget;
  row->setObjectName(QString::fromLatin1(name));
  new QHBoxLayout(row);
  layout->addWidget(row);
  return row;
}

// The 24-pixel picture that starts a line and names it in its tool tip.
void addIcon(QWidget* row, const char* name, const char* resource, const char* toolTip) {
  auto* icon = new QLabel(row);
  icon->setObjectName(QString::fromLatin1(name));
  icon->setFixedSize(24, 24);
  icon->setScaledContents(true);
  icon->setPixmap(QPixmap(QString::fromLatin1(resource)));
  icon->setToolTip(tr(toolTip));
  row->layout()->addWidget(icon);
}

QLineEdit* addField(QWidget* row, const char* name, const char* statusTip) {
  auto* field = new QLineEdit(row);
  field->setObjectName(QString::fromLatin1(name));
  // Read-only stops typing, while setText in fill still works and the text can still be selected
  // and copied.
  field->setReadOnly(true);
  field->setStatusTip(tr(statusTip));
  field->setProperty("class", QStringLiteral("lineEditBorderless"));
  row->layout()->addWidget(field);
  return field;
}

} // namespace

InformationWidget::InformationWidget(kal::qzDMIApplication* application, QWidget* parent,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mApplication(application) {
  setObjectName(QStringLiteral("InformationWidget"));
  setProperty("class", QStringLiteral("defaultBack"));
  resize(685, 602);
  auto* layout = new QVBoxLayout(this);

  QWidget* header = addRow(layout, "headerFrame");
  auto* logo = new QLabel(header);
  logo->setObjectName(QStringLiteral("label_10"));
  logo->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/miniLogo.png")));
  header->layout()->addWidget(logo);
  auto* title = new QLabel(tr("Informations"), header);
  title->setObjectName(QStringLiteral("label_4"));
  header->layout()->addWidget(title);
  auto* close = new QPushButton(header);
  // connectSlotsByName finds on_closeButton_clicked through this name, so a renamed button would
  // no longer close the dialog.
  close->setObjectName(QStringLiteral("closeButton"));
  close->setFixedSize(28, 28);
  header->layout()->addWidget(close);

  QWidget* name = addRow(layout, "nameFrame");
  addIcon(name, "label", ":/icons/icons/user.png", "Login");
  mUserName = addValue(name, "username", "Login");
  mTeamFrame = addRow(layout, "teamFrame");
  addIcon(mTeamFrame, "label_6", ":/icons/icons/team.png", "Teams");
  mTeamNames = new QWidget(mTeamFrame);
  mTeamNames->setObjectName(QStringLiteral("teamNameFrame"));
  new qz::qzFlowLayout(9, mTeamNames);
  mTeamFrame->layout()->addWidget(mTeamNames);

  mDirectoryFrame = addRow(layout, "directoryFrame");
  addIcon(mDirectoryFrame, "label_2", ":/icons/icons/directory.png", "Directory address");
  mDirectoryAddress = addField(mDirectoryFrame, "directoryAddress", "Directory address");
  mDirectoryAddress->setMinimumWidth(150);
  mDirectoryPort = addField(mDirectoryFrame, "directoryPort", "Directory port");
  mDirectoryPort->setFixedWidth(60);
  QWidget* proxy = addRow(layout, "proxyFrame");
  addIcon(proxy, "label_5", ":/icons/icons/proxy.png", "Proxy address");
  mHostAddress = addField(proxy, "hostAddress", "Proxy address");
  mHostPort = addField(proxy, "hostPort", "Proxy port");
  QWidget* local = addRow(layout, "localFrame");
  addIcon(local, "label_7", ":/icons/icons/connection.png", "Local or distant connection");
  mLocalDistant = addValue(local, "localDistant", "Local or distant connection");

  QWidget* dmu = addRow(layout, "dmuFrame");
  addIcon(dmu, "label_9", ":/icons/icons/project.png", "Project name");
  mDmuName = addValue(dmu, "dmuName", "Project name");
  mProjectId = addValue(dmu, "projectidlabel", "Project Id");
  mProjectId->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QWidget* build = addRow(layout, "buildFrame");
  addIcon(build, "label_3", ":/icons/icons/builds.png", "Build name and generation date");
  mBuildName = addValue(build, "buildName", "Build name and generation date");
  mBuildId = addValue(build, "buildidlabel", "Build Id");
  mBuildId->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QWidget* file = addRow(layout, "widget_2");
  addIcon(file, "label_8", ":/icons/icons/file.png", "Session file path");
  mSessionFilePath = addValue(file, "sessionFilePath", "Session file path");

  // The two ids appear only in diagnostic mode, and a missing application counts as that mode
  // being off. The mode is read once, here; fill sets the ids in either case.
  if (!mApplication || !mApplication->isDiagModeEnable()) {
    mProjectId->hide();
    mBuildId->hide();
  }
  // Has to follow the creation of the named children, as it matches slots against the children
  // that exist at this moment.
  QMetaObject::connectSlotsByName(this);
}

InformationWidget::~InformationWidget() = default;

// The label starts as "n/a" and keeps that text for as long as fill finds nothing to put in its
// place.
QLabel* InformationWidget::addValue(QWidget* row, const char* name, const char* toolTip) {
  auto* label = new QLabel(tr("n/a"), row);
  label->setObjectName(QString::fromLatin1(name));
  label->setToolTip(tr(toolTip));
  // Names, comments and paths come from servers and users: never markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->layout()->addWidget(label);
  return label;
}

// The values 0 and 1 both count as local; any other number, a negative one included, gives
// "Distant".
QString InformationWidget::LocationText(int dataLocation) {
  return dataLocation == 0 || dataLocation == 1 ? tr("Local") : tr("Distant");
}

// The comment "Nightly" with the date "2024-03-05T10:20:00" gives "Nightly - 2024-03-05". A date
// that is not in ISO form gives an empty text, so the line then ends after the dash.
QString InformationWidget::BuildLine(const QString& comment, const QString& generationDate) {
  return comment + QStringLiteral(" - ") +
         QDateTime::fromString(generationDate, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd"));
}

// Filling comes before exec, which does not return until the dialog is closed.
void InformationWidget::showInformation() {
  if (!mFilled) fill();
  exec();
}

void InformationWidget::fill() {
  // Set before the early return below, so the body runs once per dialog and the signal connections
  // at its end cannot be made twice.
  mFilled = true;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (!plugin) return;
  const bool connected = plugin->isConnected();
  // Without build information the labels keep "n/a", but the visibility and the session
  // connections further down are still handled.
  if (const of::ofDMUInfo* dmu = plugin->getDMUInfo()) {
    const qz::pg::qzPostgreConnectionParameters& database = dmu->getDbConnectionParameters();
    mHostAddress->setText(QString::fromStdString(database.mHost));
    mHostPort->setText(QString::number(database.mPort));
    if (connected) {
      mDirectoryAddress->setText(plugin->getDirectoryHost());
      mDirectoryPort->setText(QString::number(plugin->getDirectoryPort()));
    }
    mLocalDistant->setText(LocationText(dmu->getDataLocation()));
    const of::ofBuildProperties& build = dmu->getBuildProperties();
    mDmuName->setText(QString::fromStdString(build.getProjectComment()));
    mBuildName->setText(BuildLine(QString::fromStdString(build.getBuildComment()),
                                  QString::fromStdString(build.getGenerationDate())));
    mUserName->setText(plugin->getDirectoryUserName());
    // The teams come as pairs whose second part is displayed. QString's own order is
    // case-sensitive, so "Zeta" comes before "alpha".
    if (connected && plugin->editCommonServices()) {
      QStringList teams;
      for (const auto& team : plugin->editCommonServices()->getUserTeams()) teams << team.second;
      std::sort(teams.begin(), teams.end());
      for (const QString& team : teams) {
        auto* tag = new QLabel(team, mTeamNames);
        tag->setTextFormat(Qt::PlainText);
        tag->setProperty("class", QStringLiteral("tagButton"));
        mTeamNames->layout()->addWidget(tag);
      }
      mTeamNames->layout()->update();
    }
    mProjectId->setText(QString::fromStdString(build.getProjectId()));
    mBuildId->setText(QString::fromStdString(build.getBuildId()));
  }
  // Both rows hold what the directory server tells, so they are hidden when there is no
  // connection.
  mDirectoryFrame->setVisible(connected);
  mTeamFrame->setVisible(connected);
  // A change of name or revision and any modification of the container all lead to the same slot,
  // which takes no arguments and reads the path afresh.
  if (Session* session = plugin->editSession()) {
    connect(session, &Session::sessionNameChanged, this, &InformationWidget::onSessionNameChanged);
    if (asset::Session* user = session->editAssetSession()) {
      connect(user, &asset::ContainerInterface::nameChanged, this,
              &InformationWidget::onSessionNameChanged);
      connect(user, &asset::ContainerInterface::revisionChanged, this,
              &InformationWidget::onSessionNameChanged);
      connect(user, &asset::ContainerInterface::containerModified, this,
              &InformationWidget::onSessionNameChanged);
    }
  }
  onSessionNameChanged();
}

// Serves both as a slot and as a direct call at the end of fill. A missing plug-in, a missing
// session and an empty path all end up as "n/a".
void InformationWidget::onSessionNameChanged() {
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const Session* session = plugin ? plugin->getSession() : nullptr;
  const QString path = session ? session->getSessionFile() : QString();
  mSessionFilePath->setText(path.isEmpty() ? QCoreApplication::translate("", "n/a") : path);
}

// Ends the running exec, but the dialog object stays and the next showInformation uses it again.
void InformationWidget::on_closeButton_clicked() { reject(); }

// The team tags are added while the dialog is still hidden, so their places are computed again
// once it is shown and has its real width.
void InformationWidget::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  mTeamNames->layout()->invalidate();
  mTeamNames->layout()->activate();
}

} // namespace kv::client
