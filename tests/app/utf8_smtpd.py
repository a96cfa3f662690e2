#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd with SMTPUTF8 offered) on 127.0.0.1:<port>: accepts every
message and prints what it received, one line each: "mail <from> <options>", "rcpt <address>"
and "data <base64 of the message>". With "--no-smtputf8" it offers no SMTPUTF8. Runs until
stdin closes."""
import base64
import sys

from aiosmtpd.controller import Controller


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        print("mail %s %s" % (address, " ".join(mail_options)), flush=True)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        print("rcpt %s" % address, flush=True)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        print("data " + base64.b64encode(envelope.original_content).decode("ascii"), flush=True)
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]),
                        enable_SMTPUTF8="--no-smtputf8" not in sys.argv[2:])
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
