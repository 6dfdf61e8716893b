import QtQuick 2.15

// The facet panel: one collapsible block per facet of `filterModel`, each a
// list of chips that toggle a value of the cloud search's filters.
Rectangle {
    id: panel
    property var target: null
    // A list of maps: "headerName" and "items", each item [label, checked, value].
    property var filterModel: []
    // The header names of the expanded facets.
    property var expandedHeaders: []
    property string menuCategory: ""

    signal toggleFilterItem(string pCategory, string itemname)
    signal checkAllItem(string pCategory)
    signal uncheckAllItem(string pCategory)
    signal inverItem(string pCategory)

    // The chip's label against the text typed in a facet's search field: a
    // case-insensitive regular expression, or plain text when the typed
    // text is no valid expression.
    function matchesSearch(label, text) {
        if (text.length === 0) return true
        var expression = null
        try {
            expression = new RegExp(text, "i")
        } catch (error) {
            return String(label).toLowerCase().indexOf(text.toLowerCase()) >= 0
        }
        return expression.test(label)
    }
    function isExpanded(header) { return expandedHeaders.indexOf(header) >= 0 }
    function toggleExpanded(header) {
        var list = expandedHeaders.slice()
        var at = list.indexOf(header)
        if (at >= 0) list.splice(at, 1)
        else list.push(header)
        expandedHeaders = list
    }

    color: "#303030"
    clip: true
    state: "hidden"

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: contextMenu.visible = false }

    Item {
        id: content
        anchors.fill: parent
        opacity: 0

        Item {
            id: header
            width: parent.width
            height: 72
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 24
                text: qsTr("Filters")
                color: "white"
                font.pointSize: 14
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 24
                width: 20
                height: 20
                source: "qrc:/icons/icons/arrow_right_with_leading.png"
                MouseArea { anchors.fill: parent; onClicked: panel.state = "hidden" }
            }
        }

        Flickable {
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: facets.height
            clip: true
            Column {
                id: facets
                width: parent.width
                Repeater {
                    model: panel.filterModel
                    delegate: Column {
                        id: facet
                        property string headerName: modelData.headerName
                        property bool expanded: panel.isExpanded(headerName)
                        width: facets.width
                        Rectangle {
                            width: parent.width
                            height: 48
                            color: "#20000000"
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 24
                                text: facet.headerName
                                textFormat: Text.PlainText
                                color: "white"
                                font.pointSize: 12
                            }
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                anchors.rightMargin: 24
                                width: 20
                                height: 20
                                source: facet.expanded ? "qrc:/icons/icons/arrow_up.png" : "qrc:/icons/icons/arrow_down.png"
                            }
                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                onClicked: {
                                    if (mouse.button === Qt.RightButton) {
                                        panel.menuCategory = facet.headerName
                                        var at = mapToItem(panel, mouse.x, mouse.y)
                                        contextMenu.x = Math.min(at.x, panel.width - contextMenu.width)
                                        contextMenu.y = at.y
                                        contextMenu.visible = true
                                    } else {
                                        contextMenu.visible = false
                                        panel.toggleExpanded(facet.headerName)
                                    }
                                }
                            }
                        }
                        Rectangle {
                            visible: facet.expanded
                            x: 24
                            width: parent.width - 48
                            height: visible ? 32 : 0
                            color: "#3d3d3d"
                            Image {
                                id: searchIcon
                                anchors.verticalCenter: parent.verticalCenter
                                x: 6
                                width: 20
                                height: 20
                                source: "qrc:/icons/icons/search.png"
                            }
                            TextInput {
                                id: searchField
                                objectName: "facetSearch"
                                anchors.left: searchIcon.right
                                anchors.leftMargin: 6
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                color: "white"
                                clip: true
                            }
                        }
                        Flow {
                            visible: facet.expanded
                            x: 24
                            width: parent.width - 48
                            spacing: 12
                            topPadding: 12
                            bottomPadding: 12
                            Repeater {
                                model: modelData.items
                                delegate: Rectangle {
                                    property bool checked: modelData[1]
                                    visible: panel.matchesSearch(modelData[0], searchField.text)
                                    height: 28
                                    width: chipText.width + 24
                                    radius: 14
                                    color: checked ? (chipArea.containsMouse ? "#6580ad" : "#4B6896")
                                                   : (chipArea.containsMouse ? "#26CCCCCC" : "#14CCCCCC")
                                    Text {
                                        id: chipText
                                        anchors.centerIn: parent
                                        text: modelData[0]
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.pointSize: 10
                                    }
                                    MouseArea {
                                        id: chipArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        onClicked: panel.toggleFilterItem(facet.headerName, modelData[2])
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: contextMenu
        visible: false
        width: 128
        height: 126
        color: "#373737"
        border.color: "#3D3D3D"
        Column {
            anchors.fill: parent
            anchors.margins: 3
            Repeater {
                model: [qsTr("Check all"), qsTr("Uncheck all"), qsTr("Invert")]
                delegate: Rectangle {
                    width: parent.width
                    height: 40
                    color: entryArea.containsMouse ? "#20FFFFFF" : "transparent"
                    Text { anchors.verticalCenter: parent.verticalCenter; x: 12; text: modelData; color: "white" }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            contextMenu.visible = false
                            if (index === 0) panel.checkAllItem(panel.menuCategory)
                            else if (index === 1) panel.uncheckAllItem(panel.menuCategory)
                            else panel.inverItem(panel.menuCategory)
                        }
                    }
                }
            }
        }
    }

    states: [
        State { name: "hidden"; PropertyChanges { target: panel; visible: false; width: 0 }
                PropertyChanges { target: content; opacity: 0 } },
        State { name: "show"; PropertyChanges { target: panel; visible: true; width: Math.min(parent ? parent.width : 350, 350) }
                PropertyChanges { target: content; opacity: 1 } }
    ]
    transitions: [
        Transition {
            to: "show"
            SequentialAnimation {
                PropertyAction { target: panel; property: "visible" }
                NumberAnimation { target: panel; property: "width"; duration: 350 }
                NumberAnimation { target: content; property: "opacity"; duration: 250 }
            }
        },
        Transition {
            to: "hidden"
            SequentialAnimation {
                ParallelAnimation {
                    NumberAnimation { target: content; property: "opacity"; duration: 175 }
                    NumberAnimation { target: panel; property: "width"; duration: 350 }
                }
                PropertyAction { target: panel; property: "visible" }
            }
        }
    ]
}
