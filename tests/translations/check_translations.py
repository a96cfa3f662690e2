#!/usr/bin/env python3
"""check_translations.py LUPDATE SOURCE_DIR TS...: the translations are complete and match the code.

Runs lupdate over the sources into copies of the .ts files (the committed files stay as they
are) and fails when a text of the code has no finished translation, when a committed entry
is no longer in the code, or when a translation loses a placeholder, a mnemonic or a
difference between two mnemonics of one window.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:\d+|n|L\d+)")
MNEMONIC = re.compile(r"&([^&\s])")


def text_of(element):
    """An element's text as the program has it: lupdate writes a carriage return as <byte value="xd"/>."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            value = child.get("value", "")
            parts.append(chr(int(value[1:], 16) if value.startswith("x") else int(value)))
        parts.append(child.tail or "")
    return "".join(parts)


def entries(path):
    """(context, source, comment) -> message element, for every message of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, text_of(message.find("source")), message.findtext("comment") or "")
            found[key] = message
    return found


def mnemonic(text):
    letters = MNEMONIC.findall(text.replace("&&", ""))
    return letters


def translations(message):
    element = message.find("translation")
    forms = element.findall("numerusform")
    return [text_of(f) for f in forms] if forms else [text_of(element)]


def check(ts_path, updated_path):
    problems = []
    committed = entries(ts_path)
    updated = entries(updated_path)
    for key in sorted(set(committed) - set(updated)):
        problems.append("no longer in the code: %s: %r" % (key[0], key[1]))
    mnemonics_source = collections.defaultdict(collections.Counter)
    mnemonics_translated = collections.defaultdict(collections.Counter)
    for key, message in sorted(updated.items()):
        context, source, _ = key
        where = "%s: %r" % (context, source)
        state = message.find("translation").get("type")
        texts = translations(message)
        if state in ("unfinished", "vanished", "obsolete") or not all(t.strip() for t in texts):
            problems.append("not translated: " + where)
            continue
        want = sorted(set(PLACEHOLDER.findall(source)) - {"%n"})
        for text in texts:
            if sorted(set(PLACEHOLDER.findall(text)) - {"%n"}) != want:
                problems.append("placeholders differ: %s -> %r" % (where, text))
            if len(mnemonic(text)) != len(mnemonic(source)):
                problems.append("mnemonic lost or added: %s -> %r" % (where, text))
        for letter in mnemonic(source):
            mnemonics_source[context][letter.lower()] += 1
        for letter in mnemonic(texts[0]):
            mnemonics_translated[context][letter.lower()] += 1
    for context, counts in mnemonics_translated.items():
        clashes = sum(n - 1 for n in counts.values() if n > 1)
        original = sum(n - 1 for n in mnemonics_source[context].values() if n > 1)
        if clashes > original:
            taken = sorted(letter for letter, n in counts.items() if n > 1)
            problems.append("mnemonics clash in %s: %s" % (context, ", ".join(taken)))
    return problems


def main():
    lupdate, source_dir, ts_files = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        copies = []
        for ts in ts_files:
            copy = os.path.join(scratch, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            copies.append(copy)
        run = subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", "-I", source_dir, source_dir, "-ts"] + copies,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            return 1
        if run.stderr.strip():
            # lupdate's warnings (a tr() it cannot read, a missing Q_OBJECT) lose texts.
            print(run.stderr)
            failed = True
        for ts, copy in zip(ts_files, copies):
            problems = check(ts, copy)
            count = len(entries(copy))
            print("%s: %d texts, %d problems" % (os.path.basename(ts), count, len(problems)))
            for problem in problems:
                print("  " + problem)
            failed = failed or bool(problems) or count == 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
