// ---- start ----
function bezNull(o) {
  const v = {};
  if (o && typeof o === "object") for (const [k, x] of Object.entries(o)) if (x !== null && x !== undefined) v[k] = x;
  return v;
}
function predvyplnZoStavu(s) {
  S.stav = s;
  S.novaInstalacia = s.setup_done !== true;
  if (typeof s.mena === "string" && s.mena) st.mena = s.mena;
  if (typeof s.jazyk === "string" && s.jazyk) st.jazyk = s.jazyk;
  st.import_months = Number(s.import_months) > 0 ? Number(s.import_months) : 3;
  st.ext_max_len = Number(s.ext_max_len) > 0 ? Number(s.ext_max_len) : 4;
  if (typeof s.pbx_type === "string" && s.pbx_type) st.pbx_type = s.pbx_type;
  const f = bezNull(s.pripojenie);
  if (orez(f.host)) {
    st.freepbx = { host: f.host, port: Number(f.port) > 0 ? Number(f.port) : 3306, user: f.user || "cdruser", password: "",
      database: f.db || "asteriskcdrdb" };
  }
  // A section that names no target was never set up: the presets fill it.
  const ulozena = (o, ciel) => { const v = bezNull(o); return ciel.some((k) => (Array.isArray(v[k]) ? v[k].length : orez(v[k]))) ? v : {}; };
  st.yeastar = ulozena(s.yeastar, ["host"]);
  st.grandstream = ulozena(s.grandstream, ["host"]);
  st.threecx = ulozena(s.threecx, ["url"]);
  st.threecx_cdr = ulozena(s.threecx_cdr, ["host", "povolene_ip"]);
  st.smdr = ulozena(s.smdr, ["profile", "host"]);
  const smdrHeslo = st.smdr.heslo_ulozene === true;
  delete st.smdr.heslo_ulozene;
  if (orez(st.yeastar.host)) st.yeastar.client_secret = "";
  if (orez(st.grandstream.host)) st.grandstream.password = "";
  if (orez(st.threecx.url)) st.threecx.client_secret = "";
  // What the secrets were stored for.
  S.ulozene = { freepbx: Object.assign({}, st.freepbx, orez(f.host) ? {} : { host: "" }), yeastar: Object.assign({}, st.yeastar),
    grandstream: Object.assign({}, st.grandstream), threecx: Object.assign({}, st.threecx), smtp: bezNull(s.smtp),
    smdr: Object.assign({ heslo_ulozene: smdrHeslo }, st.smdr) };
  const m = bezNull(s.smtp);
  st.posta = { host: m.host || "", port: Number(m.port) > 0 ? Number(m.port) : 0, user: m.user || "", password: "", from: m.from || "",
    zabezpecenie: zabezpecenieVolby(m.zabezpecenie), insecure_tls: m.insecure_tls === true };
  if (!st.posta.port) st.posta.port = PORT_POSTY[st.posta.zabezpecenie];
  st.hesloUlozene = m.heslo_ulozene === true;
  st.bezpecnost_email = typeof s.bezpecnost_email === "string" ? s.bezpecnost_email : "";
  st.autostart = s.setup_done === true ? s.autostart === true : true;
  // A reopened wizard shows what is stored, so that passing through it
  // changes nothing the user did not change; a new one keeps the presets.
  if (!S.novaInstalacia) {
    if (typeof s.vat_rate === "number") st.vat_rate = s.vat_rate;
    st.prices_with_vat = s.prices_with_vat === true;
    if (Number(s.billing_start_day) >= 1) st.billing_start_day = Number(s.billing_start_day);
    if (typeof s.retention_months === "number" && s.retention_months >= 0) st.retention_months = s.retention_months;
    if (typeof s.admin_user === "string" && s.admin_user) st.admin_user = s.admin_user;
    if (s.trunks && typeof s.trunks === "object") {
      for (const [nazov, l] of Object.entries(s.trunks)) {
        const x = bezNull(l);
        S.ulozeneLinky[nazov] = { operator: x.operator || "", pricelist: x.pricelist || "", monthly_fee: x.monthly_fee ?? 0, free_minutes: x.free_minutes ?? 0 };
      }
    }
    if (Array.isArray(s.klapky)) for (const r of s.klapky) if (r && r.ext) S.ulozeneMena[String(r.ext)] = String(r.name ?? "");
  }
}
async function start() {
  try {
    predvyplnZoStavu(await nacitaj("/api/setup/stav"));
    await nacitajTexty(st.jazyk);
  } catch (e) {
    karta(chybaBox(e.message));
    return;
  }
  const s = S.stav;
  $("paticka").textContent = "Brevlin " + (s.verzia || "") + (s.zostavene ? " (" + s.zostavene + ")" : "");
  const krok = new URLSearchParams(location.search).get("krok");
  S.lenPosta = krok === "posta";
  if (S.lenPosta) {
    S.krok = 5;
    chod(5);
  } else if (krok === "heslo" && s.setup_done === true) {
    // The web password alone: the last step, with nothing else to change.
    S.krok = 6;
    chod(6);
  } else {
    chod(1);
  }
}
start();
