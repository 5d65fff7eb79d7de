// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
import QtQuick 2.15
import QtTest 1.15
import JsonRpc 1.0

TestCase {
    id: test
    name: "JsonRpc"

    JsonRpcClient {
        id: jsonrpc
        endpoints: ["calc=" + server.url]
        callTimeout: 300
    }
    // Two of one name, one subscribed: they share the object underneath.
    RemoteObject { id: calc; client: jsonrpc; name: "calc"; subscriptions: ["tick"] }
    RemoteObject { id: quiet; client: jsonrpc; name: "calc" }
    RemoteObject { id: nobody; client: jsonrpc; name: "nobody" }
    SignalSpy { id: ticks; target: calc; signalName: "notification" }
    SignalSpy { id: quietTicks; target: quiet; signalName: "notification" }
    SignalSpy { id: gone; target: jsonrpc; signalName: "objectDisconnected" }
    Component {
        id: passing
        RemoteObject { client: jsonrpc; name: "calc"; subscriptions: ["tock"] }
    }

    Component {
        id: ownClient
        JsonRpcClient { endpoints: ["calc=" + server.url]; callTimeout: 300 }
    }
    Component {
        id: lone
        RemoteObject { name: "calc" }
    }

    function initTestCase() {
        tryCompare(calc, "connected", true)
        tryCompare(quiet, "connected", true)
        compare(jsonrpc.connectedObjects, ["calc"])
        verify(!nobody.connected)
    }

    // Calls the method and waits for the callback: [result, error].
    function callAndWait(object, method, params) {
        var answer = null
        object.call(method, params, function (result, error) { answer = [result, error] })
        tryVerify(function () { return answer !== null }, 5000)
        return answer
    }

    function test_calls_data() {
        return [
            { tag: "result", object: calc, method: "add", params: [2, 3], result: 5 },
            { tag: "object params", object: calc, method: "echo", params: { "k": "v" },
              result: { "k": "v" } },
            { tag: "server error", object: calc, method: "fail", reason: "ServerError",
              code: 7, message: "failed", data: { "why": "asked to" } },
            { tag: "time-out", object: calc, method: "slow", reason: "Timeout",
              message: "no answer within 300 ms" },
            { tag: "not connected", object: nobody, method: "add", params: [1],
              reason: "NotConnected", message: "nobody is not connected (connected: calc)" },
            { tag: "subscription by call", object: calc, method: "subscribe", params: [["x"]],
              reason: "Refused" },
            { tag: "params a number", object: calc, method: "add", params: 5,
              reason: "InvalidParams", message: "params must be an array or an object, not int" },
        ]
    }

    function test_calls(data) {
        var answer = callAndWait(data.object, data.method, data.params)
        if (data.reason === undefined) {
            compare(answer[1], null)
            compare(answer[0], data.result)
            return
        }
        compare(answer[1].reason, data.reason)
        if (data.code !== undefined)
            compare(answer[1].code, data.code)
        if (data.message !== undefined)
            compare(answer[1].message, data.message)
        if (data.data !== undefined)
            compare(answer[1].data, data.data)
        verify(answer[1].text.length > 0)
    }

    // Every RemoteObject of the name hears every notification of its object, subscribed to or
    // not.
    function test_notificationsReachEveryRemoteObject() {
        ticks.clear()
        quietTicks.clear()
        server.push('{"jsonrpc":"2.0","method":"tock","params":[0]}')
        server.push('{"jsonrpc":"2.0","method":"tick","params":{"n":1}}')
        tryCompare(quietTicks, "count", 2)
        compare(ticks.count, 2)
        compare(quietTicks.signalArguments[0][0], "tock")
        compare(ticks.signalArguments[1][0], "tick")
        compare(ticks.signalArguments[1][1].n, 1)
    }

    // Notifications of the client's own, and the server's requests answered by a function.
    function test_notifyAndAnswer() {
        quietTicks.clear()
        verify(quiet.notify("hello", [1, "two"]))
        tryCompare(quietTicks, "count", 1)
        compare(quietTicks.signalArguments[0][0], "welcome")
        compare(quietTicks.signalArguments[0][1], [1, "two"])
        verify(!nobody.notify("hello"))

        quiet.setRequestHandler("question", function (params) { return { asked: params } })
        compare(callAndWait(calc, "ask", ["question", 7]), [{ asked: [7] }, null])
        quiet.setRequestHandler("question", function () { throw new Error("no idea") })
        compare(callAndWait(calc, "ask", ["question"])[0],
                { code: -32603, message: "Error: no idea" })
        // Answered later, through the request.
        var asked = null
        quiet.setRequestHandler("question", function (params, request) { asked = request })
        var answer = null
        calc.call("ask", ["question", 1], function (result, error) { answer = result })
        tryVerify(function () { return asked !== null })
        compare(asked.method, "question")
        compare(answer, null)
        asked.respondError(9, "not now", { why: "later" })
        asked.respond("twice")
        tryVerify(function () { return answer !== null })
        compare(answer, { code: 9, message: "not now", data: { why: "later" } })
        quiet.setRequestHandler("question", null)
        compare(callAndWait(calc, "ask", ["question"])[0],
                { code: -32601, message: "Method not found" })
    }

    function test_requestHandlersAnswerAsTheyEnd_data() {
        return [
            { tag: "a thrown string", handler: function () { throw "denied" },
              answer: [{ code: -32603, message: "denied" }, null] },
            { tag: "a returned Error", handler: function () { return new Error("no") },
              answer: [{ code: -32603, message: "Error: no" }, null] },
            { tag: "a Promise resolved", settle: "resolve", value: { ok: 1 },
              answer: [{ ok: 1 }, null] },
            { tag: "a Promise rejected", settle: "reject", value: new Error("not now"),
              answer: [{ code: -32603, message: "Error: not now" }, null] },
            { tag: "a Promise rejected with a string", settle: "reject", value: "busy",
              answer: [{ code: -32603, message: "busy" }, null] },
        ]
    }

    // A handler's end is its answer: a value thrown is an error, whatever its type, and a
    // Promise is answered when it settles, not before.
    function test_requestHandlersAnswerAsTheyEnd(data) {
        var settle = null
        quiet.setRequestHandler("question", data.handler !== undefined ? data.handler
            : function () {
                return new Promise(function (resolve, reject) {
                    settle = data.settle === "resolve" ? resolve : reject
                })
            })
        var answer = null
        calc.call("ask", ["question"], function (result, error) { answer = [result, error] })
        if (data.settle !== undefined) {
            tryVerify(function () { return settle !== null })
            wait(50)
            compare(answer, null)
            settle(data.value)
        }
        tryVerify(function () { return answer !== null }, 5000)
        compare(answer, data.answer)
        quiet.setRequestHandler("question", null)
    }

    // Of several RemoteObjects of one name that handle a method, the last to set its handler
    // answers; the others' handlers stay for when it goes, whichever goes first.
    function test_handlersStayWhileTheirObjectsLive() {
        var first = lone.createObject(test, { client: jsonrpc })
        var second = lone.createObject(test, { client: jsonrpc })
        first.setRequestHandler("who", function () { return "first" })
        second.setRequestHandler("who", function () { return "second" })
        compare(callAndWait(calc, "ask", ["who"])[0], "second")
        first.destroy()
        wait(0)
        compare(callAndWait(calc, "ask", ["who"])[0], "second")
        var third = lone.createObject(test, { client: jsonrpc })
        third.setRequestHandler("who", function () { return "third" })
        compare(callAndWait(calc, "ask", ["who"])[0], "third")
        third.destroy()
        wait(0)
        compare(callAndWait(calc, "ask", ["who"])[0], "second")
        second.destroy()
        wait(0)
        compare(callAndWait(calc, "ask", ["who"])[0],
                { code: -32601, message: "Method not found" })
    }

    // When its object is told connected, a call goes out.
    function test_callWhereConnected() {
        var client = ownClient.createObject(test)
        var object = lone.createObject(test, { client: client })
        var answer = null
        object.connectedChanged.connect(function () {
            if (object.connected && answer === null)
                object.call("add", [1, 2], function (result, error) { answer = [result, error] })
        })
        tryVerify(function () { return answer !== null }, 5000)
        compare(answer, [3, null])
        object.destroy()
        client.destroy()
    }

    Component {
        id: processClient
        JsonRpcClient {
            endpoints: [
                { name: "calc", program: "python3", arguments: [server.stdioServer],
                  framing: "newline", shutdownGraceMs: 200 },
                { name: "broken", program: "sh", arguments: ["-c", "exit 3"], restart: "never" },
            ]
        }
    }

    // Endpoints described as child processes: one that serves, one that cannot start and says
    // why, each stopped and started alone.
    function test_processEndpoints() {
        ignoreWarning("jsonrpc-net: broken (process:sh -c 'exit 3'): sh exited with code 3; "
                      + "not restarted")
        var client = processClient.createObject(test)
        var object = lone.createObject(test, { client: client })
        tryCompare(object, "connected", true)
        compare(callAndWait(object, "add", [2, 3]), [5, null])
        tryVerify(function () { return client.endpointErrors.broken !== undefined })
        compare(client.endpointErrors.broken, "sh exited with code 3; not restarted")
        verify(client.stopEndpoint("calc"))
        tryCompare(object, "connected", false)
        verify(client.startEndpoint("calc"))
        tryCompare(object, "connected", true)
        verify(!client.stopEndpoint("nobody"))
        object.destroy()
        client.destroy()
    }

    Component {
        id: tracedClient
        JsonRpcClient {
            property var lines: []
            endpoints: ["calc=" + server.url]
            onTraffic: lines.push((outgoing ? "=> " : "<= ") + object + " " + text)
        }
    }

    // A client's onTraffic hears what crosses the wire.
    function test_trafficIsHeard() {
        var client = tracedClient.createObject(test)
        tryVerify(function () { return client.connectedObjects.length === 1 })
        var answer = null
        client.call("calc", "add", [2, 3], function (result, error) { answer = result })
        tryVerify(function () { return answer !== null })
        compare(answer, 5)
        verify(client.lines.some(function (line) {
            return line.indexOf("=> calc ") === 0 && line.indexOf("\"add\"") > 0 }))
        verify(client.lines.some(function (line) { return line.indexOf("<= calc ") === 0 }))
        client.destroy()
    }

    // Without a callback, call() gives a Promise: resolved with the result, rejected with the
    // error object, and cancelled through it.
    function test_callsWithoutACallbackArePromises() {
        var sum = null
        calc.call("add", [2, 3]).then(function (result) { sum = result })
        tryVerify(function () { return sum !== null })
        compare(sum, 5)
        var failed = null
        jsonrpc.call("calc", "fail").then(function () { failed = "resolved" },
                                           function (error) { failed = error })
        tryVerify(function () { return failed !== null })
        compare(failed.reason, "ServerError")
        compare(failed.code, 7)
        var slow = calc.call("slow")
        var cancelled = null
        slow.then(null, function (error) { cancelled = error.reason })
        slow.cancel()
        tryVerify(function () { return cancelled !== null })
        compare(cancelled, "Cancelled")
    }

    Component {
        id: setClient
        JsonRpcClient {
            endpoints: ["calc=" + server.url]
            settings: ({ callTimeoutMs: 200, headers: { "X-Api-Key": "k" } })
        }
    }

    // The network settings are the client's: here the far side's deadline.
    function test_settings() {
        ignoreWarning("jsonrpc-net: calc: no answer within 200 ms")
        var client = setClient.createObject(test)
        tryVerify(function () { return client.connectedObjects.length === 1 })
        var ended = null
        client.call("calc", "slow", [], function (result, error) { ended = error })
        tryVerify(function () { return ended !== null }, 5000)
        compare(ended.reason, "Timeout")
        compare(ended.message, "no answer within 200 ms")
        compare(client.settings.callTimeoutMs, 200)
        client.destroy()
    }

    // A batch from QML: a Promise a call, each settling as its call ends.
    function test_batches() {
        var ended = []
        var promises = calc.callBatch([{ method: "add", params: [1, 2] },
                                       { method: "fail" },
                                       { method: "echo", params: ["x"] }])
        compare(promises.length, 3)
        promises[0].then(function (result) { ended[0] = result })
        promises[1].then(null, function (error) { ended[1] = error.reason })
        promises[2].then(function (result) { ended[2] = result })
        tryVerify(function () { return ended.length === 3 && ended[0] !== undefined && ended[1] !== undefined })
        compare(ended, [3, "ServerError", ["x"]])
    }

    // One that comes and goes leaves nothing behind: its subscription ends with it, the shared
    // object stays for the others.
    function test_objectThatGoesLeavesNothing() {
        var object = passing.createObject(test)
        tryVerify(function () { return server.subscribed().indexOf("tock") >= 0 })
        object.destroy()
        tryVerify(function () { return server.subscribed().indexOf("tock") < 0 })
        verify(calc.connected)
        compare(callAndWait(calc, "add", [1, 1])[0], 2)
    }

    // A client that goes before its objects calls nobody back, and what its objects' handlers
    // do meanwhile meets it whole; the objects come unbound and disconnected, keep their
    // subscriptions, and bind to the next client.
    function test_clientThatGoesFirst() {
        var client = ownClient.createObject(test)
        var object = lone.createObject(test, { client: client, subscriptions: ["tock"] })
        tryCompare(object, "connected", true)
        var calledBack = []
        var rename = function () {
            calledBack.push("called")
            object.name = "other"
            object.subscriptions = ["tick"]
        }
        client.call("calc", "slow", [], rename)
        object.call("slow", [], rename)
        object.connectedChanged.connect(function () {
            if (!object.connected)
                object.subscriptions = ["tock", "later"]
        })
        client.destroy()
        tryCompare(object, "client", null)
        compare(object.connected, false)
        compare(object.subscriptions, ["tock", "later"])
        object.subscriptions = ["again"]
        wait(400)
        compare(calledBack, [])

        var next = ownClient.createObject(test)
        object.client = next
        tryCompare(object, "connected", true)
        tryVerify(function () { return server.subscribed().indexOf("again") >= 0 })
        object.destroy()
        tryVerify(function () { return server.subscribed().indexOf("again") < 0 })
        next.destroy()
    }

    // A RemoteObject that goes before its call's answer is not called back.
    function test_objectThatGoesIsNotCalledBack() {
        var object = lone.createObject(test, { client: jsonrpc })
        var calledBack = false
        object.call("slow", [], function () { calledBack = true })
        object.destroy()
        wait(400)
        verify(!calledBack)
    }

    // Last: the server goes and comes back, and so do the bindings and the subscription.
    function test_zz_restart() {
        ignoreWarning(new RegExp("^jsonrpc-net: calc \\(.+\\): .+, reconnecting$"))
        var lost = null
        calc.call("slow", [], function (result, error) { lost = error })
        tryVerify(function () { return server.subscribed().length === 1 })
        server.close()
        tryCompare(calc, "connected", false)
        compare(quiet.connected, false)
        compare(jsonrpc.connectedObjects, [])
        compare(gone.count, 1)
        tryVerify(function () { return lost !== null })
        compare(lost.reason, "LinkLost")
        verify(server.listen())
        tryCompare(calc, "connected", true)
        compare(jsonrpc.connectedObjects, ["calc"])
        tryCompare(server.subscribed(), "length", 2)
    }
}
