import QtQuick 2.15

// What lies over the 3D view: the sketch editor's tool bar, the lost
// connection frame, the hidden-space banner and the column of round buttons
// (loader state, quick hide, annotations) at the top right.
Item {
    id: root
    width: 800
    height: parent ? parent.height : 600

    property bool loaderIsLoading: false
    property bool loaderOutOfBudget: false
    property bool loaderError: false
    property bool isDisconnected: false
    property bool isHiddenVisibleSpace: false
    property bool isHiddenButtonVisible: false
    property string hidePulseState: "hidden"
    property bool annotationVisible: false
    property bool annotationAnimationStart: false
    property string annotationSubText: qsTr("Click to detach all")
    property QtObject editor2D: editorBar

    signal clearHiddenGeometries()
    signal switchVisibleSpace()
    signal clearAnnotations()

    // The loader button's title, subtitle and icon, recomputed from the three
    // loader flags.
    property string loaderTitle: ""
    property string loaderSubTitle: ""
    property string loaderIcon: ""
    function updateLoaderState() {
        if (loaderIsLoading) {
            loaderTitle = qsTr("Loading"); loaderSubTitle = qsTr("wait for it..."); loaderIcon = ""
        } else if (loaderError) {
            loaderTitle = qsTr("Loading error"); loaderSubTitle = qsTr("Fail to load geometry")
            loaderIcon = "qrc:/icons/icons/loader_state_error.png"
        } else if (loaderOutOfBudget) {
            loaderTitle = qsTr("Stopped loading"); loaderSubTitle = qsTr("Performance limit reached")
            loaderIcon = "qrc:/icons/icons/loader_state_nok.png"
        } else {
            loaderTitle = qsTr("Loading complete"); loaderSubTitle = qsTr("All geometries are loaded")
            loaderIcon = "qrc:/icons/icons/loader_state_ok.png"
        }
    }
    onLoaderIsLoadingChanged: updateLoaderState()
    onLoaderErrorChanged: updateLoaderState()
    onLoaderOutOfBudgetChanged: updateLoaderState()
    Component.onCompleted: updateLoaderState()

    // A round button with an icon and a hover tooltip to its left.
    component RoundButton: Rectangle {
        id: button
        property string icon: ""
        property string title: ""
        property string subTitle: ""
        property alias hovered: area.containsMouse
        property alias iconItem: iconImage
        signal leftClicked()
        signal rightClicked()
        signal entered()
        width: 36; height: 36; radius: 18
        color: "#303030"
        Image { id: iconImage; anchors.centerIn: parent; width: 24; height: 24; source: button.icon }
        Rectangle {
            anchors.right: parent.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(titleText.paintedWidth, subText.paintedWidth) + 16
            height: 40; radius: 4
            color: "#323232"
            opacity: area.containsMouse ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
            Column {
                anchors.centerIn: parent
                Text { id: titleText; text: button.title; color: "white"; font.pixelSize: 13 }
                Text { id: subText; text: button.subTitle; color: "#bdbdbd"; font.pixelSize: 11 }
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onEntered: button.entered()
            onClicked: mouse.button === Qt.RightButton ? button.rightClicked() : button.leftClicked()
        }
    }

    Item {
        id: editorBar
        objectName: "editor2D"
        z: 4
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width
        height: 48
        visible: state === "show"
        // Written by the 2D editor: the tool and the style on view. The
        // stroke, font and arrow-head values arrive as dynamic properties:
        // their names would clash with the change signals below.
        state: "hide"
        states: [State { name: "show" }, State { name: "hide" }]
        property string shapeTypeSelected: "selection"
        property bool deleteIsVisible: false
        property var fontFamilies: []
        property bool unsetFill: false
        property bool invalidFill: false
        property color fillColor: "transparent"
        property bool unsetStroke: false
        property bool invalidStroke: false
        property bool invalidStrokeSize: false
        property bool unsetFont: false
        property bool invalidFont: false
        property bool invalidFontSize: false
        property bool unsetArrowHead: false
        property bool invalidFontColor: false
        property int strokeSizeRangeMin: 0
        property int strokeSizeRangeMax: 99
        // The user's choices, for the 2D editor.
        signal shapeTypeChanged(string shapeType)
        signal fillColorClick()
        signal strokeColorChanged()
        signal strokeSizeChanged(int size)
        signal fontFamilyChanged(string family)
        signal fontSizeChanged(int size)
        signal fontColorChanged()
        signal arrowHeadStartChanged(int style)
        signal arrowHeadEndChanged(int style)
        signal deleteItem()
        signal close()
    }

    Rectangle {
        id: hiddenBanner
        objectName: "hiddenBanner"
        z: 2
        visible: root.isHiddenVisibleSpace
        width: 300; height: 42; radius: 8
        color: "#323232"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 9
        anchors.horizontalCenter: parent.horizontalCenter
        Text { anchors.centerIn: parent; text: qsTr("Hidden visible space"); color: "white"; font.pixelSize: 18 }
    }

    Column {
        z: 1
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 16

        RoundButton {
            id: loaderButton
            objectName: "loaderButton"
            icon: root.loaderIsLoading ? "" : root.loaderIcon
            title: root.loaderTitle
            subTitle: root.loaderSubTitle
            onEntered: root.updateLoaderState()
            Item {
                id: spinner
                anchors.centerIn: parent
                width: 24; height: 24
                visible: root.loaderIsLoading
                property int lit: 0
                Repeater {
                    model: 9
                    Rectangle {
                        width: 4; height: 4; radius: 2
                        color: "white"
                        opacity: ((index - spinner.lit + 9) % 9) / 9 + 0.1
                        x: 10 + 10 * Math.cos(index * 2 * Math.PI / 9)
                        y: 10 + 10 * Math.sin(index * 2 * Math.PI / 9)
                    }
                }
                Timer {
                    interval: 1250 / 9
                    repeat: true
                    running: spinner.visible
                    onTriggered: spinner.lit = (spinner.lit + 1) % 9
                }
            }
        }

        RoundButton {
            id: hideButton
            objectName: "hideButton"
            visible: root.isHiddenButtonVisible
            icon: root.isHiddenVisibleSpace ? "qrc:/icons/icons/hidden.png" : "qrc:/icons/icons/visible.png"
            title: root.isHiddenVisibleSpace ? qsTr("Left click to switch to visible space")
                                             : qsTr("Left click to switch to hidden space")
            subTitle: qsTr("Right click to unhide all")
            onLeftClicked: root.switchVisibleSpace()
            onRightClicked: root.clearHiddenGeometries()

            Repeater {
                id: rings
                model: 3
                Rectangle {
                    id: ring
                    anchors.centerIn: parent
                    width: hideButton.width * 2.15; height: width; radius: width / 2
                    color: "transparent"
                    border.color: "white"
                    border.width: 2
                    opacity: 0
                    SequentialAnimation {
                        id: pulse
                        PauseAnimation { duration: index * 150 }
                        ParallelAnimation {
                            NumberAnimation { target: ring; property: "opacity"; from: 0; to: 1; duration: 200 }
                            NumberAnimation { target: ring; property: "width"; from: hideButton.width * 2.15
                                              to: hideButton.width * 1.4; duration: 200 }
                        }
                        ParallelAnimation {
                            NumberAnimation { target: ring; property: "opacity"; to: 0; duration: 350 }
                            NumberAnimation { target: ring; property: "width"; to: hideButton.width * 0.95
                                              duration: 350 }
                        }
                        ScriptAction { script: if (index === 2) root.hidePulseState = "hidden" }
                    }
                    Connections {
                        target: root
                        function onHidePulseStateChanged() { if (root.hidePulseState === "step1") pulse.restart() }
                    }
                }
            }
        }

        RoundButton {
            id: annotationButton
            objectName: "annotationButton"
            visible: root.annotationVisible
            icon: "qrc:/icons/icons/annotation.png"
            title: qsTr("Annotations")
            subTitle: root.annotationSubText
            onLeftClicked: root.clearAnnotations()
            onRightClicked: root.clearAnnotations()
            SequentialAnimation {
                running: root.annotationAnimationStart
                loops: Animation.Infinite
                onRunningChanged: if (!running) annotationButton.iconItem.opacity = 1
                NumberAnimation { target: annotationButton.iconItem; property: "opacity"; from: 0.15; to: 1; duration: 1250 }
                NumberAnimation { target: annotationButton.iconItem; property: "opacity"; from: 1; to: 0.15; duration: 750 }
            }
        }
    }

    Rectangle {
        id: disconnectedFrame
        objectName: "disconnectedFrame"
        z: 3
        anchors.fill: parent
        visible: root.isDisconnected
        color: "#7f212121"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 350
            color: "black"
            Column {
                anchors.centerIn: parent
                spacing: 16
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("CONNECTION LOST"); color: "white"; font.pixelSize: 30
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"; font.pixelSize: 16
                    text: qsTr("Your connection to 3D Trivo Lumeris server has been irremediably lost.") + "\n"
                          + qsTr("Please check your network connection and restart the application or") + "\n"
                          + qsTr("contact your administrator.")
                }
            }
        }
    }
}
