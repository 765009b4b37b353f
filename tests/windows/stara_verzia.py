"""A stand-in for another program on the web port: answers every GET, with
the X-Brevlin mark and X-Brevlin-Verzia version when given (an old version
of this installation), without them otherwise (a foreign program).

Usage: stara_verzia.py PORT_FILE PORT MARK VERSION
PORT 0 takes a free port; the port taken is written to PORT_FILE once the
socket listens. MARK or VERSION "-" leaves that header out.
"""
import http.server
import os
import sys

subor, port, znamka, verzia = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


class Odpoved(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        if znamka != "-":
            self.send_header("X-Brevlin", znamka)
        if verzia != "-":
            self.send_header("X-Brevlin-Verzia", verzia)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", port), Odpoved)
docasny = subor + ".tmp"
with open(docasny, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(docasny, subor)
server.serve_forever()
