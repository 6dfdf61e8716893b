import QtQuick 2.15

// Short messages at the bottom of the 3D view, one at a time from a queue,
// each with an optional button. Long texts switch to a scrollable toast
// that can be made taller with its drag handle.
Item {
    id: root
    width: 800
    height: parent ? parent.height : 600

    signal toastsButtonClicked()
    signal hoverDragHandle(bool pHover)

    property var queue: []
    property bool shown: false
    property bool acknowledged: false
    property bool revealEnabled: false
    property bool scrollMode: false
    property string currentText: ""
    property string currentButton: ""
    // What is waiting, for those who look from outside.
    readonly property int queueLength: queueCount
    property int queueCount: 0

    function pushToastMessage(msg, btn, duration, allowResize) {
        queue.push({ "text": msg, "button": btn, "duration": duration, "allowResize": allowResize })
        queueCount = queue.length
        revealEnabled = true
        if (shown) {
            // The next message shows once the shown one has slid away.
            hideToast()
            nextTimer.restart()
        } else if (!nextTimer.running) {
            showNext()
        }
        return true
    }

    function clearToastMessage() {
        revealEnabled = false
        queue = []
        queueCount = 0
        nextTimer.stop()
        if (shown)
            hideToast()
        return true
    }

    function showNext() {
        if (queue.length === 0) {
            if (shown) hideToast()
            return
        }
        var message = queue.shift()
        queueCount = queue.length
        acknowledged = false
        currentText = message.text
        currentButton = message.button
        toastText.text = message.text
        scrollMode = message.allowResize || toastText.lineCount > 2
        if (!scrollMode) toast.height = 64
        shown = true
        hideTimer.stop()
        if (message.duration > 0) {
            hideTimer.interval = message.duration
            hideTimer.start()
        }
    }

    function hideToast() {
        hideTimer.stop()
        shown = false
    }

    Timer { id: hideTimer; onTriggered: root.hideToast() }
    Timer { id: nextTimer; interval: 300; onTriggered: root.showNext() }

    Rectangle {
        id: toast
        objectName: "toast"
        width: Math.min(root.width, 768)
        height: 64
        color: "#323232"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.shown ? root.height - height : root.height
        opacity: root.shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { id: slide; duration: 300 } }
        Behavior on opacity { NumberAnimation { duration: 300 } }

        MouseArea {
            anchors.fill: parent
            enabled: !root.scrollMode
            onClicked: { root.acknowledged = true; root.hideToast() }
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: buttonText.visible ? buttonText.width + 48 : 32
            anchors.topMargin: root.scrollMode ? 16 : 0
            contentHeight: toastText.height
            interactive: root.scrollMode
            clip: true
            Text {
                id: toastText
                objectName: "toastText"
                width: scroller.width
                height: root.scrollMode ? implicitHeight : scroller.height
                verticalAlignment: Text.AlignVCenter
                color: "white"
                font.pixelSize: 16
                wrapMode: Text.Wrap
                textFormat: Text.AutoText
            }
            Rectangle {
                visible: root.scrollMode && scroller.contentHeight > scroller.height
                anchors.right: parent.right
                width: 4; radius: 2
                color: "#9e9e9e"
                y: scroller.visibleArea.yPosition * scroller.height
                height: scroller.visibleArea.heightRatio * scroller.height
            }
        }

        Text {
            id: buttonText
            objectName: "toastButton"
            visible: root.currentButton.length > 0
            text: root.currentButton
            color: "#2196F3"
            font.pixelSize: 16
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: {
                    root.hideToast()
                    root.toastsButtonClicked()
                    root.acknowledged = true
                }
            }
        }

        Text {
            id: closeButton
            objectName: "toastClose"
            visible: root.scrollMode
            text: "\u2715"
            color: "white"
            font.pixelSize: 14
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: { root.acknowledged = true; root.hideToast() }
            }
        }

        Rectangle {
            id: dragHandle
            objectName: "toastDragHandle"
            visible: root.scrollMode
            width: 40; height: 6; radius: 3
            color: "#9e9e9e"
            anchors.top: parent.top
            anchors.topMargin: 4
            anchors.horizontalCenter: parent.horizontalCenter
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                property real startY: 0
                property real startHeight: 0
                onContainsMouseChanged: root.hoverDragHandle(containsMouse)
                onPressed: { startY = mapToItem(root, mouse.x, mouse.y).y; startHeight = toast.height }
                onPositionChanged: if (pressed) {
                    var delta = startY - mapToItem(root, mouse.x, mouse.y).y
                    toast.height = Math.max(64, Math.min(root.height, startHeight + delta))
                }
            }
        }
    }

    // The reveal strip along the bottom edge shows an unacknowledged toast
    // again when the mouse moves onto it.
    MouseArea {
        id: revealStrip
        objectName: "revealStrip"
        width: toast.width
        height: 9
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: root.revealEnabled && !root.shown
        hoverEnabled: true
        onEntered: if (!root.shown && !root.acknowledged && root.currentText.length > 0) root.shown = true
    }
}
