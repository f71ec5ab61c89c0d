#!/usr/bin/env python3
"""A web shop on 127.0.0.1 for the Windows end-to-end run: keeps every order's
body byte for byte in FOLDER/order-N.body and answers as the shop's web
service does (status 200, the order's page in <redirecturl>).

    loopback_shop.py FOLDER      prints "listening on http://127.0.0.1:PORT"
"""
import http.server
import os
import sys

MAX_BODY = 1 << 20


class Shop(http.server.BaseHTTPRequestHandler):
    orders = 0

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if self.path != "/api/orders" or length > MAX_BODY:
            self.send_error(404 if self.path != "/api/orders" else 413)
            return
        body = self.rfile.read(length)
        Shop.orders += 1
        number = Shop.orders
        # written beside and renamed, so a watcher never reads half an order
        path = os.path.join(self.server.folder, "order-%d.body" % number)
        with open(path + ".tmp", "wb") as out:
            out.write(body)
        os.replace(path + ".tmp", path)
        page = "http://127.0.0.1:%d/orders/%d" % (self.server.server_port, number)
        reply = ('<?xml version="1.0" encoding="utf-8"?><reply><redirecturl>%s</redirecturl></reply>'
                 % page).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("loopback shop: " + format % args + "\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = http.server.HTTPServer(("127.0.0.1", 0), Shop)
    server.folder = sys.argv[1]
    print("listening on http://127.0.0.1:%d" % server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
