#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> that takes a login (AUTH PLAIN or LOGIN,
no TLS: loopback only) with user <user> and password <password>, and counts the logins it
was offered on stdout ("auth ok" / "auth refused"). Runs until stdin closes."""
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Handler:
    async def handle_DATA(self, server, session, envelope):
        return "250 OK: queued"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == sys.argv[2].encode() and auth_data.password == sys.argv[3].encode()
    print("auth ok" if ok else "auth refused", flush=True)
    return AuthResult(success=ok, handled=False)


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]), authenticator=authenticator,
                        auth_require_tls=False)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
