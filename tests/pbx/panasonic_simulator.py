#!/usr/bin/python3
"""A Panasonic-like PBX's SMDR port for the black-box tests, on 127.0.0.1.

Usage: panasonic_simulator.py PORT PASSWORD FILE

On each connection it awaits the user name "SMDR" ended by a carriage
return, prompts "Enter password:" with no line end, awaits the password the
same way, and then sends the lines of FILE (CR LF) and keeps the connection
open until the collector closes it. A wrong user name or password is
printed ("zle prihlasenie") and the connection closed at once, as the PBX
does. Every wait has a limit; after 100 connections it ends.
"""
import socket
import sys


def po_cr(spojenie):
    """Bytes up to the carriage return (a line feed skipped); None at the end."""
    data = b""
    while len(data) < 256:
        z = spojenie.recv(1)
        if not z:
            return None
        if z == b"\r":
            return data.decode("utf-8", "replace")
        if z != b"\n":
            data += z
    return None


def obsluz(spojenie, heslo, riadky):
    spojenie.settimeout(30)
    if po_cr(spojenie) != "SMDR":
        print("zle prihlasenie", flush=True)
        return
    spojenie.sendall(b"Enter password:")
    if po_cr(spojenie) != heslo:
        print("zle prihlasenie", flush=True)
        return
    print("prihlaseny", flush=True)
    spojenie.sendall(b"\r\n" + riadky)
    while spojenie.recv(4096):
        pass


def main():
    port, heslo, subor = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(subor, "rb") as f:
        riadky = b"".join(r.rstrip(b"\r\n") + b"\r\n" for r in f if r.strip())
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(4)
    print("pocuvam", flush=True)
    for _ in range(100):
        spojenie, _ = server.accept()
        try:
            obsluz(spojenie, heslo, riadky)
        except OSError:
            pass
        finally:
            spojenie.close()


if __name__ == "__main__":
    main()
