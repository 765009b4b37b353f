// ---- decimal fields ----
// Amounts are typed into text fields, never into number fields: a number
// field of a browser set to English drops a decimal comma without a word,
// so that "25,50" became 2550. A field here takes a decimal comma and a
// decimal point alike, and digits grouped in threes by spaces before it;
// anything else is refused with a message at the field, so what is stored
// is the number typed. Both pages use these functions.
const CIFIER_CELEJ_CASTI = 9;

// The number a person typed, or the language key (and its argument) that
// says why it is refused. An empty field is `prazdne`.
function citajCislo(text, desatinne, prazdne = 0) {
  const s = String(text ?? "").replace(/[\u00a0\u202f]/g, " ").replace(/\u2212/g, "-").trim();
  if (s === "") return { hodnota: prazdne };
  const m = /^(-)?(\d{1,3}(?: \d{3})+|\d+)(?:[.,](\d+))?$/.exec(s);
  if (!m) return { chyba: "cislo.zle" };
  if (m[1]) return { chyba: "cislo.zaporne" };
  const cele = m[2].replace(/ /g, "").replace(/^0+(?=\d)/, "");
  if (cele.length > CIFIER_CELEJ_CASTI) return { chyba: "cislo.velke", arg: CIFIER_CELEJ_CASTI };
  const des = m[3] || "";
  // "1,250" in a field of cents is a thousand to one reader and one and a
  // quarter to another: more decimals than the field holds are refused.
  if (des.length > desatinne) return { chyba: "cislo.desatinne", arg: desatinne };
  return { hodnota: Number(des ? cele + "." + des : cele) };
}
function desatinnyOddelovac() {
  const c = new Intl.NumberFormat(S.locale || document.documentElement.lang || undefined).formatToParts(1.5).find((x) => x.type === "decimal");
  return c ? c.value : ".";
}
// A stored number as its field shows it: every digit it has, so that
// showing it changes nothing, at least `najmenej` decimals, the language's
// decimal separator. Nothing for no number.
function ukazCislo(v, najmenej) {
  if (v === null || v === undefined || v === "" || !Number.isFinite(Number(v))) return "";
  const s = String(Number(v));
  if (/e/i.test(s)) return s;
  const [cele, des = ""] = s.split(".");
  const d = des.padEnd(najmenej || 0, "0");
  return d ? cele + desatinnyOddelovac() + d : cele;
}
const polaCisel = new WeakMap();
// A decimal field with the place of its message behind it. `volby`: the
// most decimals it takes (desatinne), the decimals it shows (najmenej), the
// value of an empty field (prazdne), and attributes of the input.
function poleCisla(trieda, hodnota, volby = {}) {
  const { desatinne = 2, najmenej = 0, prazdne = 0, ...atributy } = volby;
  const vstup = h("input", Object.assign({ type: "text", inputmode: "decimal", autocomplete: "off", class: trieda }, atributy));
  vstup.value = ukazCislo(hodnota, najmenej);
  polaCisel.set(vstup, { desatinne, prazdne, ukazane: vstup.value, povodne: Number(hodnota) });
  const sprava = h("span", { class: "chyba-pola", role: "alert", hidden: true });
  // The message comes once the field is left and goes as soon as the text is right.
  vstup.addEventListener("input", () => { if (!sprava.hidden) cisloPola(vstup); });
  vstup.addEventListener("change", () => cisloPola(vstup));
  return h("span", { class: "pole-cisla" }, vstup, sprava);
}
// The field's number, its message shown or taken away; null when refused.
function cisloPola(vstup) {
  const v = polaCisel.get(vstup);
  // A number shown and left as it was goes back as it came, whatever its form.
  const r = v.ukazane !== "" && vstup.value === v.ukazane && Number.isFinite(v.povodne)
    ? { hodnota: v.povodne } : citajCislo(vstup.value, v.desatinne, v.prazdne);
  const sprava = vstup.nextElementSibling;
  sprava.textContent = r.chyba ? tt(r.chyba, r.arg) : "";
  sprava.hidden = !r.chyba;
  vstup.setAttribute("aria-invalid", r.chyba ? "true" : "false");
  return r.chyba ? null : r.hodnota;
}
// Whether every enabled decimal field under `koren` holds a number; each
// refused one shows its message and the first takes the focus.
function cislaPoliPlatne(koren) {
  let prve = null;
  for (const vstup of koren.querySelectorAll("input")) {
    if (!polaCisel.has(vstup) || vstup.disabled) continue;
    if (cisloPola(vstup) === null && !prve) prve = vstup;
  }
  if (prve) prve.focus();
  return prve === null;
}
