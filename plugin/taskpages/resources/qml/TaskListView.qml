import QtQuick 2.15

// A vertical list of task rows of the session, of the cloud catalogue or of
// its admin view. The model holds copies of the task objects with an added
// `isInSession` flag. The page (`mainFrame`) supplies the type lookups, the
// team names, the selection lists and the tooltip.
ListView {
    id: list
    property bool isCloudItem: true
    property bool cloudEnabled: true
    property bool isBlocked: false
    property bool isAllowToDelete: false
    // The ids shown as selected and the pairs waiting for deletion.
    property var selectedIds: []
    property var deletedTasks: []

    signal openTask(var contentId)
    signal selectTask(var contentId, bool isSelected, var revision)
    signal syncTask(var contentId)
    signal editProperties(var contentId)
    signal downloadTask(var contentId)
    signal nameChanged(var contentId, string name)
    signal descriptionChanged(var contentId, string description)
    signal deleteTask(var contentId, var revision)
    signal filterAuthor(var author)
    signal filterTag(var tag)
    signal filterTeam(var team)

    function isWaitingForDeletion(contentId) {
        for (var i = 0; i < deletedTasks.length; ++i)
            if (deletedTasks[i][0] === contentId) return true
        return false
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds

    delegate: Item {
        id: row
        property var task: modelData
        property bool opened: false
        property bool selected: list.selectedIds.indexOf(task.contentId) >= 0
        property bool waiting: list.isWaitingForDeletion(task.contentId)
        property bool rowEnabled: !(list.isCloudItem && task.isInSession) && !waiting && !list.isBlocked
        property string syncLabel: !task.shared ? qsTr("SHARE") : (task.readOnly ? qsTr("REFRESH") : qsTr("SYNC"))

        width: list.width
        height: opened ? 54 + 225 : 54
        clip: true
        Behavior on height { NumberAnimation { duration: 200 } }

        Rectangle { anchors.fill: parent; color: row.selected ? "#15FFFFFF" : "transparent" }
        Rectangle {
            width: row.opened ? 9 : 3
            height: parent.height
            color: mainFrame.getTypeColor(row.task.applicationType, false)
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "white"; opacity: 0.12 }

        MouseArea {
            anchors.fill: parent
            onClicked: if (!list.isBlocked) row.opened = !row.opened
            onDoubleClicked: if (!list.isCloudItem) list.openTask(row.task.contentId)
        }

        Item {
            id: rowHeader
            x: 9
            y: 3
            width: parent.width - 18
            height: 48
            opacity: row.rowEnabled ? 1 : 0.15

            Image {
                id: typeIcon
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: 32
                source: mainFrame.getTypeIcon(row.task.applicationType)
                MouseArea {
                    anchors.fill: parent
                    enabled: list.isCloudItem && row.rowEnabled
                    hoverEnabled: true
                    onEntered: mainFrame.showTooltip(typeIcon, mainFrame.getTypeName(row.task.applicationType))
                    onExited: mainFrame.hideTooltip()
                    onClicked: list.selectTask(row.task.contentId, !row.selected, row.task.revision)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    visible: row.selected
                    color: "white"
                    Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/check_black.png" }
                }
            }
            Text {
                id: nameText
                anchors.left: typeIcon.right
                anchors.leftMargin: 12
                anchors.right: actions.left
                anchors.rightMargin: 12
                y: 4
                text: row.task.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pointSize: 16
                // Hover only: a click goes on to the row, which opens or closes.
                MouseArea {
                    objectName: "taskNameHover"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    onEntered: if (nameText.truncated) mainFrame.showTooltip(nameText, row.task.name)
                    onExited: mainFrame.hideTooltip()
                }
            }
            Row {
                anchors.left: nameText.left
                anchors.top: nameText.bottom
                spacing: 6
                visible: row.task.shared || list.isCloudItem
                opacity: 0.5
                Text {
                    text: row.task.lastSaveUserName
                    textFormat: Text.PlainText
                    color: "white"
                    MouseArea { anchors.fill: parent; onClicked: list.filterAuthor(row.task.lastSaveUserId) }
                }
                Text { text: "\u2022"; color: "white" }
                Text { text: row.task.lastSaveDate; textFormat: Text.PlainText; color: "white" }
                Image { visible: row.task.readOnly && !row.task.frozen; width: 14; height: 14; source: "qrc:/icons/icons/lock.png" }
                Image { visible: row.task.frozen; width: 14; height: 14; source: "qrc:/icons/icons/frozen.png" }
                Image { visible: !list.isCloudItem && row.task.shared; width: 14; height: 14; source: "qrc:/icons/icons/cloud_white.png" }
                Repeater {
                    model: row.task.tags ? row.task.tags.slice(0, 2) : []
                    delegate: Rectangle {
                        height: 24
                        width: Math.min(128, tagText.implicitWidth + 16)
                        radius: 12
                        color: "#14CCCCCC"
                        Text {
                            id: tagText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, 112)
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: "white"
                        }
                        MouseArea { anchors.fill: parent; onClicked: list.filterTag(modelData) }
                    }
                }
                Rectangle {
                    id: moreTags
                    visible: row.task.tags && row.task.tags.length >= 3
                    height: 24
                    width: 32
                    radius: 12
                    color: "#14CCCCCC"
                    Text { anchors.centerIn: parent; text: "..."; color: "white" }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: mainFrame.showTooltip(moreTags, row.task.tags.slice(2).join(", "))
                        onExited: mainFrame.hideTooltip()
                    }
                }
            }

            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                layoutDirection: Qt.RightToLeft
                Rectangle {
                    id: deleteButton
                    visible: list.isAllowToDelete && row.rowEnabled
                             && !(list.isCloudItem && (row.task.isInSession || row.waiting))
                    property bool active: list.selectedIds.length === 0
                    width: 32; height: 32; radius: 16; color: "transparent"
                    opacity: active ? 1 : 0.3
                    Image {
                        anchors.centerIn: parent; width: 20; height: 20
                        source: list.isCloudItem ? "qrc:/icons/icons/deleteForever.png" : "qrc:/icons/icons/delete.png"
                    }
                    MouseArea {
                        anchors.fill: parent; enabled: deleteButton.active; hoverEnabled: true
                        onEntered: mainFrame.showTooltip(deleteButton, list.isCloudItem ? qsTr("Delete task forever") : qsTr("Remove task"))
                        onExited: mainFrame.hideTooltip()
                        onClicked: list.deleteTask(row.task.contentId, row.task.revision)
                    }
                }
                Rectangle {
                    id: editButton
                    visible: !list.isCloudItem
                    width: 32; height: 32; radius: 16; color: "transparent"
                    Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/edit.png" }
                    MouseArea {
                        anchors.fill: parent; hoverEnabled: true
                        onEntered: mainFrame.showTooltip(editButton, qsTr("Edit task properties"))
                        onExited: mainFrame.hideTooltip()
                        onClicked: list.editProperties(row.task.contentId)
                    }
                }
                Rectangle {
                    id: exploreButton
                    visible: !list.isCloudItem
                    width: exploreText.width + 24; height: 32; color: "#10FFFFFF"
                    Text { id: exploreText; anchors.centerIn: parent; text: qsTr("EXPLORE"); color: "white" }
                    MouseArea {
                        anchors.fill: parent; hoverEnabled: true
                        onEntered: mainFrame.showTooltip(exploreButton, qsTr("Open task"))
                        onExited: mainFrame.hideTooltip()
                        onClicked: list.openTask(row.task.contentId)
                    }
                }
                Rectangle {
                    id: syncButton
                    visible: !list.isCloudItem && list.cloudEnabled
                    width: syncText.width + 24; height: 32; color: "#10FFFFFF"
                    Text { id: syncText; anchors.centerIn: parent; text: row.syncLabel; color: "white" }
                    MouseArea {
                        anchors.fill: parent; hoverEnabled: true
                        onEntered: mainFrame.showTooltip(syncButton, row.task.shared ? qsTr("Synchronize your task with the cloud version")
                                                                                     : qsTr("Share your task in the cloud"))
                        onExited: mainFrame.hideTooltip()
                        onClicked: list.syncTask(row.task.contentId)
                    }
                }
                Rectangle {
                    id: downloadButton
                    visible: list.isCloudItem && !row.task.isInSession && !row.waiting
                    property bool active: list.selectedIds.length === 0
                    width: 32; height: 32; radius: 16; color: "transparent"
                    opacity: active ? 1 : 0.3
                    Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/download.png" }
                    MouseArea {
                        anchors.fill: parent; enabled: downloadButton.active; hoverEnabled: true
                        onEntered: mainFrame.showTooltip(downloadButton, qsTr("Download the task into your session"))
                        onExited: mainFrame.hideTooltip()
                        onClicked: list.downloadTask(row.task.contentId)
                    }
                }
            }
        }
        Text {
            visible: row.waiting
            anchors.centerIn: rowHeader
            text: qsTr("Waiting for deletion")
            color: "white"
            font.pointSize: 16
        }
        MouseArea {
            anchors.fill: rowHeader
            visible: !row.rowEnabled
            hoverEnabled: true
            onEntered: mainFrame.showTooltip(rowHeader, row.waiting ? qsTr("Task is waiting for deletion") : qsTr("Task already in session"))
            onExited: mainFrame.hideTooltip()
        }

        Column {
            id: details
            visible: row.opened
            x: 60
            y: 60
            width: parent.width - 72
            spacing: 6
            Text { text: qsTr("Description"); color: "white"; font.italic: true; font.pointSize: 10 }
            Text {
                id: descriptionText
                width: parent.width
                text: row.task.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
                color: "white"
                font.pointSize: 14
                // A cut description fades out at its bottom right.
                Rectangle {
                    objectName: "descriptionFade"
                    visible: descriptionText.truncated
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: Math.min(parent.width, 160)
                    height: parent.height / Math.max(1, descriptionText.lineCount)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "#00212121" }
                        GradientStop { position: 1.0; color: "#FF212121" }
                    }
                }
            }
            Row {
                visible: list.isCloudItem
                spacing: 6
                Text { text: qsTr("Created by "); color: "white" }
                Text {
                    text: row.task.creationUserName
                    textFormat: Text.PlainText
                    color: "white"
                    MouseArea { anchors.fill: parent; onClicked: list.filterAuthor(row.task.creationUserId) }
                }
                Text { text: "\u2022"; color: "white" }
                Text { text: row.task.creationDate; textFormat: Text.PlainText; color: "white" }
            }
            Text { text: qsTr("Teams"); color: "white"; font.italic: true; font.pointSize: 10 }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: row.task.teams
                    delegate: Rectangle {
                        property string teamName: mainFrame.getTeamName(modelData)
                        visible: teamName.length > 0
                        height: 24
                        width: teamText.width + 16
                        radius: 12
                        color: "#14CCCCCC"
                        Text { id: teamText; anchors.centerIn: parent; text: teamName; textFormat: Text.PlainText; color: "white" }
                        MouseArea { anchors.fill: parent; onClicked: list.filterTeam(modelData) }
                    }
                }
            }
        }
    }
}
