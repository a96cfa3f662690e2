#!/usr/bin/env python3
"""Independent check of the messages Lettrovia's MIME writer produces.

Usage: mime_check.py FOLDER

FOLDER holds pairs NAME.eml (the bytes as the writer sent them to the SMTP server,
dot-stuffed) and NAME.json (what went into the message; optional keys: body_encoding,
headers (name to value, or null for a header that must be absent), and per attachment
charset and text_content, the text as a reader shows it; for a
message with an HTML alternative: html, the text of the text/html part, related, its
pictures, and structure, the tree of content types).  Each message is un-stuffed as
a server would, parsed with Python's email package (policy.default) and compared with
its expectation.  Prints one line per failure and exits 1 when any message fails.
"""
import base64
import email
import email.policy
import json
import pathlib
import re
import sys

# Python flags RFC 2047 words inside a quoted name= parameter, which is exactly the form
# older readers need next to the RFC 2231 filename*= of the disposition.
TOLERATED_NAME_DEFECTS = ('encoded word inside quoted string',
                          'missing trailing whitespace after encoded-word')


def squeeze(text):
    return ' '.join((text or '').split())


def lines_of(raw):
    if not raw.endswith(b'\r\n'):
        raise AssertionError('message does not end with CR LF')
    return raw[:-2].split(b'\r\n')


def unstuff(raw):
    out = []
    for number, line in enumerate(lines_of(raw), 1):
        if b'\r' in line or b'\n' in line:
            raise AssertionError(f'line {number} holds a bare CR or LF')
        if len(line) > 998:
            raise AssertionError(f'line {number} has {len(line)} octets')
        if line == b'.':
            raise AssertionError(f'line {number} would end the SMTP transfer')
        out.append(line[1:] if line.startswith(b'.') else line)
    return b'\r\n'.join(out) + b'\r\n'


def header_lines(raw):
    head = raw.split(b'\r\n\r\n', 1)[0]
    return head.split(b'\r\n')


def defects_of(part, tolerate_name):
    found = [f'part {part.get_content_type()}: {d!r}' for d in part.defects]
    for name in part.keys():
        header = part[name]
        for defect in getattr(header, 'defects', ()):
            if tolerate_name and name.lower() == 'content-type' and str(defect) in TOLERATED_NAME_DEFECTS:
                continue
            found.append(f'header {name}: {defect!r}')
    return found


def norm_text(data):
    return data.replace(b'\r\n', b'\n').replace(b'\r', b'\n')


def leaf_parts(part):
    """The parts that are not multiparts, in order; a message/rfc822 part is one leaf."""
    if part.get_content_maintype() == 'multipart':
        for sub in part.get_payload():
            yield from leaf_parts(sub)
    else:
        yield part


def shape(part):
    """The tree of content types, e.g. multipart/alternative(text/plain,text/html)."""
    if part.get_content_maintype() == 'multipart':
        return part.get_content_type() + '(' + ','.join(shape(p) for p in part.get_payload()) + ')'
    return part.get_content_type()


def check_html(problems, leaves, expected):
    """Takes the text/html part and its related parts off the leaves and checks them."""
    if not leaves or leaves[0].get_content_type() != 'text/html':
        problems.append('no text/html part after the text/plain part')
        return
    part = leaves.pop(0)
    if part.get_content_charset() != 'utf-8':
        problems.append(f'html charset {part.get_content_charset()!r}')
    if (part['content-transfer-encoding'] or '').lower() != 'quoted-printable':
        problems.append(f"html encoding {part['content-transfer-encoding']!r}")
    html = part.get_content().replace('\r\n', '\n')
    if html != expected['html']:
        problems.append(f"html differs: {html[:80]!r} != {expected['html'][:80]!r}")
    referenced = set(re.findall(r'src="cid:([^"]+)"', html))
    found = set()
    for want in expected.get('related', []):
        if not leaves:
            problems.append('a related part is missing')
            return
        picture = leaves.pop(0)
        content_id = (picture['content-id'] or '').strip()
        found.add(content_id[1:-1] if content_id.startswith('<') and content_id.endswith('>') else content_id)
        if content_id != '<' + want['content_id'] + '>':
            problems.append(f"Content-ID {content_id!r} != <{want['content_id']}>")
        if picture.get_content_type() != want['content_type']:
            problems.append(f'related part type {picture.get_content_type()}')
        if picture.get_payload(decode=True) != base64.b64decode(want['data']):
            problems.append(f"related part {want['content_id']}: bytes differ")
    if referenced != found:
        problems.append(f'cid references {sorted(referenced)} != related parts {sorted(found)}')


def compare_addresses(problems, label, header, expected):
    if not expected:
        if header is not None:
            problems.append(f'{label}: unexpected header {header!r}')
        return
    if header is None:
        problems.append(f'{label}: header missing')
        return
    got = [(squeeze(a.display_name), a.addr_spec) for a in header.addresses]
    want = [(squeeze(e['name']), e['address']) for e in expected]
    if got != want:
        problems.append(f'{label}: {got!r} != {want!r}')


