#!/usr/bin/python3
"""A simulator of the 3CX V20 configuration API (/xapi/v1) and its token
endpoint (/connect/token) for the tests, over HTTPS (--cert and --key).

The token endpoint takes the client-credentials grant as a form body and
issues a fresh token each time; every API request must carry one of them
as "Authorization: Bearer ...", else it gets 401. Every request is recorded
with its raw target (path and query exactly as sent), decoded query,
headers and body.

Settings (POST /set on the control port, see simulator_http.py):
  client_id, client_secret  the API client the endpoint accepts
  expires_in      "expires_in" of a token; null leaves it out
  token           {"status", "raw"}: this answer to the token endpoint
  zrus_tokeny     true: every token issued so far is revoked (once)
  vzdy_401        true: every API request is answered 401
  hovory          the call-log rows; a request with "$orderby=StartTime asc"
                  gets them by start, oldest first (a stable sort), any
                  other in the order given
  bez_poradia     true: "$orderby" is ignored, as by a PBX that does not sort
  generuj         {"pocet": N, "od": unix}: N rows made on the fly, one
                  second apart from "od" (with "maly" only an identity and
                  a start, fixed when "od" is not given)
  strana_chyba    {"skip": N, "status", "raw", "typ"}: this answer to that page
  odpovede        {prefix: {"status", "raw", "typ"}}: this answer to every
                  API request whose path (after /xapi/v1) begins so
  pouzivatelia    users: {"Id", "Number", "Enabled"}
  peers           peers: {"Id", "Number", "Type"}
  pravidla        the outbound rules; a new one gets the next free id and
                  the highest priority + 1, a move up swaps its priority
                  with that of the rule just above it
  ulozit_inak     fields that replace those of a created rule as stored
  posun_nefunguje true: a move answers success and moves nothing
  visi            [prefix, ...]: API requests whose path begins so get no
                  answer until the prefix is taken out again
  vytvorenie_chyba, zmazanie_chyba  {"status", "raw"}: the answer to a
                  rule's creation or deletion

GET /pravidla on the control port gives the rules as they are now.
"""

import json
import os
import re
import sys
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simulator_http  # noqa: E402

stav = simulator_http.Stav(
    {
        "client_id": "brevlin",
        "client_secret": "s+c/r",
        "expires_in": 3600,
        "token": None,
        "zrus_tokeny": False,
        "vzdy_401": False,
        "hovory": [],
        "bez_poradia": False,
        "generuj": None,
        "strana_chyba": None,
        "odpovede": {},
        "pouzivatelia": [],
        "peers": [],
        "pravidla": [],
        "ulozit_inak": None,
        "posun_nefunguje": False,
        "vytvorenie_chyba": None,
        "zmazanie_chyba": None,
        "visi": [],
    }
)
stav.cesty["/pravidla"] = lambda: sorted(stav.nastavenie["pravidla"], key=lambda p: p.get("Priority", 0))
tokeny = set()
pocitadlo = [0]

ZAKLAD = "/xapi/v1"
RIADOK = (
    '{"CallId":%d,"SegmentId":1,"StartTime":"%s","SourceType":0,"SourceDn":"%d","SourceCallerId":"%d",'
    '"SourceDisplayName":"Klapka %d","DestinationType":1,"DestinationDn":"10000","DestinationCallerId":"0903%06d",'
    '"ActionDnDn":"10000","RingingDuration":"PT5S","TalkingDuration":"PT%dM%d.25S","Answered":true}'
)


