#!/usr/bin/python3
"""A simulator of the Yeastar P-Series open API (version 1.0) for the tests.

It serves /openapi/v1.0/... on 127.0.0.1 over plain HTTP or, with --cert and
--key, over HTTPS (a plain-HTTP request on the HTTPS port gets the error page
that the PBX's web server gives). A second, plain-HTTP control port lets the
test set what the PBX holds and answers, and read back every API request:

  POST /set      JSON object of settings, merged into the current ones
  GET  /requests every API request so far: method, path, query (raw and
                 decoded), headers (names in lower case), body
  POST /clear    forgets the recorded requests
  GET  /klapky   the extensions as they are now (blocking changes them)

Settings:
  client_id, client_secret  the API client the login accepts
  expire          "access_token_expire_time" of a login; null leaves it out
  login           {"errcode", "errmsg"} or {"status", "raw"} answered to a login
  zrus_tokeny     true: every token handed out so far is forgotten (once),
                  as after a restart of the PBX
  cdr             the call records, in the order the search returns them; a
                  search returns those whose "timestamp" lies within its
                  start_time and end_time (records without a timestamp
                  always), each bound written as the API documents it: Unix
                  seconds, or a date and time in the PBX's display format
                  ("tvar_casu", strftime form, local time); any other form
                  is refused with a parameter error
  tvar_casu       the display format of dates and times (default
                  "%m/%d/%Y %H:%M:%S")
  generuj         {"pocet": N, "od": unix, "maly": bool} : N records made on
                  the fly instead (with "maly" only an identity and a time)
  strana_chyba    {"page": P, "status", "raw" | "body"} for that search page
  odpovede        {path: {"status", "raw" (repeated "krat" times) | "body",
                  "hlavicky"}} for a path of the API (after the base) or,
                  written in full, for any path, token unchecked
  presmeruj       {path: {"status", "location"}}
  visi            [path, ...] : requests there get no answer
  klapky, linky   the extension and trunk lists

The first line on standard output is "PORT <api> <control>".
"""

import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simulator_http  # noqa: E402

ZAKLAD = "/openapi/v1.0"

stav = {
    "client_id": "brevlin",
    "client_secret": "tajne",
    "expire": 1800,
    "login": None,
    "zrus_tokeny": False,
    "cdr": [],
    "tvar_casu": "%m/%d/%Y %H:%M:%S",
    "generuj": None,
    "strana_chyba": None,
    "odpovede": {},
    "presmeruj": {},
    "visi": [],
    "klapky": [],
    "linky": [],
}
zdielany = simulator_http.Stav(stav)
mu, koniec, ziadosti = zdielany.mu, zdielany.koniec, zdielany.ziadosti
zdielany.cesty["/klapky"] = lambda: stav["klapky"]
tokeny = set()
pocitadlo = [0]

NGINX_400 = (
    "<html>\r\n<head><title>400 The plain HTTP request was sent to HTTPS port</title></head>\r\n"
    "<body>\r\n<center><h1>400 Bad Request</h1></center>\r\n"
    "<center>The plain HTTP request was sent to HTTPS port</center>\r\n<hr><center>nginx</center>\r\n"
    "</body>\r\n</html>\r\n"
)


def strana(zoznam, q, predvolena):
    page = max(1, int(q.get("page", "1")))
    size = max(1, int(q.get("page_size", str(predvolena))))
    return zoznam[(page - 1) * size : page * size]


ZAZNAM = (
    '{"id":%d,"uid":"1767225600.%d","call_id":"1767225600.%d","timestamp":%d,"time":"",'
    '"call_from":"Klapka %d<%d>","call_from_number":"%d","call_to":"0903%06d","call_to_number":"0903%06d",'
    '"duration":%d,"ring_duration":5,"talk_duration":%d,"disposition":"ANSWERED","call_type":"Outbound",'
    '"src_trunk":"","dst_trunk":"SIP-O2","record_file":""}'
)


