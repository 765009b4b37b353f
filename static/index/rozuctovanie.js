// ---- allocation ----
function dvojica(naklad, predaj, s) { return s ? [td(suma(naklad), "c"), td(suma(predaj || 0), "c")] : [td(suma(naklad), "c")]; }
// With resale on, each cost column has its resale column beside it, headed
// by what it is (the private part or the total), never a bare "billed".
function hlavickaDvojice(kluc, predajKluc, s) { return s ? [thT(kluc, "c"), thT(predajKluc, "c")] : [thT(kluc, "c")]; }
function vyplnRozuctovanie(r, tabKlapky, tabSkupiny, kartaSkupin, tabSuhrn, sLimitom) {
  const s = r.predaj_zapnuty === true;
  tabKlapky.tHead.replaceChildren(h("tr", {}, thT("hlavicka.klapka"), thT("hlavicka.meno"), thT("hlavicka.skupina"), thT("suhrn.hovorov", "c"),
    sLimitom ? thT("suhrn.prijatych", "c") : null, thT("suhrn.prevolany_cas", "c"), ...hlavickaDvojice("suhrn.z_toho_sukromne", "predaj.z_toho_sukromne", s),
    sLimitom ? thT("suhrn.limit", "c") : null, ...hlavickaDvojice("suhrn.cena_spolu", "predaj.spolu_uctovane", s)));
  const klapky = r.klapky || [];
  tabKlapky.tBodies[0].replaceChildren(...klapky.map((k) => {
    const trieda = sLimitom && k.limit > 0 ? (k.cerpanie >= 100 ? "prekrocene" : k.cerpanie >= 80 ? "varovanie" : "") : "";
    return h("tr", { class: trieda }, k.ext ? td(k.ext) : td(T("suhrn.bez_klapky")), td(k.name), td(k.skupina), td(String(k.calls), "c"),
      sLimitom ? td(String(k.answered), "c") : null, td(hodinyMinuty(k.billsec), "c"), ...dvojica(k.sukromne, k.predaj_sukromne, s),
      sLimitom ? td(k.limit > 0 ? suma(k.limit) + " (" + cislo(k.cerpanie, 0) + " %)" : "", "c") : null, ...dvojica(k.cost, k.predaj, s));
  }));
  if (!klapky.length) tabKlapky.tBodies[0].append(h("tr", {}, h("td", { colspan: 12 }, T("suhrn.ziadne"))));
  const skupiny = r.skupiny || [];
  kartaSkupin.hidden = skupiny.length === 0;
  tabSkupiny.tHead.replaceChildren(h("tr", {}, thT("hlavicka.skupina"), thT("suhrn.klapiek", "c"), thT("suhrn.hovorov", "c"), thT("suhrn.prevolany_cas", "c"),
    ...hlavickaDvojice("suhrn.z_toho_sukromne", "predaj.z_toho_sukromne", s), ...hlavickaDvojice("suhrn.cena_spolu", "predaj.spolu_uctovane", s)));
  tabSkupiny.tBodies[0].replaceChildren(...skupiny.map((g) => h("tr", {}, td(g.skupina), td(String(g.klapiek), "c"), td(String(g.calls), "c"),
    td(hodinyMinuty(g.billsec), "c"), ...dvojica(g.sukromne, g.predaj_sukromne, s), ...dvojica(g.cost, g.predaj, s))));
  const riadky = [];
  const r2 = (popis, naklad, predaj, silny) => {
    const bunky = [h("td", {}, popis), td(suma(naklad), "c")];
    if (s) bunky.push(td(predaj === undefined ? "" : suma(predaj), "c"));
    const tr = h("tr", {}, ...bunky);
    if (silny) tr.style.fontWeight = "700";
    riadky.push(tr);
  };
  riadky.push(h("tr", {}, h("th", { colspan: s ? 3 : 2 }, T("suhrn.zahlavie", r.hovorov || 0, hodinyMinuty(r.billsec)))));
  if (s) riadky.push(h("tr", {}, h("th", {}), thT("predaj.naklad", "c"), thT("predaj.uctovane", "c")));
  r2(T("suhrn.prevolane_pred"), r.hovorne || 0, r.predaj_hovorne || 0);
  for (const v of r.volne_minuty || []) {
    riadky.push(h("tr", {}, h("td", {}, T("suhrn.volne_minuty", v.trunk + (v.operator ? " (" + v.operator + ")" : ""))),
      // Free minutes lower the cost, so they stand under it, not under the resale column.
      td(T("suhrn.minut_z", v.minute, v.k_dispozicii), "c"), s ? td("", "c") : null));
  }
  for (const p of r.pausaly || []) r2(T(r.pausaly_firmy ? "suhrn.pausal_firmy" : "suhrn.pausal", p.trunk + (p.operator ? " (" + p.operator + ")" : "")), p.suma, undefined);
  if ((r.sadzba_dph || 0) > 0) {
    r2(T("suhrn.zaklad"), r.zaklad || 0, r.predaj_zaklad || 0);
    r2(T("suhrn.dph", cislo(r.sadzba_dph, 0)), r.dph || 0, r.predaj_dph || 0);
    r2(T("suhrn.spolu_s_dph"), r.spolu_s_dph || 0, r.predaj_spolu_s_dph || 0, true);
  } else {
    r2(T("suhrn.spolu"), r.zaklad || 0, r.predaj_zaklad || 0, true);
  }
  if (r.sukromne) r2(T("suhrn.sukromne_spolu"), r.sukromne, r.predaj_sukromne || 0);
  tabSuhrn.tBodies[0].replaceChildren(...riadky);
}
async function nacitajRozuctovanie() {
  const r = await nacitaj("/api/summary", filter());
  vyplnRozuctovanie(r, $("r-klapky"), $("r-skupiny"), $("r-skupiny-karta"), $("r-suhrn"), true);
}

