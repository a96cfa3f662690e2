#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> that shuts down after <count> messages, as
a relay taken out of service does: it takes no new connection, answers 421 to the next MAIL
of a session still open and closes it; no message is cut in the middle. Prints "delivered
<recipients>" per message taken. Runs until stdin closes."""
import asyncio
import sys

from aiosmtpd.controller import Controller

LIMIT = int(sys.argv[2])


class Handler:
    def __init__(self):
        # Transactions begun: the count is kept at MAIL, so that sessions side by side take
        # no more than the limit between them.
        self.begun = 0
        self.taken = 0
        self.controller = None

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.begun >= LIMIT:
            # The reply goes out first; the connection closes behind it.
            asyncio.get_running_loop().call_soon(server.transport.close)
            return "421 4.3.2 Service shutting down"
        self.begun += 1
        envelope.mail_from = address
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.taken += 1
        print("delivered " + " ".join(envelope.rcpt_tos), flush=True)
        if self.taken >= LIMIT:
            # No new connection from now on.
            self.controller.loop.call_soon(self.controller.server.close)
        return "250 OK: queued"


handler = Handler()
controller = Controller(handler, hostname="127.0.0.1", port=int(sys.argv[1]))
handler.controller = controller
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
