// Renders callstat's web page in Debian's Chromium and reads it back against the bulletins of the
// same run: the demo board and a board whose callers' names hold code page 437 characters.
//
// Usage: node check-page.mjs CALLSTAT DEMO_DIR [--screenshot FILE]
// CALLSTAT is the built program, DEMO_DIR examples/demo; --screenshot writes the demo's page as
// a PNG. Ends with "browser: N passed, N failed" and exit status 0 only when none failed.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const [program, demo, ...rest] = process.argv.slice(2);
const shotAt = rest.indexOf("--screenshot");
const screenshot = shotAt >= 0 ? path.resolve(rest[shotAt + 1]) : null;
if (!program || !demo) {
  console.error("usage: node check-page.mjs CALLSTAT DEMO_DIR [--screenshot FILE]");
  process.exit(2);
}
const callstat = path.resolve(program);
const demoDir = path.resolve(demo);

let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
  if (ok) {
    passed += 1;
    console.log(`ok: ${name}`);
  } else {
    failed += 1;
    console.log(`FAILED: ${name}${detail ? `\n  ${detail}` : ""}`);
  }
}

// Code page 437 to Unicode by the system's own converter, not by the program's table.
function fromCp437(bytes) {
  return execFileSync("iconv", ["-f", "CP437", "-t", "UTF-8"], { input: bytes }).toString("utf8");
}

// The CR LF lines of a file's bytes, decoded.
function linesOf(bytes) {
  const text = fromCp437(bytes);
  const lines = text.split("\r\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

// The VGA text palette: SGR colours 0 to 7, then the bright ones.
const VGA = [
  [0, 0, 0], [170, 0, 0], [0, 170, 0], [170, 85, 0], [0, 0, 170], [170, 0, 170], [0, 170, 170],
  [170, 170, 170], [85, 85, 85], [255, 85, 85], [85, 255, 85], [255, 255, 85], [85, 85, 255],
  [255, 85, 255], [85, 255, 255], [255, 255, 255],
];

// The colour copy as a caller's 80-column terminal shows it: a grid of rows of cells
// {ch, rgb}, from its SGR, erase and cursor-forward sequences, CR and LF.
function paintAnsi(bytes) {
  const grid = [];
  let row = 0;
  let col = 0;
  let fg = 7;
  let bold = false;
  const put = (ch) => {
    while (grid.length <= row) grid.push([]);
    while (grid[row].length < col) grid[row].push({ ch: " ", rgb: null });
    grid[row][col] = { ch, rgb: VGA[fg + (bold ? 8 : 0)] };
    col += 1;
    if (col === 80) {
      col = 0;
      row += 1;
    }
  };
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i];
    if (b === 0x1b && bytes[i + 1] === 0x5b) {
      let j = i + 2;
      while (j < bytes.length && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) j += 1;
      const params = bytes.subarray(i + 2, j).toString("latin1");
      const final = String.fromCharCode(bytes[j]);
      const numbers = params === "" ? [] : params.split(";").map((p) => (p === "" ? 0 : Number(p)));
      if (final === "m") {
        for (const n of numbers.length ? numbers : [0]) {
          if (n === 0) {
            fg = 7;
            bold = false;
          } else if (n === 1) bold = true;
          else if (n === 22) bold = false;
          else if (n >= 30 && n <= 37) fg = n - 30;
          else if (n === 39) fg = 7;
        }
      } else if (final === "C") {
        col = Math.min(79, col + (numbers[0] || 1));
      } else if (final === "J" && numbers[0] === 2) {
        grid.length = 0;
      }
      i = j;
    } else if (b === 0x0d) {
      col = 0;
    } else if (b === 0x0a) {
      row += 1;
    } else {
      put(fromCp437(Buffer.from([b])));
    }
  }
  return grid;
}

const isBlank = (ch) => ch.trim() === "";

// The non-blank characters of each line that holds any, with what goes with them.
function visibleRuns(lines) {
  return lines
    .map((cells) => cells.filter((cell) => !isBlank(cell.ch)))
    .filter((cells) => cells.length > 0);
}

// The callers of the plain bulletin's rows 10 to 20 in their rank: down the left column, then
// down the right one; each [letter, name, status, time] as the bulletin shows it.
function bulletinCallers(plain) {
  const entry = (row, at) => [
    row.substr(at, 1),
    row.substr(at + 2, 25).trim(),
    row.substr(at + 27, 1).trim(),
    row.substr(at + 28, 9).trim(),
  ];
  const left = [];
  const right = [];
  for (const row of plain.slice(9, 20)) {
    if (row.length >= 37) left.push(entry(row, 0));
    if (row.length >= 77) right.push(entry(row, 40));
  }
  return left.concat(right);
}

function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

const rgbOf = (css) => css.match(/\d+/g).slice(0, 3).map(Number);

