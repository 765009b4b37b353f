// ---- extensions, privacy and resale ----
async function nacitajKlapky() {
  const d = await nacitaj("/api/extnames");
  if (d.editable) tx($("k-subor"), "klapky.subor", d.path || ""); else tx($("k-subor"), "klapky.nemenitelne");
  tx($("k-subor-skupiny"), "klapky.subor_skupiny", d.path_skupiny || "");
  tx($("k-limit-popis"), "klapky.limit_popis", d.mena || S.mena);
  $("k-tabulka").tHead.replaceChildren(h("tr", {}, thT("hlavicka.klapka"), thT("klapky.meno_popis"), thT("klapky.skupina"), thT("klapky.limit"), thT("klapky.sukromie")));
  const telo = $("k-tabulka").tBodies[0];
  telo.replaceChildren(...(d.extensions || []).map(riadokKlapky));
  if (!telo.children.length) telo.append(h("tr", { class: "prazdne" }, h("td", { colspan: 5 }, T("klapky.ziadne"))));
  $("k-stav").textContent = "";
  await Promise.all([nacitajSukromie(), nacitajPredaj()]);
}
function riadokKlapky(r) {
  const stupen = h("select", { class: "k-sukromie" }, ["", "diskretna", "skryta"].map((v) => h("option", { value: v }, tt("sukromie." + (v || "normalna")))));
  stupen.value = r.sukromie || "";
  return h("tr", { class: "k-riadok", "data-ext": r.ext }, td(h("b", {}, r.ext)),
    td(h("input", { type: "text", class: "k-meno", maxlength: 60, value: r.name || "" })),
    td(h("input", { type: "text", class: "k-skupina", maxlength: 40, value: r.skupina || "" })),
    td(poleCisla("k-limit", r.limit || "", { najmenej: 2 })), td(stupen));
}
function pridajKlapku() {
  const ext = $("k-nova").value.trim();
  if (!ext) { sprava(tt("klapky.zadajte_cislo"), true); return; }
  if ([...document.querySelectorAll(".k-riadok")].some((r) => r.dataset.ext === ext)) { sprava(tt("klapky.uz_je", ext), true); return; }
  for (const p of document.querySelectorAll("#k-tabulka tr.prazdne")) p.remove();
  $("k-tabulka").tBodies[0].append(riadokKlapky({ ext }));
  $("k-nova").value = "";
  tx($("k-stav"), "klapky.pridana");
}
async function ulozKlapky() {
  if (!cislaPoliPlatne($("k-tabulka"))) return;
  const extensions = [...document.querySelectorAll(".k-riadok")].map((r) => ({
    ext: r.dataset.ext.trim(), name: r.querySelector(".k-meno").value.trim(), skupina: r.querySelector(".k-skupina").value.trim(),
    limit: cisloPola(r.querySelector(".k-limit")), sukromie: r.querySelector(".k-sukromie").value,
  }));
  tx($("k-stav"), "klapky.ukladam");
  try {
    const d = await posli("/api/extnames", { extensions });
    tx($("k-stav"), "klapky.ulozene", d.named);
    await nacitajInfo();
  } catch (e) {
    tx($("k-stav"), "klapky.chyba", e.message);
  }
}
async function nacitajSukromie() {
  let d;
  try { d = await nacitaj("/api/sukromie"); } catch (e) { $("s-karta").hidden = true; return; }
  $("s-karta").hidden = false;
  const sel = $("s-cislic");
  sel.replaceChildren(h("option", { value: "0" }, tt("sukromie.vypnute")), h("option", { value: "3" }, tt("sukromie.cislic", 3)), h("option", { value: "4" }, tt("sukromie.cislic", 4)));
  sel.value = String(d.maskovat_cislic || 0);
  $("s-navrh").hidden = true;
  if (S.kod === "de" && !d.maskovat_cislic) { sel.value = "3"; tx($("s-navrh"), "sukromie.de_navrh"); $("s-navrh").hidden = false; }
  $("s-vsetkym").checked = !!d.maskovat_vsetkym;
  $("s-linky").value = (d.linky_pomoci || []).join(", ");
  const audit = d.audit || [];
  $("s-audit").tBodies[0].replaceChildren(...(audit.length ? audit.map((a) => h("tr", {}, td(datumCas(a.kedy)), td(ktoAuditu(a.kto)), td(a.ip), td(zmenyAuditu(a.co, a.detail).map((z) => h("div", {}, z)))))
    : [h("tr", {}, h("td", {}, T("sukromie.audit_ziadne")))]));
}
// ---- the change log ----
// A row of the log keeps its change as the server wrote it, in the stored
// words ("zapnute: false -> true; …"); the card shows each part of it in the
// interface's language: the field's name, its old and its new value. A part
// of another form is shown as it is stored.
const VYNECHANE = / … \(vynechanych dalsich (\d+) znakov\)$/;
function zmenyAuditu(co, detail) {
  let text = String(detail ?? "");
  const m = VYNECHANE.exec(text);
  if (m) text = text.slice(0, m.index);
  const casti = text.split("; ").map((c) => zmenaAuditu(co, c));
  if (m) casti.push(tt("audit.vynechane", m[1]));
  return casti;
}
// Who made a change without a login is stored in the server's words too.
function ktoAuditu(kto) {
  const m = /^bez prihlásenia \((.*)\)$/.exec(String(kto ?? ""));
  return m ? tt("audit.bez_prihlasenia", m[1]) : kto;
}
const anoNie = (x) => (x === "true" ? tt("obec.ano") : x === "false" ? tt("obec.nie") : x);
const cislicAuditu = (x) => (x === "0" ? tt("sukromie.vypnute") : tt("sukromie.cislic", x));
const linkyAuditu = (x) => x.split(" ").filter(Boolean).join(", ") || "—";
const cisloAuditu = (x) => (/^\d+(\.\d+)?$/.test(x) ? ukazCislo(Number(x), 0) : x);
function stupenAuditu(x) {
  if (x === "zrusena") return tt("audit.zrusena");
  let s = x;
  try { s = JSON.parse(x); } catch (e) { return x; }
  return ["", "diskretna", "skryta"].includes(s) ? tt("sukromie." + (s || "normalna")) : s;
}
function sposobAuditu(x) {
  if (x === "(predvolene)") return tt("predaj.sposob.predvolene");
  if (x === "ziadny") return tt("predaj.sposob.ziadny");
  let m = /^prirazka (\S+) % \+ (\S+)\/min, min (\S+)$/.exec(x);
  if (m) return tt("audit.sposob.prirazka", cisloAuditu(m[1]), cisloAuditu(m[2]), cisloAuditu(m[3]));
  m = /^cennik (.*), min (\S+)$/.exec(x);
  return m ? tt("audit.sposob.cennik", m[1], cisloAuditu(m[2])) : x;
}
// Per kind of row: a part's form, the field's name and how its values read.
const ZMENY_AUDITU = {
  sukromie: [[/^maskovat_cislic: (\d+) -> (\d+)$/, () => tt("sukromie.maskovat"), cislicAuditu],
    [/^maskovat_vsetkym: (true|false) -> (true|false)$/, () => tt("sukromie.vsetkym"), anoNie],
    [/^linky_pomoci: \[(.*)\] -> \[(.*)\]$/, () => tt("sukromie.linky_pomoci"), linkyAuditu]],
  klapky: [[/^klapka (.+): sukromie ("(?:[^"\\]|\\.)*") -> ("(?:[^"\\]|\\.)*"|zrusena)$/, (m) => tt("audit.klapky.sukromie", m[1]), stupenAuditu, 2]],
  predaj: [[/^zapnute: (true|false) -> (true|false)$/, () => tt("predaj.nadpis"), anoNie],
    [/^predvolene: (.+?) -> (.+)$/, () => tt("audit.predaj.predvolene"), sposobAuditu],
    [/^(.+?): (.+?) -> (.+)$/, (m) => tt("audit.predaj.oddelenie", m[1]), sposobAuditu, 2]],
};
const VETY_AUDITU = [
  [/^tiesnove_potvrdene: ustredna (.*) \(blokovanie klapiek\)$/, "audit.bezpecnost.tiesnove_potvrdene"],
  [/^klapka (\S+) zablokovana \(pravidlo (\S+), incident (\d+)\): odchadzajuce hovory vypnute na ustredni$/, "audit.blok.zablokovana"],
  [/^klapka (\S+) odblokovana rucne \(incident (\d+)\): odchadzajuce hovory znova zapnute na ustredni$/, "audit.blok.odblokovana"],
  [/^strop blokovani: incident (\d+) \((\S+)\) chcel zablokovat klapky (\S+), aktivnych (\d+), strop (\d+) - NEZABLOKOVANE, eskalacia e-mailom$/,
    "audit.blok.strop"],
  // The cause is the PBX's own text and stays as it came.
  [/^klapku (\S+) sa nepodarilo zablokovat \(incident (\d+)\): (.*) - eskalacia e-mailom, dalsi pokus pri dalsom cykle$/, "audit.blok.zlyhanie"],
];
function zmenaAuditu(co, cast) {
  for (const [vzor, pole, hodnota, od = 1] of ZMENY_AUDITU[co] || []) {
    const m = vzor.exec(cast);
    if (m) return pole(m) + ": " + hodnota(m[od]) + " → " + hodnota(m[od + 1]);
  }
  if (co === "bezpecnost") {
    for (const [vzor, kluc] of VETY_AUDITU) {
      const m = vzor.exec(cast);
      if (m) return tt(kluc, ...m.slice(1));
    }
  }
  return cast;
}
async function ulozSukromie() {
  try {
    await posli("/api/sukromie", { maskovat_cislic: Number($("s-cislic").value), maskovat_vsetkym: $("s-vsetkym").checked,
      linky_pomoci: $("s-linky").value.split(",").map((x) => x.trim()).filter((x) => x) });
    tx($("s-stav"), "sukromie.ulozene");
    await nacitajSukromie();
  } catch (e) { chyba(e); }
}
const sposoby = ["prirazka", "cennik", "ziadny"];
function riadokPredaja(nazov, sposob, sPredvolenym) {
  sposob = sposob || {};
  const vyber = h("select", { class: "d-sposob" }, sPredvolenym ? h("option", { value: "default" }, tt("predaj.sposob.predvolene")) : null,
    sposoby.map((x) => h("option", { value: x }, tt("predaj.sposob." + x))));
  vyber.value = sPredvolenym && !sposob.sposob ? "default" : sposob.sposob || "ziadny";
  const cennik = h("select", { class: "d-cennik" }, h("option", { value: "" }, "—"), ((S.predaj && S.predaj.cenniky) || []).map((c) => h("option", { value: c }, c)));
  if (sposob.cennik && ![...cennik.options].some((o) => o.value === sposob.cennik)) cennik.append(h("option", { value: sposob.cennik }, sposob.cennik));
  cennik.value = sposob.cennik || "";
  const riadok = h("tr", { class: "d-riadok", "data-skupina": nazov === null ? "" : nazov, "data-predvolene": nazov === null ? "1" : "0" },
    td(nazov === null ? T("predaj.predvolene") : nazov), td(vyber),
    td(poleCisla("d-percent", sposob.percent || 0)), td(poleCisla("d-minuta", sposob.za_minutu || 0, { desatinne: 4, najmenej: 2 })), td(cennik),
    td(poleCisla("d-minimum", sposob.minimum || 0, { desatinne: 4, najmenej: 2 })));
  const prepni = () => {
    const v = vyber.value;
    riadok.querySelector(".d-percent").disabled = riadok.querySelector(".d-minuta").disabled = v !== "prirazka";
    cennik.disabled = v !== "cennik";
    riadok.querySelector(".d-minimum").disabled = v === "default";
  };
  vyber.addEventListener("change", prepni);
  prepni();
  return riadok;
}
async function nacitajPredaj() {
  let d;
  try { d = await nacitaj("/api/predaj"); } catch (e) { $("d-karta").hidden = true; return; }
  S.predaj = d;
  $("d-karta").hidden = false;
  const n = d.nastavenie || {};
  $("d-zapnute").checked = !!n.zapnute;
  $("d-tabulka").tHead.replaceChildren(h("tr", {}, thT("predaj.oddelenia"), thT("predaj.sposob"), thT("predaj.percent"), thT("predaj.za_minutu_mena", "", S.mena), thT("predaj.cennik"), thT("predaj.minimum_mena", "", S.mena)));
  const predvolene = n.predvolene && n.predvolene.sposob ? n.predvolene : { sposob: "prirazka", percent: 20 };
  const riadky = [riadokPredaja(null, predvolene, false)];
  for (const o of d.oddelenia || []) riadky.push(riadokPredaja(o, (n.skupiny || {})[o], true));
  $("d-tabulka").tBodies[0].replaceChildren(...riadky);
  $("d-ziadne").hidden = (d.oddelenia || []).length > 0;
}
async function ulozPredaj() {
  const sposob = (r) => {
    const v = r.querySelector(".d-sposob").value;
    return { sposob: v, percent: v === "prirazka" ? cisloPola(r.querySelector(".d-percent")) : 0,
      za_minutu: v === "prirazka" ? cisloPola(r.querySelector(".d-minuta")) : 0,
      cennik: v === "cennik" ? r.querySelector(".d-cennik").value : "", minimum: v === "default" ? 0 : cisloPola(r.querySelector(".d-minimum")) };
  };
  if (!cislaPoliPlatne($("d-tabulka"))) return;
  const telo = { zapnute: $("d-zapnute").checked, predvolene: null, skupiny: {} };
  for (const r of document.querySelectorAll(".d-riadok")) {
    if (r.dataset.predvolene === "1") telo.predvolene = sposob(r);
    else if (r.querySelector(".d-sposob").value !== "default") telo.skupiny[r.dataset.skupina] = sposob(r);
  }
  try {
    await posli("/api/predaj", telo);
    $("d-stav").textContent = "✓";
    await nacitajInfo();
  } catch (e) { chyba(e); }
}

