#!/usr/bin/python3
"""A simulator of the Grandstream UCM's CDR interface (GET /cdrapi) for the
tests, over HTTPS (--cert and --key).

A request without credentials gets 401 with a challenge and a body of
"telo_401" bytes; the retry must answer it. The simulator checks the answer
itself: a Digest answer must name the configured user, the realm and a nonce
it issued and has not seen answered yet, "uri" equal to the request target,
and the response computed from the configured password (qop=auth with
nc=00000001 and a 16-hex-digit cnonce when the challenge offered qop, the
short form without qop, cnonce and nc when it did not). A wrong answer gets
401 again. Every request is recorded with its target, query, headers, the
client's port (to see connections reused) and "overenie": "ok", "ziadne"
(no credentials) or why the answer was refused.

Settings (POST /set on the control port, see simulator_http.py):
  user, password  the CDR user the PBX accepts
  vyzva           the challenge: "digest" (qop="auth"), "digest_auth_int"
                  (qop="auth,auth-int" with opaque), "digest_bez_qop",
                  "digest_bez_nonce", "digest_male" (lower-case "digest"
                  and a repeated realm: the later one counts), "basic", or
                  "ziadna" (answers without asking for credentials)
  kontroluj_opaque  true: an answer to a challenge with opaque must echo it
                  (else an answer with or without it is accepted; a wrong
                  one never)
  telo_401        size in bytes of the challenge's HTML body
  cdr             the elements of the list, in the order pages return them
  generuj         {"pocet": N, "od": unix}: N flat records made on the fly
                  ("prazdne": true makes them empty objects)
  strana_chyba    {"offset": N, "status", "raw"}: this answer to that page
  obal            "cdr_root" (default) or "cdr" (the older flat answer)
  forma           "json" (default) or "csv": the same records as CSV
  odpoved         {"status", "raw", "typ"}: this answer to every
                  authenticated request instead of records
"""

import csv
import hashlib
import io
import json
import os
import re
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simulator_http  # noqa: E402

REALM = "Grandstream"

stav = simulator_http.Stav(
    {
        "user": "cdrapi",
        "password": "tajne",
        "vyzva": "digest",
        "kontroluj_opaque": False,
        "telo_401": 4096,
        "cdr": [],
        "generuj": None,
        "obal": "cdr_root",
        "forma": "json",
        "odpoved": None,
        "strana_chyba": None,
    }
)
vydane = {}  # nonces issued and not answered yet, with their opaque (or None)
pocitadlo = [0]


def md5(s):
    return hashlib.md5(s.encode("utf-8")).hexdigest()


def parametre(hodnota):
    """The parameters of a Digest Authorization value."""
    out = {}
    for m in re.finditer(r'([A-Za-z0-9_-]+)=("([^"]*)"|[^,\s]*)', hodnota):
        out[m.group(1).lower()] = m.group(3) if m.group(3) is not None else m.group(2)
    return out


def vyrobene(gen, od_, do_):
    if gen.get("prazdne"):
        return [{} for _ in range(od_, do_)]
    zaciatok = int(gen.get("od", 1767225600))
    vysledok = []
    for i in range(od_, do_):
        t = time.localtime(zaciatok + i)
        vysledok.append(
            {
                "AcctId": str(i + 1),
                "uniqueid": "%d.%d" % (zaciatok, i),
                "linkedid": "%d.%d" % (zaciatok, i),
                "start": time.strftime("%Y-%m-%d %H:%M:%S", t),
                "src": str(200 + i % 100),
                "dst": "0903%06d" % i,
                "duration": str(60 + i % 300),
                "billsec": str(55 + i % 300),
                "disposition": "ANSWERED",
                "src_trunk_name": "",
                "dst_trunk_name": "SIP-O2",
                "userfield": "Outbound",
            }
        )
    return vysledok


def ako_csv(prvky):
    stlpce = []
    for p in prvky:
        for k in p:
            if k not in stlpce:
                stlpce.append(k)
    f = io.StringIO()
    w = csv.writer(f, lineterminator="\r\n")
    w.writerow(stlpce)
    for p in prvky:
        w.writerow([p.get(k, "") for k in stlpce])
    return f.getvalue()


