#!/usr/bin/env python3
"""An HTTP server on a free loopback port that misbehaves on purpose, for the download
tests. Prints "port N" once it listens. Usage: http_peer.py MODE
  silent        accepts and never answers
  stream:N      200 without a length, N bytes, then closes
  status:N      answers with status N and a short body
  redirect:N    redirects N times (302), then 200 "arrived"
  to-file       redirects to a file:// URL
"""
import http.server
import sys
import time

MODE = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        kind, _, arg = MODE.partition(":")
        if kind == "silent":
            time.sleep(3600)
        elif kind == "stream":
            self.send_response(200)
            self.end_headers()
            left = int(arg)
            while left > 0:
                n = min(left, 65536)
                self.wfile.write(b"x" * n)
                left -= n
        elif kind == "status":
            self.send_response(int(arg))
            self.send_header("Content-Length", "4")
            self.end_headers()
            self.wfile.write(b"body")
        elif kind == "redirect":
            hops = int(self.path.rsplit("/", 1)[-1]) if self.path.startswith("/hop/") else int(arg)
            if hops == 0:
                self.send_response(200)
                self.send_header("Content-Length", "7")
                self.end_headers()
                self.wfile.write(b"arrived")
            else:
                self.send_response(302)
                self.send_header("Location", "/hop/%d" % (hops - 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif kind == "to-file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.send_header("Content-Length", "0")
            self.end_headers()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
