"use strict";
// The setup wizard's page in headless Chromium, against the real program:
// in setup mode for a new installation, and reopened from the running
// program. Every step waits for an event (an element, a hook of the page, a
// line the program writes), never for time to pass.
process.env.TZ = "Europe/Bratislava";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spustiBrevlin, volnyPort, spustiSMTP, spustiYeastar, otvorPrehliadac, novaStranka, bezChyb, bezPrazdnychHodnot, artefakt,
  LIMIT } = require("./pomocky.js");

const HROZBA_LINKA = "<img src=x onerror=window.__x=1>";
const HROZBA_MENO = "<b>x</b>";
// The settings of an incomplete installation: the wizard opens.
const NEDOKONCENE = { pbx_type: "freepbx", freepbx: { host: "" }, yeastar: {}, language: "sk" };
const OHLASENIE = "Nastavenie nie je dokoncene";

let prehliadac;
before(async () => { prehliadac = await otvorPrehliadac(); });
after(async () => { if (prehliadac) await prehliadac.close(); });

// A text of a language file as the page shows it: placeholders filled,
// markup left out. The program under test is the Linux build, whose own
// wording (lang/linux/) replaces some texts of the base file.
const subory = {};
function tt(kod, kluc, ...arg) {
  if (!subory[kod]) {
    const citaj = (...c) => JSON.parse(fs.readFileSync(path.join(__dirname, "..", "..", "lang", ...c), "utf8"));
    subory[kod] = { ...citaj(kod + ".json"), ...citaj("linux", kod + ".json") };
  }
  let s = subory[kod][kluc];
  assert.ok(typeof s === "string" && s !== "", "no text " + kluc + " in " + kod);
  s = s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? String(arg[Number(i)]) : m));
  return s.replace(/<[^>]*>/g, "");
}
const citajJSON = (subor) => JSON.parse(fs.readFileSync(subor, "utf8"));

// Opens the wizard; `pred` runs on the fresh page first (a clock, say).
async function otvor(b, cesta, volby, pred) {
  const s = await novaStranka(prehliadac, b.url, volby);
  if (pred) await pred(s);
  await s.stranka.goto(b.url + cesta);
  return s;
}
// Waits until the page has drawn step `n` and keeps its screenshot.
async function krok(s, n, meno) {
  await s.stranka.waitForSelector(`body[data-krok="${n}"]`);
  await s.stranka.screenshot({ path: artefakt(`sprievodca-${meno}-${n}.png`), fullPage: true });
  await bezPrazdnychHodnot(s.stranka, `step ${n} (${meno})`);
}
const postyNa = (s, cesta) => s.zaznam.posty.filter((p) => new URL(p.url).pathname === cesta);
function ulozene(s) {
  const p = postyNa(s, "/api/setup/ulozit");
  assert.equal(p.length, 1, "one save");
  assert.equal(new URL(p[0].url).searchParams.get("jazyk") !== null, true, "the save names its language");
  return p[0].telo;
}
async function dokonci(s, meno) {
  await s.stranka.click("#dokoncit");
  await s.stranka.waitForSelector("body[data-hotovo]");
  await s.stranka.screenshot({ path: artefakt(`sprievodca-${meno}-hotovo.png`), fullPage: true });
  await bezPrazdnychHodnot(s.stranka, `the done card (${meno})`);
}

