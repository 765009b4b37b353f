"use strict";
// Everything the user enters lives in one state object and reaches the
// server only with the last step's save. The helpers for texts and elements
// are in spolocne/texty.js.
const S = {
  texty: {}, jazyky: [], draft: false, stav: null, krok: 1, hotove: new Set(), lenPosta: false,
  typy: null, test: null, detekcia: null, linkyVstup: {}, menaVstup: {}, ulozeneMena: {},
  ulozeneLinky: {}, ulozene: {}, novaInstalacia: true, dph: null,
};
const st = {
  pbx_type: "freepbx",
  freepbx: { host: "", port: 3306, user: "cdruser", password: "", database: "asteriskcdrdb" },
  yeastar: {}, grandstream: {}, threecx: {}, threecx_cdr: {}, smdr: {},
  trunks: null, klapky: [],
  posta: { host: "", port: 587, user: "", password: "", from: "", zabezpecenie: "starttls", insecure_tls: false },
  hesloUlozene: false, bezpecnost_email: "", posta_preskocena: true,
  mena: "EUR", jazyk: "sk", import_months: 3, ext_max_len: 4, autostart: true,
  vat_rate: null, prices_with_vat: false, billing_start_day: 1, admin_user: "admin", admin_pass: "", admin_pass_zrusit: false, retention_months: 24,
};
function P(kluc, trieda, ...arg) { const el = h("p", { class: trieda }); el.innerHTML = t(kluc, ...arg); return el; }
function preloz(koren) {
  for (const el of koren.querySelectorAll("[data-t]")) el.innerHTML = t(el.dataset.t);
  document.title = tt("app.nastavenie");
}

// ---- requests ----
function adresa(cesta, parametre) {
  const q = new URLSearchParams(parametre || {}).toString();
  return q ? cesta + "?" + q : cesta;
}
// An answer that is not a success shows its "chyba", or a general text.
async function odpoved(r) {
  let j = null;
  try { j = await r.json(); } catch (e) { j = null; }
  if (!r.ok || !j || typeof j !== "object" || j.ok === false) {
    throw new Error(j && typeof j.chyba === "string" && j.chyba ? j.chyba : tt("setup.poziadavka_zlyhala"));
  }
  return j;
}
async function nacitaj(cesta, parametre) {
  return odpoved(await fetch(adresa(cesta, parametre), { headers: { Accept: "application/json" } }));
}
async function posli(cesta, telo) {
  return odpoved(await fetch(adresa(cesta, { jazyk: st.jazyk }), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(telo),
  }));
}
async function nacitajTexty(kod) {
  const b = await nacitaj("/api/lang", { l: kod });
  S.texty = b.texty || {};
  S.jazyky = Array.isArray(b.jazyky) ? b.jazyky : [];
  S.draft = !!b.draft;
  if (typeof b.kod === "string" && b.kod) st.jazyk = b.kod;
  if (typeof b.mena === "string" && b.mena) st.mena = b.mena;
  document.documentElement.lang = st.jazyk;
  preloz(document);
}

// ---- form parts ----
function cisloAlebo(v, inak) { const n = Number(v); return v === "" || v === null || v === undefined || !Number.isFinite(n) ? inak : n; }
function orez(v) { return String(v ?? "").trim(); }
function pole(kluc, vstup, popis) {
  return h("label", { class: "pole" }, T(kluc), vstup, popis ? P(popis, "tlmene") : null);
}
// A text or number input bound to one key of a state section.
function vstup(obj, kluc, typ, vlastnosti) {
  const { zmena, ...atributy } = vlastnosti || {};
  const el = h("input", Object.assign({ type: typ || "text" }, atributy));
  el.value = obj[kluc] ?? "";
  el.addEventListener("input", () => {
    obj[kluc] = typ === "number" ? cisloAlebo(el.value, 0) : el.value;
    if (zmena) zmena(el);
  });
  return el;
}
// A decimal field bound to one key of a state section: the key takes the
// number whenever the text is one (the field says what is wrong otherwise).
function poleSumy(obj, kluc, vlastnosti, hodnota = obj[kluc]) {
  const obal = poleCisla("", hodnota, vlastnosti);
  const el = obal.querySelector("input");
  el.addEventListener("input", () => {
    const r = citajCislo(el.value, 2);
    if (!r.chyba) obj[kluc] = r.hodnota;
  });
  return obal;
}
// A choice of [value, label] pairs; a stored value outside them is offered
// as a choice of its own, so that showing it does not change it.
function volba(moznosti, hodnota, zmena) {
  const el = h("select");
  const zoznam = moznosti.slice();
  if (hodnota !== undefined && hodnota !== null && !zoznam.some(([v]) => String(v) === String(hodnota))) {
    zoznam.push([hodnota, String(hodnota)]);
  }
  for (const [v, popis] of zoznam) {
    const o = h("option", { value: String(v) });
    o.textContent = popis;
    el.append(o);
  }
  el.value = String(hodnota ?? "");
  el.addEventListener("change", () => {
    const zvolena = zoznam.find(([v]) => String(v) === el.value);
    zmena(zvolena ? zvolena[0] : el.value, el);
  });
  return el;
}
function heslo(obj, kluc, vlastnosti, dlzka) {
  const el = vstup(obj, kluc, "password", Object.assign({ autocomplete: "new-password" }, vlastnosti || {}));
  if (!dlzka) return el;
  // Only how many characters were typed, never what.
  const pocet = h("div", { class: "tlmene", "data-dlzka": "" });
  const prepis = () => { pocet.innerHTML = t("setup.heslo_dlzka", [...el.value].length); pocet.hidden = !el.value; };
  el.addEventListener("input", prepis);
  prepis();
  return h("div", null, el, pocet);
}

