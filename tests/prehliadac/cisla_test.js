"use strict";
// The pages' money fields and the change log in headless Chromium over the
// real program. A money field takes a decimal comma and a decimal point
// alike in a browser of any locale (a number field of an English browser
// drops the comma), refuses anything else with a message at the field, and
// what the server stores is the number typed. The change log shows the
// stored change texts in the interface's language.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { casDB, spustiBrevlin, otvorPrehliadac, otvorStranku, bezChyb, artefakt, LIMIT } = require("./pomocky.js");

let brevlin, prehliadac;
// A change of a form the page does not know.
const NEZNAMA = "nove_pole: 1 -> 2";
const bundly = {};

async function bundle(kod) {
  if (!bundly[kod]) {
    const r = await fetch(brevlin.url + "/api/lang?l=" + kod);
    assert.equal(r.status, 200, "the text bundle " + kod);
    bundly[kod] = (await r.json()).texty;
  }
  return bundly[kod];
}
// A text of a bundle as the page shows it: placeholders filled, markup left out.
function text(texty, kluc, ...arg) {
  let s = texty[kluc];
  assert.ok(s, "no text " + kluc);
  s = s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m));
  return s.replace(/<[^>]*>/g, "");
}
async function api(cesta, telo) {
  const r = await fetch(brevlin.url + cesta, telo === undefined ? {} :
    { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(telo) });
  assert.equal(r.status, 200, cesta + ": " + (r.ok ? "" : await r.text()));
  return r.json();
}

before(async () => {
  brevlin = await spustiBrevlin({
    klapky: ["101;Novák;;", "102;Eva;;"],
    skupiny: ["101;Servis", "102;Servis"],
    config: { bezpecnost: { vypnute: true } },
    // Rows as the guard writes them, and one of a form the page does not know.
    sql: `CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, kedy DATETIME NOT NULL, kto TEXT NOT NULL DEFAULT '',
  ip TEXT NOT NULL DEFAULT '', co TEXT NOT NULL DEFAULT '', detail TEXT NOT NULL DEFAULT '');
INSERT INTO audit (kedy, kto, co, detail) VALUES
  ('${casDB(new Date(Date.now() - 7200000))}', 'brevlin', 'bezpecnost', 'klapka 102 zablokovana (pravidlo P1, incident 5): odchadzajuce hovory vypnute na ustredni'),
  ('${casDB(new Date(Date.now() - 3600000))}', 'brevlin', 'bezpecnost', 'strop blokovani: incident 6 (P2) chcel zablokovat klapky 101,102, aktivnych 2, strop 2 - NEZABLOKOVANE, eskalacia e-mailom'),
  ('${casDB(new Date(Date.now() - 3550000))}', 'brevlin', 'bezpecnost', 'klapku 101 sa nepodarilo zablokovat (incident 7): ustredna neodpoveda - eskalacia e-mailom, dalsi pokus pri dalsom cykle'),
  ('${casDB(new Date(Date.now() - 3500000))}', 'brevlin', 'bezpecnost', '${NEZNAMA}');`,
  });
  prehliadac = await otvorPrehliadac();
});

after(async () => {
  if (prehliadac) await prehliadac.close();
  if (brevlin) await brevlin.zastav();
});

async function otvor(locale, cesta) {
  const s = await otvorStranku(prehliadac, brevlin.url, cesta, { locale });
  s.kod = await s.stranka.evaluate(() => document.documentElement.lang);
  return s;
}
// Runs `f` with the interface in the language `kod`, English again after it.
async function vJazyku(kod, f) {
  const prepni = async (k) => assert.equal((await fetch(brevlin.url + "/api/jazyk?l=" + k, { method: "POST" })).status, 200, "language " + k);
  await prepni(kod);
  try { await f(); } finally { await prepni("en"); }
}
// A decimal number as the interface's language writes it.
const poJazyku = (kod, text) => (kod === "en" ? text : text.replace(".", ","));
// The browser's locale and the interface's language of the field tests.
const PREHLIADACE = [["en-GB", "en"], ["sk-SK", "sk"]];