test("a new installation walked through in English with an SMDR listen setup and a tested mail server is saved and ends the wizard",
  { timeout: 6 * LIMIT }, async () => {
    const smtp = await spustiSMTP({ user: "posta@firma.sk", heslo: "Postove-heslo-7" });
    const smdrPort = await volnyPort();
    const b = await spustiBrevlin({ config: NEDOKONCENE, cakaj: OHLASENIE, env: { SSL_CERT_FILE: smtp.cert } });
    try {
      const s = await otvor(b, "/setup", { httpCredentials: { username: "spravca", password: "Nove-heslo-9" } },
        (x) => x.stranka.clock.install());
      const st = s.stranka;
      await krok(s, 1, "novy");
      await st.selectOption("#jazyk", "en");
      await st.getByRole("heading", { name: tt("en", "setup.jazyk_nadpis") }).waitFor();
      await st.getByRole("button", { name: tt("en", "obec.pokracovat") }).click();

      await krok(s, 2, "novy");
      await st.click('[data-typ="smdr"]');
      await st.waitForSelector("#smdr-profil");
      await st.selectOption("#smdr-profil", "avaya-ipoffice");
      await st.selectOption("#smdr-kto", "listen");
      await st.fill("#port", String(smdrPort));
      await st.fill("#host", "127.0.0.1");
      await st.click("#otestovat");
      await st.getByText(tt("en", "setup.pocuvame_caka")).waitFor();
      await st.screenshot({ path: artefakt("sprievodca-novy-2-test.png"), fullPage: true });
      const test = postyNa(s, "/api/setup/test");
      assert.equal(test.length, 1);
      assert.equal(new URL(test[0].url).searchParams.get("jazyk"), "en");
      assert.equal(test[0].telo.pbx_type, "smdr");
      assert.deepEqual(test[0].telo.smdr, { profile: "avaya-ipoffice", mode: "listen", host: "127.0.0.1", port: smdrPort });
      await st.click("#dalej");

      // An SMDR PBX delivers no history: nothing to list.
      await krok(s, 3, "novy");
      await st.getByText(tt("en", "setup.linky_ziadne")).waitFor();
      await st.click("#dalej");
      await krok(s, 4, "novy");
      await st.getByText(tt("en", "setup.klapky_ziadne")).waitFor();
      await st.click("#dalej");

      await krok(s, 5, "novy");
      await st.fill("#posta-server", "127.0.0.1");
      assert.equal(await st.inputValue("#posta-zabezpecenie"), "starttls");
      assert.equal(await st.inputValue("#posta-port"), "587");
      await st.fill("#posta-port", String(smtp.port));
      await st.fill("#posta-meno", "posta@firma.sk");
      await st.fill("#posta-heslo", "Postove-heslo-7");
      await st.fill("#posta-odosielatel", "brevlin@firma.sk");
      await st.fill("#posta-prijemca", " alarm@firma.sk ");
      await st.getByText(tt("en", "setup.heslo_dlzka", 15)).waitFor();
      assert.ok(!(await st.locator("body").innerText()).includes("Postove-heslo-7"), "the mail password shows only as a count");
      await st.click("#posta-test");
      await st.getByText(tt("en", "setup.posta_test_ok", "alarm@firma.sk")).waitFor();
      const prijate = smtp.zaznam();
      const sprava = prijate.find((z) => z.udalost === "sprava");
      assert.ok(sprava, "the test mail arrived: " + JSON.stringify(prijate));
      assert.deepEqual(sprava.rcpt_tos, ["alarm@firma.sk"]);
      assert.equal(sprava.tls, true);
      assert.ok(prijate.some((z) => z.udalost === "auth" && z.ok && z.tls), "logged in over TLS");
      await st.click("#dalej");

      await krok(s, 6, "novy");
      assert.equal(await st.inputValue("#dph"), "23");
      assert.equal(await st.inputValue("#retencia"), "24");
      assert.equal(await st.inputValue("#admin-meno"), "admin");
      assert.equal(await st.isChecked("#autostart"), true);
      assert.equal(await st.locator("#suhrn").innerText().then((t) => t.includes("127.0.0.1 → alarm@firma.sk")), true);
      await st.fill("#admin-meno", "spravca");
      await st.fill("#admin-heslo", "Nove-heslo-9");
      await st.getByText(tt("en", "setup.heslo_dlzka", 12)).waitFor();
      assert.ok(!(await st.locator("body").innerText()).includes("Nove-heslo-9"), "the web password shows only as a count");
      // The page's clock stands still from here on: its move to the overview
      // comes when the test lets the time run, however slow the machine is.
      await st.clock.pauseAt(await st.evaluate(() => Date.now() + 1000));
      await dokonci(s, "novy");
      // The first start goes on with every new setting: no restart is asked.
      assert.equal(await st.getAttribute("body", "data-hotovo"), "1");
      assert.equal(await st.getByText(tt("en", "setup.hotovo_restart")).count(), 0);

      const telo = ulozene(s);
      assert.equal(telo.pbx_type, "smdr");
      assert.equal(telo.jazyk, "en");
      assert.equal(telo.admin_pass, "Nove-heslo-9");
      assert.equal(telo.bezpecnost_email, "alarm@firma.sk");
      assert.equal(telo.smtp.password, "Postove-heslo-7");
      assert.deepEqual(telo.trunks, {}, "the listed trunks (none) replace the map");
      assert.equal("klapky" in telo, false, "no extension rows when none were listed");

      // The wizard ends and the program starts its web interface on the
      // same port, behind the new password.
      await b.cakajNa("Nastavenie dokoncene, spustam zber.");
      await b.cakajNa("Web rozhranie bezi na");
      const cfg = citajJSON(path.join(b.adresar, "config.json"));
      assert.equal(cfg.setup_done, true);
      assert.equal(cfg.pbx_type, "smdr");
      assert.equal(cfg.smdr.profile, "avaya-ipoffice");
      assert.equal(cfg.smdr.port, smdrPort);
      assert.equal(cfg.admin_user, "spravca");
      assert.match(cfg.admin_pass, /^pbkdf2-sha256:/);
      assert.match(cfg.smtp.password, /^dpapi:/);
      assert.equal(cfg.smtp.host, "127.0.0.1");
      assert.equal(cfg.vat_rate, 23);
      assert.equal(cfg.retention_months, 24);
      assert.ok(!fs.readFileSync(path.join(b.adresar, "config.json"), "utf8").includes("Nove-heslo-9"));
      const prihlasenie = "Basic " + Buffer.from("spravca:Nove-heslo-9").toString("base64");
      const info = await fetch(b.url + "/api/info", { headers: { Authorization: prihlasenie } });
      assert.equal(info.status, 200);
      assert.equal((await fetch(b.url + "/api/info")).status, 401);
      assert.match(fs.readFileSync(b.crontab, "utf8"), /brevlin/, "autostart was switched on");

      // No restart is needed: the page moves to the call overview after 6 s.
      await st.clock.runFor(5000);
      assert.equal(new URL(st.url()).pathname, "/setup");
      const prechod = st.waitForURL(b.url + "/");
      await st.clock.runFor(1000);
      await prechod;
      await st.waitForSelector("body[data-nacitane='1']");
      bezChyb(s, b.url);
      await s.kontext.close();
    } finally {
      await b.zastav();
      await smtp.zastav();
    }
  });

