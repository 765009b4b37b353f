"use strict";
// The main page and the printable report in headless Chromium, against the
// real program over a seeded store. Every step waits for an event (an
// element, a request, a response, a download), never for time to pass.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const { casDB, spustiBrevlin, otvorPrehliadac, novaStranka, otvorStranku, cudziePoziadavky, bezChyb, bezPrazdnychHodnot, artefakt, LIMIT } = require("./pomocky.js");

const HROZBA_DESTINACIA = "<img src=x onerror=window.__x=1>";
const HROZBA_MENO = "<img src=x onerror=window.__x=2>";
const HROZBA_CISLO = "0905<svg onload=window.__x=3>";

const teraz = new Date();
const polnoc = new Date(teraz.getFullYear(), teraz.getMonth(), teraz.getDate());
const minuta = (k, s = 0) => new Date(polnoc.getTime() + k * 60000 + s * 1000);
const den = (d) => d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
const DNES = den(teraz);
const cenaVolania = (k) => Math.round((0.05 + (k % 3) * 0.01) * 10000) / 10000;

// 120 outgoing calls of extension 101, one with a hostile destination, one
// internal call and one incoming call rung at three extensions: 123 rows
// once the legs are grouped, the newest first.
function hovory() {
  const v = [];
  for (let k = 1; k <= 120; k++) {
    v.push({ uid: "o" + k, ext: "101", src: "101", dst: "0903" + String(k).padStart(6, "0"), smer: "out", start: minuta(k),
      duration: 35 + k, billsec: 30 + k, cena: cenaVolania(k), destinacia: "Mobilná sieť SR", operator: "O2", linka: "SIP-O2" });
  }
  v.push({ uid: "x1", ext: "102", src: "102", dst: HROZBA_CISLO, smer: "out", start: minuta(121), duration: 95, billsec: 90, cena: 0.5,
    destinacia: HROZBA_DESTINACIA, operator: "Telekom", linka: "SIP-T" });
  v.push({ uid: "n1", ext: "103", src: "103", dst: "101", smer: "internal", start: minuta(122), duration: 25, billsec: 20 });
  for (const [i, ext, stav, billsec] of [[1, "101", "NO ANSWER", 0], [2, "102", "ANSWERED", 45], [3, "103", "NO ANSWER", 0]]) {
    v.push({ uid: "i" + i, ext, src: "0212345678", dst: ext, smer: "in", start: minuta(123, i), duration: 10 + billsec, billsec, stav, linked: "L-1" });
  }
  return v;
}

let brevlin, prehliadac, texty, mena;

// A text of the bundle as the page shows it: placeholders filled, markup left out.
function tt(kluc, ...arg) {
  let s = texty[kluc];
  if (s === undefined || s === "") s = kluc;
  s = s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m));
  return s.replace(/<[^>]*>/g, "");
}
const suma = (v) => v.toFixed(2) + " " + mena;

const otvor = (cesta = "/", pred) => otvorStranku(prehliadac, brevlin.url, cesta, undefined, pred);
const odpovedNa = (stranka, cesta, metoda = "GET") =>
  stranka.waitForResponse((r) => new URL(r.url()).pathname === cesta && r.request().method() === metoda);
const riadkyHovorov = (stranka) => stranka.locator("#hovory tbody tr[data-id]");

before(async () => {
  brevlin = await spustiBrevlin({
    hovory: hovory(),
    klapky: ["101;Novák;5;", "102;" + HROZBA_MENO + ";;", "103;Kováč;;"],
    skupiny: ["101;Obchod", "102;Obchod", "103;Sklad"],
    // The guard stays off, so that its first pass does not end the seeded incident.
    config: { bezpecnost: { vypnute: true } },
    // An ongoing incident over the hostile call of extension 102.
    sql: `CREATE TABLE fraud_incidenty (id INTEGER PRIMARY KEY AUTOINCREMENT, pravidlo TEXT NOT NULL, vznik DATETIME NOT NULL,
  zaciatok DATETIME NOT NULL, posledny DATETIME NOT NULL, ukoncene DATETIME DEFAULT NULL, suma REAL NOT NULL DEFAULT 0,
  hovorov INTEGER NOT NULL DEFAULT 0, klapky TEXT NOT NULL DEFAULT '', popis TEXT NOT NULL DEFAULT '', potvrdil TEXT DEFAULT NULL,
  potvrdene DATETIME DEFAULT NULL, pripomienka DATETIME DEFAULT NULL);
INSERT INTO fraud_incidenty (pravidlo, vznik, zaciatok, posledny, suma, hovorov, klapky, popis)
  VALUES ('P5', '${casDB(minuta(121, 30))}', '${casDB(minuta(121))}', '${casDB(minuta(121))}', 0.5, 1, '102', '${HROZBA_DESTINACIA}');`,
  });
  prehliadac = await otvorPrehliadac();
  const r = await fetch(brevlin.url + "/api/lang");
  assert.equal(r.status, 200, "the text bundle");
  const b = await r.json();
  texty = b.texty;
  mena = b.mena;
});

after(async () => {
  if (prehliadac) await prehliadac.close();
  if (brevlin) await brevlin.zastav();
});

