#!/usr/bin/env python3
"""A loopback cover server for the cover scenarios.

  scripts/cover-server.py PORT

GET /covers/<name>  a small PNG picture;
GET /slow/<name>    the first two requests for a path hang for 30 seconds (a
                    stalled server), later ones get the picture;
anything else       404.
"""
import http.server
import struct
import sys
import threading
import time
import zlib


def png(width=24, height=24):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes([200, 90, 40, 255]) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


PICTURE = png()
SLOW_COUNTS = {}
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("/slow/"):
            with LOCK:
                SLOW_COUNTS[path] = SLOW_COUNTS.get(path, 0) + 1
                seen = SLOW_COUNTS[path]
            if seen <= 2:
                time.sleep(30)
                return
        if path.startswith("/covers/") or path.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(PICTURE)))
            self.end_headers()
            self.wfile.write(PICTURE)
            return
        self.send_error(404)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    server.serve_forever()