def vyrobene(gen, od_, do_):
    """Records od_ to do_ - 1 as JSON text, written directly: the benchmark
    reads 100,000 of them and the simulator must not be what it measures."""
    zaciatok = int(gen.get("od", 1767225600))
    if gen.get("maly"):
        return "[" + ",".join('{"uid":"g%d","timestamp":%d}' % (i, zaciatok + i) for i in range(od_, do_)) + "]"
    casti = []
    for i in range(od_, do_):
        k = 200 + i % 100
        casti.append(ZAZNAM % (i + 1, i, i, zaciatok + i, k, k, k, i, i, 60 + i % 300, 55 + i % 300))
    return "[" + ",".join(casti) + "]"


def cas_hladania(hodnota, tvar):
    """A bound of the search window as Unix seconds; None when not given,
    False when written in a form the API does not take."""
    import time

    if hodnota is None or hodnota == "":
        return None
    if hodnota.isdigit():
        return int(hodnota)
    try:
        return int(time.mktime(time.strptime(hodnota, tvar)))
    except ValueError:
        return False


def v_okne(zaznam, od_, do_):
    try:
        t = int(zaznam.get("timestamp") or 0)
    except (TypeError, ValueError):
        t = 0
    if t <= 0:
        return True
    return (od_ is None or t >= od_) and (do_ is None or t <= do_)


