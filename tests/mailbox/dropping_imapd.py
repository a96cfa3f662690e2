#!/usr/bin/env python3
"""A scripted IMAP server on 127.0.0.1:<port> for what no real server does on demand: it
lists one message of 5000 bytes and drops the connection in the middle of sending it; with
"lying-size" it lists the message as 100 bytes and sends all 5000.
Prints "ready" once it listens and runs until stdin closes."""
import socketserver
import sys
import threading

LYING = len(sys.argv) > 2 and sys.argv[2] == "lying-size"


class Session(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text.encode() + b"\r\n")
        self.wfile.flush()

    def handle(self):
        self.send("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] scripted server ready")
        for raw in self.rfile:
            line = raw.decode(errors="replace").rstrip("\r\n")
            tag, _, rest = line.partition(" ")
            command = rest.upper()
            if command.startswith("CAPABILITY"):
                self.send("* CAPABILITY IMAP4rev1 AUTH=PLAIN")
                self.send(tag + " OK done")
            elif command.startswith("AUTHENTICATE"):
                if command.strip() == "AUTHENTICATE PLAIN":
                    self.send("+")
                    self.rfile.readline()
                self.send(tag + " OK logged in")
            elif command.startswith("LOGIN"):
                self.send(tag + " OK logged in")
            elif command.startswith("SELECT") or command.startswith("EXAMINE"):
                self.send("* 1 EXISTS")
                self.send("* OK [UIDVALIDITY 7] ok")
                self.send(tag + " OK [READ-WRITE] selected")
            elif command.startswith("UID FETCH 1:*"):
                self.send("* 1 FETCH (UID 1 RFC822.SIZE %d FLAGS ())" % (100 if LYING else 5000))
                self.send(tag + " OK done")
            elif command.startswith("UID FETCH") or command.startswith("FETCH"):
                head = b"Return-Path: <>\r\nSubject: cut off\r\n\r\n"
                self.wfile.write(b"* 1 FETCH (UID 1 BODY[] {5000}\r\n")
                if not LYING:
                    self.wfile.write(head + b"x" * 900)
                    self.wfile.flush()
                    return  # the connection drops here
                self.wfile.write(head + b"x" * (5000 - len(head)) + b")\r\n")
                self.send(tag + " OK done")
            elif command.startswith("LOGOUT"):
                self.send("* BYE")
                self.send(tag + " OK bye")
                return
            else:
                self.send(tag + " OK done")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


server = Server(("127.0.0.1", int(sys.argv[1])), Session)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("ready", flush=True)
sys.stdin.read()
server.shutdown()
