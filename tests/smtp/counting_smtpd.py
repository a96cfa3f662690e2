#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd, which offers no PIPELINING) on 127.0.0.1:<port>: refuses
every recipient whose address holds "refused" with 550, accepts the rest, and prints one line
per event it saw ("ehlo", "rset", "message <recipients>"). Runs until stdin closes."""
import sys

from aiosmtpd.controller import Controller


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        print("ehlo", flush=True)
        return responses

    async def handle_RSET(self, server, session, envelope):
        print("rset", flush=True)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refused" in address.lower():
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        print("message " + " ".join(envelope.rcpt_tos), flush=True)
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
