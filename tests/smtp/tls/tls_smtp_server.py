#!/usr/bin/python3
"""A real SMTP submission server for the tests, built on aiosmtpd.

It serves one loopback port in one of three ways (--mode): "starttls" (plain SMTP offering
STARTTLS), "tls" (TLS from the first byte) or "plain". With --user and --password it offers
AUTH PLAIN and LOGIN (--login-only: LOGIN alone) and requires a login before MAIL. Misbehaviour
on demand: --no-starttls (does not offer it), --refuse-starttls (offers it and answers 454),
--inject (writes an extra reply right behind its 220 to STARTTLS, in the same segment).

Every message is stored as NNN.eml (the data as received, dots unstuffed) with NNN.json beside
it (envelope, whether TLS carried it, who logged in). Every login attempt is appended to
auth.log as one JSON line (mechanism, user, success, TLS) -- never the password.

Prints "PORT <number>" on its first line once it listens; runs until SIGTERM or SIGINT.
"""

import argparse
import asyncio
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def path(self, name):
        return os.path.join(self.folder, name)

    def auth(self, entry):
        with open(self.path("auth.log"), "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


def uses_tls(server):
    transport = server.transport
    return transport is not None and transport.get_extra_info("ssl_object") is not None


class Handler:
    def __init__(self, recorder):
        self.recorder = recorder

    async def handle_DATA(self, server, session, envelope):
        self.recorder.count += 1
        stem = "%03d" % self.recorder.count
        with open(self.recorder.path(stem + ".eml"), "wb") as out:
            out.write(envelope.original_content)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": uses_tls(server),
            "login": getattr(session, "lettrovia_login", None),
        }
        with open(self.recorder.path(stem + ".json"), "w", encoding="utf-8") as out:
            json.dump(info, out)
        return "250 OK stored as " + stem


class Authenticator:
    def __init__(self, recorder, user, password):
        self.recorder = recorder
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == self.user and auth_data.password == self.password)
        login = auth_data.login.decode("utf-8", "replace") if isinstance(auth_data, LoginPassword) else None
        self.recorder.auth({"mechanism": mechanism, "user": login, "success": ok, "tls": uses_tls(server)})
        if ok:
            session.lettrovia_login = login
        return AuthResult(success=ok, handled=False)


class TestSMTP(SMTP):
    def __init__(self, *args, inject=False, refuse_starttls=False, **kwargs):
        super().__init__(*args, **kwargs)
        self.inject = inject
        self.refuse_starttls = refuse_starttls

    async def smtp_STARTTLS(self, arg):
        if self.refuse_starttls:
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        if self.inject:
            plain_push = self.push

            async def push_with_injection(status):
                self.push = plain_push
                # The reply and the injected text leave in one write, as an attacker would send them.
                await plain_push(status + "\r\n250-INJECTED\r\n250 AUTH PLAIN")

            self.push = push_with_injection
        await super().smtp_STARTTLS(arg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mode", choices=["starttls", "tls", "plain"], default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--login-only", action="store_true")
    parser.add_argument("--no-starttls", action="store_true")
    parser.add_argument("--refuse-starttls", action="store_true")
    parser.add_argument("--inject", action="store_true")
    parser.add_argument("--maildir", required=True)
    args = parser.parse_args()

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    recorder = Recorder(args.maildir)
    handler = Handler(recorder)
    authenticator = Authenticator(recorder, args.user, args.password) if args.user is not None else None

    def factory():
        return TestSMTP(
            handler,
            hostname="lettrovia-test",
            tls_context=context if args.mode == "starttls" and not args.no_starttls else None,
            # Over STARTTLS a login is accepted only once TLS is up; the other modes are what they are.
            auth_require_tls=(args.mode == "starttls"),
            auth_required=authenticator is not None,
            authenticator=authenticator,
            auth_exclude_mechanism=["PLAIN"] if args.login_only else None,
            inject=args.inject,
            refuse_starttls=args.refuse_starttls,
        )

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host=args.host, port=args.port, ssl=context if args.mode == "tls" else None))
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()

    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())
    loop.close()


if __name__ == "__main__":
    main()