// Each character of the page's pre with its computed colour, line by line.
async function preCells(page) {
  return page.evaluate(() => {
    const lines = [[]];
    const walker = document.createTreeWalker(document.querySelector("pre"), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const color = getComputedStyle(node.parentElement).color;
      for (const ch of node.data) {
        if (ch === "\n") lines.push([]);
        else lines[lines.length - 1].push({ ch, color });
      }
    }
    return lines;
  });
}

async function runAxe(page) {
  await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { elementRef: true });
    return results.violations.map((v) => ({
      id: v.id,
      nodes: v.nodes.map((n) => ({
        target: n.target.join(" "),
        inPre: n.element ? n.element.closest("pre") !== null : false,
      })),
    }));
  });
}

const describe = (violations) =>
  violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`).join("; ");

async function checkPage(browser, name, dir) {
  const plain = linesOf(fs.readFileSync(path.join(dir, "history.asc")));
  const grid = paintAnsi(fs.readFileSync(path.join(dir, "history.ans")));
  const url = `file://${path.join(dir, "history.html")}`;
  const page = await browser.newPage();
  const outside = [];
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (request.url() === url) request.continue();
    else {
      outside.push(request.url());
      request.abort();
    }
  });
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(url, { waitUntil: "load" });
  check(`${name}: nothing is asked from elsewhere`, outside.length === 0, outside.join(", "));

  const cells = await preCells(page);
  const shown = cells.map((line) => line.map((c) => c.ch).join(""));
  const differs = plain.findIndex((line, i) => line !== shown[i]);
  check(
    `${name}: the pre's text is the plain bulletin line for line`,
    shown.length === plain.length && differs < 0,
    differs >= 0 ? `line ${differs + 1}: ${JSON.stringify(shown[differs])} for ${JSON.stringify(plain[differs])}` : `${shown.length} lines`,
  );

  // The colour copy moves the right caller one column left, so each line's non-blank characters
  // are matched in their order with those of the terminal's row.
  const pageRuns = visibleRuns(cells.map((line) => line.map((c) => ({ ch: c.ch, rgb: rgbOf(c.color) }))));
  const ansiRuns = visibleRuns(grid);
  let colourSlip = "";
  if (pageRuns.length !== ansiRuns.length) colourSlip = `${pageRuns.length} lines for ${ansiRuns.length}`;
  for (let i = 0; !colourSlip && i < pageRuns.length; i += 1) {
    const a = pageRuns[i];
    const b = ansiRuns[i];
    if (a.map((c) => c.ch).join("") !== b.map((c) => c.ch).join("")) {
      colourSlip = `line ${i + 1}: ${a.map((c) => c.ch).join("")} against ${b.map((c) => c.ch).join("")}`;
    }
    for (let k = 0; !colourSlip && k < a.length; k += 1) {
      if (a[k].rgb.join() !== b[k].rgb.join())
        colourSlip = `line ${i + 1}, ${JSON.stringify(a[k].ch)}: rgb(${a[k].rgb}) against rgb(${b[k].rgb})`;
    }
  }
  check(`${name}: every character has the colour copy's colour`, !colourSlip, colourSlip);

  const rows = await page.$$eval("table tbody tr", (trs) =>
    trs.map((tr) => [...tr.cells].map((td) => td.textContent)),
  );
  const expected = bulletinCallers(plain);
  check(
    `${name}: the table's rows are the bulletin's callers`,
    JSON.stringify(rows) === JSON.stringify(expected),
    `${JSON.stringify(rows)}\n  against ${JSON.stringify(expected)}`,
  );

  const violations = await runAxe(page);
  const beyondPre = violations.filter((v) => v.id !== "color-contrast" || v.nodes.some((n) => !n.inPre));
  check(`${name}: axe finds nothing outside the bulletin's own colours`, beyondPre.length === 0, describe(beyondPre));

  // Chromium's own protocol, as puppeteer's emulation does not know this feature.
  const session = await page.createCDPSession();
  await session.send("Emulation.setEmulatedMedia", {
    features: [{ name: "prefers-contrast", value: "more" }],
  });
  const asked = await page.evaluate(() => matchMedia("(prefers-contrast: more)").matches);
  check(`${name}: the reader asks for more contrast`, asked);
  const more = await runAxe(page);
  check(`${name}: axe finds nothing at all with more contrast`, more.length === 0, describe(more));
  const dim = (await preCells(page))
    .flat()
    .filter((c) => !isBlank(c.ch) && (luminance(rgbOf(c.color)) + 0.05) / 0.05 < 4.5);
  check(`${name}: every character at 4.5:1 with more contrast`, dim.length === 0, JSON.stringify(dim.slice(0, 3)));
  await session.send("Emulation.setEmulatedMedia", { features: [] });

  await page.setViewport({ width: 400, height: 800 });
  const narrow = await page.evaluate(() => {
    const pre = document.querySelector("pre");
    const lineHeight = parseFloat(getComputedStyle(pre).lineHeight);
    return {
      lines: Math.round(pre.getBoundingClientRect().height / lineHeight),
      fontSize: parseFloat(getComputedStyle(pre).fontSize),
      lineHeight,
      scrolls: document.scrollingElement.scrollWidth > window.innerWidth,
    };
  });
  check(
    `${name}: 22 lines in a 400-pixel window, which scrolls sideways`,
    narrow.lines === 22 && narrow.scrolls,
    JSON.stringify(narrow),
  );
  check(`${name}: font size equal to line height`, narrow.fontSize === narrow.lineHeight, JSON.stringify(narrow));

  if (screenshot && name === "demo") {
    await page.setViewport({ width: 820, height: 760 });
    await page.screenshot({ path: screenshot });
  }
  await page.close();
}

