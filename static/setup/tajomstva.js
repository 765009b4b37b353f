// ---- the stored target of a secret ----
function hostRovnaky(a, b) { return orez(a).toLowerCase() === orez(b).toLowerCase(); }
function adresa3CX(u) {
  let s = orez(u).toLowerCase();
  if (s && !/^[a-z]+:\/\//.test(s)) s = "https://" + s;
  return s.replace(/\/+$/, "");
}
// Which state section holds the secret of a kind, its key, and whether the
// form aims at the very target the secret was stored for.
function tajomstvoTypu(kind) {
  const u = S.ulozene;
  if (kind === "3cx" || kind === "threecx") {
    return { obj: st.threecx, kluc: "client_secret", ulozeny: !!orez(u.threecx && u.threecx.url),
      rovnaky: () => adresa3CX(st.threecx.url) === adresa3CX(u.threecx.url) && (st.threecx.client_id || "") === (u.threecx.client_id || "") };
  }
  if (kind === "yeastar") {
    return { obj: st.yeastar, kluc: "client_secret", ulozeny: !!orez(u.yeastar && u.yeastar.host),
      rovnaky: () => hostRovnaky(st.yeastar.host, u.yeastar.host) && Number(st.yeastar.port || 0) === Number(u.yeastar.port || 0) &&
        (st.yeastar.client_id || "") === (u.yeastar.client_id || "") };
  }
  if (kind === "grandstream" || kind === "ucm") {
    return { obj: st.grandstream, kluc: "password", ulozeny: !!orez(u.grandstream && u.grandstream.host),
      rovnaky: () => hostRovnaky(st.grandstream.host, u.grandstream.host) && Number(st.grandstream.port || 0) === Number(u.grandstream.port || 0) &&
        (st.grandstream.user || "") === (u.grandstream.user || "") };
  }
  // An SMDR port asks for a login only when a Panasonic is dialled.
  if (jeSMDR(kind)) {
    if (!smdrPrihlasenie()) return null;
    return { obj: st.smdr, kluc: "password", ulozeny: !!(u.smdr && u.smdr.heslo_ulozene),
      rovnaky: () => hostRovnaky(st.smdr.host, u.smdr.host) && Number(st.smdr.port || 0) === Number(u.smdr.port || 0) &&
        (st.smdr.user || "") === (u.smdr.user || "") };
  }
  if (jeCDR(kind)) return null;
  return { obj: st.freepbx, kluc: "password", ulozeny: !!orez(u.freepbx && u.freepbx.host),
    rovnaky: () => hostRovnaky(st.freepbx.host, u.freepbx.host) && Number(st.freepbx.port || 0) === Number(u.freepbx.port || 0) &&
      (st.freepbx.user || "") === (u.freepbx.user || "") && hostRovnaky(st.freepbx.database, u.freepbx.database) };
}
// An empty secret keeps the stored one only for the stored target; for any
// other target the save refuses it, so the field is then required.
function tajomstvoChyba(kind) {
  const s = tajomstvoTypu(kind);
  if (!s || !s.ulozeny || s.rovnaky() || orez(s.obj[s.kluc])) return null;
  return "sprievodca.heslo_znova";
}
function poleTajomstva(kind, kluc) {
  const s = tajomstvoTypu(kind);
  const el = heslo(s.obj, s.kluc, { "data-tajne": "" });
  const obnov = () => {
    const ponechat = s.ulozeny && s.rovnaky();
    el.placeholder = ponechat ? tt("setup.heslo_ponechat") : "";
    el.required = s.ulozeny && !ponechat;
  };
  obnov();
  S.obnovTajne = obnov;
  return pole(kluc, el);
}
function portPosty(p) {
  if (Number(p.port) >= 1) return Number(p.port);
  return ["ssl", "smtps", "implicit"].includes(String(p.zabezpecenie || "").toLowerCase()) ? 465 : 587;
}
function postaRovnaka() {
  const u = S.ulozene.smtp || {};
  return hostRovnaky(st.posta.host, u.host) && portPosty(st.posta) === portPosty(u) && (st.posta.user || "") === (u.user || "");
}
function postaHesloChyba() {
  if (!st.hesloUlozene || postaRovnaka() || st.posta.password) return null;
  return "sprievodca.posta_heslo_znova";
}

// ---- layout ----
const KROKY = ["obec.jazyk", "krok.ustredna", "krok.linky", "krok.klapky", "krok.posta", "krok.dokoncenie"];
function kresliKroky() {
  const k = $("kroky");
  k.replaceChildren(...KROKY.map((kluc, i) => {
    const n = i + 1;
    return h("div", { class: n === S.krok ? "aktualny" : S.hotove.has(n) ? "hotovy" : "" }, h("b", null, String(n)), T(kluc));
  }));
}
function karta(...deti) {
  // replaceChildren() would print a left-out part (null, false) as its name.
  $("karta").replaceChildren(...deti.flat().filter((d) => d !== null && d !== undefined && d !== false));
  kresliKroky();
}
function hotovyKrok(n) { document.body.dataset.krok = String(n); }
function tlacidlo(kluc, akcia, hlavne, vlastnosti) {
  return h("button", Object.assign({ class: hlavne ? "hlavne" : "", onclick: akcia }, vlastnosti || {}), T(kluc));
}
function chybaBox(text, kluc) {
  const b = h("div", { class: "chyba" }, h("div", null, text));
  if (kluc) b.append(P(kluc));
  return b;
}
function chod(n) {
  if (n > S.krok) for (let i = S.krok; i < n; i++) S.hotove.add(i);
  S.krok = n;
  document.body.dataset.krok = "";
  window.scrollTo(0, 0);
  [null, krok1, krok2, krok3, krok4, krok5, krok6][n]();
}

