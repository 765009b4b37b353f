"use strict";
// What an accountant reads off the pages, in headless Chromium against the
// real program: heads that say what each column is, money with its currency
// and the language's decimal sign, the PBX kind by its name, the call CSV's
// heads, and every tab at a phone's width with wide tables scrolling in
// their own box. Every step waits for an event, never for time to pass.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { casDB, spustiBrevlin, volnyPort, otvorPrehliadac, otvorStranku, bezChyb, bezPrazdnychHodnot, artefakt, LIMIT } = require("./pomocky.js");

const teraz = new Date();
const polnoc = new Date(teraz.getFullYear(), teraz.getMonth(), teraz.getDate());
const minuta = (k) => new Date(polnoc.getTime() + k * 60000);
const den = (d) => d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
const DNES = den(teraz);
const OD = den(new Date(teraz.getFullYear(), teraz.getMonth(), 1));

// Calls of three extensions in two departments, one of them private, and
// one deleted call.
function hovory() {
  const v = [];
  for (let k = 1; k <= 30; k++) {
    const ext = ["101", "102", "103"][k % 3];
    v.push({ uid: "o" + k, ext, src: ext, dst: "0903" + String(k).padStart(6, "0"), smer: "out", start: minuta(k), duration: 70 + k, billsec: 60 + k,
      cena: 0.1 + k / 100, destinacia: "Mobilná sieť SR", operator: "O2", linka: "SIP-O2", sukromny: k === 4 });
  }
  v.push({ uid: "zmazany", ext: "101", src: "101", dst: "0212345678", smer: "out", start: minuta(40), duration: 50, billsec: 45, cena: 0.2,
    destinacia: "Pevná sieť SR", operator: "O2", linka: "SIP-O2" });
  return v;
}

let brevlin, prehliadac;

before(async () => {
  // A FreePBX database on a port where nothing listens: the header names the kind.
  const zatvoreny = await volnyPort();
  brevlin = await spustiBrevlin({
    hovory: hovory(),
    klapky: ["101;Novák;5;", "102;Horváthová;;", "103;Kováč;;"],
    skupiny: ["101;Obchod", "102;Obchod", "103;Sklad"],
    config: {
      pbx_type: "freepbx",
      freepbx: { host: "127.0.0.1", port: zatvoreny, user: "cdruser", password: "x", database: "asteriskcdrdb" },
      predaj: { zapnute: true, predvolene: { sposob: "prirazka", percent: 20 } },
      bezpecnost: { vypnute: true },
    },
    sql: "UPDATE calls SET deleted_at = '" + casDB(minuta(41)) + "', deleted_by = 'admin' WHERE unique_id = 'zmazany';",
  });
  prehliadac = await otvorPrehliadac();
});

after(async () => {
  if (prehliadac) await prehliadac.close();
  if (brevlin) await brevlin.zastav();
});

// The interface language is the server's; its bundle and currency.
async function jazyk(kod) {
  const r = await fetch(brevlin.url + "/api/jazyk?l=" + kod, { method: "POST" });
  assert.equal(r.status, 200, "language " + kod);
  const b = await (await fetch(brevlin.url + "/api/lang")).json();
  const info = await (await fetch(brevlin.url + "/api/info")).json();
  const tt = (kluc, ...arg) => {
    let s = b.texty[kluc];
    if (s === undefined || s === "") s = kluc;
    return s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m)).replace(/<[^>]*>/g, "");
  };
  return { tt, mena: info.currency || b.mena, ciarka: kod !== "en" };
}

const otvor = (cesta, volby) => otvorStranku(prehliadac, brevlin.url, cesta, volby);
const hlavy = (stranka, tabulka) => stranka.locator(tabulka + " thead th").allInnerTexts();
const karta = async (stranka, k) => {
  await stranka.click(`nav button[data-tab='${k}']`);
  await stranka.waitForSelector(`body[data-karta='${k}']`);
};
// Each resale column is headed by what it is: no two heads alike.
function roznePredaja(heads, tt, kde) {
  assert.equal(new Set(heads).size, heads.length, kde + ": " + heads.join(" | "));
  assert.ok(heads.includes(tt("predaj.z_toho_sukromne")), kde + ": " + heads.join(" | "));
  assert.ok(heads.includes(tt("predaj.spolu_uctovane")), kde + ": " + heads.join(" | "));
  assert.ok(!heads.includes(tt("predaj.uctovane")), kde + ": " + heads.join(" | "));
}

