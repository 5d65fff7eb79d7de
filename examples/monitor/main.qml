// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// The remote objects of a client with their connection state, a live log of their
// notifications, and a console that calls a method with JSON params.
import QtQuick 2.15
import QtQuick.Window 2.15
import JsonRpc 1.0

Window {
    id: window
    width: 720
    height: 480
    visible: true
    color: "#f4f4f2"
    title: "JSON-RPC monitor"

    // Set by the program: NAME=URL each, and the events to subscribe every object to.
    property var endpoints: []
    property var events: ["tick"]
    readonly property var names: endpoints.map(function (spec) { return spec.split("=")[0] })
    readonly property int connectedCount: jsonrpc.connectedObjects.length
    readonly property int heard: log.count
    property string answer: ""

    JsonRpcClient {
        id: jsonrpc
        endpoints: window.endpoints
        callTimeout: 5000
    }

    ListModel { id: log }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text { text: "Remote objects"; font.pixelSize: 18; font.bold: true }

        Repeater {
            model: window.names
            delegate: Row {
                spacing: 10
                RemoteObject {
                    id: remote
                    client: jsonrpc
                    name: modelData
                    subscriptions: window.events
                    onNotification: function (event, params) {
                        log.insert(0, { line: modelData + "  " + event + "  " + JSON.stringify(params) })
                        if (log.count > 8)
                            log.remove(8, log.count - 8)
                    }
                }
                Rectangle {
                    objectName: "status-" + modelData
                    width: 14; height: 14; radius: 7
                    anchors.verticalCenter: parent.verticalCenter
                    color: remote.connected ? "#2e9d4a" : "#c0392b"
                }
                Text {
                    text: modelData + (remote.connected ? "  connected" : "  not connected")
                    font.pixelSize: 15
                }
            }
        }

        Text { text: "Notifications"; font.pixelSize: 18; font.bold: true }
        Rectangle {
            width: parent.width; height: 150
            color: "white"; border.color: "#cccccc"
            ListView {
                anchors.fill: parent; anchors.margins: 6
                clip: true
                model: log
                delegate: Text { text: line; font.family: "monospace"; font.pixelSize: 13 }
            }
        }

        Text { text: "Call"; font.pixelSize: 18; font.bold: true }
        Row {
            spacing: 8
            Field { id: objectField; width: 130; text: window.names.length ? window.names[0] : "" }
            Field { id: methodField; width: 110; text: "add" }
            Field { id: paramsField; width: 200; text: "[2, 3]" }
            Rectangle {
                objectName: "call"
                width: 70; height: 28; radius: 4; color: "#3465a4"
                Text { anchors.centerIn: parent; text: "Call"; color: "white"; font.pixelSize: 14 }
                MouseArea { anchors.fill: parent; onClicked: window.callNow() }
            }
        }
        Text {
            objectName: "answer"
            text: window.answer
            font.family: "monospace"; font.pixelSize: 14
        }
    }

    function callNow() {
        var params
        try {
            params = paramsField.text.length ? JSON.parse(paramsField.text) : undefined
        } catch (e) {
            answer = "params: " + e.message
            return
        }
        jsonrpc.call(objectField.text, methodField.text, params, function (result, error) {
            answer = error ? error.reason + ": " + error.text : "-> " + JSON.stringify(result)
        })
    }
}
