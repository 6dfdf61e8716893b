import QtQuick 2.15

// A round action button with a drop shadow; with a menu it fills its
// parent while open.
Rectangle {
    id: button
    property string iconSource: ""
    property bool checked: false
    property bool checkable: false
    property bool hasMenu: false
    signal clicked()

    width: 56
    height: 56
    radius: width / 2
    color: "#2967cc"
    anchors.rightMargin: 56
    anchors.bottomMargin: 56
    state: "visible"

    Image {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 3
        width: parent.width + 16
        height: parent.height + 16
        z: -1
        source: "qrc:/icons/icons/dropShadow.png"
    }
    Image {
        anchors.centerIn: parent
        width: 24
        height: 24
        source: button.iconSource
        rotation: button.checked ? 45 : 0
        Behavior on rotation { NumberAnimation { duration: 150 } }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (button.checkable) button.checked = !button.checked
            if (button.hasMenu) button.state = button.state === "fullscreen" ? "visible" : "fullscreen"
            button.clicked()
        }
    }

    states: [
        State { name: "hidden"; PropertyChanges { target: button; scale: 0 } },
        State { name: "visible"; PropertyChanges { target: button; scale: 1 } },
        State {
            name: "fullscreen"
            PropertyChanges { target: button; scale: 1; radius: 0 }
            AnchorChanges { target: button; anchors.left: button.parent.left; anchors.top: button.parent.top;
                            anchors.right: button.parent.right; anchors.bottom: button.parent.bottom }
        }
    ]
    transitions: [
        Transition { to: "visible"; NumberAnimation { property: "scale"; duration: 100 } },
        Transition { to: "hidden"; NumberAnimation { property: "scale"; duration: 200 } }
    ]
}
