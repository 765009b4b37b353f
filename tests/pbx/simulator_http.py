"""What the PBX simulators of the tests share: a threaded HTTP server that
binds 127.0.0.1 without a name lookup, TLS set up in each connection's own
thread, and the plain-HTTP control port through which a test sets what the
PBX holds and reads back every request it received:

  POST /set      JSON object of settings, merged into the current ones
  GET  /requests every request so far, as the simulator recorded it
  POST /clear    forgets the recorded requests

A simulator calls spusti() with its request handler; the first line on
standard output is then "PORT <api> <control>".
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Stav:
    """The settings and the recorded requests, under one lock."""

    def __init__(self, nastavenie):
        self.mu = threading.Lock()
        self.nastavenie = nastavenie
        self.ziadosti = []
        self.koniec = threading.Event()
        self.cesty = {}  # further GET paths of the control port: path -> function giving a JSON value

    def zaznamenaj(self, ziadost):
        with self.mu:
            self.ziadosti.append(ziadost)

    def kopia(self):
        """A deep copy of the settings, to read without the lock."""
        with self.mu:
            return json.loads(json.dumps(self.nastavenie))


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gave up on a request, say

    def server_bind(self):
        # No name lookup of our own address, which a slow resolver would delay.
        self.socket.bind(self.server_address)
        self.server_address = self.socket.getsockname()
        self.server_name, self.server_port = "127.0.0.1", self.server_address[1]


class TlsServer(Server):
    kontext = None
    # What a plain-HTTP request on the TLS port gets (whole bytes); None closes.
    odpoved_bez_tls = None

    def finish_request(self, request, client_address):
        # TLS is set up in the connection's own thread: a slow handshake
        # must not hold up the others.
        if self.kontext is not None:
            request.settimeout(30)
            try:
                prvy = request.recv(1, socket.MSG_PEEK)
            except OSError:
                return
            if prvy != b"\x16":
                if self.odpoved_bez_tls is not None:
                    try:
                        request.recv(65536)
                        request.sendall(self.odpoved_bez_tls)
                    except OSError:
                        pass
                return
            try:
                request = self.kontext.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)


class Odpovedac(BaseHTTPRequestHandler):
    """A handler that answers HTTP/1.1 with a length, so connections stay open."""

    protocol_version = "HTTP/1.1"
    sys_version = ""
    timeout = 30
    # Headers and body go out as separate writes; without this every answer
    # would wait for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def odpovedz(self, status, telo, typ="application/json", hlavicky=None):
        data = telo.encode("utf-8") if isinstance(telo, str) else telo
        self.send_response(status)
        self.send_header("Content-Type", typ)
        self.send_header("Content-Length", str(len(data)))
        for k, v in (hlavicky or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)


def riadenie(stav):
    class Riadenie(Odpovedac):
        def do_GET(self):
            with stav.mu:
                if self.path == "/requests":
                    obj = list(stav.ziadosti)
                elif self.path in stav.cesty:
                    obj = stav.cesty[self.path]()
                else:
                    obj = {"chyba": "nezname"}
            self.odpovedz(200, json.dumps(obj))

        def do_POST(self):
            dlzka = int(self.headers.get("Content-Length") or 0)
            telo = self.rfile.read(dlzka) if dlzka else b"{}"
            with stav.mu:
                if self.path == "/set":
                    stav.nastavenie.update(json.loads(telo))
                elif self.path == "/clear":
                    stav.ziadosti.clear()
            self.odpovedz(200, json.dumps({"ok": True}))

    return Riadenie


def spusti(stav, handler, odpoved_bez_tls=None):
    """Parses --cert, --key and --nastavenie, starts both ports and serves."""
    a = argparse.ArgumentParser()
    a.add_argument("--cert")
    a.add_argument("--key")
    a.add_argument("--nastavenie", help="a JSON file of settings to start with")
    a.add_argument("--koniec-so-vstupom", action="store_true",
                   help="end when standard input closes (the test that started it is gone)")
    arg = a.parse_args()
    if arg.koniec_so_vstupom:
        def strazca():
            sys.stdin.buffer.read()
            os._exit(0)

        threading.Thread(target=strazca, daemon=True).start()
    if arg.nastavenie:
        with open(arg.nastavenie, encoding="utf-8") as f:
            stav.nastavenie.update(json.load(f))
    api = TlsServer(("127.0.0.1", 0), handler)
    api.odpoved_bez_tls = odpoved_bez_tls
    if arg.cert:
        k = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        k.load_cert_chain(arg.cert, arg.key)
        api.kontext = k
    ovladac = Server(("127.0.0.1", 0), riadenie(stav))
    threading.Thread(target=ovladac.serve_forever, daemon=True).start()
    print("PORT %d %d" % (api.server_address[1], ovladac.server_address[1]), flush=True)
    try:
        api.serve_forever()
    finally:
        stav.koniec.set()
