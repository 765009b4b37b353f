// ---- start ----
async function zmenJazyk(kod) {
  try { await odpovedAleboChyba(await fetch(adresa("/api/jazyk", { l: kod }), { method: "POST" })); } catch (e) { chyba(e); }
  await nacitajJazyk();
  await nacitajInfo();
  if (S.tab === "porovnanie") { $("c-karty").replaceChildren(); }
  await zobrazKartu(S.tab);
}
async function obnov() {
  await nacitajInfo();
  if (S.tab !== "klapky") await nacitajKartu(S.tab, true);
  S.obnov = (S.obnov || 0) + 1;
  document.body.dataset.obnovene = String(S.obnov);
}
function napoj() {
  for (const b of document.querySelectorAll("nav button")) b.addEventListener("click", () => zobrazKartu(b.dataset.tab));
  $("jazyk").addEventListener("change", (e) => zmenJazyk(e.target.value));
  $("b-fraud").addEventListener("click", () => zobrazKartu("bezpecnost"));
  $("sprava-zavriet").addEventListener("click", () => { $("sprava").hidden = true; });
  const znova = () => { S.offset = 0; S.vybrate.clear(); nacitajKartu(S.tab, S.tab === "porovnanie"); };
  $("f-zobrazit").addEventListener("click", znova);
  $("f-zmazane").addEventListener("change", znova);
  // A comparison already shown follows every change of the filter.
  $("filter").addEventListener("change", (e) => { if (e.target.id !== "f-zmazane" && S.tab === "porovnanie" && S.porovnanie) porovnaj(true); });
  $("f-export").addEventListener("click", () => { window.location.href = adresa("/api/export.csv", filter()); });
  $("p-spat").addEventListener("click", () => { S.offset = Math.max(0, S.offset - S.strana); nacitajHovory().catch(chyba); });
  $("p-dalej").addEventListener("click", () => { if (S.offset + S.strana < S.total) { S.offset += S.strana; nacitajHovory().catch(chyba); } });
  for (const b of document.querySelectorAll("[data-akcia]")) b.addEventListener("click", () => akcia(b.dataset.akcia));
  $("r-zostava").addEventListener("click", () => window.open(adresa("/zostava", filter()), "_blank"));
  $("c-porovnat").addEventListener("click", () => porovnaj(false));
  $("c-export").addEventListener("click", () => { if (S.porovnanie) stiahni("porovnanie-" + S.porovnanie.od + "-" + S.porovnanie.do + ".csv", csvPorovnania(S.porovnanie)); });
  $("c-tlac").addEventListener("click", () => window.print());
  $("k-pridat").addEventListener("click", pridajKlapku);
  $("k-ulozit").addEventListener("click", ulozKlapky);
  $("k-zahodit").addEventListener("click", () => nacitajKlapky().catch(chyba));
  $("s-ulozit").addEventListener("click", ulozSukromie);
  $("d-ulozit").addEventListener("click", ulozPredaj);
  $("b-ulozit").addEventListener("click", () => ulozBezpecnost(false));
  $("b-predvolene").addEventListener("click", () => ulozBezpecnost(true));
}
async function start() {
  napoj();
  const dnes = new Date();
  $("f-od").value = miestnyDen(new Date(dnes.getFullYear(), dnes.getMonth(), 1));
  $("f-do").value = miestnyDen(dnes);
  const q = new URLSearchParams(window.location.search);
  const den = /^\d{4}-\d{2}-\d{2}$/;
  if (den.test(q.get("from") || "")) $("f-od").value = q.get("from");
  if (den.test(q.get("to") || "")) $("f-do").value = q.get("to");
  S.filterPredvoleny = !q.get("from") && !q.get("to");
  for (const id of ["f-od", "f-do"]) $(id).addEventListener("change", () => { S.filterPredvoleny = false; });
  if (["in", "out", "internal"].includes(q.get("dir"))) $("f-smer").value = q.get("dir");
  if (q.get("ext")) S.cakajuciExt = q.get("ext");
  const fragmenty = { "#bezpecnost": "bezpecnost", "#rozuctovanie": "rozuctovanie", "#prehlad": "prehlad", "#klapky": "klapky", "#hovory": "hovory" };
  const karta = fragmenty[window.location.hash] || "hovory";
  await nacitajJazyk();
  await nacitajInfo();
  if (S.cakajuciExt !== null) { naplnZoznam($("f-ext"), []); S.cakajuciExt = null; }
  await zobrazKartu(karta);
  document.body.dataset.nacitane = "1";
  setInterval(() => { obnov().catch(chyba); }, 20000);
}
start();
