// The live cloud of the scene's first camera, made in the browser from its depth image and the
// calibration's intrinsics by a vertex shader, coloured by its colour image: a 640 x 480 depth
// image is 600 kB where its cloud would be 3.7 MB. Foxglove's protocol, JSON-encoded.
"use strict";

const figures = document.getElementById("figures");
const depthCanvas = document.getElementById("depth");
const colorCanvas = document.getElementById("color");
const container = document.getElementById("scene");

const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
container.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x1b1e3a);
const camera = new THREE.PerspectiveCamera(60, 1, 0.05, 50);
camera.position.set(0, 0, 0.01);
const controls = new THREE.OrbitControls(camera, renderer.domElement);
controls.target.set(0, 0, -2.5);
controls.update();
// Drawn when something changed, not at the display's rate: with software GL a draw of the cloud
// takes most of a frame's time, and drawing unchanged pictures would leave the new ones waiting.
let changed = true;
controls.addEventListener("change", () => (changed = true));

function resize() {
  const width = container.clientWidth, height = container.clientHeight;
  renderer.setSize(width, height);
  camera.aspect = width / Math.max(1, height);
  camera.updateProjectionMatrix();
  changed = true;
}
window.addEventListener("resize", resize);
resize();

// The cloud: a point per depth pixel, placed by the shader.
let cloud = null;
let depthTexture = null;
let colorTexture = null;
let depthUnitMetres = 0.001;
const uniforms = {
  depthMap: { value: null }, colorMap: { value: null }, hasColor: { value: 0 },
  intrinsics: { value: new THREE.Vector4(525, 525, 320, 240) }, size: { value: new THREE.Vector2(640, 480) },
  depthUnit: { value: 0.001 }, pointSize: { value: 2.0 },
};
const vertexShader = `
  attribute vec2 pixel;
  uniform sampler2D depthMap;
  uniform vec4 intrinsics;
  uniform vec2 size;
  uniform float depthUnit;
  uniform float pointSize;
  varying vec2 pixelUv;
  varying float seen;
  // The depth image's bytes as they came, two pixels to a texel (RGBA8 is uploaded as it is, where
  // a float texture is converted on the way): the low and high bytes of the pixel's 16 bits.
  float depthAt(vec2 pixel) {
    vec4 texel = texture2D(depthMap, vec2((floor(pixel.x / 2.0) + 0.5) / ceil(size.x / 2.0), (pixel.y + 0.5) / size.y));
    vec2 bytes = mod(pixel.x, 2.0) < 0.5 ? texel.rg : texel.ba;
    return (bytes.x * 255.0 + bytes.y * 255.0 * 256.0) * depthUnit;
  }
  void main() {
    pixelUv = (pixel + 0.5) / size;
    float z = depthAt(pixel);
    seen = z > 0.0 ? 1.0 : 0.0;
    // The camera's coordinates with Y up; three.js looks along -Z.
    vec3 p = vec3((pixel.x - intrinsics.z) * z / intrinsics.x, -(pixel.y - intrinsics.w) * z / intrinsics.y, -z);
    gl_Position = projectionMatrix * modelViewMatrix * vec4(p, 1.0);
    gl_PointSize = z > 0.0 ? pointSize : 0.0;
  }`;
const fragmentShader = `
  uniform sampler2D colorMap;
  uniform float hasColor;
  varying vec2 pixelUv;
  varying float seen;
  void main() {
    if (seen < 0.5) discard;
    gl_FragColor = hasColor > 0.5 ? vec4(texture2D(colorMap, pixelUv).rgb, 1.0) : vec4(0.8, 0.8, 0.8, 1.0);
  }`;

function makeCloud(width, height) {
  if (cloud) {
    scene.remove(cloud);
  }
  const pixels = new Float32Array(width * height * 2);
  for (let v = 0, i = 0; v < height; ++v) {
    for (let u = 0; u < width; ++u, i += 2) {
      pixels[i] = u;
      pixels[i + 1] = v;
    }
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute("pixel", new THREE.BufferAttribute(pixels, 2));
  // The shader places the points: the bounds are not the pixels'.
  geometry.setAttribute("position", new THREE.BufferAttribute(new Float32Array(width * height * 3), 3));
  geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(0, 0, 0), 1000);
  cloud = new THREE.Points(geometry, new THREE.ShaderMaterial({ uniforms, vertexShader, fragmentShader }));
  cloud.frustumCulled = false;
  scene.add(cloud);
  uniforms.size.value.set(width, height);
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes;
}