// A new directory holding a copy of the demo board.
function demoBoard() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "callstat-page-demo-"));
  for (const name of ["callstat.cfg", "users.dat", "calls.log", "master.usr"])
    fs.copyFileSync(path.join(demoDir, name), path.join(dir, name));
  return dir;
}

// A board whose callers' names hold code page 437 letters, box and block characters, and
// HTML's own characters; calls on one day only, so two days are not available.
function cp437Board() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "callstat-page-cp437-"));
  const crlf = (lines) => Buffer.concat(lines.map((l) => Buffer.concat([Buffer.from(l, "latin1"), Buffer.from("\r\n")])));
  const names = [
    "REN\x90 M\x9aLLER", "J\x85N \xa5O\xa5O", "\xc9\xcd\xcd\xbb BOX \xc8\xcd\xcd\xbc", "\xdb\xdb\xb2\xb1\xb0 BLOCK",
    "TOM & <JERRY>", "SAY \"HI\"", "\xe0\xe1\xe2 GREEK", "\x9b\x9c\x9d\x9e\x9f MONEY", "\xfb\xfc\xfd\xfe\xff END",
    "PLAIN ONE", "PLAIN TWO", "PLAIN THREE", "PLAIN FOUR", "PLAIN FIVE", "PLAIN SIX", "PLAIN SEVEN",
    "PLAIN EIGHT", "PLAIN NINE", "PLAIN TEN", "PLAIN ELEVEN", "PLAIN TWELVE", "PLAIN THIRTEEN",
    "PLAIN FOURTEEN",
  ];
  const pad = (n) => String(n).padStart(2, "0");
  const log = [];
  names.forEach((name, i) => {
    // An hour each, the names above 127 the longest, so that each has slots of its own and all of
    // them are among the 22 shown.
    const on = 60 * i + 5;
    const off = on + 45 - i;
    const at = (m) => `${pad(Math.floor(m / 60))}:${pad(m % 60)}:00`;
    log.push("----------- Wed 02 Mar 1994 -----------------------------------------");
    log.push(`  ${at(on)} Connect 14400/ARQ/V42BIS`);
    log.push(`  ${at(on)}  Successful logon as "${name}"`);
    log.push(`  ${at(off)}  Logoff by user: LOG OFF`);
  });
  fs.writeFileSync(path.join(dir, "calls.log"), crlf(log));
  fs.writeFileSync(path.join(dir, "users.dat"), crlf(["header line"]));
  fs.writeFileSync(
    path.join(dir, "master.usr"),
    crlf(names.map((name, i) => name.padEnd(48, " ") + "*CSNV"[i % 5])),
  );
  fs.writeFileSync(
    path.join(dir, "callstat.cfg"),
    crlf(["The \x8erger \xb3 Board", "-", "-", "users.dat", "calls.log", "history.asc", "history.ans", "-"]),
  );
  return dir;
}

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "callstat-chromium-"));
const args = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // A container's /dev/shm is often too small for the renderer's shared memory.
  "--disable-dev-shm-usage",
  `--user-data-dir=${userDataDir}`,
];
// Chromium's sandbox refuses to start as root.
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  ignoreDefaultArgs: true,
  args,
  pipe: true,
  // A loaded CI machine can take longer than the default 30 seconds to start the browser.
  timeout: 180000,
  protocolTimeout: 600000,
});
const boards = [];
try {
  for (const [name, dir, today] of [
    ["demo", demoBoard(), "1993-12-21"],
    ["code page 437 names", cp437Board(), "1994-03-02"],
  ]) {
    boards.push(dir);
    execFileSync(callstat, ["--today", today, "--html", "history.html"], { cwd: dir, stdio: ["ignore", "ignore", "inherit"] });
    await checkPage(browser, name, dir);
  }
} finally {
  await browser.close();
  for (const dir of [userDataDir, ...boards]) fs.rmSync(dir, { recursive: true, force: true });
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
