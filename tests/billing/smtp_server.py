#!/usr/bin/python3
"""A real SMTP server for the mail sender's tests (Debian's python3-aiosmtpd).

Listens on --host at a free port and prints "PORT <n>" once it accepts
connections. Every login attempt and every accepted message is appended as
one JSON line to --zaznam before the server answers it, so the test can read
the record as soon as the client has its reply. Ends when standard input
closes (the test ends or dies) or on SIGTERM.

Modes: "starttls" (plain, STARTTLS offered), "implicit" (TLS from the first
byte), "plain" (no TLS at all, AUTH offered anyway).
"""

import argparse
import asyncio
import base64
import json
import logging
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--mode", choices=["starttls", "implicit", "plain"], required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--bez-plain", action="store_true", help="offer LOGIN only")
    ap.add_argument("--zaznam", required=True)
    a = ap.parse_args()
    # aiosmtpd's own notices (deprecations, connections) would only clutter
    # the test output.
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    def zapis(udalost):
        with open(a.zaznam, "a", encoding="utf-8") as f:
            f.write(json.dumps(udalost) + "\n")
            f.flush()

    def sifrovane(server):
        return server.transport is not None and server.transport.get_extra_info("ssl_object") is not None

    def overovatel(server, session, envelope, mechanism, auth_data):
        ok = False
        login = password = ""
        if isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode("utf-8", "replace")
            password = auth_data.password.decode("utf-8", "replace")
            ok = login == a.user and password == a.password
        zapis({"udalost": "auth", "mechanizmus": mechanism, "login": login, "heslo": password,
               "ok": ok, "tls": sifrovane(server)})
        # handled=False: aiosmtpd itself answers 235 or 535.
        return AuthResult(success=ok, handled=False)

    class Zapisovac:
        async def handle_DATA(self, server, session, envelope):
            zapis({
                "udalost": "sprava",
                "mail_from": envelope.mail_from,
                "mail_options": envelope.mail_options,
                "rcpt_tos": envelope.rcpt_tos,
                "data": base64.b64encode(envelope.original_content or b"").decode("ascii"),
                "tls": sifrovane(server),
                "prihlaseny": bool(session.authenticated),
            })
            return "250 2.0.0 OK prijate"

    ctx = None
    if a.mode != "plain":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)

    vylucene = ["PLAIN"] if a.bez_plain else []

    def novy():
        return SMTP(
            Zapisovac(),
            hostname="brevlin-test",
            tls_context=ctx if a.mode == "starttls" else None,
            # Over implicit TLS the server does not know it is encrypted, and
            # the plain mode offers AUTH unencrypted on purpose.
            auth_require_tls=a.mode == "starttls",
            auth_exclude_mechanism=vylucene,
            authenticator=overovatel,
            timeout=30,
        )

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(novy, host=a.host, port=0, ssl=ctx if a.mode == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)

    koniec = loop.create_future()

    def citaj_vstup():
        # Nothing is ever written to standard input: readable means closed.
        if not sys.stdin.buffer.read1(4096) and not koniec.done():
            koniec.set_result(None)

    loop.add_reader(sys.stdin.fileno(), citaj_vstup)
    loop.run_until_complete(koniec)
    server.close()


if __name__ == "__main__":
    main()
