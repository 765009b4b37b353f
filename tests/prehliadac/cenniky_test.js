"use strict";
// The main page in headless Chromium over the real program whose default
// price list cannot be read: the banner says which calls stay unpriced
// (all but those of the trunk with a list of its own) and why.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spustiBrevlin, otvorPrehliadac, novaStranka, cudziePoziadavky, LIMIT } = require("./pomocky.js");

let brevlin, prehliadac, texty;

function tt(kluc, ...arg) {
  let s = texty[kluc];
  if (s === undefined || s === "") s = kluc;
  s = s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m));
  return s.replace(/<[^>]*>/g, "");
}

before(async () => {
  brevlin = await spustiBrevlin({
    config: { language: "sk", bezpecnost: { vypnute: true }, pricelist: "chyba.csv", trunks: { "SIP-T": { pricelist: "sip_t.csv" } } },
    subory: { "sip_t.csv": "# plan: sk\n0903;Mobil;Telekom;0.1;0;60;60\n" },
  });
  prehliadac = await otvorPrehliadac();
  const r = await fetch(brevlin.url + "/api/lang");
  assert.equal(r.status, 200, "the text bundle");
  texty = (await r.json()).texty;
});

after(async () => {
  if (prehliadac) await prehliadac.close();
  if (brevlin) await brevlin.zastav();
});

test("a default price list that cannot be read is named on the main page with the calls it leaves unpriced", { timeout: 2 * LIMIT }, async () => {
  const { kontext, stranka, zaznam } = await novaStranka(prehliadac, brevlin.url);
  const info = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/info");
  await stranka.goto(brevlin.url + "/");
  const cenniky = (await (await info).json()).cenniky;
  assert.match(cenniky.predvoleny, /chyba\.csv/);
  assert.deepEqual(cenniky.linky_s_cennikom, ["SIP-T"]);
  await stranka.waitForSelector("#b-cenniky:not([hidden])");
  const text = await stranka.locator("#b-cenniky").innerText();
  const ocakavany = [tt("cennik.bez_ceny"), tt("cennik.predvoleny_okrem", cenniky.predvoleny, "SIP-T"), tt("cennik.oprava")].join(" ");
  assert.equal(text.replace(/\s+/g, " ").trim(), ocakavany.replace(/\s+/g, " "));
  assert.deepEqual(zaznam.chyby, [], "console or page errors");
  assert.deepEqual(cudziePoziadavky(zaznam, brevlin.url), [], "requests to another host");
  await kontext.close();
});
