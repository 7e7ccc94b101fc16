// Our page in Debian's headless Chromium (with its software WebGL), driven by playwright-core:
// waits until the page has drawn frames of the camera, then saves what its canvas shows and
// prints the page's frame figures as JSON: frames received and drawn a second, and how long ago
// the frames drawn were taken (meaningful for a camera on the time of day), medians of each second.
//
//     node page_shot.js http://127.0.0.1:8765/ SHOT.png [seconds]
"use strict";
const { chromium } = require("playwright-core");
const { execSync } = require("child_process");

const [url, shot] = process.argv.slice(2, 4);
const seconds = Number(process.argv[4] ?? 3);

(async () => {
  const executablePath = process.env.CHROMIUM ?? execSync("command -v chromium").toString().trim();
  const browser = await chromium.launch({
    executablePath,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: { width: 960, height: 540 } });
  page.on("console", (message) => console.error("page:", message.text()));
  page.on("pageerror", (error) => console.error("page error:", String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.pageFigures && window.pageFigures.received > 0, null, { timeout: 30000 });
  // The page's figures of each second, and their medians.
  const samples = [];
  for (let second = 0; second < seconds; ++second) {
    await page.waitForTimeout(1000);
    samples.push(await page.evaluate(() => ({ ...window.pageFigures })));
  }
  const median = (name) => {
    const values = samples.map((sample) => sample[name]).filter((value) => value !== null).sort((a, b) => a - b);
    return values.length ? values[Math.floor(values.length / 2)] : null;
  };
  const figures = { received: median("received"), drawn: median("drawn"), ageMs: median("ageMs") };
  await page.locator("#scene canvas").screenshot({ path: shot });
  console.log(JSON.stringify(figures));
  await browser.close();
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
