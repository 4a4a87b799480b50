#!/usr/bin/env python3
"""A small game server for the example games: greets each client and echoes its frames.

Frames as the host's server connection speaks them:
  server to client  L (16-bit little-endian), then L + 1 bytes of body
  client to server  n (16-bit little-endian, as a game writes it), then n bytes of body
On connect the server sends the body "welcome"; every client body comes back as a server frame
with the same body; the body "bye" is answered "bye", then the server closes that connection.
Prints its port on the first line of standard output (--port 0, the default, picks a free one),
logs one line per client on standard error and serves until killed. --drop N closes the
connection that sends the server's Nth frame (counted over all clients) instead of echoing it, once:
a load test's picture of a server that loses a player.
"""
import argparse
import socket
import socketserver
import struct
import sys
import threading

MAX_BODY = 32765  # a receive slot of the host holds L + 3 <= 32768 bytes


def server_frame(body):
    if not 1 <= len(body) <= MAX_BODY:
        raise ValueError("a server frame body holds 1 to %d bytes" % MAX_BODY)
    return struct.pack("<H", len(body) - 1) + body


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        part = sock.recv(n - len(data))
        if not part:
            return None
        data += part
    return data


class Client(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        peer = "%s:%d" % self.client_address[:2]
        frames = 0
        print("game server: %s connected" % peer, file=sys.stderr, flush=True)
        try:
            sock.sendall(server_frame(b"welcome"))
            while True:
                header = read_exactly(sock, 2)
                if header is None:
                    break
                (n,) = struct.unpack("<H", header)
                body = read_exactly(sock, n)
                if body is None:
                    break
                frames += 1
                if self.server.drop_now():
                    print("game server: %s: dropped (--drop)" % peer, file=sys.stderr, flush=True)
                    break
                if len(body) > MAX_BODY:
                    print("game server: %s: a frame of %d bytes is too long to echo" % (peer, n), file=sys.stderr, flush=True)
                    break
                if body:  # an empty client frame has nothing to echo
                    sock.sendall(server_frame(body))
                if body == b"bye":
                    break
        except OSError as e:
            print("game server: %s: %s" % (peer, e), file=sys.stderr, flush=True)
        print("game server: %s gone after %d frames" % (peer, frames), file=sys.stderr, flush=True)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 1024  # a farm of bots connects at once

    def __init__(self, address, handler, drop=0):
        super().__init__(address, handler)
        self.frames_left = drop  # 0: never drop
        self.lock = threading.Lock()

    def drop_now(self):
        with self.lock:
            if self.frames_left <= 0:
                return False
            self.frames_left -= 1
            return self.frames_left == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--drop", type=int, default=0, metavar="N",
                        help="close the connection of the Nth client frame instead of echoing it (once)")
    args = parser.parse_args()
    try:
        server = Server((args.host, args.port), Client, args.drop)
    except OSError as e:
        sys.exit("game server: cannot listen on %s:%d: %s" % (args.host, args.port, e))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
