// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
import QtQuick 2.15
import QtTest 1.15
import JsonRpc 1.0

// The README's QML as it stands there but for the endpoint, which is the test's server: its
// notification handler runs, and the engine warns of nothing.
TestCase {
    id: test
    name: "Readme"

    Item {
        id: readme
        width: 200; height: 40
        JsonRpcClient {
            id: jsonrpc
            endpoints: ["calculator=" + server.url]
        }
        RemoteObject {
            id: calculator
            client: jsonrpc
            name: "calculator"
            subscriptions: ["tick"]                 // sent again after every reconnection
            onNotification: function (event, params) { console.log(event, JSON.stringify(params)) }
        }
        Text {
            text: calculator.connected ? "calculator is up" : "calculator is down"
            MouseArea {
                anchors.fill: parent
                onClicked: calculator.call("add", [2, 3], function (result, error) {
                    console.log(error ? error.reason + ": " + error.text : result)
                })
            }
        }
    }
    SignalSpy { id: heard; target: calculator; signalName: "notification" }

    function test_notificationHandlerRuns() {
        tryCompare(calculator, "connected", true)
        server.push('{"jsonrpc":"2.0","method":"tick","params":{"count":1}}')
        tryCompare(heard, "count", 1)
    }
}
