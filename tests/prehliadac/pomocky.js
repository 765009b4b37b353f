"use strict";
// What the browser tests share: the real program started on 127.0.0.1 over
// a seeded store, one headless Debian chromium, and a page whose every
// request, console error and page error is recorded.
const assert = require("node:assert/strict");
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
  const riadky = (hovory || []).map((c) => "(" + [sqlText(c.uid), sqlText(c.ext), sqlText(c.src), sqlText(c.dst), sqlText(c.smer),
    sqlText(casDB(c.start)), c.duration || 0, c.billsec || 0, sqlText(c.stav || "ANSWERED"), c.cena || 0, sqlText(c.destinacia || ""),
    sqlText(c.operator || ""), sqlText(c.linka || ""), sqlText(c.linked || ""), c.sukromny ? 1 : 0].join(",") + ")");
  const sql = `
CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT, src TEXT, dst TEXT, direction TEXT,
  start_time DATETIME, duration INTEGER, billsec INTEGER, status TEXT, cost REAL, dst_name TEXT, operator TEXT, trunk TEXT,
  linked_id TEXT, deleted_at DATETIME, deleted_by TEXT, private INTEGER, private_by TEXT);
CREATE TABLE state (key TEXT PRIMARY KEY, value TEXT);
BEGIN;
${riadky.length ? "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, dst_name, operator, trunk, linked_id, private) VALUES\n" + riadky.join(",\n") + ";" : ""}
COMMIT;
${doplnok || ""}
`;
  execFileSync("sqlite3", [subor], { input: sql });
}

// A crontab stand-in first on the search path: the user's table is the file
// "tabulka" beside it, so that a save switching autostart never touches the
// real crontab. While a file "zlyhaj" lies beside it, writing fails as a
// refused crontab would.
function zastupcaCrontabu(priecinok) {
  fs.mkdirSync(priecinok, { recursive: true });
  const tabulka = path.join(priecinok, "tabulka");
  fs.writeFileSync(path.join(priecinok, "crontab"), `#!/bin/sh
t='${tabulka}'
case "$1" in
  -l) if [ -f "$t" ]; then cat "$t"; else echo "no crontab for $(id -un)" >&2; exit 1; fi ;;
  -) if [ -e '${path.join(priecinok, "zlyhaj")}' ]; then echo 'crontab: permission denied' >&2; exit 1; fi
     cat > "$t.novy" && mv "$t.novy" "$t" ;;
  *) exit 1 ;;
esac
`, { mode: 0o755 });
  return tabulka;
}

// Resolves once `text` has appeared in what `zdroj()` gives, re-checked on
// every chunk of output that `pribudlo` announces.
function cakajNaText(zdroj, pribudlo, proces, text, popis) {
  return new Promise((ok, zle) => {
    const casovac = setTimeout(() => zle(new Error(popis + ":\n" + zdroj())), LIMIT);
    const koniec = (kod) => { clearTimeout(casovac); zle(new Error("the program ended with " + kod + ":\n" + zdroj())); };
    const skus = () => {
      if (zdroj().includes(text)) { clearTimeout(casovac); proces.off("exit", koniec); ok(); return true; }
      return false;
    };
    if (skus()) return;
    pribudlo.push(skus);
    proces.once("exit", koniec);
  });
}

