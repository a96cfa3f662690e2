#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> that breaks connections at points a seed
chooses: <seed> <after> <before> <later> (shares of the recipients, 0 to 1). On a recipient's
first transaction only, chosen by the seed and its address:
  after   the message is read to its end of data and kept, then the connection is dropped
          before the reply ("dropped-after <address>")
  before  the connection is dropped at its RCPT TO, before any of the message went out
          ("dropped-before <address>")
  later   451 to the end of data: the message was not taken ("refused <address>")
Every message kept (a dropped-after one too: a real server may well deliver it) prints
"kept <address>". Runs until stdin closes."""
import random
import sys

from aiosmtpd.controller import Controller


class Handler:
    def __init__(self, seed, after, before, later):
        self.seed = seed
        self.after = after
        self.before = before
        self.later = later
        self.seen = set()

    def fault(self, address):
        """The fault of the address's first transaction, or None."""
        if address in self.seen:
            return None
        self.seen.add(address)
        draw = random.Random("%s/%s" % (self.seed, address)).random()
        if draw < self.after:
            return "after"
        if draw < self.after + self.before:
            return "before"
        if draw < self.after + self.before + self.later:
            return "later"
        return None

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        lower = address.lower()
        fault = self.fault(lower)
        if fault == "before":
            print("dropped-before %s" % lower, flush=True)
            server.transport.close()
            return "250 OK"
        envelope.rcpt_tos.append(address)
        # Decided at RCPT, acted on at the end of data.
        session.fault = fault
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        fault = getattr(session, "fault", None)
        session.fault = None
        addresses = [a.lower() for a in envelope.rcpt_tos]
        if fault == "later":
            for address in addresses:
                print("refused %s" % address, flush=True)
            return "451 4.3.0 Try again later"
        for address in addresses:
            print("kept %s" % address, flush=True)
        if fault == "after":
            for address in addresses:
                print("dropped-after %s" % address, flush=True)
            server.transport.close()
        return "250 OK: queued"


controller = Controller(Handler(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])),
                        hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
