// ---- step 1: language ----
function krok1() {
  const moznosti = S.jazyky.map((j) => [j.kod, (j.nazov || j.kod) + (j.draft ? " ⚠" : "")]);
  const v = volba(moznosti, st.jazyk, async (kod) => {
    try { await nacitajTexty(kod); } catch (e) { $("karta").append(chybaBox(e.message)); return; }
    // The kinds' descriptions come in the chosen language.
    S.typy = null;
    krok1();
  });
  v.id = "jazyk";
  karta(h("h2", null, T("setup.jazyk_nadpis")), P("setup.jazyk_popis", "tlmene"), pole("obec.jazyk", v),
    S.draft ? P("obec.draft", "upozornenie") : null,
    h("div", { class: "lista" }, tlacidlo("obec.pokracovat", () => chod(2), true)));
  hotovyKrok(1);
}

// ---- step 2: PBX kind and connection ----
function jeSMDR(k) { return ["smdr", "panasonic", "alcatel", "avaya"].includes(k); }
function smdrPrihlasenie() { return st.smdr.profile === "panasonic-ns" && st.smdr.mode === "connect"; }
function jeCDR(k) { return k === "3cx-cdr" || k === "threecx-cdr"; }
function jeAPI3CX(k) { return k === "3cx" || k === "threecx"; }
// The card of the kind list that a kind belongs to.
function kartaTypu(k) {
  if (jeSMDR(k)) return "smdr";
  if (jeAPI3CX(k) || jeCDR(k)) return "3cx";
  if (k === "grandstream" || k === "ucm") return "grandstream";
  if (k === "yeastar") return "yeastar";
  return "freepbx";
}
function nastavTyp(kod) {
  if (kartaTypu(st.pbx_type) === kod) return;
  if (kod === "3cx") st.pbx_type = "3cx";
  else st.pbx_type = kod;
  predvolby(kod);
  S.test = null;
}
// The presets of a kind's form fill only what is still unset.
function predvolby(kod) {
  const nastav = (o, p) => { for (const [k, v] of Object.entries(p)) if (o[k] === undefined || o[k] === null) o[k] = v; };
  if (kod === "yeastar") nastav(st.yeastar, { host: "", port: 8088, client_id: "", client_secret: "", use_https: false, insecure_tls: true });
  if (kod === "grandstream") nastav(st.grandstream, { host: "", port: 8443, user: "cdrapi", password: "", insecure_tls: true });
  if (kod === "3cx") {
    nastav(st.threecx, { url: "", client_id: "", client_secret: "", insecure_tls: false });
    nastav(st.threecx_cdr, { rezim: "client", host: "", port: 5015, povolene_ip: [], polia: [], zona: "" });
  }
  if (kod === "smdr") nastav(st.smdr, { profile: "alcatel-oxo", mode: "listen", host: "", port: 0 });
}
async function krok2() {
  if (!S.typy) {
    try { S.typy = (await nacitaj("/api/setup/typy", { jazyk: st.jazyk })).typy || []; } catch (e) {
      karta(chybaBox(e.message), h("div", { class: "lista" }, tlacidlo("obec.spat", () => chod(1))));
      return;
    }
  }
  predvolby(kartaTypu(st.pbx_type));
  const zvoleny = kartaTypu(st.pbx_type);
  const typy = h("div", { class: "typy" }, S.typy.filter((x) => !x.skryty).map((x) => h("button", {
    class: "typ" + (x.kod === zvoleny ? " zvoleny" : ""), "data-typ": x.kod,
    onclick: () => { nastavTyp(x.kod); krok2(); },
  }, h("b", null, x.nazov, x.historia ? null : h("span", { class: "odznak" }, T("setup.typ_bez_historie"))),
  h("span", { class: "tlmene" }, x.popis))));
  const vysledok = h("div", { id: "vysledok" });
  const akcie = h("div", { class: "lista" });
  const kresliAkcie = () => {
    const tl = [tlacidlo("obec.spat", () => chod(1))];
    if (S.test && S.test.ok) tl.push(tlacidlo("obec.pokracovat", () => chod(3), true, { id: "dalej" }));
    else tl.push(tlacidlo("setup.otestovat", testuj, true, { id: "otestovat" }));
    if (S.test && !S.test.ok) tl.push(tlacidlo("setup.pokracovat_aj_tak", () => chod(3), false, { id: "aj-tak" }));
    akcie.replaceChildren(...tl);
  };
  // A change of the form asks for a new test.
  const zmena = () => {
    if (S.obnovTajne) S.obnovTajne();
    if (S.test) { S.test = null; vysledok.replaceChildren(); kresliAkcie(); }
  };
  async function testuj() {
    const chybaAdresy = !adresaZadana();
    const chybaTajne = tajomstvoChyba(st.pbx_type);
    if (chybaAdresy || chybaTajne) {
      vysledok.replaceChildren(h("div", { class: "chyba" }, T(chybaAdresy ? "setup.vyplnte_adresu" : chybaTajne)));
      return;
    }
    vysledok.replaceChildren(P("setup.skusam", "tlmene"));
    akcie.querySelectorAll("button").forEach((b) => { b.disabled = true; });
    try {
      const v = await posli("/api/setup/test", teloSpojenia());
      S.test = { ok: true };
      const box = h("div", { class: "ok" }, P(v.len_nasa_strana ? "setup.pocuvame_caka" : "setup.pripojenie_funguje"));
      if (!v.len_nasa_strana) box.append(P("setup.najdenych", null, v.hovorov ?? 0));
      if (v.najstarsi) box.append(P("setup.najstarsi", null, v.najstarsi));
      if (v.cas_ustredne) box.append(P("setup.cas_ustredne", null, v.cas_ustredne, v.cas_pocitaca || ""));
      if (v.varovanie) box.append(h("hr"), h("p", null, v.varovanie));
      vysledok.replaceChildren(box);
    } catch (e) {
      S.test = { ok: false };
      vysledok.replaceChildren(chybaBox(e.message, "setup.pokracovat_aj_tak_popis"));
    }
    kresliAkcie();
  }
  kresliAkcie();
  const formular = h("div", { id: "formular" });
  formular.addEventListener("input", zmena);
  formular.addEventListener("change", zmena);
  formular.append(...formularTypu(() => krok2()));
  karta(h("h2", null, T("setup.typ_nadpis")), P("setup.typ_popis", "tlmene"), h("div", { class: "pole" }, T("setup.typ_zoznam")), typy,
    P("setup.typ_nevidite", "tlmene"), h("hr"), formular, vysledok, akcie);
  hotovyKrok(2);
}
function adresaZadana() {
  const k = st.pbx_type;
  if (jeSMDR(k)) return true;
  if (jeCDR(k)) {
    const c = st.threecx_cdr;
    return c.rezim === "server" ? !!(orez(c.host) || (c.povolene_ip || []).length) : !!orez(c.host);
  }
  if (jeAPI3CX(k)) return !!orez(st.threecx.url);
  if (k === "yeastar") return !!orez(st.yeastar.host);
  if (k === "grandstream" || k === "ucm") return !!orez(st.grandstream.host);
  return !!orez(st.freepbx.host);
}
function certifikat(obj) {
  return pole("setup.certifikat", volba([[true, tt("setup.neoverovat")], [false, tt("setup.overovat")]], !!obj.insecure_tls,
    (v) => { obj.insecure_tls = v; }));
}
function zoznamCiarkou(obj, kluc) {
  const el = h("input", { type: "text" });
  el.value = (obj[kluc] || []).join(", ");
  el.addEventListener("input", () => { obj[kluc] = el.value.split(",").map(orez).filter(Boolean); });
  return el;
}
// The PBX address (with its example) and port of a form.
function adresaAPort(obj, priklad, zmena) {
  return [pole("setup.ip_ustredne", vstup(obj, "host", "text", { placeholder: priklad, id: "host", zmena })),
    pole("setup.port", vstup(obj, "port", "number", { min: 1, max: 65535, id: "port" }))];
}
function formularTypu(prekresli) {
  const k = st.pbx_type;
  S.obnovTajne = null;
  if (k === "yeastar") {
    const y = st.yeastar;
    return [h("h3", null, T("setup.yeastar_nadpis")), P("setup.yeastar_popis", "tlmene"),
      ...adresaAPort(y, "192.168.1.20"),
      pole("setup.client_id", vstup(y, "client_id", "text", { autocomplete: "off" })),
      poleTajomstva(k, "setup.client_secret"),
      pole("setup.spojenie", volba([[false, tt("setup.http_lan")], [true, tt("setup.https")]], !!y.use_https, (v) => { y.use_https = v; })),
      certifikat(y)];
  }
  if (k === "grandstream" || k === "ucm") {
    const g = st.grandstream;
    return [h("h3", null, T("setup.grandstream_nadpis")), P("setup.grandstream_popis", "tlmene"),
      ...adresaAPort(g, "192.168.1.30"),
      pole("setup.meno", vstup(g, "user", "text", { autocomplete: "off" })),
      poleTajomstva(k, "setup.heslo"),
      certifikat(g)];
  }
  if (jeAPI3CX(k) || jeCDR(k)) {
    const rezim = jeCDR(k) ? (orez(st.threecx_cdr.rezim).toLowerCase() === "server" ? "server" : "client") : "xapi";
    const prepinac = volba([["xapi", tt("setup.3cx_rezim_xapi")], ["client", tt("setup.3cx_rezim_cdr")], ["server", tt("setup.3cx_rezim_cdr_server")]],
      rezim, (v) => {
        if (v === "xapi") st.pbx_type = "3cx";
        else { st.pbx_type = "3cx-cdr"; st.threecx_cdr.rezim = v; }
        S.test = null;
        prekresli();
      });
    prepinac.id = "rezim-3cx";
    const casti = [h("h3", null, T("setup.3cx_nadpis")), P("setup.3cx_popis", "tlmene"), pole("setup.3cx_rezim", prepinac, "setup.3cx_rezim_popis")];
    if (rezim === "xapi") {
      const x = st.threecx;
      return casti.concat([pole("setup.adresa_3cx", vstup(x, "url", "text", { placeholder: "https://company.3cx.eu", id: "host" })),
        pole("setup.client_id", vstup(x, "client_id", "text", { autocomplete: "off" })),
        poleTajomstva(k, "setup.client_secret"),
        pole("setup.certifikat", volba([[false, tt("setup.overovat")], [true, tt("setup.neoverovat")]], !!x.insecure_tls, (v) => { x.insecure_tls = v; }))]);
    }
    const c = st.threecx_cdr;
    const zony = [["", tt("setup.3cx_cdr_zona_miestny")], ["UTC", tt("setup.3cx_cdr_zona_utc")]];
    const spolocne = [
      pole("setup.3cx_cdr_zona", volba(zony, c.zona ?? "", (v) => { c.zona = v; }), "setup.3cx_cdr_zona_popis"),
      pole("setup.3cx_cdr_polia", zoznamCiarkou(c, "polia"), "setup.3cx_cdr_polia_popis"),
      P("setup.3cx_cdr_poznamka", "poznamka")];
    if (rezim === "server") {
      return casti.concat([h("h3", null, T("setup.3cx_cdr_server_nadpis")), P("setup.3cx_cdr_server_popis", "tlmene"),
        P("setup.3cx_cdr_server_poziadavka", "upozornenie"),
        pole("setup.3cx_cdr_fqdn", vstup(c, "host", "text", { id: "host" }), "setup.3cx_cdr_fqdn_popis"),
        pole("setup.port", vstup(c, "port", "number", { min: 1, max: 65535, id: "port" })),
        pole("setup.3cx_cdr_povolene_ip", zoznamCiarkou(c, "povolene_ip"), "setup.3cx_cdr_povolene_ip_popis")], spolocne);
    }
    return casti.concat([h("h3", null, T("setup.3cx_cdr_nadpis")), P("setup.3cx_cdr_popis", "tlmene"),
      ...adresaAPort(c, "192.168.1.40")], spolocne);
  }
  if (jeSMDR(k)) {
    const s = st.smdr;
    const profily = [["alcatel-oxo", "Alcatel-Lucent OXO Connect"], ["panasonic-ns", "Panasonic KX-NS / KX-NSX"],
      ["avaya-ipoffice", "Avaya IP Office"], ["openscape", "Unify OpenScape Business"], ["custom", tt("setup.smdr_ina")]];
    // A Panasonic that is dialled asks for its SMDR user name and password.
    const prihlasenie = smdrPrihlasenie();
    const profil = volba(profily, s.profile, (v) => { s.profile = v; if (smdrPrihlasenie() !== prihlasenie) prekresli(); });
    profil.id = "smdr-profil";
    const kto = volba([["listen", tt("setup.smdr_listen")], ["connect", tt("setup.smdr_connect")]], s.mode || "listen",
      (v) => { s.mode = v; if (smdrPrihlasenie() !== prihlasenie) prekresli(); });
    kto.id = "smdr-kto";
    return [h("h3", null, T("setup.smdr_nadpis")), P("setup.smdr_upozornenie", "upozornenie"),
      pole("setup.smdr_typ", profil), pole("setup.smdr_kto", kto),
      pole("setup.port", vstup(s, "port", "number", { min: 0, max: 65535, id: "port" }), "setup.port_podla_typu"),
      pole("setup.smdr_host", vstup(s, "host", "text", { id: "host" })),
      ...(prihlasenie ? [pole("setup.meno", vstup(s, "user", "text", { autocomplete: "off", placeholder: "SMDR", id: "smdr-meno" })),
        poleTajomstva(k, "setup.heslo")] : []),
      P("setup.smdr_poznamka", "poznamka")];
  }
  const f = st.freepbx;
  // The sample account's password is a placeholder, never what was typed.
  const sql = h("pre", { id: "vzor-sql" });
  const prepisSQL = () => {
    const ucet = "'" + (orez(f.user) || "cdruser") + "'@'192.168.1.50'";
    sql.textContent = "CREATE USER " + ucet + " IDENTIFIED BY '********';\n" +
      "GRANT SELECT ON `" + (orez(f.database) || "asteriskcdrdb") + "`.* TO " + ucet + ";\n" + "FLUSH PRIVILEGES;";
  };
  prepisSQL();
  const casti = [h("h3", null, T("setup.freepbx_nadpis")), P("setup.freepbx_popis", "tlmene"),
    ...adresaAPort(f, "192.168.1.10", prepisSQL),
    pole("setup.meno_uctu", vstup(f, "user", "text", { autocomplete: "off", zmena: prepisSQL })),
    poleTajomstva(k, "setup.heslo"),
    pole("setup.databaza", vstup(f, "database", "text", { zmena: prepisSQL })),
    h("div", { class: "poznamka" }, P("setup.freepbx_ucet"), sql, P("setup.freepbx_siet"))];
  return casti;
}
// A section as the server reads it: numbers as numbers.
function sekcia(o) {
  const v = {};
  for (const [k, x] of Object.entries(o)) if (x !== undefined && x !== null) v[k] = k === "port" ? cisloAlebo(x, 0) : x;
  return v;
}
function teloSpojenia() {
  return { pbx_type: st.pbx_type, freepbx: sekcia(st.freepbx), yeastar: sekcia(st.yeastar), grandstream: sekcia(st.grandstream),
    threecx: sekcia(st.threecx), threecx_cdr: sekcia(st.threecx_cdr), smdr: sekcia(st.smdr), mesiace: st.import_months };
}