let depthDrawnAt = 0;
let depthTime = null;
let colorDecoding = false;

// The depth image's rows packed four bytes to a texel, padded when a row's bytes are not a
// multiple of four.
function depthTexels(bytes, width, height, step) {
  const texelRow = Math.ceil(width / 2) * 4;
  if (step === texelRow && bytes.length >= texelRow * height) {
    return bytes.subarray(0, texelRow * height);
  }
  const texels = new Uint8Array(texelRow * height);
  for (let v = 0; v < height; ++v) {
    texels.set(bytes.subarray(v * step, v * step + width * 2), v * texelRow);
  }
  return texels;
}

function showDepth(message) {
  const bytes = bytesOf(message.data);
  const width = message.width, height = message.height;
  const step = message.step ?? width * 2;
  if (step < width * 2 || height < 1 || bytes.length < step * (height - 1) + width * 2) return;
  const texels = depthTexels(bytes, width, height, step);
  if (!cloud || uniforms.size.value.x !== width || uniforms.size.value.y !== height) {
    makeCloud(width, height);
  }
  const texelWidth = Math.ceil(width / 2);
  if (!depthTexture || depthTexture.image.width !== texelWidth || depthTexture.image.height !== height) {
    depthTexture = new THREE.DataTexture(texels, texelWidth, height, THREE.RGBAFormat, THREE.UnsignedByteType);
    depthTexture.minFilter = depthTexture.magFilter = THREE.NearestFilter;
    uniforms.depthMap.value = depthTexture;
  } else {
    depthTexture.image.data = texels;
  }
  depthTexture.needsUpdate = true;
  uniforms.depthUnit.value = depthUnitMetres;
  depthTime = message.timestamp;
  changed = true;
  // The depth image beside it, grey from near to 4 m, ten times a second: the page's one thread
  // is the cloud's first.
  const now = performance.now();
  if (now - depthDrawnAt < 100) {
    return;
  }
  depthDrawnAt = now;
  const context = depthCanvas.getContext("2d");
  const image = context.createImageData(width, height);
  for (let v = 0, i = 0; v < height; ++v) {
    for (let u = 0; u < width; ++u, ++i) {
      const at = v * step + u * 2;
      const metres = (bytes[at] + bytes[at + 1] * 256) * depthUnitMetres;
      const grey = metres > 0 ? 255 - Math.min(255, metres * 64) : 0;
      image.data[4 * i] = image.data[4 * i + 1] = image.data[4 * i + 2] = grey;
      image.data[4 * i + 3] = 255;
    }
  }
  depthCanvas.width = width;
  depthCanvas.height = height;
  context.putImageData(image, 0, 0);
}

function showColor(message) {
  // A frame still being decoded makes the next wait its turn: the newest one is drawn.
  if (colorDecoding) {
    return;
  }
  colorDecoding = true;
  const blob = new Blob([bytesOf(message.data)], { type: "image/" + message.format });
  createImageBitmap(blob).then((bitmap) => {
    colorDecoding = false;
    colorCanvas.width = bitmap.width;
    colorCanvas.height = bitmap.height;
    colorCanvas.getContext("2d").drawImage(bitmap, 0, 0);
    if (!colorTexture) {
      colorTexture = new THREE.CanvasTexture(colorCanvas);
      colorTexture.flipY = false;
      colorTexture.minFilter = colorTexture.magFilter = THREE.NearestFilter;
      uniforms.colorMap.value = colorTexture;
      uniforms.hasColor.value = 1;
    }
    colorTexture.needsUpdate = true;
    changed = true;
  });
}

function showCalibration(message) {
  const k = message.K;
  uniforms.intrinsics.value.set(k[0], k[4], k[2], k[5]);
  changed = true;
}

