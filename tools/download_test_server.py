#!/usr/bin/env python3
"""HTTP peer for the download tests: the answers a static file server does not give.

Prints its port on the first line of standard output (--port N to choose it; by default a free
one), then serves until killed. Every path is
/<kind>/<name>/<size>; the body is the pattern byte i = (i * 131 + (i >> 8)) & 0xFF.
  fail-once  the first GET of a name is answered 503, later ones normally
  deflate    the body zlib-compressed (Content-Encoding: deflate); HEAD announces the plain size
  norange    ignores Range headers (always 200 with the whole body)
  cut        a GET without Range sends half the body and closes; with Range, a proper 206
  stall      sends a tenth of the body, then nothing for 30 s; HEAD and a GET with Range are answered
             normally (a 206 for the rest)
  trickle    sends the body in 10 parts, 0.9 s apart (longer than the 7 s time-out in all); with
             Range, the rest as a 206 in parts of the same size
  chunked    no Content-Length, chunked body (HEAD without a length too)
  badgzip    Content-Encoding: gzip with a damaged stream
  short      HEAD announces the size, GET sends 100 bytes less (with a matching length)
  endless    HEAD announces the size, GET sends a body without a length that goes on (64 MiB at most)
  garbage    a reply that is no HTTP
GET /log gives one line per request received: "METHOD PATH RANGE".
"""
import socket
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log = []
seen = set()
lock = threading.Lock()


def pattern(n):
    return bytes(((i * 131 + (i >> 8)) & 0xFF) for i in range(n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    def send(self, status, headers, body, head):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if not head and body:
            self.wfile.write(body)

    def serve(self, head):
        rng = self.headers.get("Range") or "-"
        with lock:
            log.append("%s %s %s" % (self.command, self.path, rng))
        if self.path == "/log":
            with lock:
                body = ("\n".join(log) + "\n").encode()
            return self.send(200, [("Content-Length", str(len(body)))], body, head)
        parts = self.path.strip("/").split("/")
        if len(parts) != 3 or not parts[2].isdigit():
            return self.send(404, [("Content-Length", "0")], b"", head)
        kind, name, size = parts[0], parts[1], int(parts[2])
        body = pattern(size)
        plain = [("Content-Length", str(size))]
        if kind == "stall" and head:
            return self.send(200, plain, body, head)
        if kind == "stall" and rng.startswith("bytes=") and rng.endswith("-"):
            start = int(rng[6:-1])
            return self.send(206, [("Content-Length", str(size - start)),
                                   ("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))], body[start:], head)
        if kind == "garbage":
            self.wfile.write(b"\x00\x01garbage that is no answer\r\n\r\n")
            self.close_connection = True
            return
        if kind == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if not head:
                for i in range(0, size, 700):
                    piece = body[i:i + 700]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            return
        if kind == "deflate":
            if head:
                return self.send(200, plain, b"", head)
            packed = zlib.compress(body)
            return self.send(200, [("Content-Length", str(len(packed))), ("Content-Encoding", "deflate")], packed, head)
        if kind == "badgzip":
            if head:
                return self.send(200, plain, b"", head)
            c = zlib.compressobj(wbits=31)
            packed = bytearray(c.compress(body) + c.flush())
            for i in range(20, min(len(packed) - 8, 60)):
                packed[i] ^= 0x5A
            return self.send(200, [("Content-Length", str(len(packed))), ("Content-Encoding", "gzip")], bytes(packed), head)
        if head:
            return self.send(200, plain, b"", head)
        if kind == "fail-once":
            with lock:
                first = name not in seen
                seen.add(name)
            if first:
                msg = b"busy"
                return self.send(503, [("Content-Length", str(len(msg)))], msg, head)
            return self.send(200, plain, body, head)
        if kind == "short":
            part = body[:max(size - 100, 0)]
            return self.send(200, [("Content-Length", str(len(part)))], part, head)
        if kind == "endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                for _ in range(1024):
                    self.wfile.write(pattern(65536))
            except OSError:
                pass
            return
        if kind == "norange":
            return self.send(200, plain, body, head)
        if kind == "cut":
            if rng.startswith("bytes=") and rng.endswith("-"):
                start = int(rng[6:-1])
                part = body[start:]
                return self.send(206, [("Content-Length", str(len(part))),
                                       ("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))], part, head)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(body[:size // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(body[:size // 10])
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
            return
        if kind == "trickle":
            start = int(rng[6:-1]) if rng.startswith("bytes=") and rng.endswith("-") else 0
            self.send_response(206 if start else 200)
            self.send_header("Content-Length", str(size - start))
            if start:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
            self.end_headers()
            step = (size + 9) // 10
            try:
                for i in range(start, size, step):
                    self.wfile.write(body[i:i + step])
                    self.wfile.flush()
                    time.sleep(0.9)
            except OSError:  # the client gave up
                self.close_connection = True
            return
        return self.send(404, [("Content-Length", "0")], b"", head)


def main():
    args = sys.argv[1:]
    if args and (len(args) != 2 or args[0] != "--port" or not args[1].isdigit()):
        sys.exit("usage: download_test_server.py [--port N]")
    port = int(args[1]) if args else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
