// ---- security ----
const POLIA = { P1: ["prah_cena"], P2: ["prah_cena"], P3: [], P4: ["od_hod", "do_hod", "prah_poctu", "prah_cena"], P5: ["prah_poctu"], P6: ["prah_poctu", "sekundy"] };
async function nacitajBezpecnost(obnova) {
  const d = await nacitaj("/api/bezpecnost");
  S.bezp = d;
  const b = d.blokovanie || {};
  $("b-incidenty").tHead.replaceChildren(h("tr", {}, thT("fraud.stlpec.cas"), thT("fraud.stlpec.pravidlo"), thT("fraud.stlpec.suhrn"), thT("hlavicka.stav"), h("th")));
  const inc = d.incidenty || [];
  $("b-incidenty").tBodies[0].replaceChildren(...(inc.length ? inc.map(riadokIncidentu) : [h("tr", {}, h("td", { colspan: 5 }, T("fraud.ziadne_incidenty")))]));
  const popis = $("b-blok-popis");
  if (b.dostupne) tx(popis, "fraud.blok.popis", b.strop); else if (b.dovod) popis.textContent = b.dovod; else tx(popis, "fraud.nezablokuje");
  const aktivne = b.aktivne || [];
  $("b-blok-karta").hidden = !(b.dostupne || aktivne.length);
  $("b-blok-pozn").replaceChildren(T("fraud.blok.popis", b.strop), b.odblokovat_pozn ? " " + b.odblokovat_pozn : "");
  $("b-bloky").tHead.replaceChildren(h("tr", {}, thT("fraud.blok.stlpec.klapka"), thT("fraud.stlpec.pravidlo"), thT("fraud.blok.stlpec.kedy"), h("th")));
  $("b-bloky").tBodies[0].replaceChildren(...(aktivne.length ? aktivne.map((x) => h("tr", {}, td(x.label || x.ext), td(T("fraud.pravidlo." + x.pravidlo)), td(datumCas(x.zablokovane)),
    td(h("button", { onclick: () => postBezpecnost("/api/bezpecnost/odblokovat", { id: x.id }) }, T("fraud.blok.odblokovat"))))) : [h("tr", {}, h("td", { colspan: 4 }, T("fraud.blok.ziadne")))]));
  const vyn = d.vynimky || [];
  $("b-vynimky").tBodies[0].replaceChildren(...(vyn.length ? vyn.map((v) => h("tr", {}, td(T("fraud.pravidlo." + v.pravidlo)),
    td([v.ext ? h("div", {}, T("fraud.vynimka.klapka"), " ", v.ext) : "", v.prefix ? h("div", {}, T("fraud.vynimka.cislo"), " ", v.prefix) : ""]),
    td(datumCas(v.vytvorene) + " · " + (v.kto || "")), td(v.popis || ""),
    td(h("button", { onclick: () => postBezpecnost("/api/bezpecnost/vynimka", { id: v.id }) }, T("fraud.zmazat_vynimku"))))) : [h("tr", {}, h("td", {}, T("fraud.ziadne_vynimky")))]));
  if (obnova) return;  // the settings form keeps what the user typed
  $("b-pravidla").tBodies[0].replaceChildren(...(d.pravidla || []).map((p) => riadokPravidla(p, b)));
  $("b-tiesnove-text").textContent = b.tiesnove_text || "";
  $("b-tiesnove-ok").checked = false;
  $("b-vypnute").checked = !!d.vypnute;
  $("b-email").value = d.email || "";
  $("b-kontakt").value = d.kontakt_servis || "";
  tx($("b-email-popis"), "fraud.email_popis", d.email_zostavy || "—");
  tx($("b-rizikovych"), "fraud.rizikovych", d.rizikovych || 0);
  $("b-bez-smtp").hidden = d.smtp !== false;
  obnovTiesnove();
}
function riadokIncidentu(i) {
  const tlacidla = [];
  if ((i.ext || []).length) {
    tlacidla.push(h("button", { onclick: () => hovoryIncidentu(i) }, T("fraud.zobrazit_hovory")));
  }
  if (i.stav === "trva") {
    tlacidla.push(h("button", { onclick: () => postBezpecnost("/api/bezpecnost/incident", { id: i.id, akcia: "potvrdit" }) }, T("fraud.potvrdit")));
    tlacidla.push(h("button", { onclick: () => postBezpecnost("/api/bezpecnost/incident", { id: i.id, akcia: "vynimka" }) }, T("fraud.vporiadku")));
  }
  return h("tr", { class: i.stav === "trva" ? "trva" : "" }, td(datumCas(i.vznik)), td(T("fraud.pravidlo." + i.pravidlo)), td(i.suhrn || ""),
    td([T("fraud.stav." + i.stav), i.potvrdil ? h("div", { class: "tlmene" }, T("fraud.potvrdil", i.potvrdil)) : ""]), td(tlacidla));
}
async function hovoryIncidentu(i) {
  $("f-od").value = miestnyDen(new Date(i.zaciatok));
  $("f-do").value = miestnyDen(new Date(i.posledny));
  $("f-smer").value = "out";
  const ext = i.ext.length === 1 ? i.ext[0] : "";
  if (ext && ![...$("f-ext").options].some((o) => o.value === ext)) $("f-ext").append(h("option", { value: ext }, ext));
  $("f-ext").value = ext;
  S.offset = 0;
  await zobrazKartu("hovory");
}
function riadokPravidla(p, b) {
  const polia = POLIA[p.kod] || [];
  // The cost limit is money: its currency in the label.
  const vstupy = polia.map((k) => k === "prah_cena"
    ? h("label", { class: "pole" }, T("fraud.prah_cena_mena", S.mena), poleCisla("", Number(p[k]) || 0, { najmenej: 2, "data-pole": k }))
    : h("label", { class: "pole" }, T("fraud.pole." + k),
      h("input", { type: "number", "data-pole": k, step: "1", min: 0, value: String(Math.round(Number(p[k]) || 0)) })));
  return h("tr", { class: "b-pravidlo", "data-kod": p.kod },
    td(h("input", { type: "checkbox", class: "b-zapnute", checked: !!p.zapnute, title: tt("fraud.pole.zapnute") })),
    td([h("b", {}, p.kod), " ", T("fraud.pravidlo." + p.kod)]), td(h("div", { class: "lista" }, vstupy)),
    td(b.dostupne ? h("label", {}, h("input", { type: "checkbox", class: "b-blokovat", checked: !!p.blokovat, onchange: obnovTiesnove }), " ", T("fraud.blok.reakcia")) : ""));
}
function chceBlokovat() { return [...document.querySelectorAll(".b-blokovat")].some((c) => c.checked); }
function obnovTiesnove() {
  const b = (S.bezp && S.bezp.blokovanie) || {};
  $("b-tiesnove").hidden = !(chceBlokovat() && !b.potvrdene);
}
async function ulozBezpecnost(predvolene) {
  if (!predvolene && !cislaPoliPlatne($("b-pravidla"))) return;
  const b = (S.bezp && S.bezp.blokovanie) || {};
  const pravidla = [...document.querySelectorAll(".b-pravidlo")].map((r) => {
    const p = { kod: r.dataset.kod, zapnute: r.querySelector(".b-zapnute").checked, prah_cena: 0, prah_poctu: 0, od_hod: 0, do_hod: 0, sekundy: 0,
      blokovat: !!(r.querySelector(".b-blokovat") && r.querySelector(".b-blokovat").checked) };
    for (const v of r.querySelectorAll("input[data-pole]")) p[v.dataset.pole] = v.dataset.pole === "prah_cena" ? (predvolene ? 0 : cisloPola(v)) : Math.round(Number(v.value) || 0);
    return p;
  });
  const blokuje = pravidla.some((p) => p.blokovat);
  if (!predvolene && blokuje && !b.potvrdene && !$("b-tiesnove-ok").checked) { sprava(tt("fraud.blok.tiesnove_povinne"), true); return; }
  try {
    await posli("/api/bezpecnost/nastavenie", { vypnute: $("b-vypnute").checked, email: $("b-email").value.trim(), kontakt_servis: $("b-kontakt").value.trim(),
      pravidla, predvolene: !!predvolene, tiesnove_potvrdene: blokuje && $("b-tiesnove-ok").checked });
    await nacitajBezpecnost(false);
    $("b-stav").replaceChildren(T("fraud.ulozene"));
  } catch (e) { chyba(e); }
}
async function postBezpecnost(cesta, telo) {
  try { await posli(cesta, telo); await nacitajBezpecnost(true); await nacitajInfo(); } catch (e) { chyba(e); }
}