for (const kod of ["sk", "cs", "en", "de", "hu", "pl"]) {
  test(`${kod}: the heads say what each column is, money carries its currency and the language's decimal sign`, { timeout: 4 * LIMIT }, async () => {
    const { tt, mena, ciarka } = await jazyk(kod);
    const s = await otvor("/#rozuctovanie");
    const { stranka } = s;
    await stranka.waitForSelector("body[data-karta='rozuctovanie'] #r-klapky tbody tr");
    // The header names the kind as the wizard lists it, not by its key.
    const pbx = await stranka.locator("#h-pbx").innerText();
    assert.ok(pbx.includes("FreePBX / Asterisk"), pbx);
    assert.ok(!/freepbx/.test(pbx), pbx);
    roznePredaja(await hlavy(stranka, "#r-klapky"), tt, "extensions");
    roznePredaja(await hlavy(stranka, "#r-skupiny"), tt, "departments");
    assert.ok((await stranka.locator("#r-suhrn").innerText()).includes(tt("suhrn.prevolane_pred")));

    await karta(stranka, "prehlad");
    assert.equal(await stranka.locator("#o-vyvoj").innerText(), tt("prehlad.vyvoj", mena));
    await karta(stranka, "porovnanie");
    assert.equal(await stranka.locator(".c-karta").first().locator("label:has(.c-pausal) > span").first().innerText(), tt("porovnanie.pausal_mena", mena));

    await karta(stranka, "klapky");
    await stranka.waitForSelector("#d-karta:not([hidden]) .d-riadok");
    const predaj = await hlavy(stranka, "#d-tabulka");
    assert.ok(predaj.includes(tt("predaj.minimum_mena", mena)), predaj.join(" | "));
    assert.ok(predaj.includes(tt("predaj.za_minutu_mena", mena)), predaj.join(" | "));

    // The cost limits show the language's decimal sign and are saved as the number shown.
    await karta(stranka, "bezpecnost");
    const pravidla = (await (await fetch(brevlin.url + "/api/bezpecnost")).json()).pravidla;
    const p1 = pravidla.find((p) => p.kod === "P1");
    const pole = stranka.locator(".b-pravidlo[data-kod='P1'] input[data-pole='prah_cena']");
    assert.equal(await pole.inputValue(), p1.prah_cena.toFixed(2).replace(".", ciarka ? "," : "."));
    assert.equal((await stranka.locator(".b-pravidlo[data-kod='P1'] label.pole").innerText()).trim(), tt("fraud.prah_cena_mena", mena));
    for (const v of await stranka.locator("input[data-pole='prah_cena']").evaluateAll((x) => x.map((e) => e.value))) {
      assert.match(v, ciarka ? /^\d+,\d\d$/ : /^\d+\.\d\d$/);
    }
    const ulozenie = stranka.waitForRequest((r) => new URL(r.url()).pathname === "/api/bezpecnost/nastavenie");
    const hotovo = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/bezpecnost/nastavenie");
    await stranka.click("#b-ulozit");
    const poslane = (await ulozenie).postDataJSON().pravidla;
    assert.equal((await hotovo).status(), 200);
    for (const p of pravidla) assert.equal(poslane.find((x) => x.kod === p.kod).prah_cena, p.prah_cena, p.kod);

    // The deleted-calls switch says what the list then shows: only the deleted call.
    await karta(stranka, "hovory");
    const prepinac = stranka.locator("label:has(#f-zmazane)");
    assert.equal((await prepinac.innerText()).trim(), tt("filter.len_zmazane"));
    const zoznam = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/calls" && new URL(r.url()).searchParams.get("zmazane") === "1");
    await stranka.check("#f-zmazane");
    await zoznam;
    await stranka.waitForFunction(() => document.querySelectorAll("#hovory tbody tr[data-id]").length === 1);
    assert.ok((await stranka.locator("#hovory tbody tr[data-id]").innerText()).includes("0212345678"));
    assert.ok((await stranka.locator("#h-sucet").innerText()).startsWith(tt("akcie.zmazane_info")));
    await bezPrazdnychHodnot(stranka, "calls");
    bezChyb(s, brevlin.url);
    await s.kontext.close();
  });

  test(`${kod}: the printable report and the call CSV say their costs are before free minutes, without VAT`, { timeout: 2 * LIMIT }, async () => {
    const { tt, mena } = await jazyk(kod);
    const s = await otvor("/zostava?from=" + OD + "&to=" + DNES);
    const { stranka } = s;
    roznePredaja(await hlavy(stranka, "#klapky"), tt, "report, extensions");
    roznePredaja(await hlavy(stranka, "#skupiny"), tt, "report, departments");
    assert.ok((await stranka.locator("#suhrn").innerText()).includes(tt("suhrn.prevolane_pred")));
    assert.equal(await stranka.locator("#csv-poznamka").innerText(), tt("zostava.csv_poznamka"));
    const pbx = await stranka.locator("#ustredna").innerText();
    assert.ok(pbx.includes("FreePBX / Asterisk"), pbx);
    bezChyb(s, brevlin.url);
    await s.kontext.close();

    const csv = await (await fetch(brevlin.url + "/api/export.csv?from=" + OD + "&to=" + DNES)).text();
    const hlavicka = csv.replace(/^\ufeff/, "").split(/\r?\n/)[0].split(";");
    assert.equal(hlavicka.length, 16, hlavicka.join(" | "));
    assert.equal(hlavicka[12], tt("hlavicka.cena_csv", mena));
    assert.equal(hlavicka[15], tt("hlavicka.uctovane_csv", mena));
  });
}

