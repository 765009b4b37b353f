// ---- bundle and status ----
async function nacitajJazyk() {
  try {
    const b = await nacitaj("/api/lang");
    S.texty = b.texty || {}; S.kod = b.kod || "sk"; S.locale = b.locale || "sk-SK"; S.mena = b.mena || "EUR"; S.jazyky = b.jazyky || [];
    document.documentElement.lang = S.kod;
    const sel = $("jazyk");
    sel.replaceChildren(...S.jazyky.map((j) => h("option", { value: j.kod }, (j.draft ? "⚠ " : "") + (j.nazov || j.kod))));
    sel.value = S.kod;
    $("b-draft").hidden = !b.draft;
  } catch (e) {
    chyba(e);
  }
  preloz(document);
}

async function nacitajInfo() {
  let i;
  try { i = await nacitaj("/api/info"); } catch (e) { return; }
  S.info = i;
  if (i.currency) S.mena = i.currency;
  tx($("h-pbx"), "hlavicka.ustredna", i.pbx_nazov || i.pbx || "", i.pricelist || "");
  const sp = i.connection || {};
  const zber = $("h-zber");
  zber.textContent = "";
  if (sp.ok && sp.posledny_import) {
    const sek = Math.max(0, Math.round((Date.now() - new Date(sp.posledny_import)) / 1000));
    const pred = sek < 60 ? tt("hlavicka.pred_sek", sek) : tt("hlavicka.pred_min", Math.floor(sek / 60));
    tx(zber, "hlavicka.zber", pred);
  }
  const bs = $("b-spojenie");
  bs.hidden = sp.ok !== false;
  if (sp.ok === false) {
    bs.replaceChildren(h("b", {}, T("spojenie.nedostupna")), " ", T("spojenie.vysvetlenie"), " ", h("span", { class: "chyba-text" }, sp.chyba || ""),
      sp.posledny_import ? h("span", {}, " · ", T("spojenie.posledny_zber", datumCas(sp.posledny_import))) : "");
  }
  const bu = $("b-ukladanie");
  bu.hidden = !sp.ukladanie;
  if (sp.ukladanie) {
    bu.replaceChildren(h("b", {}, T("spojenie.neuklada")), " ", T("spojenie.neuklada_vysvetlenie"), " ", h("span", { class: "chyba-text" }, sp.ukladanie));
  }
  // The price lists that could not be read: which calls stay unpriced.
  const c = i.cenniky || {};
  const bc = $("b-cenniky");
  bc.hidden = !c.predvoleny && !c.linky;
  if (!bc.hidden) {
    const vlastne = (c.linky_s_cennikom || []).join(", ");
    bc.replaceChildren(h("b", {}, T("cennik.bez_ceny")), " ",
      c.predvoleny ? T(vlastne ? "cennik.predvoleny_okrem" : "cennik.predvoleny_vsetky", c.predvoleny, vlastne) : "",
      c.predvoleny && c.linky ? " " : "", c.linky ? T("cennik.linky", c.linky) : "", " ", T("cennik.oprava"));
  }
  const bv = $("b-vypadok");
  bv.hidden = !sp.vypadok_od;
  if (sp.vypadok_od) {
    if (sp.vypadok_do) tx(bv, "spojenie.vypadok", datumCas(sp.vypadok_od), datumCas(sp.vypadok_do));
    else tx(bv, "spojenie.vypadok_trva", datumCas(sp.vypadok_od));
  }
  // A long history still being read, oldest first.
  const dh = sp.dohana;
  const bd = $("b-dohana");
  bd.hidden = !dh;
  if (dh) {
    tx(bd, "spojenie.dohana", datum(dh.den), cislo(dh.hovorov, 0));
    // The default period would show nothing until the import reaches it:
    // an untouched filter widens to the window being read.
    const od = miestnyDen(new Date(dh.od));
    if (S.filterPredvoleny && od < $("f-od").value) $("f-od").value = od;
  }
  $("h-heslo").hidden = i.sprievodca !== true;
  const po = i.posta || {};
  const bp = $("b-posta");
  bp.hidden = !(po.zapnute === true && po.chyba);
  if (!bp.hidden) tx(bp, "posta.nefunguje", po.chyba);
  const bz = i.bezpecnost || {};
  const casti = [];
  if (bz.aktivnych > 0) casti.push(t("fraud.pruh", tt("fraud.pravidlo." + (bz.pravidlo || ""))));
  if (bz.zablokovane && bz.zablokovane.length) casti.push(t("fraud.blok.pruh", bz.zablokovane.join(", ")));
  const bf = $("b-fraud");
  bf.hidden = casti.length === 0;
  bf.innerHTML = casti.join(" · ");
  naplnZoznam($("f-ext"), (i.extensions || []).map((e) => ({ hodnota: e.ext, text: e.label || e.ext })));
  S.cakajuciExt = null;
  naplnZoznam($("f-linka"), (i.trunks || []).map((x) => ({ hodnota: x, text: x })));
  naplnZoznam($("f-skupina"), (i.skupiny || []).map((x) => ({ hodnota: x, text: x })));
  $("paticka").textContent = tt("app.nazov") + " " + (i.version || "") + (i.build_date ? " (" + i.build_date + ")" : "");
}

function predajZapnuty() { return !!S.info && S.info.predaj_zapnuty === true; }

// ---- tabs ----
const sFiltrom = new Set(["hovory", "rozuctovanie", "porovnanie", "prehlad"]);
async function zobrazKartu(karta) {
  S.tab = karta;
  delete document.body.dataset.karta;
  for (const b of document.querySelectorAll("nav button")) b.classList.toggle("aktivny", b.dataset.tab === karta);
  for (const s of document.querySelectorAll("main > section")) s.hidden = s.dataset.karta !== karta;
  $("filter").hidden = !sFiltrom.has(karta);
  await nacitajKartu(karta, false);
  // Marks the tab as drawn (the browser tests wait for it).
  if (S.tab === karta) document.body.dataset.karta = karta;
}
async function nacitajKartu(karta, obnova) {
  try {
    if (karta === "hovory") await nacitajHovory();
    else if (karta === "rozuctovanie") await nacitajRozuctovanie();
    else if (karta === "prehlad") await nacitajPrehlad();
    else if (karta === "porovnanie") { if (!obnova) await pripravPorovnanie(); else if (S.porovnanie) await porovnaj(true); }
    else if (karta === "klapky") { if (!obnova) await nacitajKlapky(); }
    else if (karta === "bezpecnost") await nacitajBezpecnost(obnova);
  } catch (e) {
    chyba(e);
  }
}

