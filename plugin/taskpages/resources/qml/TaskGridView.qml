import QtQuick 2.15

// The tasks as tiles, in rows of at most two whose widths alternate like a
// chequerboard. The model is the page's list of rows, each a list of tile
// items with their `weight`. The page (`mainFrame`) supplies the type
// lookups and the team names.
ListView {
    id: grid
    property bool isCloudItem: true
    property bool cloudEnabled: true
    property bool isBlocked: false
    property var selectedIds: []
    readonly property int tileSpacing: 12

    signal openTask(var contentId)
    signal selectTask(var contentId, bool isSelected)
    signal syncTask(var contentId)
    signal editProperties(var contentId)
    signal downloadTask(var contentId)
    signal nameChanged(var contentId, string name)
    signal descriptionChanged(var contentId, string description)
    signal deleteTask(var contentId)

    // A tile's width: its weight over the row's item count, times the row
    // width less the spacing between the row's tiles.
    function tileWidth(weight, count, rowWidth) {
        return weight / count * (rowWidth - (count - 1) * tileSpacing)
    }

    clip: true
    spacing: tileSpacing
    boundsBehavior: Flickable.StopAtBounds

    delegate: Row {
        id: tileRow
        property var tiles: modelData
        x: 6
        width: grid.width - 18
        height: width * 0.675 / 3
        spacing: grid.tileSpacing

        Repeater {
            model: tileRow.tiles
            delegate: Rectangle {
                id: tile
                property var task: modelData
                property bool selected: grid.selectedIds.indexOf(task.contentId) >= 0
                property bool tileEnabled: !(grid.isCloudItem && task.isInSession) && !grid.isBlocked
                property bool editingName: false
                property bool editingDescription: false
                property bool writable: !task.readOnly && !task.frozen
                property string syncLabel: !task.shared ? qsTr("SHARE") : (task.readOnly ? qsTr("REFRESH") : qsTr("SYNC"))

                function commitEdit() {
                    if (editingName) grid.nameChanged(task.contentId, nameEdit.text)
                    else if (editingDescription) grid.descriptionChanged(task.contentId, descriptionEdit.text)
                    editingName = false
                    editingDescription = false
                }

                width: grid.tileWidth(task.weight, tileRow.tiles.length, tileRow.width)
                height: tileRow.height
                color: mainFrame.getTypeColor(task.type, grid.isCloudItem && task.isInSession)
                opacity: tileEnabled ? 1 : 0.25

                Rectangle {
                    visible: tile.selected
                    anchors.fill: parent
                    anchors.margins: -3
                    z: -1
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: tile.tileEnabled
                    onClicked: if (grid.isCloudItem) grid.selectTask(tile.task.contentId, !tile.selected)
                    onDoubleClicked: if (!grid.isCloudItem) grid.openTask(tile.task.contentId)
                }

                Image {
                    id: tileIcon
                    x: 12; y: 12
                    height: 64; width: 64
                    source: mainFrame.getTypeIcon(tile.task.type)
                }
                Text {
                    id: typeName
                    anchors.left: tileIcon.right; anchors.leftMargin: 12
                    anchors.top: tileIcon.top
                    text: mainFrame.getTypeName(tile.task.type)
                    textFormat: Text.PlainText
                    color: "white"
                    font.pointSize: 10
                }
                Text {
                    id: tileName
                    visible: !tile.editingName
                    anchors.left: typeName.left; anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.top: typeName.bottom
                    text: tile.task.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pointSize: 20
                    MouseArea {
                        anchors.fill: parent
                        enabled: !grid.isCloudItem && tile.writable
                        onClicked: { nameEdit.text = tile.task.name; tile.editingName = true; nameEdit.forceActiveFocus() }
                    }
                }
                TextInput {
                    id: nameEdit
                    visible: tile.editingName
                    anchors.fill: tileName
                    color: "white"
                    font.pointSize: 20
                    onAccepted: tile.commitEdit()
                }
                Row {
                    id: teamRow
                    visible: grid.isCloudItem
                    x: 12
                    anchors.top: tileIcon.bottom; anchors.topMargin: 6
                    spacing: 6
                    Image { width: 16; height: 16; source: "qrc:/icons/icons/team.png" }
                    Repeater {
                        model: tile.task.teams
                        delegate: Text { text: mainFrame.getTeamName(modelData); textFormat: Text.PlainText; color: "white" }
                    }
                }
                Text {
                    id: tileDescription
                    visible: !tile.editingDescription
                    x: 12
                    width: parent.width - 24
                    anchors.top: grid.isCloudItem ? teamRow.bottom : tileIcon.bottom
                    anchors.topMargin: 6
                    anchors.bottom: bottomBar.top
                    text: tile.task.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: "white"
                    font.pointSize: 12
                    MouseArea {
                        anchors.fill: parent
                        enabled: !grid.isCloudItem && tile.writable
                        onClicked: { descriptionEdit.text = tile.task.description; tile.editingDescription = true; descriptionEdit.forceActiveFocus() }
                    }
                }
                TextInput {
                    id: descriptionEdit
                    visible: tile.editingDescription
                    anchors.fill: tileDescription
                    color: "white"
                    wrapMode: TextInput.Wrap
                    font.pointSize: 12
                    onAccepted: tile.commitEdit()
                }

                Rectangle {
                    id: bottomBar
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 48
                    color: tile.editingName || tile.editingDescription ? Qt.darker(tile.color, 1.4) : "#20000000"
                    Row {
                        visible: tile.editingName || tile.editingDescription
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 12
                        Image {
                            width: 32; height: 32; source: "qrc:/icons/icons/arrow_back.png"
                            MouseArea { anchors.fill: parent; onClicked: { tile.editingName = false; tile.editingDescription = false } }
                        }
                        Image {
                            width: 32; height: 32; source: "qrc:/icons/icons/check.png"
                            MouseArea { anchors.fill: parent; onClicked: tile.commitEdit() }
                        }
                    }
                    Row {
                        visible: !(tile.editingName || tile.editingDescription)
                        anchors.left: parent.left; anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Rectangle {
                            visible: !grid.isCloudItem && grid.cloudEnabled
                            width: tileSync.width + 24; height: 32; color: "#20FFFFFF"
                            Text { id: tileSync; anchors.centerIn: parent; text: tile.syncLabel; color: "white" }
                            MouseArea { anchors.fill: parent; onClicked: grid.syncTask(tile.task.contentId) }
                        }
                        Rectangle {
                            visible: !grid.isCloudItem
                            width: tileExplore.width + 24; height: 32; color: "#20FFFFFF"
                            Text { id: tileExplore; anchors.centerIn: parent; text: qsTr("EXPLORE"); color: "white" }
                            MouseArea { anchors.fill: parent; onClicked: grid.openTask(tile.task.contentId) }
                        }
                        Image {
                            visible: grid.isCloudItem && !tile.task.isInSession
                            width: 32; height: 32; source: "qrc:/icons/icons/download.png"
                            MouseArea { anchors.fill: parent; onClicked: grid.downloadTask(tile.task.contentId) }
                        }
                        Text {
                            visible: grid.isCloudItem && tile.task.isInSession
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Already in session")
                            color: "white"
                        }
                        Image { visible: tile.task.readOnly && !tile.task.frozen; width: 20; height: 20; source: "qrc:/icons/icons/lock.png" }
                        Image { visible: tile.task.frozen; width: 20; height: 20; source: "qrc:/icons/icons/frozen.png" }
                        Image {
                            visible: !grid.isCloudItem && tile.task.shared && tile.writable && grid.cloudEnabled
                            width: 32; height: 32; source: "qrc:/icons/icons/edit.png"
                            MouseArea { anchors.fill: parent; onClicked: grid.editProperties(tile.task.contentId) }
                        }
                        Image {
                            visible: !grid.isCloudItem
                            width: 32; height: 32; source: "qrc:/icons/icons/delete.png"
                            MouseArea { anchors.fill: parent; onClicked: grid.deleteTask(tile.task.contentId) }
                        }
                    }
                    Text {
                        visible: grid.isCloudItem
                        anchors.right: parent.right; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.task.lastSaveUserName + " \u2022 " + tile.task.lastSaveDate
                        textFormat: Text.PlainText
                        color: "white"
                    }
                }
            }
        }
    }
}
