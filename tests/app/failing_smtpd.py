#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> whose every transaction fails as the local
part of its recipient says, the same way each time it is tried:
  refused-rcpt   550 5.1.1 to RCPT TO
  temporary      451 4.3.0 to RCPT TO
  rejected-data  554 5.6.0 to the end of data
  break-before   the connection is dropped at RCPT TO, before any of the message went out
  break-after    the message is read to its end of data and kept, then the connection is
                 dropped before the reply
  stall          RCPT TO is never answered (the client's time-out ends it)
  closing        421 4.3.2 to RCPT TO, and the connection is closed
Any other recipient is accepted. Every message kept prints "kept <address>". With --pipelining
the server offers PIPELINING (it reads commands one after another either way). Runs until stdin
closes."""
import asyncio
import sys

from aiosmtpd.controller import Controller


def kind(address):
    return address.lower().split("@")[0]


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if "--pipelining" in sys.argv[2:]:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        what = kind(address)
        if what == "refused-rcpt":
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        if what == "temporary":
            return "451 4.3.0 Try again later"
        if what == "break-before":
            server.transport.close()
            return "250 OK"
        if what == "stall":
            await asyncio.sleep(3600)
        if what == "closing":
            # The reply goes out before the connection ends; nothing after it reaches the client.
            await server.push("421 4.3.2 Service shutting down")
            server.transport.close()
            return "421 4.3.2 Service shutting down"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        addresses = [a.lower() for a in envelope.rcpt_tos]
        if any(kind(a) == "rejected-data" for a in addresses):
            return "554 5.6.0 Message content rejected"
        for address in addresses:
            print("kept %s" % address, flush=True)
        if any(kind(a) == "break-after" for a in addresses):
            server.transport.close()
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
