# A loopback HTTPS server for the tests: answers a few paths the way a
# version endpoint, a busy server, a slow one and a redirecting one do.
import http.server
import os
import ssl
import sys
import time

folder = sys.argv[1]
answer = os.path.join(folder, "answer")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    # The version endpoint as a test scripted it in the file "answer": a
    # first line "STATUS HOW", then the body. HOW is "whole" (the body with
    # its length), "stall" (the body, then silence before the rest) or
    # "silent" (nothing for a while, then the body).
    def answer(self):
        with open(answer, "rb") as f:
            head, _, body = f.read().partition(b"\n")
        status, how = head.decode().split()
        if how == "silent":
            time.sleep(5)
        self.send_response(int(status))
        self.send_header("Content-Length", str(len(body) + (100 if how == "stall" else 0)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if how == "stall":
            time.sleep(5)

    def do_GET(self):
        with open(os.path.join(folder, "hits"), "a") as hits:
            hits.write(self.path + "\n")
        if self.path == "/music/version/?file=morvax" and os.path.exists(answer):
            self.answer()
        elif self.path == "/music/version/?file=morvax":
            self.reply(200, b"1012\n", [("Content-Length", "5")])
        elif self.path == "/busy":
            body = b"<html><body>Service Unavailable</body></html>"
            self.reply(503, body, [("Content-Length", str(len(body)))])
        elif self.path == "/slow":
            time.sleep(5)
            self.reply(200, b"1001", [("Content-Length", "4")])
        elif self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"10")
            self.wfile.flush()
            time.sleep(5)
        elif self.path == "/big":
            self.reply(200, b"1" * 65536)  # no length: the body runs to the close
        elif self.path == "/redirect":
            self.reply(302, b"", [("Location", "/music/version/?file=morvax"), ("Content-Length", "0")])
        else:
            self.reply(404, b"", [("Content-Length", "0")])


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