// ---- overview (charts drawn as SVG) ----
const SVG = "http://www.w3.org/2000/svg";
function s(tag, atr, ...deti) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(atr || {})) el.setAttribute(k, v);
  for (const d of deti) el.append(d instanceof Node ? d : document.createTextNode(String(d)));
  return el;
}
function stlpcovyGraf(mesiace) {
  const w = 720, hg = 240, spodok = 200, max = Math.max(...mesiace.map((m) => m.cena || 0), 0);
  const graf = s("svg", { viewBox: `0 0 ${w} ${hg}`, role: "img" });
  const sirka = w / Math.max(mesiace.length, 1);
  mesiace.forEach((m, i) => {
    const vyska = max > 0 ? Math.round(((m.cena || 0) / max) * 170) : 0;
    const x = i * sirka + sirka * 0.15;
    graf.append(s("rect", { x, y: spodok - vyska, width: sirka * 0.7, height: vyska, fill: "#1f5fbf" }, s("title", {}, m.obdobie + ": " + suma(m.cena))));
    graf.append(s("text", { x: x + sirka * 0.35, y: spodok - vyska - 4, "text-anchor": "middle", "font-size": 10 }, cislo(m.cena, 0)));
    graf.append(s("text", { x: x + sirka * 0.35, y: spodok + 16, "text-anchor": "middle", "font-size": 11 }, m.obdobie));
  });
  return graf;
}
function pruhovyGraf(polozky) {
  const w = 480, riadok = 26, max = Math.max(...polozky.map((p) => p.hodnota), 0);
  // Drawn at one unit a pixel (narrower only where the card is), so that
  // every bar chart's labels have one size whatever its number of rows.
  const graf = s("svg", { viewBox: `0 0 ${w} ${Math.max(polozky.length, 1) * riadok + 4}`, role: "img", class: "pruhy" });
  polozky.forEach((p, i) => {
    const y = i * riadok + 2;
    const dlzka = max > 0 ? Math.round((p.hodnota / max) * 180) : 0;
    graf.append(s("text", { x: 0, y: y + 16, "font-size": 12 }, orez(p.popis, 26)));
    graf.append(s("rect", { x: 200, y: y + 4, width: dlzka, height: 16, fill: "#3f7fd9" }));
    graf.append(s("text", { x: 206 + dlzka, y: y + 16, "font-size": 12 }, suma(p.hodnota)));
  });
  return graf;
}
async function nacitajPrehlad() {
  const [d, info] = [await nacitaj("/api/prehlad", filter()), S.info || {}];
  const bz = info.bezpecnost || {};
  const fk = $("o-fraud");
  if (bz.aktivnych > 0) fk.replaceChildren(h("a", { href: "#bezpecnost", onclick: (e) => { e.preventDefault(); zobrazKartu("bezpecnost"); } }, T("fraud.karta_incidenty", bz.aktivnych)));
  else fk.replaceChildren(T("fraud.karta_ok"));
  const mesiace = d.mesiace || [];
  tx($("o-vyvoj"), "prehlad.vyvoj", S.mena);
  $("o-mesiace").replaceChildren(mesiace.some((m) => m.cena) ? stlpcovyGraf(mesiace) : T("prehlad.ziadne_data"));
  $("o-klapky").replaceChildren(pruhovyGraf((d.klapky || []).map((k) => ({ popis: k.ext + (k.name ? " – " + k.name : ""), hodnota: k.cost || 0 }))));
  $("o-destinacie").replaceChildren(pruhovyGraf((d.destinacie || []).map((x) => ({ popis: x.nazov, hodnota: x.cena || 0 }))));
}

