#!/usr/bin/env python3
"""Independent check of DKIM signatures with dkimpy (Debian's python3-dkim).

Usage: dkim_check.py RECORDS FILE...

RECORDS is a JSON object from DNS name ("sel._domainkey.example.org") to the TXT record
published there; dkimpy is handed it through its DNS hook, so nothing is looked up.  Each
FILE is one message as a receiver keeps it (CR LF or LF line ends); a name ending in
".wire" holds the bytes as they went into DATA and is un-stuffed first, as a server does.
Prints "ok NAME" or "fail NAME: reason" per file, and exits 0 (the lines tell the result).
"""
import json
import logging
import pathlib
import sys

import dkim


def receiver_form(path):
    raw = path.read_bytes()
    if b'\r\n' not in raw:
        raw = raw.replace(b'\n', b'\r\n')
    if path.name.endswith('.wire'):
        lines = raw.split(b'\r\n')
        raw = b'\r\n'.join(line[1:] if line.startswith(b'.') else line for line in lines)
    return raw


def main():
    records = json.loads(pathlib.Path(sys.argv[1]).read_text())

    def dns(name, timeout=5):
        key = name.decode('ascii').rstrip('.') if isinstance(name, bytes) else name.rstrip('.')
        record = records.get(key)
        return record.encode('ascii') if record is not None else None

    for name in sys.argv[2:]:
        path = pathlib.Path(name)
        messages = []

        class Collect(logging.Handler):
            def emit(self, record):
                messages.append(record.getMessage())

        logger = logging.getLogger('dkim_check')
        logger.handlers = [Collect()]
        logger.setLevel(logging.DEBUG)
        logger.propagate = False
        try:
            good = dkim.verify(receiver_form(path), logger=logger, dnsfunc=dns, minkey=2048)
            reason = messages[-1] if messages else 'signature does not verify'
        except Exception as error:  # dkimpy raises for malformed signatures
            good, reason = False, f'{type(error).__name__}: {error}'
        print(f'ok {path.name}' if good else f'fail {path.name}: {reason}', flush=True)


if __name__ == '__main__':
    main()
