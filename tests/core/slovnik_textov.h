#pragma once
// The key vocabulary of the language files: every text key by family, with
// the number of placeholders its text takes ({0} up to one less).

#include <string_view>

namespace brevlin::test {

struct KlucSlovnika {
  std::string_view kluc;
  int zastupnych;
};

inline constexpr KlucSlovnika kSlovnik[] = {
    // app. (3)
    {"app.nazov", 0}, {"app.nastavenie", 0}, {"app.podnadpis", 0},
    // obec. (10)
    {"obec.nacitavam", 0}, {"obec.jazyk", 0}, {"obec.spat", 0}, {"obec.pokracovat", 0}, {"obec.preskocit", 0},
    {"obec.hodin_minut", 2}, {"obec.draft", 0}, {"obec.ano", 0}, {"obec.nie", 0}, {"obec.zavriet", 0},
    // lista. (6)
    {"lista.otvorit", 0}, {"lista.nastavenie", 0}, {"lista.logy", 0}, {"lista.autostart", 0},
    {"lista.ukoncit", 0}, {"lista.nespustil", 0},
    // hlavicka. (22)
    {"hlavicka.ustredna", 2}, {"hlavicka.zber", 1}, {"hlavicka.pred_sek", 1}, {"hlavicka.pred_min", 1},
    {"hlavicka.datum", 0}, {"hlavicka.klapka", 0}, {"hlavicka.meno", 0}, {"hlavicka.cislo", 0},
    {"hlavicka.zdroj", 0}, {"hlavicka.smer", 0}, {"hlavicka.linka", 0}, {"hlavicka.destinacia", 0},
    {"hlavicka.operator", 0}, {"hlavicka.trvanie", 0}, {"hlavicka.uctovane", 0}, {"hlavicka.trvanie_s", 0},
    {"hlavicka.stav", 0}, {"hlavicka.cena", 0}, {"hlavicka.cena_mena", 1}, {"hlavicka.skupina", 0},
    {"hlavicka.sukromny", 0}, {"hlavicka.uctovane_mena", 1},
    // nav. (6)
    {"nav.hovory", 0}, {"nav.rozuctovanie", 0}, {"nav.klapky", 0}, {"nav.prehlad", 0}, {"nav.bezpecnost", 0},
    {"nav.porovnanie", 0},
    // filter. (15)
    {"filter.od", 0}, {"filter.do", 0}, {"filter.klapka", 0}, {"filter.smer", 0}, {"filter.linka", 0},
    {"filter.hladat", 0}, {"filter.hladat_priklad", 0}, {"filter.vsetky", 0}, {"filter.zobrazit", 0},
    {"filter.export", 0}, {"filter.skupina", 0}, {"filter.sukromne", 0}, {"filter.len_sukromne", 0},
    {"filter.len_pracovne", 0}, {"filter.zmazane", 0},
    // smer. (3)
    {"smer.out", 0}, {"smer.in", 0}, {"smer.internal", 0},
    // smer1. (3)
    {"smer1.out", 0}, {"smer1.in", 0}, {"smer1.internal", 0},
    // stav. (4)
    {"stav.ANSWERED", 0}, {"stav.NO ANSWER", 0}, {"stav.BUSY", 0}, {"stav.FAILED", 0},
    // hovory. (7)
    {"hovory.ziadne", 0}, {"hovory.sucet", 3}, {"hovory.rozbalit", 0}, {"hovory.zaznamy_ustredne", 0},
    {"hovory.cas", 0}, {"hovory.zvonenie_hovor", 0}, {"hovory.hovorene", 0},
    // suhrn. (22)
    {"suhrn.ziadne", 0}, {"suhrn.bez_klapky", 0}, {"suhrn.hovorov", 0}, {"suhrn.prijatych", 0},
    {"suhrn.prevolany_cas", 0}, {"suhrn.cena_spolu", 0}, {"suhrn.poznamka", 0}, {"suhrn.zahlavie", 2},
    {"suhrn.prevolane", 0}, {"suhrn.volne_minuty", 1}, {"suhrn.minut_z", 2}, {"suhrn.pausal", 1},
    {"suhrn.zaklad", 0}, {"suhrn.dph", 1}, {"suhrn.spolu_s_dph", 0}, {"suhrn.spolu", 0},
    {"suhrn.z_toho_sukromne", 0}, {"suhrn.sukromne_spolu", 0}, {"suhrn.sukromnych_hovorov", 0},
    {"suhrn.limit", 0}, {"suhrn.klapiek", 0}, {"suhrn.po_oddeleniach", 0},
    // klapky. (21)
    {"klapky.ulozit", 0}, {"klapky.zahodit", 0}, {"klapky.meno_popis", 0}, {"klapky.poznamka", 0},
    {"klapky.nova", 0}, {"klapky.nova_priklad", 0}, {"klapky.pridat", 0}, {"klapky.subor", 1},
    {"klapky.nemenitelne", 0}, {"klapky.ziadne", 0}, {"klapky.zadajte_cislo", 0}, {"klapky.uz_je", 1},
    {"klapky.pridana", 0}, {"klapky.ukladam", 0}, {"klapky.ulozene", 1}, {"klapky.chyba", 1},
    {"klapky.skupina", 0}, {"klapky.limit", 0}, {"klapky.limit_popis", 1}, {"klapky.sukromie", 0},
    {"klapky.subor_skupiny", 1},
    // spojenie. (5)
    {"spojenie.nedostupna", 0}, {"spojenie.vysvetlenie", 0}, {"spojenie.posledny_zber", 1},
    {"spojenie.vypadok", 2}, {"spojenie.vypadok_trva", 1},
    // posta. (11)
    {"posta.pozdrav", 0}, {"posta.nefunguje", 1}, {"posta.test_predmet", 0}, {"posta.test_telo", 0},
    {"posta.chyba.prihlasenie", 1}, {"posta.chyba.prihlasenie_detail", 3}, {"posta.chyba.neodpoveda", 1},
    {"posta.chyba.nenajdene", 1}, {"posta.chyba.timeout", 1}, {"posta.chyba.ssl_miesto_starttls", 1},
    {"posta.chyba.starttls_miesto_ssl", 1},
    // chyba. (6)
    {"chyba.json", 0}, {"chyba.telo", 1}, {"chyba.metoda", 0}, {"chyba.prihlasenie", 0},
    {"chyba.vela_pokusov", 0}, {"chyba.host", 0}, {"chyba.cudzi_povod", 0}, {"chyba.chyba_linked", 0},
    // export. (1)
    {"export.subor", 1},
    // akcie. (11)
    {"akcie.oznacenych", 1}, {"akcie.zmazat", 0}, {"akcie.obnovit", 0}, {"akcie.sukromny", 0},
    {"akcie.pracovny", 0}, {"akcie.cely_vyber", 1}, {"akcie.potvrd_zmazat", 1}, {"akcie.hotovo", 1},
    {"akcie.nic_vybrate", 0}, {"akcie.neznama", 0}, {"akcie.zmazane_info", 0},
    // sukromie. (20)
    {"sukromie.normalna", 0}, {"sukromie.diskretna", 0}, {"sukromie.skryta", 0}, {"sukromie.nadpis", 0},
    {"sukromie.popis", 0}, {"sukromie.maskovat", 0}, {"sukromie.vypnute", 0}, {"sukromie.cislic", 1},
    {"sukromie.vsetkym", 0}, {"sukromie.vsetkym_popis", 0}, {"sukromie.linky_pomoci", 0},
    {"sukromie.linky_popis", 0}, {"sukromie.ulozit", 0}, {"sukromie.ulozene", 0}, {"sukromie.zaznamenava", 0},
    {"sukromie.audit", 0}, {"sukromie.audit_ziadne", 0}, {"sukromie.de_navrh", 0},
    {"sukromie.chyba.cislic", 0}, {"sukromie.chyba.predvolba", 1},
    // prehlad. (5)
    {"prehlad.vyvoj", 0}, {"prehlad.top_klapky", 0}, {"prehlad.top_destinacie", 0},
    {"prehlad.neznama_destinacia", 0}, {"prehlad.ziadne_data", 0},
    // zostava. (9)
    {"zostava.nadpis", 0}, {"zostava.otvorit", 0}, {"zostava.tlacit", 0}, {"zostava.vytlacene", 1},
    {"zostava.po_oddeleniach", 0}, {"zostava.predmet", 1}, {"zostava.uvod", 1}, {"zostava.hovorov", 0},
    {"zostava.paticka", 0},
    // limit. (2)
    {"limit.predmet", 2}, {"limit.telo", 4},
    // krok. (5)
    {"krok.ustredna", 0}, {"krok.linky", 0}, {"krok.klapky", 0}, {"krok.dokoncenie", 0}, {"krok.posta", 0},
    // setup. (148)
    {"setup.posta_nadpis", 0}, {"setup.posta_popis", 0}, {"setup.posta_server", 0},
    {"setup.posta_zabezpecenie", 0}, {"setup.posta_starttls", 0}, {"setup.posta_ssl", 0},
    {"setup.posta_ziadne", 0}, {"setup.posta_meno", 0}, {"setup.posta_heslo_ulozene", 0},
    {"setup.posta_odosielatel", 0}, {"setup.posta_odosielatel_popis", 0}, {"setup.posta_prijemca", 0},
    {"setup.posta_prijemca_popis", 0}, {"setup.posta_test", 0}, {"setup.posta_testujem", 0},
    {"setup.posta_test_ok", 1}, {"setup.posta_preskocit", 0}, {"setup.posta_preskocit_popis", 0},
    {"setup.suhrn_posta", 0}, {"setup.suhrn_posta_preskocene", 0}, {"setup.jazyk_nadpis", 0},
    {"setup.jazyk_popis", 0}, {"setup.poziadavka_zlyhala", 0}, {"setup.typ_nadpis", 0},
    {"setup.typ_zoznam", 0}, {"setup.typ_popis", 0}, {"setup.typ_bez_historie", 0}, {"setup.typ_nevidite", 0},
    {"setup.yeastar_nadpis", 0}, {"setup.yeastar_popis", 0}, {"setup.grandstream_nadpis", 0},
    {"setup.grandstream_popis", 0}, {"setup.3cx_nadpis", 0}, {"setup.3cx_popis", 0}, {"setup.smdr_nadpis", 0},
    {"setup.smdr_upozornenie", 0}, {"setup.smdr_typ", 0}, {"setup.smdr_ina", 0}, {"setup.smdr_kto", 0},
    {"setup.smdr_listen", 0}, {"setup.smdr_connect", 0}, {"setup.smdr_host", 0}, {"setup.smdr_poznamka", 0},
    {"setup.freepbx_nadpis", 0}, {"setup.freepbx_popis", 0}, {"setup.freepbx_ucet", 0},
    {"setup.freepbx_siet", 0}, {"setup.ip_ustredne", 0}, {"setup.port", 0}, {"setup.port_podla_typu", 0},
    {"setup.meno_uctu", 0}, {"setup.meno", 0}, {"setup.heslo", 0}, {"setup.heslo_dlzka", 1},
    {"setup.heslo_ponechat", 0}, {"setup.databaza", 0}, {"setup.adresa_3cx", 0}, {"setup.client_id", 0},
    {"setup.client_secret", 0}, {"setup.spojenie", 0}, {"setup.http_lan", 0}, {"setup.https", 0},
    {"setup.certifikat", 0}, {"setup.neoverovat", 0}, {"setup.overovat", 0}, {"setup.vyplnte_adresu", 0},
    {"setup.skusam", 0}, {"setup.otestovat", 0}, {"setup.pokracovat_aj_tak", 0},
    {"setup.pokracovat_aj_tak_popis", 0}, {"setup.pripojenie_funguje", 0}, {"setup.pocuvame_caka", 0},
    {"setup.najdenych", 1}, {"setup.najstarsi", 1}, {"setup.cas_ustredne", 2}, {"setup.linky_hladam", 0},
    {"setup.linky_hladam_popis", 0}, {"setup.linky_zlyhalo", 0}, {"setup.linky_nadpis", 0},
    {"setup.linky_popis", 1}, {"setup.linky_operator_priklad", 0}, {"setup.linky_pausal", 0},
    {"setup.linky_volne", 0}, {"setup.linky_poznamka", 0}, {"setup.linky_ziadne", 0},
    {"setup.klapky_nadpis", 0}, {"setup.klapky_popis", 0}, {"setup.klapky_meno_priklad", 0},
    {"setup.klapky_ziadne", 0}, {"setup.posledne_nadpis", 0}, {"setup.posledne_popis", 0}, {"setup.mena", 0},
    {"setup.historia", 0}, {"setup.mesiac_1", 0}, {"setup.mesiacov_3", 0}, {"setup.mesiacov_6", 0},
    {"setup.mesiacov_12", 0}, {"setup.mesiacov_24", 0}, {"setup.mesiacov_36", 0},
    {"setup.najdlhsia_klapka", 0}, {"setup.dph", 0}, {"setup.ceny_su", 0}, {"setup.bez_dph", 0},
    {"setup.s_dph", 0}, {"setup.obdobie", 0}, {"setup.obdobie_den", 1}, {"setup.obdobie_poznamka", 0},
    {"setup.prihlasovacie_meno", 0}, {"setup.heslo_programu", 0}, {"setup.heslo_bez", 0},
    {"setup.heslo_poznamka", 0}, {"setup.retencia", 0}, {"setup.retencia_nemazat", 0},
    {"setup.retencia_poznamka", 0}, {"setup.suhrn_ustredna", 0}, {"setup.suhrn_linky", 0},
    {"setup.suhrn_linky_z", 2}, {"setup.suhrn_klapky", 0}, {"setup.dokoncit", 0}, {"setup.ukladam", 0},
    {"setup.autostart", 0}, {"setup.autostart_poznamka", 0}, {"setup.hotovo", 0}, {"setup.hotovo_popis", 0},
    {"setup.hotovo_prepnutie", 0}, {"setup.hotovo_restart", 0}, {"setup.otvorit_prehlad", 0},
    {"setup.3cx_rezim", 0}, {"setup.3cx_rezim_xapi", 0}, {"setup.3cx_rezim_cdr", 0},
    {"setup.3cx_rezim_popis", 0}, {"setup.3cx_cdr_nadpis", 0}, {"setup.3cx_cdr_popis", 0},
    {"setup.3cx_cdr_poznamka", 0}, {"setup.3cx_cdr_polia", 0}, {"setup.3cx_cdr_polia_popis", 0},
    {"setup.3cx_rezim_cdr_server", 0}, {"setup.3cx_cdr_server_nadpis", 0}, {"setup.3cx_cdr_server_popis", 0},
    {"setup.3cx_cdr_server_poziadavka", 0}, {"setup.3cx_cdr_fqdn", 0}, {"setup.3cx_cdr_fqdn_popis", 0},
    {"setup.3cx_cdr_povolene_ip", 0}, {"setup.3cx_cdr_povolene_ip_popis", 0}, {"setup.3cx_cdr_zona", 0},
    {"setup.3cx_cdr_zona_miestny", 0}, {"setup.3cx_cdr_zona_utc", 0}, {"setup.3cx_cdr_zona_popis", 0},
    // sprievodca. (16)
    {"sprievodca.posta_vyplnte", 0}, {"sprievodca.posta_heslo_znova", 0}, {"sprievodca.len_lokalne", 0},
    {"sprievodca.cudzi_povod", 0}, {"sprievodca.heslo_znova", 0}, {"sprievodca.nenacital", 0},
    {"sprievodca.udaje", 0}, {"sprievodca.chyba_pripojenia", 0}, {"sprievodca.heslo_kratke", 0},
    {"sprievodca.config_nacitat", 1}, {"sprievodca.config_ulozit", 1}, {"sprievodca.heslo_zabezpecit", 1},
    {"sprievodca.klapky_chyba", 1}, {"sprievodca.klapky_ulozit", 1}, {"sprievodca.pripojenie_zlyhalo", 1},
    {"sprievodca.hovory_zlyhalo", 1},
    // ustredna. (6)
    {"ustredna.freepbx", 0}, {"ustredna.yeastar", 0}, {"ustredna.3cx", 0}, {"ustredna.grandstream", 0},
    {"ustredna.smdr", 0}, {"ustredna.3cx_cdr", 0},
    // test. (18)
    {"test.cdr_socket_ok", 2}, {"test.cdr_server_ok", 2}, {"test.cdr_bez_povolenych", 0},
    {"test.zadajte_adresu", 0}, {"test.spojenie_otvorit", 1}, {"test.cdr_tabulka", 1},
    {"test.hovory_nepodarilo", 1}, {"test.bez_hovorov_den", 0}, {"test.ziadne_cdr", 0}, {"test.hodiny", 1},
    {"test.bez_portu", 0}, {"test.port_obsadeny", 2}, {"test.port_drzi", 1}, {"test.port_nas", 1},
    {"test.port_volny", 1}, {"test.bez_adresy", 0}, {"test.smdr_neodpoveda", 3}, {"test.smdr_odpoveda", 2},
    // pbx. (8)
    {"pbx.chyba.prihlasenie", 1}, {"pbx.chyba.z_pocitaca", 1}, {"pbx.chyba.databaza", 1},
    {"pbx.chyba.neodpoveda", 1}, {"pbx.chyba.3cx_port", 1}, {"pbx.chyba.nenajdene", 1},
    {"pbx.chyba.timeout", 1}, {"pbx.chyba.bez_cdr", 0},
    // fraud. (91)
    {"fraud.pruh", 1}, {"fraud.karta_ok", 0}, {"fraud.karta_incidenty", 1}, {"fraud.nadpis_incidenty", 0},
    {"fraud.ziadne_incidenty", 0}, {"fraud.stav.trva", 0}, {"fraud.stav.potvrdeny", 0},
    {"fraud.stav.skoncil", 0}, {"fraud.potvrdit", 0}, {"fraud.vporiadku", 0}, {"fraud.potvrdil", 1},
    {"fraud.zobrazit_hovory", 0}, {"fraud.stlpec.cas", 0}, {"fraud.stlpec.pravidlo", 0},
    {"fraud.stlpec.suhrn", 0}, {"fraud.pravidlo.P1", 0}, {"fraud.pravidlo.P2", 0}, {"fraud.pravidlo.P3", 0},
    {"fraud.pravidlo.P4", 0}, {"fraud.pravidlo.P5", 0}, {"fraud.pravidlo.P6", 0},
    {"fraud.nadpis_pravidla", 0}, {"fraud.pole.zapnute", 0}, {"fraud.pole.prah_cena", 0},
    {"fraud.pole.prah_poctu", 0}, {"fraud.pole.od_hod", 0}, {"fraud.pole.do_hod", 0},
    {"fraud.pole.sekundy", 0}, {"fraud.ulozit", 0}, {"fraud.predvolene", 0}, {"fraud.ulozene", 0},
    {"fraud.vypnute", 0}, {"fraud.email", 0}, {"fraud.email_popis", 1}, {"fraud.kontakt", 0},
    {"fraud.kontakt_popis", 0}, {"fraud.bez_smtp", 0}, {"fraud.rizikovych", 1}, {"fraud.nadpis_vynimky", 0},
    {"fraud.ziadne_vynimky", 0}, {"fraud.vynimka_popis", 0}, {"fraud.zmazat_vynimku", 0},
    {"fraud.vynimka.klapka", 0}, {"fraud.vynimka.cislo", 0}, {"fraud.nezablokuje", 0},
    {"fraud.chyba.incident", 0}, {"fraud.chyba.vynimka", 0}, {"fraud.mail.predmet", 1},
    {"fraud.mail.predmet_pripomienka", 1}, {"fraud.mail.predmet_koniec", 1}, {"fraud.mail.uvod", 0},
    {"fraud.mail.uvod_pripomienka", 0}, {"fraud.mail.uvod_koniec", 0}, {"fraud.mail.pravidlo", 0},
    {"fraud.mail.obdobie", 0}, {"fraud.mail.prvych", 1}, {"fraud.mail.rada_nadpis", 0},
    {"fraud.mail.rada", 0}, {"fraud.mail.servis", 0}, {"fraud.mail.odkaz", 0}, {"fraud.detail.hovorov", 1},
    {"fraud.detail.klapky", 1}, {"fraud.blok.reakcia", 0}, {"fraud.blok.nadpis", 0}, {"fraud.blok.ziadne", 0},
    {"fraud.blok.odblokovat", 0}, {"fraud.blok.stlpec.klapka", 0}, {"fraud.blok.stlpec.kedy", 0},
    {"fraud.blok.pruh", 1}, {"fraud.blok.popis", 1}, {"fraud.blok.uz_vypnuta_web", 0},
    {"fraud.blok.tiesnove_nadpis", 0}, {"fraud.blok.tiesnove_text", 0}, {"fraud.blok.tiesnove_suhlas", 0},
    {"fraud.blok.tiesnove_povinne", 0}, {"fraud.blok.chyba.odblokovanie", 1}, {"fraud.blok.chyba.zaznam", 0},
    {"fraud.blok.chyba.cudzie", 0}, {"fraud.blok.mail.zablokovane", 1}, {"fraud.blok.mail.odblokovanie", 0},
    {"fraud.blok.mail.uz_vypnuta", 1}, {"fraud.blok.mail.strop_predmet", 1},
    {"fraud.blok.mail.strop_telo", 1}, {"fraud.blok.mail.zlyhanie_predmet", 1},
    {"fraud.blok.mail.zlyhanie_telo", 0}, {"fraud.blok.mail.chyba", 0}, {"fraud.blok.nedostupne", 0},
    {"fraud.blok.nedostupne.3cx-cdr", 0}, {"fraud.blok.tiesnove_text.3cx", 0},
    {"fraud.blok.odblokovat_pozn.3cx", 0}, {"fraud.blok.mail.zlyhanie_telo.3cx", 0},
    // predaj. (21)
    {"predaj.z_toho_sukromne", 0}, {"predaj.uctovane_spolu", 0}, {"predaj.chyba", 1}, {"predaj.nadpis", 0},
    {"predaj.popis", 0}, {"predaj.zapnut", 0}, {"predaj.predvolene", 0}, {"predaj.oddelenia", 0},
    {"predaj.sposob", 0}, {"predaj.sposob.predvolene", 0}, {"predaj.sposob.prirazka", 0},
    {"predaj.sposob.cennik", 0}, {"predaj.sposob.ziadny", 0}, {"predaj.percent", 0}, {"predaj.za_minutu", 0},
    {"predaj.cennik", 0}, {"predaj.minimum", 0}, {"predaj.ziadne_oddelenia", 0}, {"predaj.poznamka", 0},
    {"predaj.naklad", 0}, {"predaj.uctovane", 0},
    // porovnanie. (34)
    {"porovnanie.skutocnost", 0}, {"porovnanie.alternativa_n", 1}, {"porovnanie.chyba_obdobie", 0},
    {"porovnanie.chyba_pocet", 1}, {"porovnanie.chyba_dlzka", 1}, {"porovnanie.chyba_cennik", 1},
    {"porovnanie.chyba_zaporne", 1}, {"porovnanie.uvod", 0}, {"porovnanie.alternativa", 0},
    {"porovnanie.nazov", 0}, {"porovnanie.cennik", 0}, {"porovnanie.pausal", 0},
    {"porovnanie.volne_minuty", 0}, {"porovnanie.porovnat", 0}, {"porovnanie.export", 0},
    {"porovnanie.tlac", 0}, {"porovnanie.ako_cennik", 0}, {"porovnanie.chyba_vyplnit", 0},
    {"porovnanie.zahlavie", 4}, {"porovnanie.hovorne", 0}, {"porovnanie.pausaly", 0},
    {"porovnanie.spolu_bez_dph", 0}, {"porovnanie.spolu_s_dph", 0}, {"porovnanie.rozdiel", 0},
    {"porovnanie.neocenene", 0}, {"porovnanie.nepokryva", 3}, {"porovnanie.podla_destinacie", 0},
    {"porovnanie.podla_linky", 0}, {"porovnanie.destinacia", 0}, {"porovnanie.linka", 0},
    {"porovnanie.hovorov", 0}, {"porovnanie.minut", 0}, {"porovnanie.ostatne", 0}, {"porovnanie.poznamka", 0},
};

}  // namespace brevlin::test