// Whether the page is wider than the screen, and the scroll boxes whose
// table is wider than the box (and so scrolls inside it).
async function sirky(stranka) {
  return stranka.evaluate(() => {
    const d = document.documentElement;
    const vidno = (e) => e.getClientRects().length > 0;
    return {
      stranka: d.scrollWidth, okno: d.clientWidth,
      hlavicka: [...document.querySelectorAll("header > *, nav button")].filter(vidno).map((e) => Math.ceil(e.getBoundingClientRect().right)),
      posuvne: [...document.querySelectorAll("main .posuv")].filter(vidno).filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.firstElementChild.id),
    };
  });
}

test("at a phone's width no tab makes the page wider than the screen: wide tables scroll in their own box", { timeout: 4 * LIMIT }, async () => {
  const { tt } = await jazyk("sk");
  for (const [sirka, vyska] of [[390, 844], [1400, 900]]) {
    const s = await otvor("/", { viewport: { width: sirka, height: vyska } });
    const { stranka } = s;
    await stranka.waitForSelector("body[data-karta='hovory'] #hovory tbody tr[data-id]");
    for (const k of ["hovory", "rozuctovanie", "prehlad", "porovnanie", "klapky", "bezpecnost"]) {
      await karta(stranka, k);
      if (k === "klapky") await stranka.waitForSelector("#d-karta:not([hidden]) .d-riadok");
      if (k === "porovnanie") {
        // A comparison drawn, so that its result tables count too.
        await stranka.locator(".c-karta").first().locator(".c-cennik").selectOption("pricelists/sk_vzor.csv");
        const vysledok = stranka.waitForResponse((r) => new URL(r.url()).pathname === "/api/porovnanie");
        await stranka.click("#c-porovnat");
        assert.equal((await vysledok).status(), 200);
        await stranka.waitForSelector("#c-vysledok table");
      }
      await stranka.screenshot({ path: artefakt(`sirka-${sirka}-${k}.png`), fullPage: true });
      const m = await sirky(stranka);
      assert.ok(m.stranka <= m.okno, `${sirka} px, tab ${k}: the page is ${m.stranka} px wide`);
      for (const prava of m.hlavicka) assert.ok(prava <= m.okno, `${sirka} px, tab ${k}: the header or a tab ends at ${prava} px`);
      if (sirka === 390) {
        const siroke = { hovory: ["hovory"], rozuctovanie: ["r-klapky"], klapky: ["k-tabulka", "d-tabulka"] }[k] || [];
        for (const id of siroke) assert.ok(m.posuvne.includes(id), `tab ${k}: #${id} does not scroll in its box (${m.posuvne.join(", ")})`);
      }
    }
    // The header's lines stay short: the name and the language on one, each status line under it.
    const hlavicka = await stranka.locator("header").boundingBox();
    assert.ok(hlavicka.height < 140, `${sirka} px: the header is ${hlavicka.height} px high`);
    assert.equal(await stranka.locator("nav button[data-tab='hovory']").innerText(), tt("nav.hovory"));
    bezChyb(s, brevlin.url);
    await s.kontext.close();
  }
});
