"use strict";
// What the browser tests share: the real program started on 127.0.0.1 over
// a seeded store, one headless Debian chromium, and a page whose every
// request, console error and page error is recorded.
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const moduly = process.env.BREVLIN_NODE_MODULES;
if (!moduly) throw new Error("BREVLIN_NODE_MODULES is not set (the folder that priprav.sh filled)");
const { chromium } = require(path.join(moduly, "playwright-core"));

const ZONA = "Europe/Bratislava";
const LIMIT = 60000;  // a bound that only a hang reaches

function volnyPort() {
  return new Promise((ok, zle) => {
    const s = net.createServer();
    s.once("error", zle);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// The store's time form: RFC 3339 in UTC without fractions.
function casDB(d) { return d.toISOString().replace(/\.\d{3}Z$/, "Z"); }
function sqlText(v) { return v === null || v === undefined ? "NULL" : "'" + String(v).replace(/'/g, "''") + "'"; }

// A store file with these calls, made with the schema the program reads.
function zalozStore(subor, hovory, doplnok) {
  const riadky = hovory.map((c) => "(" + [sqlText(c.uid), sqlText(c.ext), sqlText(c.src), sqlText(c.dst), sqlText(c.smer),
    sqlText(casDB(c.start)), c.duration || 0, c.billsec || 0, sqlText(c.stav || "ANSWERED"), c.cena || 0, sqlText(c.destinacia || ""),
    sqlText(c.operator || ""), sqlText(c.linka || ""), sqlText(c.linked || ""), c.sukromny ? 1 : 0].join(",") + ")");
  const sql = `
CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT, src TEXT, dst TEXT, direction TEXT,
  start_time DATETIME, duration INTEGER, billsec INTEGER, status TEXT, cost REAL, dst_name TEXT, operator TEXT, trunk TEXT,
  linked_id TEXT, deleted_at DATETIME, deleted_by TEXT, private INTEGER, private_by TEXT);
CREATE TABLE state (key TEXT PRIMARY KEY, value TEXT);
BEGIN;
INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, dst_name, operator, trunk, linked_id, private) VALUES
${riadky.join(",\n")};
COMMIT;
${doplnok || ""}
`;
  execFileSync("sqlite3", [subor], { input: sql });
}

// Starts the real program over a fresh folder: config.json (with `config`
// merged in), the extension files and the seeded store.
// `sql` is run on the store after the calls, before the program opens it.
async function spustiBrevlin({ hovory, klapky, skupiny, config, sql }) {
  const program = process.env.BREVLIN;
  if (!program) throw new Error("BREVLIN is not set (the path of the built program)");
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "brevlin-prehliadac-"));
  const home = path.join(tmp, "home");
  const beh = path.join(tmp, "run");
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(beh, { recursive: true, mode: 0o700 });
  fs.mkdirSync(path.join(tmp, "data"));
  const port = await volnyPort();
  // A Yeastar on a port where nothing listens: the connection banner shows,
  // and blocking counts as available.
  const zatvoreny = await volnyPort();
  const cfg = Object.assign({
    pbx_type: "yeastar",
    poll_sec: 3600,
    language: "en",
    listen: "127.0.0.1:" + port,
    data_dir: "data",
    yeastar: { host: "127.0.0.1", port: zatvoreny, client_id: "brevlin", client_secret: "x" },
  }, config || {});
  fs.writeFileSync(path.join(tmp, "config.json"), JSON.stringify(cfg, null, 2));
  fs.writeFileSync(path.join(tmp, "klapky.csv"), "klapka;meno;limit;sukromie\n" + (klapky || []).join("\n") + "\n");
  fs.writeFileSync(path.join(tmp, "skupiny.csv"), "klapka;skupina\n" + (skupiny || []).join("\n") + "\n");
  zalozStore(path.join(tmp, "data", "brevlin.db"), hovory, sql);
  const env = Object.assign({}, process.env, {
    HOME: home, XDG_DATA_HOME: path.join(home, "share"), XDG_CONFIG_HOME: path.join(home, "config"), XDG_RUNTIME_DIR: beh, TZ: ZONA,
  });
  const proces = spawn(program, ["-config", path.join(tmp, "config.json")], { cwd: tmp, env, stdio: ["ignore", "pipe", "pipe"] });
  let vystup = "";
  const pribudlo = [];
  const zber = (d) => { vystup += d.toString(); for (const f of pribudlo) f(); };
  proces.stdout.on("data", zber);
  proces.stderr.on("data", zber);
  await new Promise((ok, zle) => {
    const casovac = setTimeout(() => zle(new Error("the program did not start its web server:\n" + vystup)), LIMIT);
    const skus = () => { if (vystup.includes("Web rozhranie bezi na")) { clearTimeout(casovac); ok(); } };
    pribudlo.push(skus);
    proces.once("exit", (kod) => { clearTimeout(casovac); zle(new Error("the program ended with " + kod + ":\n" + vystup)); });
    skus();
  });
  return {
    url: "http://127.0.0.1:" + port,
    adresar: tmp,
    vystup: () => vystup,
    async zastav() {
      if (proces.exitCode === null) {
        const koniec = new Promise((ok) => proces.once("exit", ok));
        proces.kill("SIGTERM");
        await koniec;
      }
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
}

async function otvorPrehliadac() {
  const args = [];
  // Chromium's sandbox cannot start as root, as in a container.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args, timeout: LIMIT });
}

// A page that records what it did: every request, console errors and page errors.
async function novaStranka(prehliadac, zaklad) {
  const kontext = await prehliadac.newContext({ timezoneId: ZONA, locale: "en-GB", acceptDownloads: true, viewport: { width: 1400, height: 900 } });
  const stranka = await kontext.newPage();
  stranka.setDefaultTimeout(LIMIT);
  const zaznam = { poziadavky: [], chyby: [] };
  stranka.on("request", (r) => zaznam.poziadavky.push(r.url()));
  stranka.on("console", (m) => { if (m.type() === "error") zaznam.chyby.push("console: " + m.text()); });
  stranka.on("pageerror", (e) => zaznam.chyby.push("page: " + e.message));
  // Requests that leave the server are recorded above and then stopped.
  await kontext.route((u) => !u.href.startsWith(zaklad + "/"), (r) => r.abort());
  return { kontext, stranka, zaznam };
}

// Requests that went anywhere but the server under test (blob: and data:
// URLs are the page's own).
function cudziePoziadavky(zaznam, zaklad) {
  return zaznam.poziadavky.filter((u) => !u.startsWith(zaklad + "/") && !u.startsWith("blob:") && !u.startsWith("data:"));
}

function artefakt(meno) {
  const adr = process.env.BREVLIN_ARTEFAKTY || path.join(os.tmpdir(), "brevlin-artefakty");
  fs.mkdirSync(adr, { recursive: true });
  return path.join(adr, meno);
}

module.exports = { casDB, spustiBrevlin, otvorPrehliadac, novaStranka, cudziePoziadavky, artefakt, LIMIT };