test("each tab loads its data with no console error, no page error and no request to another host", { timeout: 5 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  assert.equal(await stranka.locator("nav button[data-tab='hovory']").innerText(), tt("nav.hovory"));
  assert.equal(await riadkyHovorov(stranka).count(), 100);
  await stranka.screenshot({ path: artefakt("hovory.png"), fullPage: true });
  await bezPrazdnychHodnot(stranka, "the call list");
  const karty = [["rozuctovanie", "/api/summary"], ["prehlad", "/api/prehlad"], ["porovnanie", "/api/predaj"],
    ["klapky", "/api/extnames"], ["bezpecnost", "/api/bezpecnost"]];
  for (const [karta, cesta] of karty) {
    const odpoved = odpovedNa(stranka, cesta);
    await stranka.click(`nav button[data-tab='${karta}']`);
    assert.equal((await odpoved).status(), 200, cesta);
    await stranka.waitForSelector(`#t-${karta}:not([hidden])`);
    await stranka.screenshot({ path: artefakt(karta + ".png"), fullPage: true });
    await bezPrazdnychHodnot(stranka, "tab " + karta);
  }
  // The unreachable PBX of the fixture shows its banner with the error.
  assert.ok(await stranka.locator("#b-spojenie").isVisible());
  assert.match(await stranka.locator("#b-spojenie").innerText(), new RegExp(tt("spojenie.nedostupna").slice(0, 12)));
  // The seeded sample list is read: no banner of unpriced calls.
  assert.ok(await stranka.locator("#b-cenniky").isHidden());
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("a key missing from the bundle shows as the key, and a draft language shows the draft banner", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor("/", async ({ kontext }) => {
    await kontext.route((u) => u.pathname === "/api/lang", async (route) => {
      const b = await (await route.fetch()).json();
      delete b.texty["nav.prehlad"];
      b.draft = true;
      await route.fulfill({ json: b });
    });
  });
  assert.equal(await s.stranka.locator("nav button[data-tab='prehlad']").innerText(), "nav.prehlad");
  assert.equal(await s.stranka.locator("nav button[data-tab='klapky']").innerText(), tt("nav.klapky"));
  assert.ok(await s.stranka.locator("#b-draft").isVisible());
  assert.equal(await s.stranka.locator("#b-draft").innerText(), tt("obec.draft"));
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("the call list pages by 100 and its totals line sums only the page shown", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  assert.equal(await stranka.locator("#p-rozsah").innerText(), "1–100 / 123");
  assert.ok(await stranka.locator("#p-spat").isDisabled());
  const druha = stranka.waitForRequest((r) => r.url().includes("/api/calls") && new URL(r.url()).searchParams.get("offset") === "100");
  await stranka.click("#p-dalej");
  await druha;
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "101–123 / 123");
  assert.equal(await riadkyHovorov(stranka).count(), 23);
  assert.ok(await stranka.locator("#p-dalej").isDisabled());
  // The second page holds the 23 oldest calls, k = 1 … 23.
  let sek = 0, cena = 0;
  for (let k = 1; k <= 23; k++) { sek += 30 + k; cena += cenaVolania(k); }
  const cas = tt("obec.hodin_minut", Math.floor(sek / 3600), Math.floor((sek % 3600) / 60));
  assert.equal(await stranka.locator("#h-sucet").innerText(), tt("hovory.sucet", 123, cas, suma(cena)));
  // Costs have four decimals, durations minutes and two-digit seconds.
  const posledny = riadkyHovorov(stranka).last();
  assert.equal(await posledny.locator("td").nth(8).innerText(), "0:31");
  assert.equal(await posledny.locator("td").nth(10).innerText(), "0.0600 " + mena);
  const spat = stranka.waitForRequest((r) => r.url().includes("/api/calls") && new URL(r.url()).searchParams.get("offset") === "0");
  await stranka.click("#p-spat");
  await spat;
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "1–100 / 123");
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("a grouped call shows its count, and its expander opens the legs and closes them again", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  const tlacidlo = stranka.locator("button.rozbalit");
  assert.equal(await tlacidlo.count(), 1);
  assert.match(await tlacidlo.innerText(), /3$/);
  const legy = odpovedNa(stranka, "/api/hovor");
  await tlacidlo.click();
  const odpoved = await legy;
  assert.equal(new URL(odpoved.url()).searchParams.get("linked"), "L-1");
  const pod = stranka.locator("#hovory tr.pod");
  await pod.waitFor();
  assert.deepEqual(await pod.locator("table.legy tbody tr td:nth-child(2) b").allInnerTexts(), ["101", "102", "103"]);
  assert.equal(await pod.locator("table.legy tbody tr").nth(1).locator("td").nth(3).innerText(), "0:45");
  await stranka.screenshot({ path: artefakt("hovory-rozbalene.png"), fullPage: true });
  await tlacidlo.click();
  await pod.waitFor({ state: "detached" });
  assert.equal(await stranka.locator("#hovory tr.pod").count(), 0);
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("a hostile destination, number and extension name show as text and run nothing", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  const riadok = stranka.locator("#hovory tbody tr[data-id]").filter({ hasText: HROZBA_DESTINACIA });
  assert.equal(await riadok.count(), 1);
  assert.equal(await riadok.locator("td").nth(6).innerText(), HROZBA_DESTINACIA);
  assert.equal(await riadok.locator("td").nth(3).innerText(), HROZBA_CISLO);
  assert.match(await riadok.locator("td").nth(2).innerText(), new RegExp(HROZBA_MENO.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
  assert.equal(await stranka.locator("main img, main svg[onload]").count(), 0);
  const moznosti = await stranka.locator("#f-ext option").allInnerTexts();
  assert.ok(moznosti.includes("102 – " + HROZBA_MENO), moznosti.join(" | "));
  // The overview's charts and the allocation carry the names as text too.
  for (const [karta, cesta] of [["prehlad", "/api/prehlad"], ["rozuctovanie", "/api/summary"]]) {
    const o = odpovedNa(stranka, cesta);
    await stranka.click(`nav button[data-tab='${karta}']`);
    await o;
    await stranka.waitForSelector(`#t-${karta}:not([hidden])`);
  }
  assert.equal(await stranka.locator("main img").count(), 0);
  assert.equal(await stranka.evaluate(() => window.__x), undefined);
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("an alert mail's link opens the calls tab filtered to its extension, given percent-encoded", { timeout: 2 * LIMIT }, async () => {
  const s = await novaStranka(prehliadac, brevlin.url);
  const { stranka } = s;
  const dotaz = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/calls");
  await stranka.goto(`${brevlin.url}/?from=${DNES}&to=${DNES}&dir=out&ext=%31%30%32`);
  const q = new URL((await dotaz).url()).searchParams;
  assert.equal(q.get("ext"), "102");
  assert.equal(q.get("dir"), "out");
  assert.equal(q.get("from"), DNES);
  assert.equal(q.get("to"), DNES);
  await stranka.waitForSelector("body[data-nacitane='1']");
  assert.equal(await stranka.locator("#f-ext").inputValue(), "102");
  assert.ok(await stranka.locator("#t-hovory").isVisible());
  assert.equal(await riadkyHovorov(stranka).count(), 1);
  // The fragment of the security tab opens it.
  const bezp = odpovedNa(stranka, "/api/bezpecnost");
  await stranka.goto(`${brevlin.url}/#bezpecnost`);
  await bezp;
  await stranka.waitForSelector("#t-bezpecnost:not([hidden])");
  assert.ok(await stranka.locator("#filter").isHidden());
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("an ongoing incident shows in the banner and the security tab, opens its calls and is confirmed there", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  const pruh = stranka.locator("#b-fraud");
  assert.equal(await pruh.innerText(), tt("fraud.pruh", tt("fraud.pravidlo.P5")));
  const bezp = odpovedNa(stranka, "/api/bezpecnost");
  await pruh.click();
  await bezp;
  await stranka.waitForSelector("#t-bezpecnost:not([hidden])");
  const riadok = stranka.locator("#b-incidenty tbody tr");
  assert.equal(await riadok.count(), 1);
  assert.equal(await riadok.locator("td").nth(1).innerText(), tt("fraud.pravidlo.P5"));
  assert.equal(await riadok.locator("td").nth(3).innerText(), tt("fraud.stav.trva"));
  // Its calls: the incident's days, outgoing, its one extension.
  const dotaz = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/calls");
  await riadok.locator("button", { hasText: tt("fraud.zobrazit_hovory") }).click();
  const q = new URL((await dotaz).url()).searchParams;
  assert.deepEqual([q.get("from"), q.get("to"), q.get("dir"), q.get("ext")], [DNES, DNES, "out", "102"]);
  await stranka.waitForSelector("#t-hovory:not([hidden])");
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "1–1 / 1");
  // Confirmed on the security tab: the state shows who confirmed it.
  await stranka.click("nav button[data-tab='bezpecnost']");
  await stranka.waitForSelector("#b-incidenty tbody tr.trva");
  const poziadavka = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/bezpecnost/incident");
  await riadok.locator("button", { hasText: tt("fraud.potvrdit") }).click();
  assert.deepEqual((await poziadavka).postDataJSON(), { id: 1, akcia: "potvrdit" });
  await stranka.waitForSelector("#b-incidenty tbody tr:not(.trva)");
  assert.match(await riadok.locator("td").nth(3).innerText(), new RegExp("^" + tt("fraud.stav.potvrdeny") + "\\n" + tt("fraud.potvrdil", "")));
  assert.equal(await riadok.locator("button", { hasText: tt("fraud.potvrdit") }).count(), 0);
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("deleting selected calls asks first, and restoring them brings them back", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  const riadky = riadkyHovorov(stranka);
  const vybrate = [await riadky.nth(5).getAttribute("data-id"), await riadky.nth(6).getAttribute("data-id")];
  await riadky.nth(5).locator("input[type=checkbox]").check();
  await riadky.nth(6).locator("input[type=checkbox]").check();
  assert.equal(await stranka.locator("#a-pocet").innerText(), tt("akcie.oznacenych", 2));
  assert.ok(await stranka.locator("#a-obnovit").isHidden());
  // Declined: nothing is sent.
  const akcie = [];
  stranka.on("request", (r) => { if (new URL(r.url()).pathname === "/api/hovory/akcia") akcie.push(r); });
  let otazka = null;
  stranka.once("dialog", (d) => { otazka = d.message(); d.dismiss(); });
  await stranka.click("#akcie button[data-akcia='zmazat']");
  assert.equal(otazka, tt("akcie.potvrd_zmazat", 2));
  assert.equal(akcie.length, 0);
  // Accepted: the chosen ids go with the filter as the query.
  stranka.once("dialog", (d) => d.accept());
  const poziadavka = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/hovory/akcia");
  const odpoved = odpovedNa(stranka, "/api/hovory/akcia", "POST");
  await stranka.click("#akcie button[data-akcia='zmazat']");
  const p = await poziadavka;
  assert.equal(p.headers()["content-type"], "application/json");
  assert.deepEqual(p.postDataJSON(), { akcia: "zmazat", ids: vybrate.map(Number), vsetko: false });
  assert.equal(new URL(p.url()).searchParams.get("from"), await stranka.locator("#f-od").inputValue());
  assert.deepEqual(await (await odpoved).json(), { ok: true, pocet: 2 });
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "1–100 / 121");
  assert.equal(await stranka.locator("#sprava-text").innerText(), tt("akcie.hotovo", 2));
  // The deleted calls, restored as the whole selection of the filter.
  const zmazane = stranka.waitForRequest((r) => r.url().includes("/api/calls") && new URL(r.url()).searchParams.get("zmazane") === "1");
  await stranka.check("#f-zmazane");
  await zmazane;
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "1–2 / 2");
  assert.match(await stranka.locator("#h-sucet").innerText(), new RegExp("^" + tt("akcie.zmazane_info")));
  await riadky.first().locator("input[type=checkbox]").check();
  assert.ok(await stranka.locator("#a-obnovit").isVisible());
  await stranka.check("#a-vsetko");
  const obnova = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/hovory/akcia");
  await stranka.click("#a-obnovit");
  const o = await obnova;
  assert.equal(o.postDataJSON().vsetko, true);
  assert.equal(new URL(o.url()).searchParams.get("zmazane"), "1");
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "0–0 / 0");
  await stranka.uncheck("#f-zmazane");
  await stranka.waitForFunction(() => document.getElementById("p-rozsah").textContent === "1–100 / 123");
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("saving the extension editor stores the names, and saved resale settings add the resale column at once", { timeout: 3 * LIMIT }, async () => {
  const s = await otvor("/#klapky");
  const { stranka } = s;
  await stranka.waitForSelector(".k-riadok[data-ext='103']");
  assert.ok(await stranka.locator("#filter").isHidden());
  await stranka.fill(".k-riadok[data-ext='103'] .k-meno", "  Kováčová ");
  await stranka.fill(".k-riadok[data-ext='103'] .k-limit", "12.5");
  // A new row needs an extension that is not listed yet.
  await stranka.fill("#k-nova", "101");
  await stranka.click("#k-pridat");
  assert.equal(await stranka.locator("#sprava-text").innerText(), tt("klapky.uz_je", 101));
  await stranka.fill("#k-nova", "104");
  await stranka.click("#k-pridat");
  await stranka.fill(".k-riadok[data-ext='104'] .k-meno", "Recepcia");
  const poziadavka = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/extnames" && r.method() === "POST");
  const info = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/info");
  await stranka.click("#k-ulozit");
  const rows = (await poziadavka).postDataJSON().extensions;
  assert.deepEqual(rows.find((r) => r.ext === "103"), { ext: "103", name: "Kováčová", skupina: "Sklad", limit: 12.5, sukromie: "" });
  assert.deepEqual(rows.find((r) => r.ext === "104"), { ext: "104", name: "Recepcia", skupina: "", limit: 0, sukromie: "" });
  await info;
  await stranka.waitForFunction((t) => document.getElementById("k-stav").textContent === t, tt("klapky.ulozene", 4));
  assert.match(fs.readFileSync(brevlin.adresar + "/klapky.csv", "utf8"), /103;Kováčová;12[.,]5/);
  await stranka.waitForFunction(() => [...document.querySelectorAll("#f-ext option")].some((o) => o.textContent === "103 – Kováčová"));

  // Resale on: the call list gets its resale column without a reload.
  await stranka.click("nav button[data-tab='hovory']");
  await stranka.waitForSelector("body[data-karta='hovory']");
  const stlpcov = await stranka.locator("#hovory thead th").count();
  await stranka.click("nav button[data-tab='klapky']");
  await stranka.waitForSelector("body[data-karta='klapky'] #d-karta:not([hidden]) .d-riadok");
  await stranka.check("#d-zapnute");
  const ulozenie = odpovedNa(stranka, "/api/predaj", "POST");
  const info2 = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/info");
  await stranka.click("#d-ulozit");
  assert.equal((await ulozenie).status(), 200);
  await info2;
  const zoznam = odpovedNa(stranka, "/api/calls");
  await stranka.click("nav button[data-tab='hovory']");
  await zoznam;
  await stranka.waitForFunction((n) => document.querySelectorAll("#hovory thead th").length === n + 1, stlpcov);
  assert.equal(await stranka.locator("#hovory thead th").last().innerText(), tt("hlavicka.uctovane_mena", mena));
  // The default method is a 20 % surcharge: 0.0600 becomes 0.0720.
  const posledny = riadkyHovorov(stranka).filter({ hasText: "0903000100" });
  assert.equal(await posledny.locator("td").last().innerText(), "0.0720 " + mena);
  // And off again, for the tests after this one.
  await stranka.click("nav button[data-tab='klapky']");
  await stranka.waitForSelector("body[data-karta='klapky'] #d-karta:not([hidden]) .d-riadok");
  await stranka.uncheck("#d-zapnute");
  const vyp = odpovedNa(stranka, "/api/predaj", "POST");
  await stranka.click("#d-ulozit");
  assert.equal((await vyp).status(), 200);
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("switching the language loads the new bundle, status and tab", { timeout: 2 * LIMIT }, async (t) => {
  // The interface language is the server's: the tests after this one read English.
  t.after(() => fetch(brevlin.url + "/api/jazyk?l=en", { method: "POST" }));
  const s = await otvor();
  const { stranka } = s;
  const de = await (await fetch(brevlin.url + "/api/lang?l=de")).json();
  const prepnutie = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/jazyk" && r.method() === "POST");
  const zoznam = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/calls");
  await stranka.selectOption("#jazyk", "de");
  assert.equal(new URL((await prepnutie).url()).searchParams.get("l"), "de");
  await zoznam;
  await stranka.waitForFunction((t) => document.querySelector("nav button[data-tab='hovory']").textContent === t, de.texty["nav.hovory"]);
  // The list is drawn again in German: decimal comma.
  await stranka.waitForFunction(() => {
    const r = [...document.querySelectorAll("#hovory tbody tr")].find((x) => x.textContent.includes("0903000100"));
    return r && r.children[10].textContent !== "0.0600 EUR";
  });
  assert.equal(await stranka.locator("#b-draft").isVisible(), de.draft === true);
  const volby = await stranka.locator("#jazyk option").allInnerTexts();
  for (const j of de.jazyky) assert.ok(volby.includes((j.draft ? "⚠ " : "") + j.nazov), volby.join(" | "));
  assert.equal(await riadkyHovorov(stranka).filter({ hasText: "0903000100" }).locator("td").nth(10).innerText(), "0,0600 " + de.mena);
  const spat = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/jazyk" && r.method() === "POST");
  await stranka.selectOption("#jazyk", "en");
  await spat;
  await stranka.waitForFunction((t) => document.querySelector("nav button[data-tab='hovory']").textContent === t, tt("nav.hovory"));
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("the 20-second refresh reloads status and data and keeps what the user typed", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor("/#bezpecnost", ({ stranka }) => stranka.clock.install());
  const { stranka } = s;
  await stranka.waitForSelector("#t-bezpecnost:not([hidden])");
  await stranka.fill("#b-email", "alarm@firma.sk");
  const info = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/info");
  const bezp = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/bezpecnost");
  await stranka.clock.runFor(20000);
  await info;
  await bezp;
  await stranka.waitForSelector("body[data-obnovene='1']");
  assert.equal(await stranka.locator("#b-email").inputValue(), "alarm@firma.sk");
  // On the extensions tab a refresh reloads the status only.
  await stranka.click("nav button[data-tab='klapky']");
  await stranka.waitForSelector(".k-riadok[data-ext='101']");
  await stranka.fill(".k-riadok[data-ext='101'] .k-meno", "Rozpísané");
  const poziadavky = [];
  stranka.on("request", (r) => poziadavky.push(new URL(r.url()).pathname));
  await stranka.clock.runFor(20000);
  await stranka.waitForSelector("body[data-obnovene='2']");
  assert.deepEqual(poziadavky.filter((p) => p === "/api/info").length, 1);
  assert.deepEqual(poziadavky.filter((p) => p !== "/api/info"), []);
  assert.equal(await stranka.locator(".k-riadok[data-ext='101'] .k-meno").inputValue(), "Rozpísané");
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("a blocking rule is saved only with the emergency confirmation, and the defaults button restores the rules", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor("/#bezpecnost");
  const { stranka } = s;
  await stranka.waitForSelector(".b-pravidlo[data-kod='P5'] .b-blokovat");
  assert.ok(await stranka.locator("#b-blok-karta").isVisible());
  assert.equal(await stranka.locator("#b-blok-popis").innerText(), tt("fraud.blok.popis", 2));
  // Only the thresholds a rule uses are offered.
  assert.deepEqual(await stranka.locator(".b-pravidlo[data-kod='P3'] input[data-pole]").count(), 0);
  assert.deepEqual(await stranka.locator(".b-pravidlo[data-kod='P4'] input[data-pole]").evaluateAll((v) => v.map((x) => x.dataset.pole)),
    ["od_hod", "do_hod", "prah_poctu", "prah_cena"]);
  assert.ok(await stranka.locator("#b-tiesnove").isHidden());
  await stranka.check(".b-pravidlo[data-kod='P5'] .b-blokovat");
  assert.ok(await stranka.locator("#b-tiesnove").isVisible());
  assert.equal(await stranka.locator("#b-tiesnove-text").innerText(), tt("fraud.blok.tiesnove_text"));
  await stranka.fill(".b-pravidlo[data-kod='P5'] input[data-pole='prah_poctu']", "40");
  await stranka.fill("#b-email", "  alarm@firma.sk ");
  const odoslane = [];
  stranka.on("request", (r) => { if (new URL(r.url()).pathname === "/api/bezpecnost/nastavenie") odoslane.push(r); });
  await stranka.click("#b-ulozit");
  assert.equal(await stranka.locator("#sprava-text").innerText(), tt("fraud.blok.tiesnove_povinne"));
  assert.equal(odoslane.length, 0);
  await stranka.check("#b-tiesnove-ok");
  const ulozenie = odpovedNa(stranka, "/api/bezpecnost/nastavenie", "POST");
  await stranka.click("#b-ulozit");
  assert.equal((await ulozenie).status(), 200);
  const telo = odoslane[0].postDataJSON();
  assert.equal(telo.email, "alarm@firma.sk");
  assert.equal(telo.tiesnove_potvrdene, true);
  assert.equal(telo.predvolene, false);
  assert.deepEqual(telo.pravidla.map((p) => p.kod), ["P1", "P2", "P3", "P4", "P5", "P6"]);
  const p5 = telo.pravidla.find((p) => p.kod === "P5");
  assert.equal(p5.blokovat, true);
  assert.equal(p5.prah_poctu, 40);
  assert.equal(p5.prah_cena, 0);
  // A rule's unused thresholds go as 0.
  const p3 = telo.pravidla.find((p) => p.kod === "P3");
  for (const k of ["prah_cena", "prah_poctu", "od_hod", "do_hod", "sekundy"]) assert.equal(p3[k], 0, k);
  await stranka.waitForFunction((t) => document.getElementById("b-stav").textContent === t, tt("fraud.ulozene"));
  // Confirmed now: the panel stays away and the saved threshold is shown.
  assert.ok(await stranka.locator("#b-tiesnove").isHidden());
  assert.equal(await stranka.locator(".b-pravidlo[data-kod='P5'] input[data-pole='prah_poctu']").inputValue(), "40");
  assert.ok(await stranka.locator(".b-pravidlo[data-kod='P5'] .b-blokovat").isChecked());
  const predvolene = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/bezpecnost/nastavenie");
  const znova = odpovedNa(stranka, "/api/bezpecnost");
  await stranka.click("#b-predvolene");
  assert.equal((await predvolene).postDataJSON().predvolene, true);
  await znova;
  await stranka.waitForFunction(() => document.querySelector(".b-pravidlo[data-kod='P5'] input[data-pole='prah_poctu']").value !== "40");
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("the call export downloads the filtered calls and the comparison downloads the CSV the page builds", { timeout: 3 * LIMIT }, async () => {
  const s = await otvor();
  const { stranka } = s;
  const stiahnutie = stranka.waitForEvent("download");
  await stranka.click("#f-export");
  const d = await stiahnutie;
  assert.equal(new URL(d.url()).pathname, "/api/export.csv");
  assert.equal(new URL(d.url()).searchParams.get("from"), await stranka.locator("#f-od").inputValue());
  assert.equal(d.suggestedFilename(), tt("export.subor", DNES.replace(/-/g, "")));
  const obsah = fs.readFileSync(await d.path(), "utf8");
  assert.ok(obsah.includes(HROZBA_DESTINACIA));

  const predaj = odpovedNa(stranka, "/api/predaj");
  await stranka.click("nav button[data-tab='porovnanie']");
  const ponuka = await (await predaj).json();
  const cenniky = ponuka.cenniky;
  assert.ok(cenniky.includes("pricelists/sk_vzor.csv"), cenniky.join(" | "));
  // A EUR firm on the Slovak plan: the comparison offers the Slovak list
  // only; the Czech and Polish lists stay offered for resale, and the server
  // refuses them in a comparison.
  const volby = await stranka.locator(".c-karta").first().locator(".c-cennik option").evaluateAll((o) =>
    o.map((x) => x.value).filter((x) => x));
  assert.deepEqual(volby, ["pricelists/sk_vzor.csv"]);
  assert.deepEqual(ponuka.porovnanie.map((x) => x.cesta), ["pricelists/sk_vzor.csv"]);
  for (const [cesta, plan] of [["pricelists/cz_vzor.csv", "cz"], ["pricelists/pl_vzor.csv", "pl"]]) {
    assert.ok(cenniky.includes(cesta), cesta + " for resale in " + cenniky.join(" | "));
    const o = await fetch(brevlin.url + "/api/porovnanie", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ od: DNES, do: DNES, alternativy: [{ cennik: cesta }] }) });
    assert.deepEqual({ status: o.status, text: (await o.text()).trim() }, { status: 400, text: tt("porovnanie.iny_plan", cesta, plan, "sk") });
  }
  // Without a price list the page asks for one and sends nothing.
  await stranka.click("#c-porovnat");
  assert.equal(await stranka.locator("#sprava-text").innerText(), tt("porovnanie.chyba_vyplnit"));
  await stranka.locator(".c-karta").first().locator(".c-cennik").selectOption("pricelists/sk_vzor.csv");
  await stranka.locator(".c-karta").first().locator(".c-nazov").fill('Lacný "operátor"');
  await stranka.locator(".c-karta").first().locator(".c-pausal").fill("10");
  const poziadavka = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/porovnanie");
  const vysledok = odpovedNa(stranka, "/api/porovnanie", "POST");
  await stranka.click("#c-porovnat");
  assert.deepEqual((await poziadavka).postDataJSON(), { od: DNES.slice(0, 8) + "01", do: DNES, trunk: "", skupina: "",
    alternativy: [{ nazov: 'Lacný "operátor"', cennik: "pricelists/sk_vzor.csv", pausal: 10, volne_minuty: 0 }] });
  const p = await (await vysledok).json();
  await stranka.waitForSelector("#c-vysledok table");
  await stranka.screenshot({ path: artefakt("porovnanie-vysledok.png"), fullPage: true });
  const csv = stranka.waitForEvent("download");
  await stranka.click("#c-export");
  const c = await csv;
  assert.equal(c.suggestedFilename(), `porovnanie-${p.od}-${p.do}.csv`);
  const text = fs.readFileSync(await c.path(), "utf8");
  assert.ok(text.startsWith("\ufeff"), "byte-order mark");
  assert.ok(text.endsWith("\r\n") && !/[^\r]\n/.test(text), "CR LF line ends");
  const riadky = text.slice(1).split("\r\n");
  assert.equal(riadky[0].split(";")[0], '"' + tt("porovnanie.nazov") + '"');
  for (const [i, r] of p.riadky.entries()) {
    const polia = riadky[i + 1].split(";");
    assert.equal(polia[0], '"' + r.nazov.replace(/"/g, '""') + '"');
    assert.equal(polia[1], r.hovorne.toFixed(2));
    assert.equal(polia[3], r.zaklad.toFixed(2));
  }
  // A shown comparison follows a change of the filter.
  const znova = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/porovnanie");
  await stranka.selectOption("#f-linka", "SIP-T");
  assert.equal((await znova).postDataJSON().trunk, "SIP-T");
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("the overview's bar charts draw their labels at one size, and with resale on free minutes stand under the cost", { timeout: 2 * LIMIT }, async () => {
  const s = await otvor("/#prehlad");
  const { stranka } = s;
  await stranka.waitForSelector("#t-prehlad:not([hidden]) #o-klapky svg");
  // One chart of twelve rows beside one of two: the taller one must not be
  // drawn smaller to fit.
  const vysky = await stranka.evaluate(() => {
    const riadky = (n) => Array.from({ length: n }, (_, i) => ({ popis: "Riadok " + i, hodnota: n - i }));
    document.getElementById("o-klapky").replaceChildren(pruhovyGraf(riadky(12)));
    document.getElementById("o-destinacie").replaceChildren(pruhovyGraf(riadky(2)));
    const vyska = (id) => document.querySelector("#" + id + " svg text").getBoundingClientRect().height;
    return [vyska("o-klapky"), vyska("o-destinacie")];
  });
  assert.ok(vysky[0] > 0 && Math.abs(vysky[0] - vysky[1]) < 0.5, JSON.stringify(vysky));

  // The summary's box with resale on and a trunk's free minutes: the
  // minutes stand in the cost column, the resale column beside them empty.
  await stranka.click("nav button[data-tab='rozuctovanie']");
  await stranka.waitForSelector("#t-rozuctovanie:not([hidden]) #r-klapky tbody tr");
  const bunky = await stranka.evaluate(() => {
    const tab = (id) => document.getElementById(id);
    vyplnRozuctovanie({ predaj_zapnuty: true, hovory: 1, billsec: 60, hovorne: 1, predaj_hovorne: 1.2, zaklad: 1, predaj_zaklad: 1.2,
      volne_minuty: [{ trunk: "SIP-O2", operator: "", minute: 10, k_dispozicii: 100 }] },
    tab("r-klapky"), tab("r-skupiny"), tab("r-skupiny-karta"), tab("r-suhrn"), false);
    const riadky = [...tab("r-suhrn").tBodies[0].rows];
    const hlava = riadky.find((r) => r.cells.length === 3 && r.cells[0].tagName === "TH");
    const volne = riadky.find((r) => r.textContent.includes("SIP-O2"));
    return { hlava: [...hlava.cells].map((c) => c.textContent), volne: [...volne.cells].map((c) => c.textContent) };
  });
  assert.deepEqual(bunky.hlava, ["", tt("predaj.naklad"), tt("predaj.uctovane")]);
  assert.deepEqual(bunky.volne.slice(1), [tt("suhrn.minut_z", 10, 100), ""]);
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("the printable report prints heads on every page, hides its buttons and agrees with the summary", { timeout: 3 * LIMIT }, async () => {
  const s = await otvor("/#rozuctovanie");
  const { stranka } = s;
  await stranka.waitForSelector("#t-rozuctovanie:not([hidden]) #r-klapky tbody tr");
  const okno = s.kontext.waitForEvent("page");
  await stranka.click("#r-zostava");
  const zostava = await okno;
  zostava.on("console", (m) => { if (m.type() === "error") s.zaznam.chyby.push("console: " + m.text()); });
  zostava.on("pageerror", (e) => s.zaznam.chyby.push("page: " + e.message));
  await zostava.waitForSelector("body[data-nacitane='1']");
  const q = new URL(zostava.url()).searchParams;
  assert.equal(q.get("from"), await stranka.locator("#f-od").inputValue());
  assert.equal(q.get("to"), DNES);
  await zostava.emulateMedia({ media: "print" });
  assert.ok(await zostava.locator("#tlacit").isHidden());
  assert.equal(await zostava.locator("thead").first().evaluate((e) => getComputedStyle(e).display), "table-header-group");
  assert.equal(await zostava.locator("#klapky tbody tr").first().evaluate((e) => getComputedStyle(e).breakInside), "avoid");
  await zostava.screenshot({ path: artefakt("zostava.png"), fullPage: true });
  const pdf = artefakt("zostava.pdf");
  await zostava.pdf({ path: pdf, format: "A4" });
  const text = execFileSync("pdftotext", ["-layout", pdf, "-"]).toString();
  const suhrn = await (await fetch(brevlin.url + "/api/summary?" + q.toString())).json();
  assert.ok(text.includes(tt("zostava.nadpis")), text);
  for (const k of suhrn.klapky) {
    const riadok = text.split("\n").find((l) => new RegExp("^\\s*" + k.ext + "\\s").test(l));
    assert.ok(riadok, "row of " + k.ext + " in\n" + text);
    assert.ok(riadok.includes(suma(k.cost)), riadok);
    assert.ok(riadok.includes(String(k.calls)), riadok);
  }
  assert.ok(text.includes(suma(suhrn.zaklad)), text);
  // The buttons stand before the title on screen, so printed they would come first.
  assert.equal(text.split("\n").find((l) => l.trim()).trim(), tt("zostava.nadpis"));
  bezChyb(s, brevlin.url);
  await s.kontext.close();
});

test("a busy server's refusal shows the busy strip, is asked again after its Retry-After and then draws the data", { timeout: 2 * LIMIT }, async () => {
  const s = await novaStranka(prehliadac, brevlin.url);
  const { stranka, kontext } = s;
  // The first two requests for the allocation are refused as the server
  // refuses a heavy read whose places are taken; the third waits until the
  // test has seen the busy state, then goes to the server.
  let odmietnutych = 0;
  let pusti, tretia;
  const pustene = new Promise((ok) => { pusti = ok; });
  const tretiaPrisla = new Promise((ok) => { tretia = ok; });
  await kontext.route((u) => u.pathname === "/api/summary", async (route) => {
    if (odmietnutych < 2) {
      odmietnutych++;
      await route.fulfill({ status: 503, headers: { "Retry-After": "1" }, contentType: "text/plain; charset=utf-8", body: tt("chyba.zaneprazdnene") + "\n" });
      return;
    }
    tretia();
    await pustene;
    await route.continue();
  });
  const data = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/summary" && r.status() === 200);
  await stranka.goto(brevlin.url + "/#rozuctovanie");
  await stranka.waitForSelector("#b-zaneprazdnene", { state: "visible" });
  assert.equal(await stranka.locator("#b-zaneprazdnene").innerText(), tt("obec.zaneprazdnene"));
  // Asked a third time, and busy until that is answered.
  await tretiaPrisla;
  assert.ok(await stranka.locator("#b-zaneprazdnene").isVisible());
  assert.ok(await stranka.locator("#sprava").isHidden(), "a refusal shown as an error");
  pusti();
  await data;
  await stranka.waitForSelector("body[data-nacitane='1']");
  await stranka.waitForSelector("#t-rozuctovanie:not([hidden]) #r-klapky tbody tr");
  assert.equal(odmietnutych, 2);
  assert.ok(await stranka.locator("#b-zaneprazdnene").isHidden(), "the busy strip stays");
  assert.ok(await stranka.locator("#sprava").isHidden(), "an error shown");

  // The printable report waits the same way, its table saying so meanwhile
  // (the main page closed, so that its refresh asks nothing in between).
  await stranka.close();
  const zostava = await kontext.newPage();
  zostava.on("console", (m) => {
    if (m.type() === "error") s.zaznam.chyby.push("console: " + m.text() + (m.location().url ? " (" + m.location().url + ")" : ""));
  });
  zostava.on("pageerror", (e) => s.zaznam.chyby.push("page: " + e.message));
  let zostavaOdmietnuta = false, pustiZostavu;
  const zostavaPustena = new Promise((ok) => { pustiZostavu = ok; });
  await zostava.route((u) => u.pathname === "/api/summary", async (route) => {
    if (!zostavaOdmietnuta) {
      zostavaOdmietnuta = true;
      await route.fulfill({ status: 503, headers: { "Retry-After": "1" }, contentType: "text/plain; charset=utf-8", body: tt("chyba.zaneprazdnene") + "\n" });
      return;
    }
    await zostavaPustena;
    await route.continue();
  });
  await zostava.goto(brevlin.url + "/zostava?from=" + DNES + "&to=" + DNES);
  await zostava.waitForSelector("#klapky #zaneprazdnene");
  assert.equal(await zostava.locator("#klapky #zaneprazdnene").innerText(), tt("obec.zaneprazdnene"));
  pustiZostavu();
  await zostava.waitForSelector("body[data-nacitane='1']");
  assert.equal(await zostava.locator("#klapky #zaneprazdnene").count(), 0);
  assert.ok(await zostava.locator("#klapky tbody tr").count() > 0);

  // The browser notes each refusal on the console; nothing else may be there.
  const chyby = s.zaznam.chyby.filter((c) => !/status of 503 \(Service Unavailable\) \(.*\/api\/summary/.test(c));
  assert.deepEqual(chyby, [], "console or page errors");
  assert.deepEqual(cudziePoziadavky(s.zaznam, brevlin.url), [], "requests to another host");
  await kontext.close();
});