def check(raw, expected):
    problems = []
    raw = unstuff(raw)
    for line in header_lines(raw):
        if line[:1] not in (b' ', b'\t') and b':' not in line:
            problems.append(f'header block line without a name: {line[:60]!r}')
    for name in expected.get('forbidden_headers', []):
        for line in header_lines(raw):
            if line.lower().startswith(name.lower().encode() + b':'):
                problems.append(f'injected header line {line[:60]!r}')
    message = email.message_from_bytes(raw, policy=email.policy.default)
    tolerate = bool(expected.get('non_ascii_file_names'))
    for part in message.walk():
        problems += defects_of(part, tolerate)

    if squeeze(str(message['subject'] or '')) != squeeze(expected.get('subject', '')):
        problems.append(f"subject: {str(message['subject'])!r} != {expected.get('subject')!r}")
    compare_addresses(problems, 'From', message['from'], [expected['from']] if expected['from']['address'] else [])
    compare_addresses(problems, 'To', message['to'], expected.get('to', []))
    compare_addresses(problems, 'CC', message['cc'], expected.get('cc', []))
    if message['bcc'] is not None:
        problems.append('a BCC header was written')

    # Optional "headers": name -> the one value a reader must find (unfolded), or null for none.
    for name, want in expected.get('headers', {}).items():
        got = message.get_all(name) or []
        if want is None:
            if got:
                problems.append(f'{name}: unexpected header {got!r}')
        elif len(got) != 1 or squeeze(str(got[0])) != squeeze(want):
            problems.append(f'{name}: {got!r} != {want!r}')

    if 'structure' in expected and shape(message) != expected['structure']:
        problems.append(f"structure {shape(message)} != {expected['structure']}")
    leaves = list(leaf_parts(message))
    body = expected.get('body')
    if body is not None:
        if not leaves:
            return problems + ['no text part']
        text = leaves.pop(0)
        if 'body_encoding' in expected and \
                (text['content-transfer-encoding'] or '').lower() != expected['body_encoding']:
            problems.append(f"body encoding {text['content-transfer-encoding']!r} != {expected['body_encoding']!r}")
        if text.get_content_type() != 'text/plain':
            problems.append(f'body part is {text.get_content_type()}')
        else:
            got = text.get_content().replace('\r\n', '\n')
            if got != body:
                problems.append(f'body differs: {got[:80]!r} != {body[:80]!r}')
        if 'html' in expected:
            check_html(problems, leaves, expected)
    attachments = expected.get('attachments', [])
    if body is None and not attachments and len(leaves) == 1 and not leaves[0].get_content().strip():
        leaves = []  # a message without body and attachments is one empty text part
    if len(leaves) != len(attachments):
        return problems + [f'{len(leaves)} attachment parts, expected {len(attachments)}']
    for part, want in zip(leaves, attachments):
        if part.get_content_type() != want['content_type'].lower():
            problems.append(f"attachment type {part.get_content_type()} != {want['content_type']}")
        if (part.get_filename() or '').strip() != (want.get('filename') or '').strip() or \
                (part.get_filename() is None) != (want.get('filename') is None):
            problems.append(f"attachment name {part.get_filename()!r} != {want.get('filename')!r}")
        if 'encoding' in want and (part['content-transfer-encoding'] or '').lower() != want['encoding']:
            problems.append(f"attachment encoding {part['content-transfer-encoding']!r} != {want['encoding']!r}")
        if 'charset' in want and part.get_param('charset') != want['charset']:
            problems.append(f"attachment charset {part.get_param('charset')!r} != {want['charset']!r}")
        if 'text_content' in want:
            # As a reader shows it: decoded with the charset the part names.
            shown = part.get_content().replace('\r\n', '\n').rstrip('\n')
            if shown != want['text_content']:
                problems.append(f"attachment text {shown[:80]!r} != {want['text_content'][:80]!r}")
        if want.get('skip_content'):
            continue
        data = base64.b64decode(want['data'])
        got = part.get_payload(decode=True)
        if want.get('text'):
            # Text travels with CR LF line ends; an attachment followed by another part
            # carries one more empty line before the delimiter.
            got, data = norm_text(got).rstrip(b'\n'), norm_text(data).rstrip(b'\n')
        if got != data:
            problems.append(f"attachment {want.get('filename')!r}: {len(got)} bytes differ from {len(data)} sent")
    return problems


def main():
    folder = pathlib.Path(sys.argv[1])
    failures = 0
    cases = sorted(folder.glob('*.eml'))
    for eml in cases:
        expected = json.loads(eml.with_suffix('.json').read_text(encoding='utf-8'))
        try:
            problems = check(eml.read_bytes(), expected)
        except Exception as error:  # a parser crash is a failure of its own
            problems = [f'{type(error).__name__}: {error}']
        for problem in problems:
            print(f'FAIL {eml.name}: {problem}')
        failures += bool(problems)
    print(f'checked {len(cases)} messages, {failures} failed')
    return 1 if failures or not cases else 0


if __name__ == '__main__':
    sys.exit(main())