class Api(simulator_http.Odpovedac):
    server_version = "nginx"

    def json(self, obj, status=200):
        self.odpovedz(status, json.dumps(obj))

    def podla_nastavenia(self, n):
        if "raw" in n:
            telo = n["raw"] * int(n.get("krat", 1))
            self.odpovedz(n.get("status", 200), telo, n.get("typ", "text/html"), n.get("hlavicky"))
        else:
            data = json.dumps(n.get("body", {"errcode": 0, "errmsg": "SUCCESS"}))
            self.odpovedz(n.get("status", 200), data, "application/json", n.get("hlavicky"))

    def do_GET(self):
        self.vybav("GET")

    def do_POST(self):
        self.vybav("POST")

    def do_PATCH(self):
        self.vybav("PATCH")

    def do_DELETE(self):
        self.vybav("DELETE")

    def vybav(self, metoda):
        dlzka = int(self.headers.get("Content-Length") or 0)
        telo = self.rfile.read(dlzka).decode("utf-8", "replace") if dlzka else ""
        cesta, _, dotaz = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(dotaz, keep_blank_values=True))
        with mu:
            ziadosti.append(
                {
                    "method": metoda,
                    "path": cesta,
                    "raw_query": dotaz,
                    "query": q,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": telo,
                }
            )
            nastav = dict(stav)
        # A hanging path answers only once the test releases it (or after
        # two minutes), read anew every 50 ms.
        for _ in range(2400):
            with mu:
                if cesta not in stav["visi"]:
                    break
            if koniec.wait(0.05):
                return
        if cesta in nastav["presmeruj"]:
            p = nastav["presmeruj"][cesta]
            self.odpovedz(p.get("status", 301), "<html><head><title>Moved</title></head></html>", "text/html",
                          {"Location": p["location"]})
            return
        if cesta in nastav["odpovede"]:
            self.podla_nastavenia(nastav["odpovede"][cesta])
            return
        if not cesta.startswith(ZAKLAD + "/"):
            self.odpovedz(404, "<html><head><title>404 Not Found</title></head></html>", "text/html")
            return
        api = cesta[len(ZAKLAD):]
        if api == "/get_token" and metoda == "POST":
            self.prihlasenie(telo, nastav)
            return
        with mu:
            if stav.get("zrus_tokeny"):
                stav["zrus_tokeny"] = False
                tokeny.clear()
            platny = q.get("access_token") in tokeny
        if not platny:
            self.json({"errcode": 10004, "errmsg": "TOKEN INVALID"})
            return
        if api in nastav["odpovede"]:
            self.podla_nastavenia(nastav["odpovede"][api])
            return
        if api == "/cdr/search" and metoda == "GET":
            self.hladanie(q, nastav)
        elif api == "/extension/list" and metoda == "GET":
            zoznam = strana(nastav["klapky"], q, 20)
            self.json({"errcode": 0, "errmsg": "SUCCESS", "total_number": len(nastav["klapky"]), "data": zoznam})
        elif api == "/extension/get" and metoda == "GET":
            najdene = [k for k in nastav["klapky"] if str(k.get("id")) == q.get("id")]
            if najdene:
                self.json({"errcode": 0, "errmsg": "SUCCESS", "data": najdene[0]})
            else:
                self.json({"errcode": 30002, "errmsg": "EXTENSION NOT FOUND"})
        elif api == "/extension/update" and metoda == "POST":
            self.uprava(telo)
        elif api == "/trunk/list" and metoda == "GET":
            self.json({"errcode": 0, "errmsg": "SUCCESS", "total_number": len(nastav["linky"]),
                       "data": strana(nastav["linky"], q, 20)})
        else:
            self.odpovedz(404, "<html><head><title>404 Not Found</title></head></html>", "text/html")

    def prihlasenie(self, telo, nastav):
        if nastav["login"] is not None:
            self.podla_nastavenia(nastav["login"])
            return
        try:
            udaje = json.loads(telo)
        except ValueError:
            udaje = {}
        if udaje.get("username") != nastav["client_id"] or udaje.get("password") != nastav["client_secret"]:
            self.json({"errcode": 20004, "errmsg": "USERNAME OR PASSWORD ERROR"})
            return
        with mu:
            pocitadlo[0] += 1
            token = "tok%d-%s" % (pocitadlo[0], "a/b+c")
            tokeny.add(token)
        odpoved = {"errcode": 0, "errmsg": "SUCCESS", "access_token": token, "refresh_token": "r" + token,
                   "refresh_token_expire_time": 86400}
        if nastav["expire"] is not None:
            odpoved["access_token_expire_time"] = nastav["expire"]
        self.json(odpoved)

    def hladanie(self, q, nastav):
        page = int(q.get("page", "1"))
        size = int(q.get("page_size", "1000"))
        okno = []
        for kluc in ("start_time", "end_time"):
            hodnota = cas_hladania(q.get(kluc), nastav["tvar_casu"])
            if hodnota is False:
                self.json({"errcode": 10003, "errmsg": "PARAMETER ERROR"})
                return
            okno.append(hodnota)
        chyba = nastav["strana_chyba"]
        if chyba and int(chyba.get("page", 0)) == page:
            self.podla_nastavenia(chyba)
            return
        gen = nastav["generuj"]
        if gen:
            pocet = int(gen["pocet"])
            od_ = min(pocet, (page - 1) * size)
            data = vyrobene(gen, od_, min(pocet, page * size))
            self.odpovedz(200, '{"errcode":0,"errmsg":"SUCCESS","total_number":%d,"data":%s}' % (pocet, data))
            return
        zaznamy = [z for z in nastav["cdr"] if v_okne(z, okno[0], okno[1])]
        data = strana(zaznamy, q, 1000)
        self.json({"errcode": 0, "errmsg": "SUCCESS", "total_number": len(zaznamy), "data": data})

    def uprava(self, telo):
        try:
            udaje = json.loads(telo)
        except ValueError:
            self.json({"errcode": 10001, "errmsg": "INVALID JSON"})
            return
        with mu:
            for k in stav["klapky"]:
                if str(k.get("id")) == str(udaje.get("id")):
                    for kluc, hodnota in udaje.items():
                        if kluc != "id":
                            k[kluc] = hodnota
                    break
            else:
                self.json({"errcode": 30002, "errmsg": "EXTENSION NOT FOUND"})
                return
        self.json({"errcode": 0, "errmsg": "SUCCESS"})


if __name__ == "__main__":
    data = NGINX_400.encode()
    simulator_http.spusti(
        zdielany,
        Api,
        b"HTTP/1.1 400 Bad Request\r\nServer: nginx\r\nContent-Type: text/html\r\n"
        b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(data) + data,
    )
