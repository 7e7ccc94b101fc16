// Our page in Debian's headless Chromium (with its software WebGL), driven by playwright-core:
// waits until the page has drawn frames of the camera, then saves what its canvas shows and
// prints the page's frame figures (frames received and drawn a second) as JSON.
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
  await page.waitForTimeout(seconds * 1000);
  const figures = await page.evaluate(() => window.pageFigures);
  await page.locator("#scene canvas").screenshot({ path: shot });
  console.log(JSON.stringify(figures));
  await browser.close();
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
