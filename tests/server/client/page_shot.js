// Our page in Debian's headless Chromium (with its software WebGL), driven by playwright-core:
// waits until the page has drawn frames of the camera, then saves what its canvas shows and
// prints the page's frame figures as JSON: frames received and drawn a second, and how long ago
// the frames drawn were taken (meaningful for a camera on the time of day), medians of each second.
//
//     node page_shot.js http://127.0.0.1:8765/ SHOT.png [seconds]
"use strict";
const { openPage, median } = require("./browser");

const [url, shot] = process.argv.slice(2, 4);
const seconds = Number(process.argv[4] ?? 3);

(async () => {
  const { browser, page } = await openPage({ width: 960, height: 540 });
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
  const of = (name) => median(samples.map((sample) => sample[name]));
  const figures = { received: of("received"), drawn: of("drawn"), ageMs: of("ageMs") };
  await page.locator("#scene canvas").screenshot({ path: shot });
  console.log(JSON.stringify(figures));
  await browser.close();
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
