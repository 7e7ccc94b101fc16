// Foxglove's own client (@foxglove/ws-protocol) subscribed to the channels of the first camera
// named, printing as JSON each one's median age on arrival over `seconds`: the time of day less
// the message's timestamp, in milliseconds. Meaningful for a camera whose frames are stamped with
// the time of day (the virtual camera's VIRTUALCAM_CLOCK=wall), on the same machine.
//
//     node frame_ages.js ws://127.0.0.1:8765/ seconds depth color ...
"use strict";
const { FoxgloveClient } = require("@foxglove/ws-protocol");
const { WebSocket } = require("ws");
const { median } = require("./browser");

const [url, seconds, ...endings] = process.argv.slice(2);
const client = new FoxgloveClient({ ws: new WebSocket(url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]) });
const topics = new Map();
const ages = {};

client.on("error", (error) => {
  console.error(String(error));
  process.exit(1);
});
client.on("advertise", (channels) => {
  const first = channels.find((channel) => channel.topic.endsWith("/depth"));
  const prefix = first ? first.topic.slice(0, -"/depth".length) : "";
  for (const channel of channels) {
    if (endings.some((ending) => channel.topic === `${prefix}/${ending}`)) {
      topics.set(client.subscribe(channel.id), channel.topic);
    }
  }
});
client.on("message", ({ subscriptionId, timestamp }) => {
  const topic = topics.get(subscriptionId);
  (ages[topic] ??= []).push(Date.now() - Number(timestamp) / 1e6);
});
setTimeout(() => {
  const medians = {};
  for (const [topic, list] of Object.entries(ages)) {
    medians[topic] = Math.round(median(list) * 10) / 10;
  }
  console.log(JSON.stringify(medians));
  process.exit(0);
}, Number(seconds) * 1000);