test("a failed connection test lets the user continue anyway and save, and Czech presets a VAT rate of 21",
  { timeout: 4 * LIMIT }, async () => {
    const zatvoreny = await volnyPort();
    const b = await spustiBrevlin({ config: NEDOKONCENE, cakaj: OHLASENIE });
    try {
      const s = await otvor(b, "/setup");
      const st = s.stranka;
      await krok(s, 1, "cs");
      await st.selectOption("#jazyk", "cs");
      await st.getByRole("heading", { name: tt("cs", "setup.jazyk_nadpis") }).waitFor();
      await st.getByRole("button", { name: tt("cs", "obec.pokracovat") }).click();
      await krok(s, 2, "cs");
      assert.equal(await st.locator('[data-typ="freepbx"]').getAttribute("class"), "typ zvoleny");
      await st.fill("#host", "127.0.0.1");
      await st.fill("#port", String(zatvoreny));
      await st.fill("[data-tajne]", "Tajne-heslo-1");
      // The sample read-only account never shows the typed password.
      const sql = await st.locator("#vzor-sql").innerText();
      assert.match(sql, /^CREATE USER 'cdruser'@'[^']+' IDENTIFIED BY '\*+';$/m);
      assert.match(sql, /^GRANT SELECT ON `asteriskcdrdb`\.\* TO 'cdruser'@'[^']+';$/m);
      assert.ok(!sql.includes("Tajne-heslo-1"));
      await st.click("#otestovat");
      await st.waitForSelector("#aj-tak");
      await st.getByText(tt("cs", "setup.pokracovat_aj_tak_popis")).waitFor();
      await st.screenshot({ path: artefakt("sprievodca-cs-2-zlyhanie.png"), fullPage: true });
      assert.equal(await st.locator("#dalej").count(), 0, "no plain continue after a failed test");
      await st.click("#aj-tak");

      // The detection fails against the same address: the step is skipped.
      await krok(s, 3, "cs");
      await st.getByText(tt("cs", "setup.linky_zlyhalo")).waitFor();
      await st.click("#preskocit");
      await krok(s, 4, "cs");
      await st.click("#dalej");
      await krok(s, 5, "cs");
      await st.click("#preskocit");
      await krok(s, 6, "cs");
      assert.equal(await st.inputValue("#dph"), "21");
      await st.getByText(tt("cs", "setup.suhrn_posta_preskocene")).waitFor();
      // The scheduler refuses the watchdog: the done card says so.
      fs.writeFileSync(path.join(path.dirname(b.crontab), "zlyhaj"), "");
      await dokonci(s, "cs");
      const uvod = tt("cs", "sprievodca.straz_nevytvorena").split("{0}")[0];
      const chyba = st.locator("p.chyba");
      await chyba.waitFor();
      assert.ok((await chyba.innerText()).startsWith(uvod), await chyba.innerText());
      assert.ok((await chyba.innerText()).includes("crontab: permission denied"), await chyba.innerText());
      assert.equal(fs.existsSync(b.crontab), false, "no watchdog in the table");

      const telo = ulozene(s);
      assert.equal(telo.vat_rate, 21);
      assert.equal(telo.jazyk, "cs");
      for (const k of ["trunks", "klapky", "smtp", "bezpecnost_email"]) assert.equal(k in telo, false, k + " was sent");
      await b.cakajNa("Nastavenie dokoncene, spustam zber.");
      const cfg = citajJSON(path.join(b.adresar, "config.json"));
      assert.equal(cfg.setup_done, true);
      assert.equal(cfg.language, "cs");
      assert.equal(cfg.vat_rate, 21);
      assert.equal(cfg.pbx_type, "freepbx");
      assert.equal(cfg.freepbx.host, "127.0.0.1");
      assert.match(cfg.freepbx.password, /^dpapi:/);
      bezChyb(s, b.url, ["/api/setup/test", "/api/setup/detekcia"]);
      await s.kontext.close();
    } finally {
      await b.zastav();
    }
  });