def vyrobene(gen, od_, do_):
    """Rows od_ to do_ - 1 as JSON text, written directly: the benchmark reads
    202,000 of them and the simulator must not be what it measures."""
    import time as t

    zaciatok = int(gen.get("od", 1767225600))
    if gen.get("maly"):
        if "od" not in gen:
            return "[" + ",".join('{"CallId":%d,"StartTime":"2026-01-01T09:00:00Z"}' % i for i in range(od_, do_)) + "]"
        return "[" + ",".join('{"CallId":%d,"StartTime":"%s"}' % (i, t.strftime("%Y-%m-%dT%H:%M:%SZ", t.gmtime(zaciatok + i)))
                              for i in range(od_, do_)) + "]"
    casti = []
    for i in range(od_, do_):
        k = 200 + i % 100
        start = t.strftime("%Y-%m-%dT%H:%M:%SZ", t.gmtime(zaciatok + i))
        casti.append(RIADOK % (i + 1, start, k, k, k, i % 1000000, (i % 300) // 60, i % 60))
    return "[" + ",".join(casti) + "]"


def cislo_v_uvodzovkach(text, pred):
    """The quoted value after `pred` ("'" doubled inside), or None."""
    m = re.search(re.escape(pred) + r"'((?:[^']|'')*)'", text)
    return m.group(1).replace("''", "'") if m else None


class Api(simulator_http.Odpovedac):
    server_version = "nginx"

    def do_GET(self):
        self.vybav("GET")

    def do_POST(self):
        self.vybav("POST")

    def do_PATCH(self):
        self.vybav("PATCH")

    def do_DELETE(self):
        self.vybav("DELETE")

    def json(self, obj, status=200):
        self.odpovedz(status, json.dumps(obj))

    def prazdna(self, status=204):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def podla(self, n):
        self.odpovedz(int(n.get("status", 200)), n.get("raw", ""), n.get("typ", "application/json"))

    def vybav(self, metoda):
        dlzka = int(self.headers.get("Content-Length") or 0)
        telo = self.rfile.read(dlzka).decode("utf-8", "replace") if dlzka else ""
        cesta, _, dotaz = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(dotaz, keep_blank_values=True))
        stav.zaznamenaj(
            {
                "method": metoda,
                "target": self.path,
                "path": cesta,
                "raw_query": dotaz,
                "query": q,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": telo,
            }
        )
        n = stav.kopia()
        if cesta == "/connect/token" and metoda == "POST":
            self.token(telo, n)
            return
        if not cesta.startswith(ZAKLAD + "/"):
            self.odpovedz(404, "<html><head><title>404 Not Found</title></head></html>", "text/html")
            return
        with stav.mu:
            if stav.nastavenie.get("zrus_tokeny"):
                stav.nastavenie["zrus_tokeny"] = False
                tokeny.clear()
            auth = self.headers.get("Authorization") or ""
            platny = auth.startswith("Bearer ") and auth[7:] in tokeny
        if n["vzdy_401"] or not platny:
            self.odpovedz(401, "", "text/plain")
            return
        api = cesta[len(ZAKLAD):]
        # A hanging path answers once the test releases it (or after two
        # minutes), looked at anew every 50 ms.
        for _ in range(2400):
            with stav.mu:
                if not any(api.startswith(v) for v in stav.nastavenie["visi"]):
                    break
            if stav.koniec.wait(0.05):
                return
        n = stav.kopia()
        for predpona, odpoved in n["odpovede"].items():
            if api.startswith(predpona):
                self.podla(odpoved)
                return
        if api.startswith("/ReportCallLogData/Pbx.GetCallLogData(") and metoda == "GET":
            self.zaznam(q, n)
        elif api == "/Users" and metoda == "GET":
            cislo = cislo_v_uvodzovkach(q.get("$filter", ""), "Number eq ")
            self.json({"value": [u for u in n["pouzivatelia"] if u.get("Number") == cislo]})
        elif re.fullmatch(r"/Users\(\d+\)", api) and metoda == "GET":
            i = int(api[7:-1])
            najdene = [u for u in n["pouzivatelia"] if u.get("Id") == i]
            if najdene:
                self.json({"Id": i, "Number": najdene[0].get("Number")})
            else:
                self.json({"error": {"code": "", "message": "Not found"}}, 404)
        elif api.startswith("/Peers/Pbx.GetPeerByNumber(") and metoda == "GET":
            cislo = cislo_v_uvodzovkach(urllib.parse.unquote(api), "number=")
            najdene = [p for p in n["peers"] if p.get("Number") == cislo]
            if najdene:
                self.json(najdene[0])
            else:
                self.json({"error": {"code": "", "message": "Not found"}}, 404)
        elif api == "/Peers" and metoda == "GET":
            m = re.fullmatch(r"Id eq (\d+)", q.get("$filter", ""))
            i = int(m.group(1)) if m else None
            self.json({"value": [{"Id": p["Id"], "Number": p["Number"]} for p in n["peers"] if p.get("Id") == i]})
        elif api == "/OutboundRules" and metoda == "GET":
            pravidla = sorted(n["pravidla"], key=lambda p: p.get("Priority", 0))
            top, skip = int(q.get("$top", "100")), int(q.get("$skip", "0"))
            self.json({"value": pravidla[skip : skip + top]})
        elif api == "/OutboundRules" and metoda == "POST":
            self.vytvor(telo, n)
        elif api == "/OutboundRules/Pbx.MoveUpDown" and metoda == "POST":
            self.posun(telo, n)
        elif re.fullmatch(r"/OutboundRules\(\d+\)", api) and metoda in ("PATCH", "DELETE"):
            self.zmen(int(api[len("/OutboundRules("):-1]), metoda, telo, n)
        else:
            self.odpovedz(404, "<html><head><title>404 Not Found</title></head></html>", "text/html")

    def token(self, telo, n):
        if n["token"] is not None:
            self.podla(n["token"])
            return
        f = dict(urllib.parse.parse_qsl(telo, keep_blank_values=True))
        if (f.get("client_id") != n["client_id"] or f.get("client_secret") != n["client_secret"]
                or f.get("grant_type") != "client_credentials"):
            self.json({"error": "invalid_client"}, 400)
            return
        with stav.mu:
            pocitadlo[0] += 1
            token = "tok%d" % pocitadlo[0]
            tokeny.add(token)
        odpoved = {"access_token": token, "token_type": "Bearer"}
        if n["expires_in"] is not None:
            odpoved["expires_in"] = n["expires_in"]
        self.json(odpoved)

    def zaznam(self, q, n):
        top, skip = int(q.get("$top", "100")), int(q.get("$skip", "0"))
        chyba = n["strana_chyba"]
        if chyba and int(chyba.get("skip", -1)) == skip:
            self.podla(chyba)
            return
        gen = n["generuj"]
        if gen:
            pocet = int(gen["pocet"])
            self.odpovedz(200, '{"value":%s}' % vyrobene(gen, min(pocet, skip), min(pocet, skip + top)))
            return
        hovory = n["hovory"]
        if q.get("$orderby") == "StartTime asc" and not n["bez_poradia"]:
            hovory = sorted(hovory, key=lambda r: str(r.get("StartTime") or "")[:19])
        self.json({"@odata.context": "https://pbx/xapi/v1/$metadata#ReportCallLogData",
                   "value": hovory[skip : skip + top]})

    def vytvor(self, telo, n):
        if n["vytvorenie_chyba"] is not None:
            self.podla(n["vytvorenie_chyba"])
            return
        pravidlo = json.loads(telo)
        with stav.mu:
            pravidla = stav.nastavenie["pravidla"]
            pravidlo["Id"] = max([p["Id"] for p in pravidla] + [0]) + 1
            pravidlo["Priority"] = max([p.get("Priority", 0) for p in pravidla] + [-1]) + 1
            pravidlo["EmergencyRule"] = False
            pravidlo.update(n["ulozit_inak"] or {})
            pravidla.append(pravidlo)
        self.json(pravidlo, 201)

    def posun(self, telo, n):
        udaje = json.loads(telo)
        with stav.mu:
            pravidla = stav.nastavenie["pravidla"]
            nase = [p for p in pravidla if p["Id"] == udaje.get("id")]
            if not nase:
                self.json({"error": {"code": "", "message": "Not found"}}, 404)
                return
            if not n["posun_nefunguje"] and udaje.get("up") is True:
                vyssie = [p for p in pravidla if p.get("Priority", 0) < nase[0].get("Priority", 0)]
                if vyssie:
                    nad = max(vyssie, key=lambda p: p.get("Priority", 0))
                    nad["Priority"], nase[0]["Priority"] = nase[0]["Priority"], nad["Priority"]
        self.prazdna()

    def zmen(self, i, metoda, telo, n):
        if metoda == "DELETE" and n["zmazanie_chyba"] is not None:
            self.podla(n["zmazanie_chyba"])
            return
        with stav.mu:
            pravidla = stav.nastavenie["pravidla"]
            nase = [p for p in pravidla if p["Id"] == i]
            if not nase:
                self.json({"error": {"code": "", "message": "Not found"}}, 404)
                return
            if metoda == "DELETE":
                pravidla.remove(nase[0])
            else:
                nase[0].update(json.loads(telo))
        self.prazdna()


simulator_http.spusti(stav, Api)
