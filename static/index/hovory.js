// ---- calls ----
async function nacitajHovory() {
  const p = Object.assign(filter(), { limit: String(S.strana), offset: String(S.offset) });
  const d = await nacitaj("/api/calls", p);
  S.total = d.total || 0;
  const hovory = d.calls || [];
  const predaj = predajZapnuty();
  const hlava = h("tr", {}, h("th", {}, h("input", { type: "checkbox", id: "h-vsetky", title: tt("akcie.oznacenych", ""), onchange: (e) => {
    for (const c of document.querySelectorAll("#hovory tbody input[data-id]")) { c.checked = e.target.checked; vyber(Number(c.dataset.id), c.checked); }
  } })), thT("hlavicka.datum"), thT("hlavicka.klapka"), thT("hlavicka.cislo"), thT("hlavicka.smer"), thT("hlavicka.linka"),
  thT("hlavicka.destinacia"), thT("hlavicka.operator"), thT("hlavicka.trvanie", "c"), thT("hlavicka.stav"), thT("hlavicka.cena", "c"),
  predaj ? thT("hlavicka.uctovane_mena", "c", S.mena) : null);
  $("hovory").tHead.replaceChildren(hlava);
  const telo = $("hovory").tBodies[0];
  telo.replaceChildren();
  let sek = 0, spolu = 0;
  for (const c of hovory) {
    sek += c.billsec || 0; spolu += c.cost || 0;
    const zoskupeny = (c.zaznamov || 0) > 1;
    const klapka = h("td", {}, h("b", {}, c.ext || ""), c.ext_name ? " " + c.ext_name : "",
      c.sukromny ? h("span", { class: "odznak" }, T("hlavicka.sukromny")) : null,
      c.zmazany ? h("span", { class: "odznak zmazany" }, T("filter.zmazane")) : null,
      zoskupeny ? h("button", { class: "rozbalit", title: tt("hovory.rozbalit"), "data-linked": c.linked_id, onclick: (e) => rozbal(e.currentTarget, c, predaj) }, "▸ " + c.zaznamov) : null);
    const stav = h("td", { class: c.status === "ANSWERED" ? "" : "stav-ine" }, T("stav." + (c.status || "")));
    const riadok = h("tr", { "data-id": c.id },
      h("td", {}, h("input", { type: "checkbox", "data-id": c.id, checked: S.vybrate.has(c.id), onchange: (e) => vyber(c.id, e.target.checked) })),
      td(datumCas(c.start)), klapka, td(c.direction === "in" ? c.src : c.dst), td(T("smer1." + (c.direction || ""))), td(c.trunk),
      td(c.dst_name), td(c.operator), td(trvanie(c.billsec), "c"), stav, td(c.cost ? cena(c.cost) : "—", "c"),
      predaj ? td(c.predaj ? cena(c.predaj) : "—", "c") : null);
    telo.append(riadok);
  }
  if (!hovory.length) telo.append(h("tr", {}, h("td", { colspan: predaj ? 12 : 11 }, T("hovory.ziadne"))));
  const sucet = $("h-sucet");
  sucet.replaceChildren($("f-zmazane").checked ? h("span", {}, T("akcie.zmazane_info"), " ") : "",
    T("hovory.sucet", S.total, hodinyMinuty(sek), suma(spolu)));
  const od = S.total ? S.offset + 1 : 0;
  $("p-rozsah").textContent = od + "–" + (S.offset + hovory.length) + " / " + S.total;
  $("p-spat").disabled = S.offset <= 0;
  $("p-dalej").disabled = S.offset + S.strana >= S.total;
  $("a-obnovit").hidden = !$("f-zmazane").checked;
  obnovAkcie();
}
function vyber(id, zapnute) { if (zapnute) S.vybrate.add(id); else S.vybrate.delete(id); obnovAkcie(); }
function obnovAkcie() {
  $("akcie").hidden = S.vybrate.size === 0;
  tx($("a-pocet"), "akcie.oznacenych", S.vybrate.size);
  tx($("a-vsetko-text"), "akcie.cely_vyber", S.total);
}
async function rozbal(tlacidlo, c, predaj) {
  const riadok = tlacidlo.closest("tr");
  const dalsi = riadok.nextElementSibling;
  if (dalsi && dalsi.classList.contains("pod")) { dalsi.remove(); tlacidlo.textContent = "▸ " + c.zaznamov; return; }
  let d;
  try { d = await nacitaj("/api/hovor", { linked: c.linked_id }); } catch (e) { chyba(e); return; }
  const legy = d.zaznamy || [];
  const tab = h("table", { class: "legy" }, h("thead", {}, h("tr", {}, thT("hovory.cas"), thT("hlavicka.klapka"), thT("hovory.zvonenie_hovor", "c"),
    thT("hovory.hovorene", "c"), thT("hlavicka.stav"), thT("hlavicka.cena", "c"))),
  h("tbody", {}, legy.map((l) => h("tr", {}, td(datumCas(l.start)), td([h("b", {}, l.ext || ""), l.ext_name ? " " + l.ext_name : ""]),
    td(trvanie(l.duration), "c"), td(trvanie(l.billsec), "c"), td(T("stav." + (l.status || ""))), td(l.cost ? cena(l.cost) : "—", "c")))));
  riadok.after(h("tr", { class: "pod" }, h("td", { colspan: predaj ? 12 : 11 }, h("div", { class: "tlmene" }, T("hovory.zaznamy_ustredne")), tab)));
  tlacidlo.textContent = "▾ " + c.zaznamov;
}
async function akcia(nazov) {
  const vsetko = $("a-vsetko").checked;
  const pocet = vsetko ? S.total : S.vybrate.size;
  if (nazov === "zmazat" && !window.confirm(tt("akcie.potvrd_zmazat", pocet))) return;
  try {
    const d = await posli("/api/hovory/akcia", { akcia: nazov, ids: vsetko ? [] : [...S.vybrate], vsetko }, filter());
    S.vybrate.clear();
    $("a-vsetko").checked = false;
    sprava(tt("akcie.hotovo", d.pocet));
    await nacitajHovory();
  } catch (e) { chyba(e); }
}

