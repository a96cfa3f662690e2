#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1:<port> that keeps every message's bytes exactly as
they arrived (the transparency dots taken off, nothing else changed) and prints each as
"message <base64 of the bytes>". Runs until stdin closes."""
import base64
import sys

from aiosmtpd.controller import Controller


class Handler:
    async def handle_DATA(self, server, session, envelope):
        print("message " + base64.b64encode(envelope.original_content).decode("ascii"), flush=True)
        return "250 OK: queued"


controller = Controller(Handler(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
