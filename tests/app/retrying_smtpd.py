#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> for retries: a recipient whose address
holds "later" gets 451 on its first RCPT and is accepted after that, one holding "always"
gets 451 every time, one holding "refused" gets 550; the rest are accepted. Prints
"delivered <address>" for every message taken. Runs until stdin closes."""
import sys

from aiosmtpd.controller import Controller


class Handler:
    def __init__(self):
        self.seen = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        lower = address.lower()
        if "always" in lower or ("later" in lower and lower not in self.seen):
            self.seen.add(lower)
            return "451 4.7.1 Try again later"
        if "refused" in lower:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        for address in envelope.rcpt_tos:
            print("delivered %s" % address, flush=True)
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