test("a reopened wizard keeps what is stored: retention 0, other choices, the trunks' price lists, stored names and the skipped mail",
  { timeout: 4 * LIMIT }, async () => {
    const sim = await spustiYeastar({
      client_id: "brevlin", client_secret: "tajne", cdr: [],
      linky: [{ name: "SPS-6-36" }, { name: HROZBA_LINKA }],
      klapky: [{ id: 1, number: "102", caller_id_name: "Recepcia z ústredne" }, { id: 2, number: "103", caller_id_name: HROZBA_MENO }],
    });
    const cennik = fs.readFileSync(path.join(__dirname, "..", "..", "pricelists", "sk_vzor.csv"));
    const b = await spustiBrevlin({
      subory: { "orange.csv": cennik, "old.csv": cennik },
      klapky: ["102;Recepcia uložená;;", "104;Sklad;;"],
      config: {
        setup_done: true, yeastar: { host: "127.0.0.1", port: sim.port, client_id: "brevlin", client_secret: "tajne" },
        retention_months: 0, vat_rate: 20, prices_with_vat: true, billing_start_day: 10, admin_user: "uctovnik", import_months: 2,
        trunks: {
          "SPS-6-36": { operator: "Orange", pricelist: "orange.csv", monthly_fee: 12.5, free_minutes: 100 },
          "Stara-linka": { operator: "Old", pricelist: "old.csv", monthly_fee: 3, free_minutes: 0 },
        },
        smtp: { host: "smtp.firma.sk", port: 587, user: "u", password: "stare-heslo", from: "", zabezpecenie: "starttls", insecure_tls: false },
        bezpecnost: { vypnute: true, email: "alarm@firma.sk" },
      },
    });
    try {
      const pred = citajJSON(path.join(b.adresar, "config.json"));
      const s = await otvor(b, "/setup");
      const st = s.stranka;
      await krok(s, 1, "znovu");
      await st.click("text=" + tt("en", "obec.pokracovat"));
      await krok(s, 2, "znovu");
      assert.equal(await st.inputValue("#host"), "127.0.0.1");
      const tajne = st.locator("[data-tajne]");
      assert.equal(await tajne.inputValue(), "");
      assert.equal(await tajne.getAttribute("placeholder"), tt("en", "setup.heslo_ponechat"));
      // Another target gets no stored secret: the field is then required,
      // and the test is not sent without it.
      await st.fill("#port", String(sim.port + 1));
      assert.equal(await tajne.getAttribute("placeholder"), "");
      assert.equal(await tajne.evaluate((e) => e.required), true);
      await st.click("#otestovat");
      await st.getByText(tt("en", "sprievodca.heslo_znova")).waitFor();
      assert.equal(postyNa(s, "/api/setup/test").length, 0);
      await st.fill("#port", String(sim.port));
      assert.equal(await tajne.getAttribute("placeholder"), tt("en", "setup.heslo_ponechat"));
      await st.click("#otestovat");
      await st.getByText(tt("en", "setup.pripojenie_funguje")).waitFor();
      assert.equal(postyNa(s, "/api/setup/test")[0].telo.yeastar.client_secret, "");
      await st.click("#dalej");

      await krok(s, 3, "znovu");
      const linka = (n) => st.locator("#linky tbody tr").filter({ has: st.locator("td:first-child", { hasText: n }) });
      assert.equal(await linka("SPS-6-36").locator('[data-pole="operator"]').inputValue(), "Orange");
      assert.equal(await linka("SPS-6-36").locator('[data-pole="monthly_fee"]').inputValue(), "12.5");
      assert.equal(await linka("SPS-6-36").locator('[data-pole="free_minutes"]').inputValue(), "100");
      assert.equal(await linka("Stara-linka").locator("td").nth(1).innerText(), "0", "a stored trunk not detected is kept");
      assert.equal(await linka("Stara-linka").locator('[data-pole="operator"]').inputValue(), "Old");
      assert.equal(await st.locator("#linky tbody tr td:first-child").allInnerTexts().then((v) => v.includes(HROZBA_LINKA)), true);
      assert.equal(await st.locator("#linky img").count(), 0, "a trunk name made no element");
      // A money field takes a decimal comma in an English browser, and
      // refuses what is no number at the field, the step staying.
      const pausal = linka("Stara-linka").locator('[data-pole="monthly_fee"]');
      await pausal.fill("4,5 €");
      await st.click("#dalej");
      await linka("Stara-linka").locator(".chyba-pola").waitFor();
      assert.equal(await linka("Stara-linka").locator(".chyba-pola").innerText(), tt("en", "cislo.zle"));
      assert.equal(await st.locator("#linky").count(), 1, "the trunks step stays");
      await pausal.fill("4,50");
      await st.click("#dalej");

      await krok(s, 4, "znovu");
      const klapka = (n) => st.locator(`#klapky tr[data-klapka="${n}"] input`);
      assert.equal(await klapka("102").inputValue(), "Recepcia uložená", "the stored name wins over the PBX's");
      assert.equal(await klapka("103").inputValue(), HROZBA_MENO);
      assert.equal(await st.locator("#klapky b").count(), 0, "a name made no element");
      await st.click("#dalej");

      await krok(s, 5, "znovu");
      assert.equal(await st.inputValue("#posta-server"), "smtp.firma.sk");
      assert.equal(await st.inputValue("#posta-prijemca"), "alarm@firma.sk");
      const heslo = st.locator("#posta-heslo");
      assert.equal(await heslo.getAttribute("placeholder"), tt("en", "setup.posta_heslo_ulozene"));
      await st.fill("#posta-server", "smtp.ina.sk");
      assert.equal(await heslo.getAttribute("placeholder"), "");
      await st.click("#dalej");
      await st.getByText(tt("en", "sprievodca.posta_heslo_znova")).waitFor();
      await st.fill("#posta-server", "SMTP.firma.sk ");
      assert.equal(await heslo.getAttribute("placeholder"), tt("en", "setup.posta_heslo_ulozene"));
      await st.click("#preskocit");

      await krok(s, 6, "znovu");
      assert.equal(await st.inputValue("#retencia"), "0");
      assert.equal(await st.inputValue("#dph"), "20");
      await st.fill("#dph", "20,5");
      assert.equal(await st.inputValue("#s-dph"), "true");
      assert.equal(await st.inputValue("#obdobie"), "10", "a stored day outside the choices is a choice of its own");
      assert.equal(await st.inputValue("#historia"), "2");
      assert.equal(await st.inputValue("#admin-meno"), "uctovnik");
      assert.equal(await st.isChecked("#autostart"), false);
      await dokonci(s, "znovu");

      const telo = ulozene(s);
      assert.equal(telo.retention_months, 0);
      assert.equal(telo.billing_start_day, 10);
      assert.equal(telo.import_months, 2);
      for (const k of ["smtp", "bezpecnost_email", "admin_pass"]) assert.equal(k in telo, false, k + " was sent");
      assert.deepEqual(telo.trunks, {
        "SPS-6-36": { operator: "Orange", pricelist: path.join(b.adresar, "orange.csv"), monthly_fee: 12.5, free_minutes: 100 },
        [HROZBA_LINKA]: { operator: "", pricelist: "", monthly_fee: 0, free_minutes: 0 },
        "Stara-linka": { operator: "Old", pricelist: path.join(b.adresar, "old.csv"), monthly_fee: 4.5, free_minutes: 0 },
      });
      assert.deepEqual(telo.klapky, [{ ext: "102", name: "Recepcia uložená" }, { ext: "103", name: HROZBA_MENO }]);

      const po = citajJSON(path.join(b.adresar, "config.json"));
      assert.equal(po.retention_months, 0);
      assert.equal(po.vat_rate, 20.5);
      assert.equal(po.prices_with_vat, true);
      assert.equal(po.billing_start_day, 10);
      assert.equal(po.admin_user, "uctovnik");
      assert.deepEqual(po.smtp, pred.smtp, "the skipped mail step left the mail settings");
      assert.equal(po.bezpecnost.email, "alarm@firma.sk");
      assert.equal(po.trunks["SPS-6-36"].pricelist, "orange.csv");
      assert.equal(po.trunks["Stara-linka"].pricelist, "old.csv");
      assert.ok(po.yeastar.client_secret, "the stored secret is kept");
      const mena = fs.readFileSync(path.join(b.adresar, "klapky.csv"), "utf8");
      assert.match(mena, /^102;Recepcia uložená;/m);
      assert.match(mena, /^104;Sklad;/m);
      assert.ok(mena.includes(HROZBA_MENO));
      assert.equal(await st.evaluate(() => window.__x), undefined);
      bezChyb(s, b.url);
      await s.kontext.close();
    } finally {
      await b.zastav();
      await sim.zastav();
    }
  });

