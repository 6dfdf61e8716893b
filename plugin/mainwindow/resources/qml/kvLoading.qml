import QtQuick 2.15

// The loading screen over the busy 3D view: a label, a progress bar (or the
// endless bar while progress is negative) and a cancel button.
Rectangle {
    id: root
    color: "#AA000000"
    z: 10
    width: 800
    height: parent ? parent.height : 600

    property double progress: 0
    property alias text: label.text
    property alias progressState: barFrame.state
    property alias cancellable: cancelButton.visible
    property int dummyValue: 0
    signal cancelled()

    onProgressChanged: if (progress < 0) endless.restart()

    // Takes every click so that the view below receives none.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
        hoverEnabled: true
    }

    Text {
        id: label
        objectName: "label"
        text: "Saving"
        color: "white"
        font.family: "Architects Daughter"
        font.pointSize: 28
        font.bold: false
        style: Text.Outline
        styleColor: "#3cffffff"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        anchors.bottom: barFrame.top
        anchors.bottomMargin: 9
    }

    Rectangle {
        id: barFrame
        objectName: "barFrame"
        anchors.centerIn: parent
        height: 6
        radius: 2
        color: "#b3ceed"
        width: Math.max(650, label.paintedWidth + 100)
        clip: true
        state: "show"
        states: [
            State { name: "show"; PropertyChanges { target: barFrame; height: 6 } },
            State { name: "hide"; PropertyChanges { target: barFrame; height: 0 } }
        ]
        Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.InQuad } }

        Rectangle {
            id: chunk
            objectName: "chunk"
            color: "#3e8af2"
            height: parent.height
            width: barFrame.width * Math.max(0, root.progress)
            visible: root.progress >= 0
            Behavior on width { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }

        Rectangle {
            id: endlessChunk
            objectName: "endlessChunk"
            color: "#3e8af2"
            height: parent.height
            width: barFrame.width * 2 / 3
            visible: root.progress < 0
            x: -width
            NumberAnimation on x {
                id: endless
                running: false
                from: -endlessChunk.width
                to: barFrame.width + 1
                duration: 1760
                easing.type: Easing.InQuad
            }
            Timer {
                interval: 1760
                repeat: true
                running: endlessChunk.visible && root.visible
                onTriggered: endless.restart()
            }
        }
    }

    Rectangle {
        id: cancelButton
        objectName: "cancelButton"
        width: 36
        height: 36
        radius: 18
        color: "#303030"
        anchors.top: barFrame.bottom
        anchors.topMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        scale: cancelArea.containsMouse ? 1.15 : 1.0
        Behavior on scale { NumberAnimation { duration: 350 } }

        Image {
            anchors.centerIn: parent
            width: 20
            height: 20
            source: "qrc:/icons/icons/close.png"
        }

        MouseArea {
            id: cancelArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                root.cancelled()
                barFrame.state = "hide"
                root.progress = 0
            }
        }
    }
}
