"use strict";
// The page's state; the helpers for texts and elements are in spolocne/texty.js.
const S = {
  texty: {}, kod: "sk", locale: "sk-SK", mena: "EUR", jazyky: [],
  info: null, tab: "hovory", offset: 0, total: 0, strana: 100,
  vybrate: new Set(), bezp: null, porovnanie: null, predaj: null,
  cakajuciExt: null, klapkyRiadky: [],
};
// A wide table in a box of its own that scrolls sideways, so that a narrow
// screen scrolls the table and not the page.
function posuv(tabulka) { return h("div", { class: "posuv" }, tabulka); }

function preloz(koren) {
  for (const el of koren.querySelectorAll("[data-t]")) tx(el, el.dataset.t);
  for (const el of koren.querySelectorAll("[data-tp]")) el.placeholder = tt(el.dataset.tp);
  document.title = tt("app.nazov");
}

// ---- formats ----
function cena(v) { return cislo(v, 4) + " " + S.mena; }
function trvanie(s) { s = Math.max(0, Math.floor(Number(s) || 0)); return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0"); }
function datumCas(iso) { const d = new Date(iso); return isNaN(d) ? String(iso ?? "") : d.toLocaleString(S.locale); }
function datum(iso) { const d = new Date(iso); return isNaN(d) ? String(iso ?? "") : d.toLocaleDateString(S.locale); }
function miestnyDen(d) { return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0"); }
function orez(text, n) { text = String(text ?? ""); return [...text].length > n ? [...text].slice(0, n - 1).join("") + "…" : text; }

// ---- requests ----
function adresa(cesta, parametre) {
  const q = new URLSearchParams(parametre || {}).toString();
  return q ? cesta + "?" + q : cesta;
}
// The seconds a busy answer (503) asks to wait: its Retry-After as a
// number of seconds, else 5, at most a minute.
function poSekundach(r) {
  const s = Number(r.headers.get("Retry-After"));
  return Number.isFinite(s) && s > 0 ? Math.min(s, 60) : 5;
}
// Requests waiting for a busy server; the busy strip shows while any does.
let zaneprazdnenych = 0;
function zaneprazdnene(o) {
  zaneprazdnenych += o;
  $("b-zaneprazdnene").hidden = zaneprazdnenych === 0;
}
// A request that the server refuses as busy (its few places for heavy
// reports are taken) is sent again after the refusal's Retry-After, the
// busy strip shown meanwhile; after a dozen refusals the last is answered.
async function ziadaj(url, volby) {
  let cakal = false;
  try {
    for (let pokus = 0; ; pokus++) {
      const r = await fetch(url, volby);
      if (r.status !== 503 || pokus >= 12) return r;
      if (!cakal) { cakal = true; zaneprazdnene(1); }
      await new Promise((ok) => setTimeout(ok, poSekundach(r) * 1000));
    }
  } finally {
    if (cakal) zaneprazdnene(-1);
  }
}
async function odpovedAleboChyba(r) {
  if (!r.ok) throw new Error((await r.text()).trim() || String(r.status));
  return r.json();
}
async function nacitaj(cesta, parametre) {
  return odpovedAleboChyba(await ziadaj(adresa(cesta, parametre), { headers: { Accept: "application/json" } }));
}
async function posli(cesta, telo, parametre) {
  return odpovedAleboChyba(await ziadaj(adresa(cesta, parametre), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(telo),
  }));
}
function sprava(text, chyba) {
  $("sprava-text").textContent = text;
  $("sprava").classList.toggle("chyba", !!chyba);
  $("sprava").hidden = false;
}
function chyba(e) { sprava(e && e.message ? e.message : String(e), true); }

// ---- filter ----
function filter() {
  const p = { from: $("f-od").value, to: $("f-do").value };
  const pridaj = (k, v) => { if (v) p[k] = v; };
  pridaj("ext", $("f-ext").value);
  pridaj("skupina", $("f-skupina").value);
  pridaj("dir", $("f-smer").value);
  pridaj("trunk", $("f-linka").value);
  pridaj("sukromne", $("f-sukromne").value);
  pridaj("q", $("f-q").value.trim());
  if ($("f-zmazane").checked) p.zmazane = "1";
  return p;
}
function naplnZoznam(sel, polozky) {
  const predtym = S.cakajuciExt !== null && sel.id === "f-ext" ? S.cakajuciExt : sel.value;
  sel.replaceChildren(h("option", { value: "" }, tt("filter.vsetky")));
  for (const p of polozky) sel.append(h("option", { value: p.hodnota }, p.text));
  if ([...sel.options].some((o) => o.value === predtym)) sel.value = predtym;
  else if (predtym && sel.id === "f-ext") { sel.append(h("option", { value: predtym }, predtym)); sel.value = predtym; }
}