test("the wizard opened at its mail step in the running program saves the mail and leaves trunks and names untouched",
  { timeout: 3 * LIMIT }, async () => {
    const b = await spustiBrevlin({
      subory: { "o2.csv": fs.readFileSync(path.join(__dirname, "..", "..", "pricelists", "sk_vzor.csv")) },
      klapky: ["101;Novák;5;", "102;Kováč;;"],
      config: {
        setup_done: true, retention_months: 0,
        trunks: { "SIP-O2": { operator: "O2", pricelist: "o2.csv", monthly_fee: 9.9, free_minutes: 50 } },
      },
    });
    try {
      const klapkyPred = fs.readFileSync(path.join(b.adresar, "klapky.csv"));
      const pred = citajJSON(path.join(b.adresar, "config.json"));
      const s = await otvor(b, "/setup?krok=posta");
      const st = s.stranka;
      await krok(s, 5, "posta");
      assert.equal(await st.locator(".aktualny").innerText().then((t) => t.includes(tt("en", "krok.posta"))), true);
      assert.equal(await st.locator("#posta-heslo").getAttribute("placeholder"), "", "no password is stored");
      // Both fields are needed before the step can be left.
      await st.click("#dalej");
      await st.getByText(tt("en", "sprievodca.posta_vyplnte")).waitFor();
      await st.fill("#posta-server", "smtp.firma.sk");
      await st.selectOption("#posta-zabezpecenie", "implicit");
      assert.equal(await st.inputValue("#posta-port"), "465");
      await st.fill("#posta-prijemca", "alarm@firma.sk");
      // With no login name the sender has nowhere to come from: the page asks for it.
      await st.click("#dalej");
      await st.getByText(tt("en", "sprievodca.posta_odosielatel")).waitFor();
      const pokus = postyNa(s, "/api/setup/test-posta").length;
      await st.click("#posta-test");
      await st.getByText(tt("en", "sprievodca.posta_odosielatel")).waitFor();
      assert.equal(postyNa(s, "/api/setup/test-posta").length, pokus, "nothing sent without a sender");
      await st.fill("#posta-odosielatel", "brevlin@firma.sk");
      await st.click("#dalej");
      await krok(s, 6, "posta");
      assert.equal(await st.inputValue("#retencia"), "0");
      await dokonci(s, "posta");

      const telo = ulozene(s);
      assert.equal("trunks" in telo, false);
      assert.equal("klapky" in telo, false);
      assert.equal(telo.smtp.host, "smtp.firma.sk");
      assert.equal(telo.smtp.zabezpecenie, "implicit");
      assert.equal(telo.smtp.port, 465);
      assert.equal(telo.smtp.from, "brevlin@firma.sk");
      const po = citajJSON(path.join(b.adresar, "config.json"));
      assert.deepEqual(po.trunks, pred.trunks);
      assert.equal(po.retention_months, 0);
      assert.equal(po.smtp.host, "smtp.firma.sk");
      assert.equal(po.bezpecnost.email, "alarm@firma.sk");
      assert.ok(fs.readFileSync(path.join(b.adresar, "klapky.csv")).equals(klapkyPred), "the names file is unchanged");
      const cesty = s.zaznam.poziadavky.map((u) => new URL(u).pathname);
      assert.equal(cesty.includes("/api/setup/detekcia"), false, "no detection");
      assert.equal(cesty.includes("/api/setup/test"), false, "no connection test");
      bezChyb(s, b.url);
      await s.kontext.close();
    } finally {
      await b.zastav();
    }
  });

