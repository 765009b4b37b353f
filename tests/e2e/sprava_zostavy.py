#!/usr/bin/env python3
"""Checks the last message the tests' SMTP server received: the monthly
extension report for the accountant, one attachment "klapky_....01.csv" with
extension 201's row, and a body that counts the given number of calls.
Arguments: the server's record file (JSON lines), the number of calls."""
import base64
import email
import json
import sys

zaznam, pocet = sys.argv[1], sys.argv[2]
z = [json.loads(r) for r in open(zaznam, encoding="utf-8") if r.strip()]
m = email.message_from_bytes(base64.b64decode(z[-1]["data"]))
assert z[-1]["rcpt_tos"] == ["uctovnik@firma.sk"], z[-1]["rcpt_tos"]
mena = [p.get_filename() for p in m.walk() if p.get_filename()]
assert len(mena) == 1 and mena[0].startswith("klapky_") and mena[0].endswith("01.csv"), mena
telo = next(p for p in m.walk() if p.get_content_type() == "text/plain" and not p.get_filename())
assert f"Hovorov: {pocet}" in telo.get_payload(decode=True).decode("utf-8"), telo.get_payload(decode=True)
priloha = next(p for p in m.walk() if p.get_filename()).get_payload(decode=True).decode("utf-8-sig")
assert any(r.startswith("201;") or r.startswith('"201"') for r in priloha.splitlines()), priloha
