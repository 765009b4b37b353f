"use strict";
// A busy month in headless Chromium: the real program over a store of
// 100,000 calls this month; how long the calls tab and the overview take to
// draw is printed, and what they drew is checked against the calls made.
// Every step waits for an element, never for time to pass.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spustiBrevlin, otvorPrehliadac, novaStranka, cudziePoziadavky, LIMIT } = require("./pomocky.js");

const HOVOROV = 100000;
const KLAPIEK = 50;
const teraz = new Date();
const zaciatok = Math.floor(new Date(teraz.getFullYear(), teraz.getMonth(), 1).getTime() / 1000);
const rozpatie = Math.max(1, Math.floor(teraz.getTime() / 1000) - zaciatok);

// Call i starts at second t(i) of the month so far; its values depend on
// that second alone, so that calls of one second are alike whatever order
// the list gives them.
const sekunda = (i) => Math.floor((i * rozpatie) / HOVOROV);
const hovor = (t) => 30 + (t % 90);
const centy = (t) => 1 + (t % 13);

// The calls, made by SQLite itself: outgoing, answered, each its own call.
const VLOZ = `BEGIN;
INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, dst_name, operator, trunk,
  linked_id, private)
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${HOVOROV - 1}),
  h(i, t) AS (SELECT i, (i * ${rozpatie}) / ${HOVOROV} FROM n)
SELECT 'm' || i, CAST(100 + i % ${KLAPIEK} AS TEXT), CAST(100 + i % ${KLAPIEK} AS TEXT), '0903' || printf('%06d', i % 20000), 'out',
  strftime('%Y-%m-%dT%H:%M:%SZ', ${zaciatok} + t, 'unixepoch'), 35 + t % 90, 30 + t % 90, 'ANSWERED', (1 + t % 13) / 100.0,
  'Mobilná sieť SR', 'O2', 'SIP-O2', 'L' || i, 0
FROM h;
COMMIT;`;

let brevlin, prehliadac, texty;

function tt(kluc, ...arg) {
  let s = texty[kluc];
  if (s === undefined || s === "") s = kluc;
  s = s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m));
  return s.replace(/<[^>]*>/g, "");
}

before(async () => {
  const klapky = Array.from({ length: KLAPIEK }, (_, k) => `${100 + k};Zamestnanec ${100 + k};;`);
  brevlin = await spustiBrevlin({ klapky, config: { bezpecnost: { vypnute: true } }, sql: VLOZ });
  prehliadac = await otvorPrehliadac();
  const r = await fetch(brevlin.url + "/api/lang");
  assert.equal(r.status, 200, "the text bundle");
  texty = (await r.json()).texty;
});

after(async () => {
  if (prehliadac) await prehliadac.close();
  if (brevlin) await brevlin.zastav();
});

test("the calls tab and the overview of a month of 100,000 calls draw what the calls add up to", { timeout: 5 * LIMIT }, async (t) => {
  const { kontext, stranka, zaznam } = await novaStranka(prehliadac, brevlin.url);
  const suma = (v) => stranka.evaluate((x) => suma(x), v);

  // The calls tab: the 100 newest calls and the month's count.
  let zac = performance.now();
  await stranka.goto(brevlin.url + "/");
  await stranka.waitForSelector("body[data-nacitane='1']");
  await stranka.waitForFunction((n) => document.getElementById("p-rozsah").textContent === "1–100 / " + n, HOVOROV);
  const hovoryMs = performance.now() - zac;
  assert.equal(await stranka.locator("#hovory tbody tr[data-id]").count(), 100);
  let sek = 0, spoluCenty = 0;
  for (let i = HOVOROV - 100; i < HOVOROV; i++) {
    sek += hovor(sekunda(i));
    spoluCenty += centy(sekunda(i));
  }
  const cas = tt("obec.hodin_minut", Math.floor(sek / 3600), Math.floor((sek % 3600) / 60));
  assert.equal(await stranka.locator("#h-sucet").innerText(), tt("hovory.sucet", HOVOROV, cas, await suma(spoluCenty / 100)));

  // The overview: this month's column and the dearest extension's bar.
  zac = performance.now();
  await stranka.click("nav button[data-tab='prehlad']");
  await stranka.waitForSelector("#t-prehlad:not([hidden]) #o-mesiace svg");
  await stranka.waitForSelector("#t-prehlad:not([hidden]) #o-klapky svg");
  const prehladMs = performance.now() - zac;
  let mesiac = 0;
  const naKlapku = new Array(KLAPIEK).fill(0);
  for (let i = 0; i < HOVOROV; i++) {
    const c = centy(sekunda(i));
    mesiac += c;
    naKlapku[i % KLAPIEK] += c;
  }
  const stlpce = await stranka.locator("#o-mesiace svg rect title").allTextContents();
  assert.equal(stlpce.length, 12);
  assert.ok(stlpce[11].endsWith(": " + (await suma(mesiac / 100))), stlpce[11]);
  const pruhy = await stranka.locator("#o-klapky svg text").allTextContents();
  assert.equal(pruhy[1], await suma(Math.max(...naKlapku) / 100));

  assert.deepEqual(zaznam.chyby, [], "console or page errors");
  assert.deepEqual(cudziePoziadavky(zaznam, brevlin.url), [], "requests to another host");
  t.diagnostic(`calls tab drawn in ${hovoryMs.toFixed(0)} ms, overview in ${prehladMs.toFixed(0)} ms (${HOVOROV} calls this month)`);
  await kontext.close();
});
