// What the page scripts share: Debian's headless Chromium with its software WebGL, driven by
// playwright-core, and the median of a figure's samples.
"use strict";
const { execSync } = require("child_process");

// A page of a new headless Chromium (CHROMIUM, or the one on PATH); close its browser when done.
async function openPage(viewport) {
  const { chromium } = require("playwright-core");  // here, so that the median needs no browser
  const executablePath = process.env.CHROMIUM ?? execSync("command -v chromium").toString().trim();
  const browser = await chromium.launch({
    executablePath,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  return { browser, page: await browser.newPage({ viewport }) };
}

// The middle value (the upper of the two middle ones), leaving out nulls; null when none.
function median(values) {
  const sorted = values.filter((value) => value !== null && value !== undefined).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
}

module.exports = { openPage, median };