// Starts the real program over a fresh folder: config.json (with `config`
// merged in), the extension files and the seeded store.
// `sql` is run on the store after the calls, before the program opens it.
// `cakaj` is the line that tells the program is ready (its web server by
// default; the setup wizard's announcement for an incomplete setup), `env`
// what the program's environment gets besides.
// `subory` are further files of the folder (name: content), price lists say.
async function spustiBrevlin({ hovory, klapky, skupiny, config, sql, cakaj, env: dalsie, subory }) {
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
  for (const [meno, obsah] of Object.entries(subory || {})) fs.writeFileSync(path.join(tmp, meno), obsah);
  zalozStore(path.join(tmp, "data", "brevlin.db"), hovory, sql);
  const bin = path.join(tmp, "bin");
  const crontab = zastupcaCrontabu(bin);
  const env = Object.assign({}, process.env, {
    HOME: home, XDG_DATA_HOME: path.join(home, "share"), XDG_CONFIG_HOME: path.join(home, "config"), XDG_RUNTIME_DIR: beh, TZ: ZONA,
    PATH: bin + path.delimiter + process.env.PATH,
  }, dalsie || {});
  const proces = spawn(program, ["-config", path.join(tmp, "config.json")], { cwd: tmp, env, stdio: ["ignore", "pipe", "pipe"] });
  let vystup = "";
  let pribudlo = [];
  const zber = (d) => { vystup += d.toString(); pribudlo = pribudlo.filter((f) => !f()); };
  proces.stdout.on("data", zber);
  proces.stderr.on("data", zber);
  const cakajNa = (text) => cakajNaText(() => vystup, pribudlo, proces, text, "the program did not write \"" + text + "\"");
  await cakajNa(cakaj || "Web rozhranie bezi na");
  return {
    url: "http://127.0.0.1:" + port,
    adresar: tmp,
    crontab,
    vystup: () => vystup,
    // Waits for a line the program writes from now on or has written.
    cakajNa,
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

// A page that records what it did: every request (and the JSON bodies of
// its POSTs), console errors and page errors. `volby` go to the browser
// context (a login, say).
async function novaStranka(prehliadac, zaklad, volby) {
  const kontext = await prehliadac.newContext(Object.assign({ timezoneId: ZONA, locale: "en-GB", acceptDownloads: true,
    viewport: { width: 1400, height: 900 } }, volby || {}));
  const stranka = await kontext.newPage();
  stranka.setDefaultTimeout(LIMIT);
  const zaznam = { poziadavky: [], chyby: [], posty: [] };
  stranka.on("request", (r) => {
    zaznam.poziadavky.push(r.url());
    if (r.method() === "POST") {
      let telo = null;
      try { telo = r.postDataJSON(); } catch (e) { telo = r.postData(); }
      zaznam.posty.push({ url: r.url(), telo });
    }
  });
  // A console error names where it came from, so that a test can tell the
  // browser's note of an error answer it provoked on purpose.
  stranka.on("console", (m) => {
    if (m.type() === "error") zaznam.chyby.push("console: " + m.text() + (m.location().url ? " (" + m.location().url + ")" : ""));
  });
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

// A page of the server at `cesta` once it has drawn its first answers
// (body[data-nacitane]); `pred` runs on the fresh page first (a clock, say).
async function otvorStranku(prehliadac, zaklad, cesta, volby, pred) {
  const s = await novaStranka(prehliadac, zaklad, volby);
  if (pred) await pred(s);
  await s.stranka.goto(zaklad + cesta);
  await s.stranka.waitForSelector("body[data-nacitane='1']");
  return s;
}

// Fails when the page noted an error or asked another host. `odmietnute`
// are the routes whose error answers (400) the test provoked: the browser
// notes each of them on the console, and only those notes pass.
function bezChyb(s, zaklad, odmietnute = []) {
  const chyby = s.zaznam.chyby.filter((c) => {
    const m = /^console: Failed to load resource: the server responded with a status of 400 \(Bad Request\) \((.*)\)$/.exec(c);
    return !(m && odmietnute.includes(new URL(m[1]).pathname));
  });
  assert.deepEqual(chyby, [], "console or page errors");
  assert.deepEqual(cudziePoziadavky(s.zaznam, zaklad), [], "requests to another host");
}

// Fails when the page's visible text shows a value the code left unfilled:
// null, undefined or NaN printed as words.
async function bezPrazdnychHodnot(stranka, kde) {
  const text = await stranka.locator("body").innerText();
  const m = /\b(null|undefined|NaN)\b/.exec(text);
  if (m) throw new Error(kde + ": the page shows " + JSON.stringify(m[0]) + " in " + JSON.stringify(text.slice(Math.max(0, m.index - 60), m.index + 20)));
}

function artefakt(meno) {
  const adr = process.env.BREVLIN_ARTEFAKTY || path.join(os.tmpdir(), "brevlin-artefakty");
  fs.mkdirSync(adr, { recursive: true });
  return path.join(adr, meno);
}

// A helper program of the other tests (an SMTP server, a PBX simulator)
// that prints its ports as the first line ("PORT ...") once it listens; it
// ends when its standard input closes.
async function spustiPomocnika(argumenty) {
  const proces = spawn("/usr/bin/python3", argumenty, { stdio: ["pipe", "pipe", "pipe"] });
  let vystup = "";
  let chyby = "";
  proces.stderr.on("data", (d) => { chyby += d.toString(); });
  const porty = await new Promise((ok, zle) => {
    const casovac = setTimeout(() => zle(new Error(argumenty[0] + " did not start:\n" + chyby)), LIMIT);
    proces.stdout.on("data", (d) => {
      vystup += d.toString();
      const m = /^PORT ([\d ]+)\n/.exec(vystup);
      if (m) { clearTimeout(casovac); ok(m[1].trim().split(" ").map(Number)); }
    });
    proces.once("exit", (kod) => { clearTimeout(casovac); zle(new Error(argumenty[0] + " ended with " + kod + ":\n" + chyby)); });
  });
  return {
    porty,
    async zastav() {
      if (proces.exitCode !== null) return;
      const koniec = new Promise((ok) => proces.once("exit", ok));
      proces.stdin.end();
      await koniec;
    },
  };
}

// The real SMTP server of the mail tests (aiosmtpd) on 127.0.0.1 with
// STARTTLS and a login, over a self-signed certificate for 127.0.0.1 that
// the program is told to trust (SSL_CERT_FILE). `zaznam()` gives every
// login and message received so far.
async function spustiSMTP({ user, heslo }) {
  const adr = fs.mkdtempSync(path.join(os.tmpdir(), "brevlin-smtp-"));
  const cert = path.join(adr, "cert.pem");
  const kluc = path.join(adr, "kluc.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=brevlin-test", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", kluc, "-out", cert], { stdio: "ignore" });
  const zaznam = path.join(adr, "zaznam.jsonl");
  const p = await spustiPomocnika([path.join(__dirname, "..", "billing", "smtp_server.py"), "--mode", "starttls",
    "--cert", cert, "--key", kluc, "--user", user, "--password", heslo, "--zaznam", zaznam]);
  return {
    port: p.porty[0],
    cert,
    zaznam: () => (fs.existsSync(zaznam) ? fs.readFileSync(zaznam, "utf8").split("\n").filter(Boolean).map((r) => JSON.parse(r)) : []),
    async zastav() { await p.zastav(); fs.rmSync(adr, { recursive: true, force: true }); },
  };
}

// The Yeastar P-Series simulator of the PBX tests with these settings
// (API client, call records, trunk and extension lists).
async function spustiYeastar(nastavenie) {
  const adr = fs.mkdtempSync(path.join(os.tmpdir(), "brevlin-yeastar-"));
  const subor = path.join(adr, "nastavenie.json");
  fs.writeFileSync(subor, JSON.stringify(nastavenie));
  const p = await spustiPomocnika([path.join(__dirname, "..", "pbx", "yeastar_simulator.py"), "--nastavenie", subor, "--koniec-so-vstupom"]);
  return {
    port: p.porty[0],
    async zastav() { await p.zastav(); fs.rmSync(adr, { recursive: true, force: true }); },
  };
}

module.exports = { casDB, spustiBrevlin, volnyPort, spustiSMTP, spustiYeastar, otvorPrehliadac, novaStranka, otvorStranku, cudziePoziadavky, bezChyb,
  bezPrazdnychHodnot,
  artefakt, LIMIT };