// Frame figures: frames received and drawn a second, and how long ago the frames drawn were
// taken by the clock of the camera (the same as the page's only for a camera that keeps the
// time of day, as the virtual camera can; so it is for measuring, not shown).
const counts = { received: 0, drawn: 0, ages: [] };
let countedSince = performance.now();
const rates = { received: 0, drawn: 0, ageMs: null };
window.pageFigures = rates;
let connectionNote = "";  // said after the figures while the page has no connection

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
}

// The newest message of each subscription not yet shown: one that comes before the last is shown
// replaces it undecoded, so a page that falls behind shows the newest frame, not a queue of old ones.
const waiting = new Map();
const decoder = new TextDecoder();

function animate() {
  requestAnimationFrame(animate);
  // Each taken off before it is shown: a message that cannot be shown costs only itself.
  for (const [subscription, data] of [...waiting]) {
    waiting.delete(subscription);
    try {
      subscription.handler(JSON.parse(decoder.decode(new Uint8Array(data, 13))));
    } catch (error) {
      console.error(`A message of ${subscription.ending} could not be shown: ${error}`);
    }
  }
  if (changed) {
    changed = false;
    renderer.render(scene, camera);
    ++counts.drawn;
    if (depthTime) {
      counts.ages.push(Date.now() - (depthTime.sec * 1000 + depthTime.nsec / 1e6));
      depthTime = null;
    }
  }
  const now = performance.now();
  if (now - countedSince >= 1000) {
    rates.received = counts.received * 1000 / (now - countedSince);
    rates.drawn = counts.drawn * 1000 / (now - countedSince);
    rates.ageMs = median(counts.ages);
    counts.received = counts.drawn = 0;
    counts.ages = [];
    countedSince = now;
    const note = connectionNote ? `: ${connectionNote}` : "";
    figures.textContent = `Frames: received ${rates.received.toFixed(1)} fps, drawn ${rates.drawn.toFixed(1)} fps${note}`;
  }
}
animate();

// Foxglove's protocol: subscribe to the first camera's depth, colour and calibration. When the
// connection closes (the viewer stopped, say) the page tries again every two seconds, so a viewer
// started anew on the same address is shown without a reload.
function connect() {
  const socket = new WebSocket(`ws://${location.host}/`, ["foxglove.websocket.v1"]);
  socket.binaryType = "arraybuffer";
  const handlers = new Map();
  let metadata = {};
  socket.onopen = () => (connectionNote = "");
  socket.onmessage = (event) => {
    if (typeof event.data === "string") {
      const message = JSON.parse(event.data);
      if (message.op === "serverInfo") {
        metadata = message.metadata ?? {};
      } else if (message.op === "advertise") {
        subscribe(socket, message.channels, metadata, handlers);
      }
      return;
    }
    const view = new DataView(event.data);
    if (view.getUint8(0) !== 1) return;
    const subscription = handlers.get(view.getUint32(1, true));
    if (!subscription) return;
    if (subscription.ending === "/depth") ++counts.received;
    waiting.set(subscription, event.data);
  };
  socket.onclose = () => {
    waiting.clear();
    connectionNote = "the server closed the connection; trying again";
    setTimeout(connect, 2000);
  };
}

function subscribe(socket, channels, metadata, handlers) {
  const first = channels.find((c) => c.topic.endsWith("/depth"));
  if (!first) return;
  const prefix = first.topic.slice(0, -"/depth".length);
  // Its camera's own unit ("1 mm", "0.1 mm").
  const unit = metadata[first.topic + " unit"];
  depthUnitMetres = unit ? parseFloat(unit) / 1000 : 0.001;
  const wanted = { "/depth": showDepth, "/color": showColor, "/calibration": showCalibration };
  const subscriptions = [];
  for (const channel of channels) {
    for (const [ending, handler] of Object.entries(wanted)) {
      if (channel.topic === prefix + ending) {
        const id = subscriptions.length + 1;
        subscriptions.push({ id, channelId: channel.id });
        handlers.set(id, { handler, ending });
      }
    }
  }
  socket.send(JSON.stringify({ op: "subscribe", subscriptions }));
}

connect();
