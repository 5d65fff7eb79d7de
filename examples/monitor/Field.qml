// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
import QtQuick 2.15

// A one-line text field, without Qt Quick Controls.
Rectangle {
    property alias text: input.text
    height: 28
    color: "white"
    border.color: "#999999"
    radius: 3
    TextInput {
        id: input
        anchors.fill: parent
        anchors.margins: 5
        font.family: "monospace"
        font.pixelSize: 14
        clip: true
    }
}
