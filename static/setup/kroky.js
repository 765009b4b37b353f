// ---- step 3: trunks ----
// A period with more calls than one read takes: the counts are of its newest calls.
function vzorkaDetekcie() {
  if (!S.detekcia || !S.detekcia.vzorka) return null;
  const p = P("setup.linky_vzorka", "upozornenie", S.detekcia.hovorov);
  p.id = "vzorka";
  return p;
}
async function krok3() {
  karta(h("h2", null, T("setup.linky_hladam")), P("setup.linky_hladam_popis", "tlmene"));
  let d;
  try {
    d = await posli("/api/setup/detekcia", teloSpojenia());
  } catch (e) {
    S.detekcia = null;
    karta(h("h2", null, T("setup.linky_nadpis")), P("setup.linky_zlyhalo", "chyba"), h("p", { class: "chyba" }, e.message),
      h("div", { class: "lista" }, tlacidlo("obec.spat", () => chod(2)), tlacidlo("obec.preskocit", () => chod(4), false, { id: "preskocit" })));
    hotovyKrok(3);
    return;
  }
  S.detekcia = { linky: Array.isArray(d.linky) ? d.linky : [], klapky: Array.isArray(d.klapky) ? d.klapky : [],
    vzorka: d.vzorka === true, hovorov: d.hovorov ?? 0 };
  // Trunks stored but not seen now stay listed, with no calls, so that
  // continuing does not drop their settings.
  const linky = S.detekcia.linky.map((l) => ({ nazov: String(l.nazov ?? ""), pocet: l.pocet ?? 0 }));
  for (const nazov of Object.keys(S.ulozeneLinky)) if (!linky.some((l) => l.nazov === nazov)) linky.push({ nazov, pocet: 0 });
  S.zoznamLiniek = linky;
  const telo = linky.map((l) => {
    const v = S.linkyVstup[l.nazov] || (S.linkyVstup[l.nazov] = Object.assign({ operator: "", monthly_fee: "", free_minutes: "" }, S.ulozeneLinky[l.nazov] || {}));
    return h("tr", { "data-linka": l.nazov }, h("td", null, l.nazov), h("td", { class: "c" }, String(l.pocet)),
      h("td", null, vstup(v, "operator", "text", { placeholder: tt("setup.linky_operator_priklad"), "data-pole": "operator" })),
      h("td", null, poleSumy(v, "monthly_fee", { "data-pole": "monthly_fee" })),
      h("td", null, vstup(v, "free_minutes", "number", { step: "1", min: 0, "data-pole": "free_minutes" })));
  });
  const obsah = linky.length ? [P("setup.linky_popis", "tlmene", st.mena),
    h("table", { id: "linky" }, h("thead", null, h("tr", null, h("th", null, T("hlavicka.linka")), h("th", { class: "c" }, T("suhrn.hovorov")),
      h("th", null, T("hlavicka.operator")), h("th", null, T("setup.linky_pausal")), h("th", null, T("setup.linky_volne")))), h("tbody", null, telo)),
    P("setup.linky_poznamka", "poznamka")] : [P("setup.linky_ziadne", "poznamka")];
  karta(h("h2", null, T("setup.linky_nadpis")), vzorkaDetekcie(), ...obsah,
    h("div", { class: "lista" }, tlacidlo("obec.spat", () => chod(2)), tlacidlo("obec.pokracovat", () => {
      if (!cislaPoliPlatne($("karta"))) return;
      const trunks = {};
      for (const l of linky) {
        const v = S.linkyVstup[l.nazov];
        // A trunk's own price list is not edited here and stays as stored.
        trunks[l.nazov] = { operator: orez(v.operator), pricelist: (S.ulozeneLinky[l.nazov] || {}).pricelist || "",
          monthly_fee: cisloAlebo(v.monthly_fee, 0), free_minutes: Math.trunc(cisloAlebo(v.free_minutes, 0)) };
      }
      st.trunks = trunks;
      chod(4);
    }, true, { id: "dalej" })));
  hotovyKrok(3);
}

