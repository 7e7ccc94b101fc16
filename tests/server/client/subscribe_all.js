// Foxglove's own client (@foxglove/ws-protocol) against the viewer's server: subscribes to every
// channel advertised, waits until each has sent `count` messages (or `seconds` pass), and writes
// what it received to FOLDER: summary.json (the server's info, the channels, each topic's message
// count, last timestamp and last message without its data), and for each topic the last message's
// data decoded from base64 as <topic with / as _>.bin.
//
//     node subscribe_all.js ws://127.0.0.1:8765/ FOLDER [count] [seconds]
"use strict";
const fs = require("fs");
const path = require("path");
const { FoxgloveClient } = require("@foxglove/ws-protocol");
const { WebSocket } = require("ws");

const [url, folder] = process.argv.slice(2, 4);
const wanted = Number(process.argv[4] ?? 3);
const seconds = Number(process.argv[5] ?? 20);
const client = new FoxgloveClient({ ws: new WebSocket(url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]) });
const decoder = new TextDecoder();
const summary = { serverInfo: null, channels: [], statuses: [], topics: {} };
const bySubscription = new Map();

function finish(code) {
  fs.writeFileSync(path.join(folder, "summary.json"), JSON.stringify(summary, null, 1));
  client.close();
  process.exit(code);
}

client.on("serverInfo", (info) => (summary.serverInfo = info));
client.on("status", (status) => summary.statuses.push(status));
client.on("error", (error) => {
  summary.statuses.push({ level: 3, message: String(error) });
  finish(1);
});
client.on("advertise", (channels) => {
  for (const channel of channels) {
    summary.channels.push({ id: channel.id, topic: channel.topic, encoding: channel.encoding,
                            schemaName: channel.schemaName, schemaEncoding: channel.schemaEncoding });
    bySubscription.set(client.subscribe(channel.id), channel);
  }
});
client.on("message", ({ subscriptionId, timestamp, data }) => {
  const channel = bySubscription.get(subscriptionId);
  const message = JSON.parse(decoder.decode(data));
  const topic = summary.topics[channel.topic] ?? (summary.topics[channel.topic] = { count: 0 });
  topic.count += 1;
  topic.timestamp = timestamp.toString();
  if (typeof message.data === "string") {
    fs.writeFileSync(path.join(folder, channel.topic.slice(1).replace(/\//g, "_") + ".bin"),
                     Buffer.from(message.data, "base64"));
    message.data = message.data.length;
  }
  topic.message = message;
  const received = Object.values(summary.topics).filter((t) => t.count >= wanted).length;
  // The infrared channels stay quiet while the colour camera colours the points.
  const expected = summary.channels.filter((c) => !c.topic.endsWith("/infrared")).length;
  if (summary.channels.length > 0 && received >= expected) {
    finish(0);
  }
});
setTimeout(() => finish(2), seconds * 1000);