// What is typed, and the number stored or the message's key and argument.
// Fields of cents take two decimals; more would be a thousand to one
// reader ("1,250") and a different number to another.
const CENTY = [
  ["25,50", 25.5], ["25.50", 25.5], ["0,1", 0.1], ["1 250,75", 1250.75], ["1\u00a0250.75", 1250.75], ["  7 ", 7], ["", 0],
  ["25,505", ["cislo.desatinne", 2]], ["1.250", ["cislo.desatinne", 2]], ["1,250.50", ["cislo.zle"]], ["1.250,50", ["cislo.zle"]],
  ["12 50", ["cislo.zle"]], ["25 EUR", ["cislo.zle"]], ["abc", ["cislo.zle"]], ["25,", ["cislo.zle"]], [",5", ["cislo.zle"]],
  ["1e3", ["cislo.zle"]], ["-5", ["cislo.zaporne"]], ["-0,50", ["cislo.zaporne"]], ["1234567890", ["cislo.velke", 9]],
];
// Prices per minute and per call take four decimals, as the price lists do.
const CENY = [["0,0125", 0.0125], ["0.0125", 0.0125], ["0,01255", ["cislo.desatinne", 4]], ["0;05", ["cislo.zle"]]];

// Types each value into the field and saves: a number must reach the
// store (`ulozene()` reads it back through the API), a refusal must show
// its message at the field and send nothing.
// A form that the page draws anew after a save names the element whose
// text the page sets once it is done (`stav`).
async function skusPole(s, { pole, uloz, cesta, ulozene, stav }, pripady) {
  const { stranka, zaznam } = s;
  const texty = await bundle(s.kod);
  let platne = null;
  for (const [napisane, ocakavane] of pripady) {
    const kde = pole + " ← " + JSON.stringify(napisane);
    await stranka.fill(pole, napisane);
    const sprava = stranka.locator(pole + " + .chyba-pola");
    const poslanych = zaznam.posty.filter((p) => new URL(p.url).pathname === cesta).length;
    if (Array.isArray(ocakavane)) {
      await stranka.click(uloz);
      await sprava.waitFor({ state: "visible" });
      assert.equal(await sprava.innerText(), text(texty, ...ocakavane), kde);
      assert.equal(await stranka.locator(pole).getAttribute("aria-invalid"), "true", kde);
      assert.equal(zaznam.posty.filter((p) => new URL(p.url).pathname === cesta).length, poslanych, kde + ": nothing is sent");
      continue;
    }
    const odpoved = stranka.waitForResponse((r) => new URL(r.url()).pathname === cesta && r.request().method() === "POST");
    if (stav) await stranka.locator(stav).evaluate((el) => { el.textContent = ""; });
    await stranka.click(uloz);
    assert.equal((await odpoved.catch((e) => { throw new Error(kde + ": " + e.message + "\n" + s.zaznam.chyby.join("\n") + "\n" + JSON.stringify(s.zaznam.posty.slice(-3))); })).status(), 200, kde);
    assert.ok(await sprava.isHidden(), kde + ": no message");
    if (stav) await stranka.waitForFunction((sel) => document.querySelector(sel).textContent !== "", stav);
    assert.equal(await ulozene(), ocakavane, kde);
    platne = napisane;
  }
  // The field is left right, so that it stops no later save.
  await stranka.fill(pole, platne);
  assert.ok(await stranka.locator(pole + " + .chyba-pola").isHidden(), pole + ": the message goes once the text is right");
}

for (const [locale, kod] of PREHLIADACE) {
  test(`the extension limit takes a decimal comma and point and refuses the rest, in a ${locale} browser in ${kod}`, { timeout: 4 * LIMIT }, () => vJazyku(kod, async () => {
    const s = await otvor(locale, "/#klapky");
    assert.equal(s.kod, kod);
    await s.stranka.waitForSelector(".k-riadok[data-ext='101'] input.k-limit[type=text][inputmode=decimal]");
    const limit = async () => (await api("/api/extnames")).extensions.find((r) => r.ext === "101").limit;
    await skusPole(s, { pole: ".k-riadok[data-ext='101'] .k-limit", uloz: "#k-ulozit", cesta: "/api/extnames", ulozene: limit }, CENTY);
    // The file holds the number typed, and a refused text left nothing behind.
    await skusPole(s, { pole: ".k-riadok[data-ext='101'] .k-limit", uloz: "#k-ulozit", cesta: "/api/extnames", ulozene: limit }, [["25,50", 25.5]]);
    assert.match(fs.readFileSync(brevlin.adresar + "/klapky.csv", "utf8"), /\n101;Novák;25\.5;\n/);
    // The saved limit is shown as the interface's language writes it, and
    // saved again unchanged it stays the same number.
    await s.stranka.reload();
    await s.stranka.waitForSelector(".k-riadok[data-ext='101'] .k-limit");
    assert.equal(await s.stranka.inputValue(".k-riadok[data-ext='101'] .k-limit"), poJazyku(kod, "25.50"));
    const odpoved = s.stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/extnames" && r.request().method() === "POST");
    await s.stranka.click("#k-ulozit");
    assert.equal((await odpoved).request().postDataJSON().extensions.find((r) => r.ext === "101").limit, 25.5);
    await s.stranka.screenshot({ path: artefakt("cisla-klapky-" + locale + ".png"), fullPage: true });
    bezChyb(s, brevlin.url);
    await s.kontext.close();
  }));
}

