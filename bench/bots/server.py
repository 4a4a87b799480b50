#!/usr/bin/env python3
"""The bot farm's game server: echoes every client frame back as a server frame and checks that each
connection's sequence numbers come in order without a gap. Holds thousands of connections (asyncio).
Prints its port on the first line; on SIGTERM prints connections, frames and gaps and exits.
  server.py"""
import asyncio
import os
import signal
import struct
import sys

stats = {"connections": 0, "frames": 0, "gaps": 0}


async def serve(reader, writer):
    stats["connections"] += 1
    expected = 1
    try:
        while True:
            head = await reader.readexactly(1)
            rest = await reader.readexactly(head[0] + 1)  # a client frame is byte 0 + 2 bytes long
            body = rest[1:]
            if len(body) >= 4:
                seq = struct.unpack_from("<I", body)[0]
                if seq != expected:
                    stats["gaps"] += 1
                expected = seq + 1
            stats["frames"] += 1
            writer.write(struct.pack("<H", len(body) - 1) + body)
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0, backlog=4096)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    print(f"server: {stats['connections']} connections, {stats['frames']} frames, {stats['gaps']} gaps", flush=True)
    os._exit(0)  # the connections still open need no orderly cancel


asyncio.run(main())