// ---- step 4: extension names ----
function krok4() {
  const klapky = S.detekcia ? S.detekcia.klapky.map((k) => ({ ext: String(k.nazov ?? ""), pocet: k.pocet ?? 0, meno: String(k.meno ?? "") })) : [];
  const riadky = klapky.map((k) => {
    if (!(k.ext in S.menaVstup)) S.menaVstup[k.ext] = k.ext in S.ulozeneMena ? S.ulozeneMena[k.ext] : k.meno;
    const o = { meno: S.menaVstup[k.ext] };
    const el = vstup(o, "meno", "text", { placeholder: tt("setup.klapky_meno_priklad"), zmena: () => { S.menaVstup[k.ext] = o.meno; } });
    return h("tr", { "data-klapka": k.ext }, h("td", null, k.ext), h("td", { class: "c" }, String(k.pocet)), h("td", null, el));
  });
  const obsah = klapky.length ? [P("setup.klapky_popis", "tlmene"),
    h("table", { id: "klapky" }, h("thead", null, h("tr", null, h("th", null, T("hlavicka.klapka")), h("th", { class: "c" }, T("suhrn.hovorov")),
      h("th", null, T("hlavicka.meno")))), h("tbody", null, riadky))] : [P("setup.klapky_ziadne", "poznamka")];
  karta(h("h2", null, T("setup.klapky_nadpis")), vzorkaDetekcie(), ...obsah,
    h("div", { class: "lista" }, tlacidlo("obec.spat", () => chod(3)), tlacidlo("obec.pokracovat", () => {
      st.klapky = klapky.map((k) => ({ ext: k.ext, name: orez(S.menaVstup[k.ext]) }));
      chod(5);
    }, true, { id: "dalej" })));
  hotovyKrok(4);
}

// ---- step 5: e-mail ----
function zabezpecenieVolby(v) {
  v = String(v || "").toLowerCase();
  if (v === "ssl" || v === "smtps" || v === "implicit") return "implicit";
  if (v === "none" || v === "ziadne") return "ziadne";
  return "starttls";
}
const PORT_POSTY = { starttls: 587, implicit: 465, ziadne: 25 };
function krok5() {
  const p = st.posta;
  const vysledok = h("div", { id: "vysledok" });
  const hesloPole = heslo(p, "password", { id: "posta-heslo" }, true);
  const hesloEl = hesloPole.querySelector("input");
  const obnovHeslo = () => {
    const ponechat = st.hesloUlozene && postaRovnaka();
    hesloEl.placeholder = ponechat ? tt("setup.posta_heslo_ulozene") : "";
    hesloEl.required = st.hesloUlozene && !ponechat;
  };
  const port = vstup(p, "port", "number", { min: 1, max: 65535, id: "posta-port", zmena: obnovHeslo });
  const zab = volba([["starttls", tt("setup.posta_starttls")], ["implicit", tt("setup.posta_ssl")], ["ziadne", tt("setup.posta_ziadne")]],
    p.zabezpecenie, (v) => { p.zabezpecenie = v; p.port = PORT_POSTY[v]; port.value = String(p.port); obnovHeslo(); });
  zab.id = "posta-zabezpecenie";
  const prijemca = { v: st.bezpecnost_email };
  const prijemcaEl = vstup(prijemca, "v", "email", { id: "posta-prijemca", zmena: () => { st.bezpecnost_email = prijemca.v; } });
  const skontroluj = () => {
    if (!orez(p.host) || !orez(st.bezpecnost_email)) return "sprievodca.posta_vyplnte";
    // Without a login name there is nothing to take the sender from.
    if (!orez(p.user) && !orez(p.from)) return "sprievodca.posta_odosielatel";
    return postaHesloChyba();
  };
  const ukazChybu = (kluc) => vysledok.replaceChildren(h("div", { class: "chyba" }, T(kluc)));
  const test = tlacidlo("setup.posta_test", async () => {
    const chyba = skontroluj();
    if (chyba) return ukazChybu(chyba);
    vysledok.replaceChildren(P("setup.posta_testujem", "tlmene"));
    test.disabled = true;
    try {
      await posli("/api/setup/test-posta", { smtp: smtpTelo(), prijemca: orez(st.bezpecnost_email) });
      vysledok.replaceChildren(h("div", { class: "ok" }, T("setup.posta_test_ok", orez(st.bezpecnost_email))));
    } catch (e) {
      vysledok.replaceChildren(chybaBox(e.message));
    }
    test.disabled = false;
  }, false, { id: "posta-test" });
  obnovHeslo();
  karta(h("h2", null, T("setup.posta_nadpis")), P("setup.posta_popis", "tlmene"),
    pole("setup.posta_server", vstup(p, "host", "text", { id: "posta-server", zmena: obnovHeslo })),
    pole("setup.posta_zabezpecenie", zab), pole("setup.port", port),
    pole("setup.posta_meno", vstup(p, "user", "text", { id: "posta-meno", autocomplete: "off", zmena: obnovHeslo })),
    pole("setup.heslo", hesloPole),
    pole("setup.posta_odosielatel", vstup(p, "from", "text", { id: "posta-odosielatel" }), "setup.posta_odosielatel_popis"),
    pole("setup.posta_prijemca", prijemcaEl, "setup.posta_prijemca_popis"),
    vysledok,
    h("div", { class: "lista" },
      S.lenPosta ? null : tlacidlo("obec.spat", () => chod(4)),
      test,
      tlacidlo("setup.posta_preskocit", () => { st.posta_preskocena = true; chod(6); }, false, { id: "preskocit" }),
      tlacidlo("obec.pokracovat", () => {
        const chyba = skontroluj();
        if (chyba) return ukazChybu(chyba);
        st.posta_preskocena = false;
        chod(6);
      }, true, { id: "dalej" })),
    P("setup.posta_preskocit_popis", "tlmene"));
  hotovyKrok(5);
}
function smtpTelo() {
  const p = st.posta;
  return { host: orez(p.host), port: cisloAlebo(p.port, 0), user: p.user || "", password: p.password || "", from: orez(p.from),
    zabezpecenie: p.zabezpecenie, insecure_tls: !!p.insecure_tls };
}

