// Clients that misbehave, each on its own connection to the viewer's server, and what the server
// answered: printed as one JSON object, a field per case.
//
//     node hostile.js HOST:PORT
"use strict";
const http = require("http");
const net = require("net");
const { WebSocket } = require("ws");

const [address] = process.argv.slice(2);
const url = `ws://${address}/`;
const protocol = "foxglove.websocket.v1";

// Opens a client, waits for the channels, sends what `send` makes of them, and gives the first
// status the server sends back (or null after 5 s), and the channels.
function statusAfter(send) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, [protocol]);
    let channels = null;
    const timer = setTimeout(() => { ws.terminate(); resolve(null); }, 5000);
    ws.on("message", (data, binary) => {
      if (binary) return;
      const message = JSON.parse(data.toString());
      if (message.op === "advertise" && !channels) {
        channels = message.channels;
        for (const outgoing of send(channels)) ws.send(outgoing);
      } else if (message.op === "status") {
        clearTimeout(timer);
        ws.close();
        resolve({ level: message.level, message: message.message });
      }
    });
    ws.on("error", () => {});
  });
}

// A client subscribed to the channel ending in `ending`: calls `subscribed` once it has subscribed
// (and, if `stalled`, stopped reading) and `frame` for each frame it reads.
function subscriber(ending, stalled, subscribed, frame) {
  const ws = new WebSocket(url, [protocol]);
  ws.on("message", (data, binary) => {
    if (binary) {
      frame();
      return;
    }
    const message = JSON.parse(data.toString());
    if (message.op === "advertise" && !ws.subscribedOnce) {
      ws.subscribedOnce = true;
      const channel = message.channels.find((c) => c.topic.endsWith(ending));
      ws.send(JSON.stringify({ op: "subscribe", subscriptions: [{ id: 7, channelId: channel.id }] }));
      if (stalled) ws._socket.pause();
      subscribed();
    }
  });
  ws.on("error", () => {});
  return ws;
}

// The frames a reading client receives once another has stopped reading: up to `wanted`, or as
// many as came in `seconds`.
function readingBesideStalled(ending, wanted, seconds) {
  return new Promise((resolve) => {
    let frames = 0;
    let reader = null;
    let timer = null;
    const stalled = subscriber(ending, true, () => {
      reader = subscriber(ending, false, () => {}, () => {
        if (++frames === wanted) finish();
      });
      timer = setTimeout(finish, seconds * 1000);
    }, () => {});
    function finish() {
      clearTimeout(timer);
      reader.terminate();
      stalled.terminate();
      resolve(frames);
    }
  });
}

// A client that subscribes to the points and goes away in the middle of a frame, a few times.
function goneMidFrame(times) {
  return new Promise((resolve) => {
    let left = times;
    const once = () => {
      const ws = subscriber("/points", false, () => {
        // The first bytes of a 5 MB frame, then the socket dropped without a close.
        ws._socket.once("data", () => {
          ws._socket.destroy();
          if (--left > 0) setTimeout(once, 200);
          else resolve(times);
        });
      }, () => {});
    };
    once();
  });
}

function httpStatus(path) {
  return new Promise((resolve) => {
    // A raw request, so that the path reaches the server as written.
    const [host, port] = address.split(":");
    const socket = net.connect(Number(port), host, () => socket.write(`GET ${path} HTTP/1.1\r\nHost: ${address}\r\n\r\n`));
    let answer = "";
    socket.on("data", (chunk) => (answer += chunk.toString()));
    socket.on("close", () => resolve(Number(answer.split(" ")[1])));
    socket.on("error", () => resolve(-1));
  });
}

// Seventeen clients at once: the last is refused, with a reason.
function seventeenth() {
  return new Promise((resolve) => {
    const open = [];
    let opened = 0;
    const tryLast = () => {
      const last = new WebSocket(url, [protocol]);
      last.on("unexpected-response", (request, response) => {
        let body = "";
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () => { open.forEach((ws) => ws.terminate()); resolve({ status: response.statusCode, body }); });
      });
      last.on("open", () => { open.forEach((ws) => ws.terminate()); last.terminate(); resolve({ status: 101 }); });
      last.on("error", () => {});
    };
    // The clients before have gone once their closing handshakes are through.
    setTimeout(() => {
      for (let i = 0; i < 16; ++i) {
        const ws = new WebSocket(url, [protocol]);
        ws.on("open", () => { if (++opened === 16) tryLast(); });
        ws.on("unexpected-response", (request, response) => {
          open.forEach((other) => other.terminate());
          resolve({ status: response.statusCode, refusedAt: i + 1 });
        });
        ws.on("error", () => {});
        open.push(ws);
      }
    }, 1000);
  });
}

(async () => {
  const results = {};
  results.publish = await statusAfter(() => [Buffer.from([1, 1, 0, 0, 0, 123])]);

  results.clientAdvertise = await statusAfter(() => [JSON.stringify({ op: "advertise", channels: [{ id: 1, topic: "/x", encoding: "json", schemaName: "x" }] })]);

  results.getParameters = await statusAfter(() => [JSON.stringify({ op: "getParameters", parameterNames: [] })]);

  results.malformed = await statusAfter(() => ["{\"op\": \"subscribe\", "]);

  results.unknownOp = await statusAfter(() => [JSON.stringify({ op: "fly" })]);

  results.overOneMegabyte = await statusAfter(() => [JSON.stringify({ op: "subscribe", padding: "x".repeat(1536 * 1024) })]);

  results.missingChannel = await statusAfter(() => [JSON.stringify({ op: "subscribe", subscriptions: [{ id: 1, channelId: 999 }] })]);

  results.afterAll = await statusAfter((channels) => [JSON.stringify({ op: "unsubscribe", subscriptionIds: [5] })]);

  results.seventeenth = await seventeenth();

  const [reading, gone] = await Promise.all([readingBesideStalled("/points", 12, 30), goneMidFrame(5)]);
  results.readingFrames = reading;
  results.goneMidFrame = gone;
  results.http = {
    page: await httpStatus("/"),
    three: await httpStatus("/three.min.js"),
    outside: await httpStatus("/../../../../etc/passwd"),
    encoded: await httpStatus("/%2e%2e/%2e%2e/etc/passwd"),
    other: await httpStatus("/page.js.bak"),
  };
  console.log(JSON.stringify(results));
  process.exit(0);
})();