// ---- tariff comparison ----
async function pripravPorovnanie() {
  if ($("c-karty").children.length) return;
  let cenniky = [];
  try { cenniky = ((await nacitaj("/api/predaj")).porovnanie) || []; } catch (e) { chyba(e); }
  for (let i = 1; i <= 3; i++) {
    // Only the lists of the firm's numbering plan and currency are offered.
    const vyber = h("select", { class: "c-cennik" }, h("option", { value: "" }, "—"), cenniky.map((c) => h("option", { value: c.cesta }, c.cesta)));
    $("c-karty").append(h("div", { class: "karta c-karta" }, h("h3", {}, T("porovnanie.alternativa_n", i)),
      h("label", { class: "pole" }, T("porovnanie.nazov"), h("input", { type: "text", class: "c-nazov", maxlength: 60, placeholder: tt("porovnanie.ako_cennik") })),
      h("label", { class: "pole" }, T("porovnanie.cennik"), vyber),
      h("label", { class: "pole" }, T("porovnanie.pausal_mena", S.mena), poleCisla("c-pausal", 0, { najmenej: 2 })),
      h("label", { class: "pole" }, T("porovnanie.volne_minuty"), h("input", { type: "number", class: "c-minuty", min: 0, step: "1", value: "0" }))));
  }
}
async function porovnaj(ticho) {
  if (!cislaPoliPlatne($("c-karty"))) return;
  const alternativy = [...document.querySelectorAll(".c-karta")].map((k) => ({
    nazov: k.querySelector(".c-nazov").value.trim(), cennik: k.querySelector(".c-cennik").value,
    pausal: cisloPola(k.querySelector(".c-pausal")), volne_minuty: Math.floor(Number(k.querySelector(".c-minuty").value) || 0),
  })).filter((a) => a.cennik);
  if (!alternativy.length) { if (!ticho) sprava(tt("porovnanie.chyba_vyplnit"), true); return; }
  const f = filter();
  try {
    S.porovnanie = await posli("/api/porovnanie", { od: f.from, do: f.to, trunk: f.trunk || "", skupina: f.skupina || "", alternativy });
  } catch (e) { chyba(e); return; }
  zobrazPorovnanie(S.porovnanie);
  $("c-export").disabled = false;
}
function zobrazPorovnanie(p) {
  const dph = (p.sadzba_dph || 0) > 0;
  const riadky = p.riadky || [];
  const tab = h("table", {}, h("thead", {}, h("tr", {}, thT("porovnanie.nazov"), thT("porovnanie.hovorne", "c"), thT("porovnanie.pausaly", "c"),
    thT("porovnanie.spolu_bez_dph", "c"), dph ? thT("porovnanie.spolu_s_dph", "c") : null, thT("porovnanie.rozdiel", "c"), thT("porovnanie.neocenene", "c"))),
  h("tbody", {}, riadky.map((r) => h("tr", { class: r.skutocnost ? "skutocnost" : "" }, td(r.skutocnost ? h("b", {}, r.nazov) : r.nazov),
    td(suma(r.hovorne), "c"), td(suma(r.pausaly), "c"), td(suma(r.zaklad), "c"), dph ? td(suma(r.spolu_s_dph), "c") : null,
    td(r.skutocnost ? "" : (r.rozdiel_abs > 0 ? "+" : "") + suma(r.rozdiel_abs) + " (" + (r.rozdiel_pct > 0 ? "+" : "") + cislo(r.rozdiel_pct, 1) + " %)", "c"),
    td(r.skutocnost || !r.neocenene_hovorov ? "" : T("porovnanie.nepokryva", r.neocenene_hovorov, r.neocenene_minut, suma(r.neocenene_naklad)))))));
  const alt = riadky.filter((r) => !r.skutocnost);
  const skupiny = (zoznam, kluc) => h("table", {}, h("thead", {}, h("tr", {}, thT(kluc), thT("porovnanie.hovorov", "c"), thT("porovnanie.minut", "c"),
    h("th", { class: "c" }, (riadky[0] || {}).nazov || ""), alt.map((a) => h("th", { class: "c" }, a.nazov)))),
  h("tbody", {}, (zoznam || []).map((g) => h("tr", {}, td(g.ostatne ? T("porovnanie.ostatne") : g.nazov), td(String(g.hovorov), "c"), td(String(g.minuty), "c"),
    td(suma(g.naklad), "c"), (g.alternativy || []).map((x) => td(suma(x), "c"))))));
  $("c-vysledok").replaceChildren(h("div", { class: "karta" }, h("p", {}, T("porovnanie.zahlavie", datum(p.od), datum(p.do), p.mesiacov, p.hovorov)), posuv(tab)),
    p.destinacie ? h("div", { class: "karta" }, h("h3", {}, T("porovnanie.podla_destinacie")), posuv(skupiny(p.destinacie, "porovnanie.destinacia"))) : "",
    p.trunky ? h("div", { class: "karta" }, h("h3", {}, T("porovnanie.podla_linky")), posuv(skupiny(p.trunky, "porovnanie.linka"))) : "");
}
// The comparison as a spreadsheet file: ";" between fields, texts quoted,
// the decimal sign of the language, CR LF, and a byte-order mark.
function csvPorovnania(p) {
  const oddelovac = S.kod === "en" ? "." : ",";
  const n = (v) => (Number(v) || 0).toFixed(2).replace(".", oddelovac);
  const q = (v) => '"' + String(v ?? "").replace(/"/g, '""') + '"';
  const riadky = p.riadky || [];
  const dph = (p.sadzba_dph || 0) > 0;
  const out = [[q(tt("porovnanie.nazov")), q(tt("porovnanie.hovorne")), q(tt("porovnanie.pausaly")), q(tt("porovnanie.spolu_bez_dph")),
    ...(dph ? [q(tt("porovnanie.spolu_s_dph"))] : []), q(tt("porovnanie.rozdiel")), q(tt("porovnanie.neocenene"))]];
  for (const r of riadky) out.push([q(r.nazov), n(r.hovorne), n(r.pausaly), n(r.zaklad), ...(dph ? [n(r.spolu_s_dph)] : []),
    r.skutocnost ? "" : n(r.rozdiel_abs), r.skutocnost ? "" : String(r.neocenene_hovorov || 0)]);
  const alt = riadky.filter((r) => !r.skutocnost).map((r) => q(r.nazov));
  for (const [zoznam, kluc] of [[p.destinacie, "porovnanie.destinacia"], [p.trunky, "porovnanie.linka"]]) {
    if (!zoznam) continue;
    out.push([]);
    out.push([q(tt(kluc)), q(tt("porovnanie.hovorov")), q(tt("porovnanie.minut")), q((riadky[0] || {}).nazov), ...alt]);
    for (const g of zoznam) out.push([q(g.ostatne ? tt("porovnanie.ostatne") : g.nazov), String(g.hovorov), String(g.minuty), n(g.naklad), ...(g.alternativy || []).map(n)]);
  }
  return "\ufeff" + out.map((r) => r.join(";")).join("\r\n") + "\r\n";
}
function stiahni(nazov, text) {
  const url = URL.createObjectURL(new Blob([text], { type: "text/csv;charset=utf-8" }));
  const a = h("a", { href: url, download: nazov });
  document.body.append(a); a.click(); a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