// ---- step 6: finish ----
const DPH = { sk: 23, cs: 21, pl: 23, hu: 27, de: 19 };
function dph() { return S.dph !== null ? S.dph : st.vat_rate !== null ? st.vat_rate : (DPH[st.jazyk] ?? 23); }
function adresaUstredne() {
  const k = st.pbx_type;
  if (jeSMDR(k)) return orez(st.smdr.host);
  if (jeCDR(k)) return orez(st.threecx_cdr.host) || (st.threecx_cdr.povolene_ip || []).join(", ");
  if (jeAPI3CX(k)) return orez(st.threecx.url);
  if (k === "yeastar") return orez(st.yeastar.host);
  if (k === "grandstream" || k === "ucm") return orez(st.grandstream.host);
  return orez(st.freepbx.host);
}
function krok6() {
  const mesiace = [[1, tt("setup.mesiac_1")], [3, tt("setup.mesiacov_3")], [6, tt("setup.mesiacov_6")], [12, tt("setup.mesiacov_12")]];
  const dni = [1, 15, 16, 20].map((d) => [d, tt("setup.obdobie_den", d)]);
  const retencia = [[0, tt("setup.retencia_nemazat")], [12, tt("setup.mesiacov_12")], [24, tt("setup.mesiacov_24")], [36, tt("setup.mesiacov_36")]];
  const vyber = (id, moznosti, kluc) => { const v = volba(moznosti, st[kluc], (x) => { st[kluc] = x; }); v.id = id; return v; };
  const dphEl = poleSumy(S, "dph", { id: "dph" }, dph());
  const auto = h("input", { type: "checkbox", id: "autostart" });
  auto.checked = !!st.autostart;
  auto.addEventListener("change", () => { st.autostart = auto.checked; });
  const zrusit = h("input", { type: "checkbox", id: "admin-heslo-zrusit" });
  zrusit.checked = !!st.admin_pass_zrusit;
  zrusit.addEventListener("change", () => { st.admin_pass_zrusit = zrusit.checked; });
  const linky = st.trunks || S.ulozeneLinky;
  const nazvy = Object.keys(linky);
  const sOperatorom = nazvy.filter((n) => orez(linky[n].operator)).length;
  const pomenovane = st.klapky.length ? st.klapky.filter((k) => k.name).length : Object.values(S.ulozeneMena).filter(Boolean).length;
  const posta = st.posta_preskocena ? null : orez(st.posta.host) + " → " + orez(st.bezpecnost_email);
  const suhrn = h("table", { class: "suhrn", id: "suhrn" }, h("tbody", null,
    h("tr", null, h("td", null, T("setup.suhrn_ustredna")), h("td", null, adresaUstredne())),
    h("tr", null, h("td", null, T("setup.suhrn_linky")), h("td", null, T("setup.suhrn_linky_z", sOperatorom, nazvy.length))),
    h("tr", null, h("td", null, T("setup.suhrn_klapky")), h("td", null, String(pomenovane))),
    h("tr", null, h("td", null, T("setup.suhrn_posta")), h("td", null, posta === null ? T("setup.suhrn_posta_preskocene") : posta))));
  const vysledok = h("div", { id: "vysledok" });
  const dokoncit = tlacidlo("setup.dokoncit", async () => {
    if (!cislaPoliPlatne($("karta"))) return;
    if (st.admin_pass && [...st.admin_pass].length < 8) {
      vysledok.replaceChildren(h("div", { class: "chyba" }, T("sprievodca.heslo_kratke")));
      return;
    }
    dokoncit.disabled = true;
    vysledok.replaceChildren(P("setup.ukladam", "tlmene"));
    try {
      const v = await posli("/api/setup/ulozit", teloUlozenia());
      hotovo(v);
    } catch (e) {
      dokoncit.disabled = false;
      vysledok.replaceChildren(chybaBox(e.message, "setup.pokracovat_aj_tak_popis"));
    }
  }, true, { id: "dokoncit" });
  karta(h("h2", null, T("setup.posledne_nadpis")), P("setup.posledne_popis", "tlmene"),
    pole("setup.mena", vyber("mena", ["EUR", "CZK", "PLN", "HUF", "USD"].map((m) => [m, m]), "mena")),
    pole("setup.historia", vyber("historia", mesiace, "import_months")),
    pole("setup.najdlhsia_klapka", vyber("dlzka-klapky", [2, 3, 4, 5, 6].map((n) => [n, String(n)]), "ext_max_len")),
    pole("setup.dph", dphEl),
    pole("setup.ceny_su", vyber("s-dph", [[false, tt("setup.bez_dph")], [true, tt("setup.s_dph")]], "prices_with_vat")),
    pole("setup.obdobie", vyber("obdobie", dni, "billing_start_day"), "setup.obdobie_poznamka"),
    pole("setup.prihlasovacie_meno", vstup(st, "admin_user", "text", { id: "admin-meno", autocomplete: "username" })),
    pole("setup.heslo_programu", heslo(st, "admin_pass", { id: "admin-heslo", placeholder: tt("setup.heslo_bez") }, true), "setup.heslo_poznamka"),
    S.stav && S.stav.heslo_webu === true ? h("label", { class: "riadok" }, zrusit, T("setup.heslo_zrusit")) : null,
    pole("setup.retencia", vyber("retencia", retencia, "retention_months"), "setup.retencia_poznamka"),
    h("label", { class: "riadok" }, auto, T("setup.autostart")), P("setup.autostart_poznamka", "tlmene"),
    suhrn, vysledok,
    h("div", { class: "lista" }, tlacidlo("obec.spat", () => chod(5)), dokoncit));
  hotovyKrok(6);
}
function teloUlozenia() {
  const b = teloSpojenia();
  delete b.mesiace;
  if (st.trunks !== null) b.trunks = st.trunks;
  if (st.klapky.length) b.klapky = st.klapky;
  Object.assign(b, { mena: st.mena, jazyk: st.jazyk, import_months: st.import_months, ext_max_len: st.ext_max_len,
    admin_user: orez(st.admin_user) });
  if (st.admin_pass) b.admin_pass = st.admin_pass;
  else if (st.admin_pass_zrusit) b.admin_pass_zrusit = true;
  // A skipped mail step sends nothing of the mail, so the stored settings stay.
  if (!st.posta_preskocena) {
    b.smtp = smtpTelo();
    b.bezpecnost_email = orez(st.bezpecnost_email);
  }
  Object.assign(b, { retention_months: Number(st.retention_months), vat_rate: dph(), prices_with_vat: !!st.prices_with_vat,
    billing_start_day: Number(st.billing_start_day), autostart: !!st.autostart });
  return b;
}
// Which calls the saved settings leave unpriced: the default list the next
// start reads could not be read.
function bezCeny(c) {
  if (!c || !c.predvoleny) return null;
  const vlastne = (c.linky_s_cennikom || []).join(", ");
  const p = h("p", { class: "chyba", id: "bez-ceny" }, h("b", {}, T("cennik.bez_ceny")), " ");
  p.append(T(vlastne ? "cennik.predvoleny_okrem" : "cennik.predvoleny_vsetky", c.predvoleny, vlastne), " ", T("cennik.oprava"));
  return p;
}
function hotovo(v) {
  S.hotove.add(6);
  S.krok = 7;
  const restart = v.restart_potrebny === true;
  karta(h("div", { class: "ok" }, P("setup.hotovo")), P("setup.hotovo_popis"), restart ? P("setup.hotovo_restart", "upozornenie") : null,
    v.autostart_chyba ? h("p", { class: "chyba" }, v.autostart_chyba) : null,
    bezCeny(v.cenniky),
    P("setup.hotovo_prepnutie", "tlmene"),
    h("div", { class: "lista" }, tlacidlo("setup.otvorit_prehlad", () => { location.href = "/"; }, true, { id: "prehlad" })));
  // A card with something to read stays longer before the main page.
  const citat = restart || !!(v.cenniky && v.cenniky.predvoleny);
  setTimeout(() => { location.href = "/"; }, citat ? 20000 : 6000);
  document.body.dataset.hotovo = restart ? "restart" : "1";
}

