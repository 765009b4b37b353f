// ---- texts and elements ----
// Every value that comes from the server, the PBX or a file is set as text
// or escaped; only the texts of the language bundle (S.texty) are inserted
// as markup, with their arguments escaped. Every page uses these functions.
const $ = (id) => document.getElementById(id);

function esc(v) {
  return String(v ?? "").replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}
// The bundle's text of a key as markup, arguments escaped; a missing key
// shows as the key itself.
function t(kluc, ...arg) {
  let s = S.texty[kluc];
  if (s === undefined || s === null || s === "") s = esc(kluc);
  return s.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < arg.length ? esc(arg[Number(i)]) : m));
}
// The same text without its markup, for attributes, options, file contents
// and confirmations.
function tt(kluc, ...arg) {
  const sablona = document.createElement("template");
  sablona.innerHTML = t(kluc, ...arg);
  return sablona.content.textContent;
}
function tx(el, kluc, ...arg) { el.innerHTML = t(kluc, ...arg); return el; }
// Builds an element; string children become text nodes.
function h(tag, vlastnosti, ...deti) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(vlastnosti || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") el.className = v;
    else if (k.startsWith("on")) el.addEventListener(k.slice(2), v);
    else if (k in el && typeof v !== "string") el[k] = v;
    else el.setAttribute(k, v === true ? "" : v);
  }
  for (const d of deti.flat()) {
    if (d === null || d === undefined || d === false) continue;
    el.append(d instanceof Node ? d : document.createTextNode(String(d)));
  }
  return el;
}
// A text of the bundle as a node.
function T(kluc, ...arg) { return tx(document.createElement("span"), kluc, ...arg); }
function td(obsah, trieda) { return h("td", { class: trieda }, obsah); }
function thT(kluc, trieda, ...arg) { return h("th", { class: trieda }, T(kluc, ...arg)); }
// Money and times as the interface's language writes them (S.locale, S.mena).
function cislo(v, d) {
  return new Intl.NumberFormat(S.locale, { minimumFractionDigits: d, maximumFractionDigits: d, useGrouping: false }).format(Number(v) || 0);
}
function suma(v) { return cislo(v, 2) + " " + S.mena; }
function hodinyMinuty(s) { s = Math.max(0, Math.floor(Number(s) || 0)); return tt("obec.hodin_minut", Math.floor(s / 3600), Math.floor((s % 3600) / 60)); }