for (const [locale, kod] of PREHLIADACE) {
  test(`resale prices, the comparison's fee and the security threshold take a decimal comma and point alike, in a ${locale} browser in ${kod}`,
    { timeout: 6 * LIMIT }, () => vJazyku(kod, () => predajPorovnanieBezpecnost(locale)));
}
async function predajPorovnanieBezpecnost(locale) {
  const s = await otvor(locale, "/#klapky");
  const { stranka } = s;
  await stranka.waitForSelector(".d-riadok[data-predvolene='1'] .d-percent");
  await stranka.check("#d-zapnute");
  const predvolene = async (k) => (await api("/api/predaj")).nastavenie.predvolene[k];
  const riadok = ".d-riadok[data-predvolene='1'] ";
  const predaj = (trieda, k) => ({ pole: riadok + trieda, uloz: "#d-ulozit", cesta: "/api/predaj", ulozene: () => predvolene(k) });
  const zakladne = [["12,5", 12.5], ["12.5", 12.5], ["12,5 %", ["cislo.zle"]], ["-1", ["cislo.zaporne"]]];
  await skusPole(s, predaj(".d-percent", "percent"), zakladne);
  await skusPole(s, predaj(".d-minuta", "za_minutu"), CENY);
  await skusPole(s, predaj(".d-minimum", "minimum"), [...CENY, ["-0,01", ["cislo.zaporne"]]]);

  // The comparison's monthly fee is sent, not stored: the body carries it.
  await stranka.click("nav button[data-tab='porovnanie']");
  const karta = ".c-karta:first-child ";
  await stranka.waitForSelector(karta + ".c-cennik option[value='pricelists/sk_vzor.csv']", { state: "attached" });
  await stranka.locator(karta + ".c-cennik").selectOption("pricelists/sk_vzor.csv");
  let poslany = null;
  stranka.on("request", (r) => { if (new URL(r.url()).pathname === "/api/porovnanie") poslany = r.postDataJSON().alternativy[0].pausal; });
  await skusPole(s, { pole: karta + ".c-pausal", uloz: "#c-porovnat", cesta: "/api/porovnanie", ulozene: async () => poslany },
    [["9,90", 9.9], ["9.90", 9.9], ["9,9o", ["cislo.zle"]], ["-9,90", ["cislo.zaporne"]]]);

  await stranka.click("nav button[data-tab='bezpecnost']");
  const prah = ".b-pravidlo[data-kod='P1'] input[data-pole='prah_cena']";
  await stranka.waitForSelector(prah);
  const ulozeny = async () => (await api("/api/bezpecnost")).pravidla.find((p) => p.kod === "P1").prah_cena;
  await skusPole(s, { pole: prah, uloz: "#b-ulozit", cesta: "/api/bezpecnost/nastavenie", ulozene: ulozeny, stav: "#b-stav" },
    [["20,25", 20.25], ["20.25", 20.25], ["20,255", ["cislo.desatinne", 2]], ["twenty", ["cislo.zle"]], ["-20", ["cislo.zaporne"]]]);
  // Drawn again, the saved threshold reads as the interface's language writes it.
  await stranka.reload();
  await stranka.waitForSelector("body[data-nacitane='1']");
  await stranka.click("nav button[data-tab='bezpecnost']");
  await stranka.waitForSelector(prah);
  assert.equal(await stranka.inputValue(prah), poJazyku(s.kod, "20.25"));
  bezChyb(s, brevlin.url);
  await s.kontext.close();
}