class Api(simulator_http.Odpovedac):
    server_version = "Grandstream"

    def do_GET(self):
        cesta, _, dotaz = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(dotaz, keep_blank_values=True))
        nastav = stav.kopia()
        overenie = self.over(nastav)
        stav.zaznamenaj(
            {
                "method": "GET",
                "target": self.path,
                "path": cesta,
                "raw_query": dotaz,
                "query": q,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "port": self.client_address[1],
                "overenie": overenie,
            }
        )
        if overenie != "ok":
            self.vyzvi(nastav)
            return
        if cesta != "/cdrapi":
            self.odpovedz(404, "<html><head><title>404 Not Found</title></head></html>", "text/html")
            return
        if nastav["odpoved"] is not None:
            o = nastav["odpoved"]
            self.odpovedz(o.get("status", 200), o.get("raw", ""), o.get("typ", "text/plain"))
            return
        offset = int(q.get("offset", "0"))
        pocet = int(q.get("numRecords", "1000"))
        chyba = nastav["strana_chyba"]
        if chyba is not None and int(chyba.get("offset", 0)) == offset:
            self.odpovedz(chyba.get("status", 200), chyba.get("raw", ""), chyba.get("typ", "text/plain"))
            return
        gen = nastav["generuj"]
        if gen:
            celkom = int(gen["pocet"])
            prvky = vyrobene(gen, min(celkom, offset), min(celkom, offset + pocet))
        else:
            prvky = nastav["cdr"][offset : offset + pocet]
        if nastav["forma"] == "csv":
            self.odpovedz(200, ako_csv(prvky), "text/csv")
        else:
            self.odpovedz(200, json.dumps({"status": 0, nastav["obal"]: prvky}))

    def vyzvi(self, nastav):
        mod = nastav["vyzva"]
        with stav.mu:
            pocitadlo[0] += 1
            nonce = md5("nonce%d" % pocitadlo[0])
            opaque = md5("opaque%d" % pocitadlo[0]) if mod == "digest_auth_int" else None
            vydane[nonce] = opaque
        if mod == "basic":
            hodnota = 'Basic realm="%s"' % REALM
        elif mod == "digest_auth_int":
            hodnota = 'Digest realm="%s", qop="auth,auth-int", nonce="%s", opaque="%s", algorithm=MD5' % (
                REALM, nonce, opaque)
        elif mod == "digest_bez_qop":
            hodnota = 'Digest realm="%s", nonce="%s"' % (REALM, nonce)
        elif mod == "digest_bez_nonce":
            hodnota = 'Digest realm="%s", qop="auth"' % REALM
        elif mod == "digest_male":
            hodnota = 'digest realm="stary", nonce="%s", qop=auth, realm="%s"' % (nonce, REALM)
        else:
            hodnota = 'Digest realm="%s", qop="auth", nonce="%s"' % (REALM, nonce)
        veta = "<p>Authorization required.</p>\n"
        telo = "<html><head><title>401 Unauthorized</title></head><body>\n"
        telo += veta * max(0, (int(nastav["telo_401"]) - len(telo) - 15) // len(veta)) + "</body></html>\n"
        self.odpovedz(401, telo, "text/html", {"WWW-Authenticate": hodnota})

    def over(self, nastav):
        """"ok", "ziadne", or why the credentials are refused."""
        mod = nastav["vyzva"]
        if mod == "ziadna":
            return "ok"
        a = self.headers.get("Authorization")
        if not a:
            return "ziadne"
        if mod == "basic":
            import base64

            ocakavane = base64.b64encode(("%s:%s" % (nastav["user"], nastav["password"])).encode()).decode()
            return "ok" if a == "Basic " + ocakavane else "zle meno alebo heslo (Basic)"
        if not a.startswith("Digest "):
            return "nie je Digest"
        p = parametre(a[len("Digest "):])
        if p.get("username") != nastav["user"]:
            return "zle meno"
        if p.get("realm") != REALM:
            return "zly realm %r" % p.get("realm")
        nonce = p.get("nonce", "")
        with stav.mu:
            if nonce not in vydane:
                return "nonce nebol vydany alebo uz bol pouzity"
            opaque = vydane.pop(nonce)
        if p.get("uri") != self.path:
            return "uri %r nie je ciel poziadavky" % p.get("uri")
        if p.get("algorithm") != "MD5":
            return "algorithm nie je MD5"
        if "opaque" in p and p["opaque"] != opaque:
            return "opaque %r nie je z vyzvy" % p["opaque"]
        if opaque is not None and nastav["kontroluj_opaque"] and "opaque" not in p:
            return "odpoved nevracia opaque"
        ha1 = md5("%s:%s:%s" % (nastav["user"], REALM, nastav["password"]))
        ha2 = md5("GET:%s" % self.path)
        if mod == "digest_bez_qop":
            if "qop" in p or "cnonce" in p or "nc" in p:
                return "kratka forma nema mat qop, nc ani cnonce"
            ocakavane = md5("%s:%s:%s" % (ha1, nonce, ha2))
        else:
            if p.get("qop") != "auth" or p.get("nc") != "00000001":
                return "qop alebo nc"
            if not re.fullmatch(r"[0-9a-f]{16}", p.get("cnonce", "")):
                return "cnonce nie je 16 hexadecimalnych cislic"
            ocakavane = md5("%s:%s:00000001:%s:auth:%s" % (ha1, nonce, p["cnonce"], ha2))
        return "ok" if p.get("response") == ocakavane else "zla odpoved (heslo)"


if __name__ == "__main__":
    simulator_http.spusti(stav, Api)
