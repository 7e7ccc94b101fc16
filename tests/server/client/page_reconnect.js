// Our page in headless Chromium across a restart of the viewer: prints "receiving" once the page
// receives frames, "lost" once they stop coming, and "back" once they come again (a viewer started
// anew on the same address), then exits 0; exits 1 after `seconds` without.
//
//     node page_reconnect.js http://127.0.0.1:8765/ [seconds]
"use strict";
const { openPage } = require("./browser");

const [url] = process.argv.slice(2, 3);
const seconds = Number(process.argv[3] ?? 90);

(async () => {
  const { browser, page } = await openPage({ width: 640, height: 360 });
  page.on("pageerror", (error) => console.error("page error:", String(error)));
  await page.goto(url);
  const timeout = seconds * 1000;
  const waitFor = async (receiving, line) => {
    await page.waitForFunction((wanted) => window.pageFigures && (window.pageFigures.received > 0) === wanted,
                               receiving, { timeout, polling: 100 });
    console.log(line);
  };
  await waitFor(true, "receiving");
  await waitFor(false, "lost");
  await waitFor(true, "back");
  console.log(await page.locator("#figures").textContent());
  await browser.close();
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
