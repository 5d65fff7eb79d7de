// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// The remote objects of a client with their connection state, a log of their notifications,
// failed calls and connections with the time of each, and a console that calls a method with
// JSON params.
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
    property var events: []
    property bool trace: false // log the wire too
    readonly property var names: endpoints.map(function (spec) { return spec.split("=")[0] })
    readonly property int connectedCount: jsonrpc.connectedObjects.length
    property int heard: 0 // notifications
    property string answer: ""
    readonly property int kept: 1000

    // Every line of the log, for the standard output.
    signal logged(string line)

    function note(kind, name, text) {
        var line = Qt.formatTime(new Date(), "hh:mm:ss.zzz") + "  " + name + "  " + text
        log.insert(0, { line: line, kind: kind })
        if (log.count > kept)
            log.remove(kept, log.count - kept)
        logged(line)
    }

    // The requests on the wire by object and id, with when they went, to time their answers.
    property var sent: ({})

    // A text on the wire, as vscode-jsonrpc's trace tells it: what it is, and for an answer the
    // time since its request.
    function traced(object, outgoing, text) {
        var message = null
        try { message = JSON.parse(text) } catch (e) {}
        var what = outgoing ? "sending" : "received"
        if (message && !Array.isArray(message)) {
            var key = object + " " + JSON.stringify(message.id)
            if (message.method !== undefined) {
                what += (message.id === undefined ? " notification '" : " request '")
                    + message.method + (message.id === undefined ? "'" : " - (" + message.id + ")'")
                if (outgoing && message.id !== undefined)
                    sent[key] = { at: Date.now(), method: message.method }
            } else {
                var request = sent[key]
                delete sent[key]
                what += " response '" + (request ? request.method : "?") + " - (" + message.id + ")'"
                    + (request ? " in " + (Date.now() - request.at) + " ms" : "")
            }
        }
        note("trace", object, "[trace] " + what + ": " + text)
    }

    JsonRpcClient {
        id: jsonrpc
        endpoints: window.endpoints
        callTimeout: 5000
        onTraffic: function (object, outgoing, text) {
            if (window.trace)
                window.traced(object, outgoing, text)
        }
        onObjectConnected: function (name) { window.note("connection", name, "connected") }
        onObjectDisconnected: function (name) { window.note("connection", name, "disconnected") }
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
                        window.heard++
                        window.note("notification", modelData, event + " " + JSON.stringify(params))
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

        Text { text: "Notifications, failed calls, connections"; font.pixelSize: 18; font.bold: true }
        Rectangle {
            width: parent.width; height: 150
            color: "white"; border.color: "#cccccc"
            ListView {
                anchors.fill: parent; anchors.margins: 6
                clip: true
                model: log
                delegate: Text {
                    text: line
                    color: kind === "error" ? "#c0392b" : kind === "connection" ? "#555555" : "black"
                    font.family: "monospace"; font.pixelSize: 13
                }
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
        var object = objectField.text
        var method = methodField.text
        jsonrpc.call(object, method, params, function (result, error) {
            answer = error ? error.reason + ": " + error.text : "-> " + JSON.stringify(result)
            if (error)
                window.note("error", object, method + ": " + error.reason + ": " + error.text)
        })
    }
}
