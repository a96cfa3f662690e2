#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> that keeps every message's bytes exactly as
they arrived (the transparency dots taken off, nothing else changed) and prints each as
"message <base64 of the bytes>". With --refuse it refuses every recipient whose address holds
"refused" for good (550) and every one that holds "busy" for now (451), as a mail server
does with unknown and over-quota mailboxes. Runs until stdin closes."""
import base64
import sys

from aiosmtpd.controller import Controller

REFUSE = "--refuse" in sys.argv[2:]


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if REFUSE and "refused" in address.lower():
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        if REFUSE and "busy" in address.lower():
            return "451 4.2.2 <%s>: Mailbox full, try again later" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        print("message " + base64.b64encode(envelope.original_content).decode("ascii"), flush=True)
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