test("the main page leads this computer to the password step, and the new password holds at once without a restart",
  { timeout: 3 * LIMIT }, async () => {
    // As the first setup saved it: every setting of the last step in the file.
    const b = await spustiBrevlin({ config: { setup_done: true, admin_user: "spravca", admin_pass: "Stare-heslo1", currency: "EUR",
      vat_rate: 23, prices_with_vat: false, billing_start_day: 1, retention_months: 24 } });
    const stav = (udaje) => fetch(b.url + "/api/info", udaje ? { headers: { Authorization: "Basic " + Buffer.from(udaje).toString("base64") } } : {})
      .then((o) => o.status);
    try {
      const s = await novaStranka(prehliadac, b.url, { httpCredentials: { username: "spravca", password: "Stare-heslo1" } });
      const st = s.stranka;
      // The done card's move to the overview waits for this clock.
      await st.clock.install();
      await st.goto(b.url + "/");
      await st.waitForSelector("body[data-nacitane='1']");
      const odkaz = st.locator("#h-heslo");
      assert.equal(await odkaz.isVisible(), true, "the link shows on this computer");
      assert.equal(await odkaz.innerText(), tt("en", "hlavicka.heslo"));
      await odkaz.click();
      await krok(s, 6, "heslo");
      assert.equal(new URL(st.url()).searchParams.get("krok"), "heslo");
      await st.fill("#admin-heslo", "Nove-heslo-22");
      await dokonci(s, "heslo");
      assert.equal(await st.getAttribute("body", "data-hotovo"), "1", "no restart is asked for");
      assert.equal(await st.getByText(tt("en", "setup.hotovo_restart")).count(), 0);
      const telo = ulozene(s);
      assert.equal("smtp" in telo, false, "the mail settings are not sent");
      assert.equal("trunks" in telo, false);
      // From the next request on, without a restart.
      assert.equal(await stav("spravca:Stare-heslo1"), 401);
      assert.equal(await stav("spravca:Nove-heslo-22"), 200);
      assert.equal(await stav(null), 401);
      bezChyb(s, b.url);
      await s.kontext.close();
    } finally {
      await b.zastav();
    }
  });