// The change log's stored texts and what the page shows for them, per language.
async function ocakavanyAudit(kod) {
  const t = await bundle(kod);
  const zmena = (pole, z, na) => pole + ": " + z + " → " + na;
  return [
    zmena(text(t, "sukromie.maskovat"), text(t, "sukromie.vypnute"), text(t, "sukromie.cislic", 3)),
    zmena(text(t, "sukromie.vsetkym"), text(t, "obec.nie"), text(t, "obec.ano")),
    zmena(text(t, "sukromie.linky_pomoci"), "—", "116111, 116123"),
    zmena(text(t, "audit.klapky.sukromie", "101"), text(t, "sukromie.normalna"), text(t, "sukromie.diskretna")),
    zmena(text(t, "predaj.nadpis"), text(t, "obec.nie"), text(t, "obec.ano")),
    zmena(text(t, "audit.predaj.oddelenie", "Servis"), text(t, "predaj.sposob.predvolene"), text(t, "audit.sposob.cennik", "pricelists/sk_vzor.csv", kod === "en" ? "0.1" : "0,1")),
    text(t, "audit.blok.zablokovana", "102", "P1", "5"),
    text(t, "audit.blok.strop", "6", "P2", "101,102", "2", "2"),
    // The PBX's cause inside the guard's sentence stays as it came.
    text(t, "audit.blok.zlyhanie", "101", "7", "ustredna neodpoveda"),
    // A text of a form the page does not know stays as stored.
    NEZNAMA,
  ];
}

test("the change log shows each stored change in the interface's language", { timeout: 4 * LIMIT }, async () => {
  await api("/api/sukromie", { maskovat_cislic: 3, maskovat_vsetkym: true, linky_pomoci: ["116111", "116123"] });
  const klapky = (await api("/api/extnames")).extensions.map((r) => (r.ext === "101" ? Object.assign(r, { sukromie: "diskretna" }) : r));
  await api("/api/extnames", { extensions: klapky });
  const predaj = (await api("/api/predaj")).nastavenie;
  await api("/api/predaj", Object.assign({}, predaj, { zapnute: false }));
  await api("/api/predaj", Object.assign({}, predaj, { zapnute: true, skupiny: { Servis: { sposob: "cennik", cennik: "pricelists/sk_vzor.csv", minimum: 0.1 } } }));
  // What the server keeps is its own wording, whatever the language.
  const ulozene = (await api("/api/sukromie")).audit.map((a) => a.detail);
  assert.ok(ulozene.includes("maskovat_cislic: 0 -> 3; maskovat_vsetkym: false -> true; linky_pomoci: [] -> [116111 116123]"), ulozene.join("\n"));
  assert.ok(ulozene.includes("klapka 101: sukromie \"\" -> \"diskretna\""), ulozene.join("\n"));
  for (const kod of ["en", "de"]) {
    await vJazyku(kod, async () => {
      const s = await otvor(kod === "de" ? "de-DE" : "en-GB", "/#klapky");
      await s.stranka.waitForSelector("#s-audit tbody tr td:nth-child(4) div");
      const zobrazene = await s.stranka.locator("#s-audit tbody td:nth-child(4) div").allInnerTexts();
      for (const riadok of await ocakavanyAudit(kod)) assert.ok(zobrazene.includes(riadok), kod + ": " + riadok + " in\n" + zobrazene.join("\n"));
      assert.ok(!zobrazene.some((z) => z !== NEZNAMA && /->|maskovat_|zapnute:|blokovani|zablokovana/.test(z)), kod + ": stored words shown\n" + zobrazene.join("\n"));
      const kto = await s.stranka.locator("#s-audit tbody td:nth-child(2)").allInnerTexts();
      assert.ok(kto.includes(text(await bundle(kod), "audit.bez_prihlasenia", "127.0.0.1")), kod + ": " + kto.join(" | "));
      assert.ok(kto.includes("brevlin"), kod + ": a stored name stays as it is");
      await s.stranka.locator("#s-karta").screenshot({ path: artefakt("audit-" + kod + ".png") });
      bezChyb(s, brevlin.url);
      await s.kontext.close();
    });
  }
});
