import QtQuick 2.15

// The task manager page laid over the 3D view: the tasks of the session,
// the project's cloud catalogue and, for administrators, its admin view.
// The controller feeds the models and answers the signals.
Rectangle {
    id: mainFrame

    property alias filterSelector: filterPanel
    property var sessionModel: []
    property var cloudModel: []
    property var taskList: []
    property string viewState: "cloud"
    property bool isVerdanceDMU: false
    property bool isUserAdmin: false
    property bool isOnAdminView: false
    property bool cloudEnabled: true
    property bool isFiltered: false
    property bool isDisplayWithTile: false
    property alias filterSummary: summaryText.text
    property alias filterDetails: detailsText.text
    property int maxDocuments: 64
    property var teamUuidToNameMap: ({})
    property alias sessionWaiter: sessionSpinner.visible
    property alias cloudWaiter: cloudSpinner.visible
    property var pendingTaskDeletionList: []
    property bool _debug_mode_: false

    // The view models derived from the two external models.
    property var sessionListModel: []
    property var cloudListModel: []
    property var sessionTileModel: []
    property var cloudTileModel: []
    property bool endOfListShown: false
    property int sortById: 1

    readonly property var taskProperties: ["contentId", "name", "description", "applicationType", "revision",
        "lastSaveUserId", "lastSaveUserName", "lastSaveDate", "lastSaveComputer", "tags", "shared", "readOnly",
        "frozen", "teams", "creationUserId", "creationUserName", "creationDate"]

    signal backClicked()
    signal createNewTask(string taskType)
    signal openTask(var contentId)
    signal syncSessiontask(var contentId)
    signal editPropertiesTask(var contentId)
    signal downloadTasks(var contentIds)
    signal taskNameChanged(var contentId, string name)
    signal taskDescriptionChanged(var contentId, string description)
    signal deleteTasks(var contentIds, bool isCloudTask)
    signal changeSortBy(int sortByEnum)
    signal refreshCloudModel()
    signal resetFilters()

    function registerTask(type, name, color, icon) {
        var list = taskList.slice()
        list.push({ "type": type, "name": name, "color": color, "icon": icon })
        taskList = list
    }
    function findType(type) {
        for (var i = 0; i < taskList.length; ++i)
            if (taskList[i].type === type) return taskList[i]
        return null
    }
    function getTypeColor(type, desaturated) {
        var found = findType(type)
        if (!found) return "#FFF"
        return desaturated ? Qt.tint(found.color, "#AA555555") : found.color
    }
    function getTypeIcon(type) {
        var found = findType(type)
        return found && found.icon.length > 0 ? "qrc" + found.icon : ""
    }
    function getTypeName(type) {
        var found = findType(type)
        return found ? found.name : ""
    }
    function getTeamName(uuid) {
        var name = teamUuidToNameMap[uuid]
        return name === undefined ? "" : name
    }

    // Copies of the tasks, each marked with whether a session task has the
    // same content id.
    function copyTasks(tasks) {
        var copies = []
        if (!tasks) return copies
        for (var i = 0; i < tasks.length; ++i) {
            var copy = {}
            for (var p = 0; p < taskProperties.length; ++p) copy[taskProperties[p]] = tasks[i][taskProperties[p]]
            copy.isInSession = false
            for (var s = 0; sessionModel && s < sessionModel.length; ++s)
                if (sessionModel[s].contentId === copy.contentId) { copy.isInSession = true; break }
            copies.push(copy)
        }
        return copies
    }
    // Rows of at most two tiles whose weights alternate between 5/6 and 7/6
    // from row to row; the last row is kept even when empty, and a lone
    // tile in it takes half its weight.
    function buildTileRows(tasks) {
        var rows = []
        var row = []
        for (var i = 0; i < tasks.length; ++i) {
            var task = tasks[i]
            var weight = (rows.length % 2) !== (row.length % 2) ? 5 / 6 : 7 / 6
            row.push({ "contentId": task.contentId, "name": task.name, "type": task.applicationType,
                       "shared": task.shared, "readOnly": task.readOnly, "frozen": task.frozen,
                       "isInSession": task.isInSession, "description": task.description,
                       "lastSaveUserName": task.lastSaveUserName, "lastSaveDate": task.lastSaveDate,
                       "lastSaveComputer": task.lastSaveComputer, "creationDate": task.creationDate,
                       "teams": task.teams, "tags": task.tags, "weight": weight })
            if (row.length === 2) { rows.push(row); row = [] }
        }
        if (row.length === 1) row[0].weight /= 2
        rows.push(row)
        return rows
    }
    function updateViewModels() {
        sessionListModel = copyTasks(sessionModel)
        cloudListModel = copyTasks(cloudModel)
        sessionTileModel = buildTileRows(sessionListModel)
        cloudTileModel = buildTileRows(cloudListModel)
    }
    onSessionModelChanged: updateViewModels()
    onCloudModelChanged: updateViewModels()

    // The list or tile view shown on the current tab.
    function currentView() {
        if (viewState === "session") return isDisplayWithTile ? sessionTiles : sessionList
        if (isOnAdminView) return isDisplayWithTile ? adminTiles : adminList
        return isDisplayWithTile ? cloudTiles : cloudList
    }
    function updateEndOfList() {
        var view = currentView()
        endOfListShown = view.atYEnd && view.count >= maxDocuments
    }

    function toggleId(list, id, selected) {
        var copy = list.slice()
        if (selected) copy.push(id)
        else {
            var at = copy.indexOf(id)
            if (at >= 0) copy.splice(at, 1)
        }
        return copy
    }
    function selectCloudTask(id, selected) { cloudFrame.cloudSelectedTasks = toggleId(cloudFrame.cloudSelectedTasks, id, selected) }
    function selectAdminTask(id, selected, revision) {
        cloudFrame.cloudSelectedTasks = toggleId(cloudFrame.cloudSelectedTasks, id, selected)
        cloudFrame.cloudSelectedRevisions = toggleId(cloudFrame.cloudSelectedRevisions, revision, selected)
    }
    function selectSessionTask(id, selected) { sessionFrame.sessionSelectedTasks = toggleId(sessionFrame.sessionSelectedTasks, id, selected) }

    // Deletion from the admin tab: the pairs wait for confirmation.
    function askForDeletion(pairs) {
        pendingTaskDeletionList = pairs
        confirmationBox.question = pairs.length > 1 ? "Are you sure to delete all selected task from the cloud ? "
                                                    : "Are you sure to delete this task from the cloud ?"
        confirmationBox.visible = true
    }
    function deleteSelectedCloudTasks() {
        var ids = cloudFrame.cloudSelectedTasks
        var revisions = cloudFrame.cloudSelectedRevisions
        if (ids.length === 0) return
        if (ids.length !== revisions.length) {
            console.log(" Error during bulk destroy, not enough element")
            return
        }
        var pairs = []
        for (var i = 0; i < ids.length; ++i) pairs.push([ids[i], revisions[i]])
        askForDeletion(pairs)
    }
    function confirmDeletion() {
        confirmationBox.visible = false
        var pairs = pendingTaskDeletionList
        deleteTasks(pairs, true)
        adminFrame.cloudDeletedTasks = adminFrame.cloudDeletedTasks.concat(pairs)
        cloudFrame.cloudSelectedTasks = []
        cloudFrame.cloudSelectedRevisions = []
        pendingTaskDeletionList = []
    }
    function closeMenus() {
        sortMenu.opened = false
        filterPanel.state = "hidden"
    }

    property var tooltipTarget: null
    function showTooltip(target, text) {
        tooltipText.text = text
        tooltipTarget = target
        tooltipTimer.restart()
    }
    function hideTooltip() {
        tooltipTimer.stop()
        tooltip.visible = false
    }

    color: "#BB000000"
    z: 5
    width: 1280
    height: 720

    Component.onCompleted: taskList = []

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: if (mouse.button === Qt.LeftButton) mainFrame.backClicked()
    }

    Rectangle {
        id: header
        objectName: "header"
        visible: !mainFrame.isVerdanceDMU
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(1280, mainFrame.width - 2 * 48)
        height: 72
        color: "#212121"
        MouseArea { anchors.fill: parent }

        Row {
            id: tabs
            anchors.centerIn: parent
            Repeater {
                model: [qsTr("SESSION"), qsTr("CLOUD"), qsTr("ADMIN")]
                delegate: Item {
                    property bool isCloudTab: index > 0
                    property bool active: index === mainFrame.activeTab
                    visible: index < 2 || mainFrame.isUserAdmin
                    width: visible ? 200 : 0
                    height: 54
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        font.pointSize: 13
                        color: parent.isCloudTab && !mainFrame.cloudEnabled ? "#555" : (parent.active ? "white" : "#CCC")
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (index === 0) { mainFrame.viewState = "session"; return }
                            if (!mainFrame.cloudEnabled) return
                            mainFrame.viewState = "cloud"
                            mainFrame.isOnAdminView = index === 2
                            mainFrame.refreshCloudModel()
                        }
                    }
                }
            }
        }
        Rectangle {
            color: "#2967cc"
            width: 200
            height: 3
            y: 54
            x: tabs.x + 200 * mainFrame.activeTab
            Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
        }

        Rectangle {
            id: modeButton
            anchors.left: parent.left; anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32
            color: modeArea.containsMouse ? "#20FFFFFF" : "transparent"
            Image {
                anchors.centerIn: parent; width: 20; height: 20
                source: mainFrame.isDisplayWithTile ? "qrc:/icons/icons/mode_Card.png" : "qrc:/icons/icons/mode_List.png"
            }
            MouseArea {
                id: modeArea
                anchors.fill: parent; hoverEnabled: true
                onEntered: mainFrame.showTooltip(modeButton, qsTr("Toggle between tile or list view"))
                onExited: mainFrame.hideTooltip()
                onClicked: mainFrame.isDisplayWithTile = !mainFrame.isDisplayWithTile
            }
        }
        Rectangle {
            id: filterButton
            anchors.right: parent.right; anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32
            color: filterArea.containsMouse ? "#20FFFFFF" : "transparent"
            opacity: mainFrame.viewState === "cloud" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
            Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/filter.png" }
            MouseArea {
                id: filterArea
                anchors.fill: parent; hoverEnabled: true; enabled: parent.opacity > 0
                onEntered: mainFrame.showTooltip(filterButton, qsTr("Change filtering"))
                onExited: mainFrame.hideTooltip()
                onClicked: filterPanel.state = filterPanel.state === "show" ? "hidden" : "show"
            }
        }
        Rectangle {
            id: sortButton
            anchors.right: filterButton.left; anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32
            color: sortArea.containsMouse ? "#20FFFFFF" : "transparent"
            opacity: filterButton.opacity
            Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/sort.png" }
            MouseArea {
                id: sortArea
                anchors.fill: parent; hoverEnabled: true; enabled: parent.opacity > 0
                onEntered: mainFrame.showTooltip(sortButton, qsTr("Sort by"))
                onExited: mainFrame.hideTooltip()
                onClicked: sortMenu.opened = !sortMenu.opened
            }
        }
        Rectangle {
            id: closeButton
            anchors.left: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32
            color: closeArea.containsMouse ? "#DC4141" : "#212121"
            Image { anchors.centerIn: parent; width: 20; height: 20; source: "qrc:/icons/icons/close.png" }
            MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; onClicked: mainFrame.backClicked() }
        }
    }
    property int activeTab: viewState === "session" ? 0 : (isOnAdminView ? 2 : 1)
    // Where the strip of the three frames is going.
    readonly property real stripOffset: -activeTab * central.width

    Rectangle {
        id: central
        objectName: "central"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: header.width
        color: "#212121"
        clip: true
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Row {
            id: strip
            objectName: "frameStrip"
            height: parent.height
            x: mainFrame.stripOffset
            Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.InOutCubic } }

            Item {
                id: sessionFrame
                property var sessionSelectedTasks: []
                width: central.width
                height: parent.height

                TaskListView {
                    id: sessionList
                    objectName: "sessionList"
                    anchors.fill: parent
                    visible: !mainFrame.isDisplayWithTile
                    model: mainFrame.sessionListModel
                    isCloudItem: false
                    isAllowToDelete: true
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: sessionSpinner.visible
                    selectedIds: sessionFrame.sessionSelectedTasks
                    onOpenTask: mainFrame.openTask(contentId)
                    onSyncTask: mainFrame.syncSessiontask(contentId)
                    onEditProperties: mainFrame.editPropertiesTask(contentId)
                    onNameChanged: mainFrame.taskNameChanged(contentId, name)
                    onDescriptionChanged: mainFrame.taskDescriptionChanged(contentId, description)
                    onDeleteTask: mainFrame.deleteTasks([contentId], false)
                    onSelectTask: mainFrame.selectSessionTask(contentId, isSelected)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                TaskGridView {
                    id: sessionTiles
                    objectName: "sessionTiles"
                    anchors.fill: parent
                    visible: mainFrame.isDisplayWithTile
                    model: mainFrame.sessionTileModel
                    isCloudItem: false
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: sessionSpinner.visible
                    selectedIds: sessionFrame.sessionSelectedTasks
                    onOpenTask: mainFrame.openTask(contentId)
                    onSyncTask: mainFrame.syncSessiontask(contentId)
                    onEditProperties: mainFrame.editPropertiesTask(contentId)
                    onNameChanged: mainFrame.taskNameChanged(contentId, name)
                    onDescriptionChanged: mainFrame.taskDescriptionChanged(contentId, description)
                    onDeleteTask: mainFrame.deleteTasks([contentId], false)
                    onSelectTask: mainFrame.selectSessionTask(contentId, isSelected)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                Spinner { id: sessionSpinner; anchors.centerIn: parent; visible: false }

                Rectangle {
                    id: newTaskCover
                    anchors.fill: parent
                    color: "black"
                    opacity: 0.25
                    visible: newTaskMenu.visible
                    MouseArea { anchors.fill: parent; onClicked: newTaskMenu.visible = false }
                }
                Rectangle {
                    id: newTaskMenu
                    objectName: "newTaskMenu"
                    visible: false
                    anchors.right: newTaskButton.right
                    anchors.bottom: newTaskButton.top
                    anchors.bottomMargin: 12
                    width: 400
                    height: newTaskColumn.height
                    color: "#303030"
                    Column {
                        id: newTaskColumn
                        width: parent.width
                        Repeater {
                            model: mainFrame.taskList
                            delegate: Rectangle {
                                width: newTaskColumn.width
                                height: 72
                                color: modelData.color
                                Image {
                                    id: newTaskIcon
                                    x: 12; anchors.verticalCenter: parent.verticalCenter
                                    height: 48; width: 48
                                    source: mainFrame.getTypeIcon(modelData.type)
                                }
                                Text {
                                    anchors.left: newTaskIcon.right; anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pointSize: 16
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: { newTaskMenu.visible = false; mainFrame.createNewTask(modelData.type) }
                                }
                            }
                        }
                    }
                }
                FloatingButton {
                    id: newTaskButton
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    iconSource: "qrc:/icons/icons/new.png"
                    color: sessionSpinner.visible ? "#40FFFFFF" : "#2967cc"
                    onClicked: if (!sessionSpinner.visible) newTaskMenu.visible = !newTaskMenu.visible
                }
            }

            Item {
                id: cloudFrame
                property var cloudSelectedTasks: []
                property var cloudSelectedRevisions: []
                width: central.width
                height: parent.height

                FilterSummary { id: cloudSummary; width: parent.width }
                TaskListView {
                    id: cloudList
                    objectName: "cloudList"
                    anchors.top: cloudSummary.bottom; anchors.bottom: parent.bottom
                    width: parent.width
                    visible: !mainFrame.isDisplayWithTile
                    model: mainFrame.cloudListModel
                    isCloudItem: true
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: cloudSpinner.visible
                    selectedIds: cloudFrame.cloudSelectedTasks
                    onDownloadTask: mainFrame.downloadTasks([contentId])
                    onSelectTask: mainFrame.selectCloudTask(contentId, isSelected)
                    onFilterAuthor: filterPanel.toggleFilterItem("Author", author)
                    onFilterTag: filterPanel.toggleFilterItem("Tags", tag)
                    onFilterTeam: filterPanel.toggleFilterItem("Teams", team)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                TaskGridView {
                    id: cloudTiles
                    objectName: "cloudTiles"
                    anchors.top: cloudSummary.bottom; anchors.bottom: parent.bottom
                    width: parent.width
                    visible: mainFrame.isDisplayWithTile
                    model: mainFrame.cloudTileModel
                    isCloudItem: true
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: cloudSpinner.visible
                    selectedIds: cloudFrame.cloudSelectedTasks
                    onDownloadTask: mainFrame.downloadTasks([contentId])
                    onSelectTask: mainFrame.selectCloudTask(contentId, isSelected)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                Spinner { id: cloudSpinner; anchors.centerIn: parent; visible: false }
                FloatingButton {
                    id: downloadButton
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    iconSource: "qrc:/icons/icons/download.png"
                    color: cloudFrame.cloudSelectedTasks.length > 0 && !cloudSpinner.visible ? "#2967cc" : "#40FFFFFF"
                    onClicked: {
                        if (cloudSpinner.visible) return
                        var ids = cloudFrame.cloudSelectedTasks
                        cloudFrame.cloudSelectedTasks = []
                        cloudFrame.cloudSelectedRevisions = []
                        mainFrame.downloadTasks(ids)
                    }
                }
            }

            Item {
                id: adminFrame
                property var cloudDeletedTasks: []
                width: central.width
                height: parent.height

                FilterSummary { id: adminSummary; width: parent.width }
                TaskListView {
                    id: adminList
                    objectName: "adminList"
                    anchors.top: adminSummary.bottom; anchors.bottom: parent.bottom
                    width: parent.width
                    visible: !mainFrame.isDisplayWithTile
                    model: mainFrame.cloudListModel
                    isCloudItem: true
                    isAllowToDelete: true
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: adminSpinner.visible
                    selectedIds: cloudFrame.cloudSelectedTasks
                    deletedTasks: adminFrame.cloudDeletedTasks
                    onDownloadTask: mainFrame.downloadTasks([contentId])
                    onSelectTask: mainFrame.selectAdminTask(contentId, isSelected, revision)
                    onDeleteTask: mainFrame.askForDeletion([[contentId, revision]])
                    onFilterAuthor: filterPanel.toggleFilterItem("Author", author)
                    onFilterTag: filterPanel.toggleFilterItem("Tags", tag)
                    onFilterTeam: filterPanel.toggleFilterItem("Teams", team)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                TaskGridView {
                    id: adminTiles
                    objectName: "adminTiles"
                    anchors.top: adminSummary.bottom; anchors.bottom: parent.bottom
                    width: parent.width
                    visible: mainFrame.isDisplayWithTile
                    model: mainFrame.cloudTileModel
                    isCloudItem: true
                    cloudEnabled: mainFrame.cloudEnabled
                    isBlocked: adminSpinner.visible
                    selectedIds: cloudFrame.cloudSelectedTasks
                    onDownloadTask: mainFrame.downloadTasks([contentId])
                    onSelectTask: mainFrame.selectCloudTask(contentId, isSelected)
                    onContentYChanged: mainFrame.updateEndOfList()
                }
                Spinner { id: adminSpinner; anchors.centerIn: parent; visible: cloudSpinner.visible; period: 1250 }
                FloatingButton {
                    id: adminDownloadButton
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    iconSource: "qrc:/icons/icons/download.png"
                    color: downloadButton.color
                    onClicked: downloadButton.clicked()
                }
                FloatingButton {
                    id: adminDeleteButton
                    anchors.right: parent.right
                    anchors.bottom: adminDownloadButton.top
                    anchors.bottomMargin: 32
                    iconSource: "qrc:/icons/icons/deleteForever.png"
                    color: downloadButton.color
                    onClicked: if (!adminSpinner.visible) mainFrame.deleteSelectedCloudTasks()
                }
            }
        }

        Rectangle {
            id: scrollBar
            property var view: mainFrame.currentView()
            anchors.right: parent.right
            width: 6
            radius: 3
            color: "white"
            opacity: 0
            y: view.visibleArea.yPosition * central.height
            height: Math.max(12, view.visibleArea.heightRatio * central.height)
            onYChanged: { opacity = 1; fadeOut.restart() }
            Behavior on opacity { NumberAnimation { duration: scrollBar.opacity > 0 ? 450 : 150 } }
            Timer { id: fadeOut; interval: 1350; onTriggered: scrollBar.opacity = 0 }
        }
    }

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "black"
        opacity: 0.5
        visible: sortMenu.opened || filterPanel.state === "show"
        MouseArea { anchors.fill: parent; onClicked: mainFrame.closeMenus() }
    }

    Rectangle {
        id: sortMenu
        property bool opened: false
        anchors.right: header.right
        anchors.top: header.bottom
        width: 275
        height: opened ? sortColumn.height : 0
        opacity: opened ? 1 : 0
        clip: true
        color: "#303030"
        Behavior on height { NumberAnimation { duration: 200 } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Column {
            id: sortColumn
            width: parent.width
            Repeater {
                model: [{ "text": qsTr("Authors"), "id": 0 }, { "text": qsTr("Newest"), "id": 1 },
                        { "text": qsTr("Oldest"), "id": 2 }, { "text": qsTr("Tasks type"), "id": 3 },
                        { "text": qsTr("Title"), "id": 4 }]
                delegate: Item {
                    width: sortColumn.width
                    height: 32
                    Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: modelData.text; color: "white"; font.pointSize: 12 }
                    Image {
                        visible: mainFrame.sortById === modelData.id
                        anchors.right: parent.right; anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16
                        source: "qrc:/icons/icons/check.png"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            sortMenu.opened = false
                            mainFrame.sortById = modelData.id
                            mainFrame.changeSortBy(modelData.id)
                        }
                    }
                }
            }
        }
    }

    AssetFilterSelector {
        id: filterPanel
        objectName: "filterSelector"
        target: filterButton
        anchors.right: central.right
        anchors.top: central.top
        anchors.bottom: central.bottom
    }

    Rectangle {
        id: endOfList
        objectName: "endOfList"
        visible: mainFrame.endOfListShown
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: endOfListText.width + 48
        height: endOfListText.height + 24
        radius: 6
        color: "white"
        Text {
            id: endOfListText
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("You have reached the end of the list.\nPlease use the search or filter to limit the number of displayed tasks.")
            color: "black"
            font.pointSize: 16
        }
    }

    Rectangle {
        id: tooltip
        visible: false
        width: Math.min(768, tooltipText.implicitWidth + 16)
        height: tooltipText.height + 12
        radius: 4
        color: "white"
        Text {
            id: tooltipText
            anchors.centerIn: parent
            width: Math.min(752, implicitWidth)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "black"
            font.pointSize: 11
        }
        Timer {
            id: tooltipTimer
            interval: 750
            onTriggered: {
                var target = mainFrame.tooltipTarget
                if (!target) return
                var at = target.mapToItem(mainFrame, target.width / 2, target.height)
                tooltip.x = at.x - tooltip.width / 2
                tooltip.y = at.y + 18
                tooltip.visible = true
            }
        }
    }

    Rectangle {
        id: confirmationBox
        objectName: "confirmationBox"
        property string question: ""
        visible: false
        anchors.centerIn: parent
        width: 768
        height: 256
        color: "#303030"
        MouseArea { anchors.fill: parent }
        Row {
            x: 12; y: 12
            spacing: 8
            Image { width: 24; height: 24; source: "qrc:/logo/Logo/miniLogo.png" }
            Text { text: qsTr("3DAvavi Lumeris"); color: "white" }
        }
        Image {
            anchors.right: parent.right; anchors.rightMargin: 12; y: 12
            width: 20; height: 20
            source: "qrc:/icons/icons/close.png"
            MouseArea { anchors.fill: parent; onClicked: confirmationBox.visible = false }
        }
        Text {
            anchors.centerIn: parent
            text: confirmationBox.question
            color: "white"
            font.pointSize: 14
        }
        Row {
            anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 12
            spacing: 12
            Rectangle {
                width: 96; height: 32; color: "#10FFFFFF"
                Text { anchors.centerIn: parent; text: "CANCEL"; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: confirmationBox.visible = false }
            }
            Rectangle {
                width: 96; height: 32; color: "#DC4141"
                Text { anchors.centerIn: parent; text: "DELETE"; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: mainFrame.confirmDeletion() }
            }
        }
    }

    // The band over the cloud lists that tells what the search keeps.
    component FilterSummary: Item {
        clip: true
        height: mainFrame.isFiltered ? summaryColumn.height + 36 : 0
        Behavior on height { NumberAnimation { duration: 250 } }
        Rectangle { width: parent.width; height: 1; color: "#2A2A2A" }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#2A2A2A" }
        Column {
            id: summaryColumn
            x: 24; y: 18
            width: parent.width - resetButton.width - 72
            Text { text: mainFrame.filterSummary; textFormat: Text.RichText; color: "#CCC"; font.pointSize: 12 }
            Text {
                width: parent.width
                text: mainFrame.filterDetails
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                color: "#b1c4e3"
                font.pointSize: 10
                font.italic: true
            }
        }
        Rectangle {
            id: resetButton
            anchors.right: parent.right; anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: resetText.width + 24; height: 32
            color: resetArea.containsMouse ? "#20FFFFFF" : "#10FFFFFF"
            Text { id: resetText; anchors.centerIn: parent; text: qsTr("RESET FILTER"); color: "white" }
            MouseArea { id: resetArea; anchors.fill: parent; hoverEnabled: true; onClicked: mainFrame.resetFilters() }
        }
    }

    // Nine dots on a circle whose opacities turn once a period.
    component Spinner: Item {
        property int period: 1200
        property real phase: 0
        width: 32
        height: 32
        NumberAnimation on phase { from: 0; to: 9; duration: period; loops: Animation.Infinite; running: visible }
        Repeater {
            model: 9
            delegate: Rectangle {
                width: 4; height: 4; radius: 2
                color: "white"
                x: 14 + 14 * Math.cos(2 * Math.PI * index / 9)
                y: 14 + 14 * Math.sin(2 * Math.PI * index / 9)
                opacity: ((index - parent.phase + 9) % 9) / 9
            }
        }
    }

    // Hidden texts that hold the summary and the details for the aliases.
    Text { id: summaryText; visible: false; textFormat: Text.RichText; text: "<b>0 matches</b> out of 0 total tasks" }
    Text { id: detailsText; visible: false; textFormat: Text.RichText; text: "" }
}