test("each PBX kind's form opens with its presets and asks for the address before a test", { timeout: 3 * LIMIT }, async () => {
  const b = await spustiBrevlin({ config: Object.assign({}, NEDOKONCENE, { language: "en" }), cakaj: OHLASENIE });
  try {
    const s = await otvor(b, "/setup");
    const st = s.stranka;
    await krok(s, 1, "typy");
    await st.click("text=" + tt("en", "obec.pokracovat"));
    await krok(s, 2, "typy");
    // kind card, 3CX way, heading, preset port, further presets (selector: value)
    const pripady = [
      ["yeastar", null, "setup.yeastar_nadpis", "8088", {}],
      ["grandstream", null, "setup.grandstream_nadpis", "8443", { "#formular input[autocomplete=off]": "cdrapi" }],
      ["3cx", "xapi", "setup.3cx_nadpis", null, {}],
      ["3cx", "client", "setup.3cx_cdr_nadpis", "5015", {}],
      ["3cx", "server", "setup.3cx_cdr_server_nadpis", "5015", {}],
      ["freepbx", null, "setup.freepbx_nadpis", "3306", { "#formular input[autocomplete=off]": "cdruser" }],
    ];
    for (const [kod, rezim, nadpis, port, dalsie] of pripady) {
      await st.click(`[data-typ="${kod}"]`);
      if (rezim) await st.selectOption("#rezim-3cx", rezim);
      await st.getByRole("heading", { name: tt("en", nadpis) }).waitFor();
      if (port !== null) assert.equal(await st.inputValue("#port"), port, kod + " " + rezim);
      for (const [sel, hodnota] of Object.entries(dalsie)) assert.equal(await st.inputValue(sel), hodnota, kod + " " + sel);
      await st.click("#otestovat");
      await st.getByText(tt("en", "setup.vyplnte_adresu")).waitFor();
      await st.screenshot({ path: artefakt(`sprievodca-typ-${kod}${rezim ? "-" + rezim : ""}.png`), fullPage: true });
    }
    assert.equal(postyNa(s, "/api/setup/test").length, 0, "no test without an address");

    // SMDR asks for a login only for a Panasonic that Brevlin dials.
    await st.click('[data-typ="smdr"]');
    await st.waitForSelector("#smdr-profil");
    assert.equal(await st.locator("#smdr-meno").count(), 0, "no login for the preset profile");
    await st.selectOption("#smdr-profil", "panasonic-ns");
    assert.equal(await st.locator("#smdr-meno").count(), 0, "no login while the PBX connects to us");
    await st.selectOption("#smdr-kto", "connect");
    await st.waitForSelector("#smdr-meno");
    assert.equal(await st.getAttribute("#smdr-meno", "placeholder"), "SMDR");
    await st.fill("#host", "127.0.0.1");
    await st.fill("#port", String(await volnyPort()));
    await st.fill("#formular input[data-tajne]", "Heslo-SMDR-5");
    await st.click("#otestovat");
    await st.locator("#vysledok .chyba").waitFor();
    const test = postyNa(s, "/api/setup/test");
    assert.equal(test.length, 1);
    assert.equal(test[0].telo.smdr.profile, "panasonic-ns");
    assert.equal(test[0].telo.smdr.mode, "connect");
    assert.equal(test[0].telo.smdr.password, "Heslo-SMDR-5");
    await st.selectOption("#smdr-kto", "listen");
    await st.locator("#smdr-meno").waitFor({ state: "detached" });
    bezChyb(s, b.url, ["/api/setup/test"]);
    await s.kontext.close();
  } finally {
    await b.zastav();
  }
});
