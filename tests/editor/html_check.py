#!/usr/bin/env python3
"""Reads an HTML mail part with Python's own parser and prints, as JSON, what a reader sees:
the words of its text, the tags used, the colours of inline styles, the table cells, the
sources of the pictures and the list items with the lists they stand in ("ul/ol text"). Fails on scripts, remote references and event-handler attributes."""
import json
import re
import sys
from html.parser import HTMLParser


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.tags = set()
        self.colours = set()
        self.cells = []
        self.images = []
        self.styles = []
        self.problems = []
        self._in_cell = False
        self.items = []
        self._lists = []
        self._open_items = []

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        a = dict(attrs)
        if tag in ("script", "iframe", "object", "embed", "link"):
            self.problems.append("tag " + tag)
        for name, value in attrs:
            if name.startswith("on"):
                self.problems.append("attribute " + name)
            if name in ("src", "href") and value and not value.startswith(("cid:", "mailto:")):
                self.problems.append("reference " + value)
        style = a.get("style") or ""
        if style:
            self.styles.append(style)
        for m in re.finditer(r"(?:^|;)\s*color:\s*(#[0-9a-fA-F]{6})", style):
            self.colours.add(m.group(1).lower())
        if tag in ("ul", "ol"):
            self._lists.append(tag)
        if tag == "li":
            self.items.append(["/".join(self._lists), ""])
            self._open_items.append((len(self.items) - 1, len(self._lists)))
        if tag == "td":
            self._in_cell = True
            self.cells.append("")
        if tag == "img":
            self.images.append(a.get("src"))
        if tag in ("br", "p", "li", "td", "tr"):
            self.text.append(" ")

    def handle_endtag(self, tag):
        if tag in ("ul", "ol") and self._lists:
            self._lists.pop()
        if tag == "li" and self._open_items:
            self._open_items.pop()
        if tag == "td":
            self._in_cell = False

    def handle_data(self, data):
        self.text.append(data)
        # An item's own text, not that of a list nested in it.
        if self._open_items and self._open_items[-1][1] == len(self._lists):
            self.items[self._open_items[-1][0]][1] += data
        if self._in_cell:
            self.cells[-1] += data


reader = Reader()
reader.feed(sys.stdin.buffer.read().decode("utf-8"))
reader.close()
print(json.dumps({
    "words": "".join(reader.text).split(),
    "tags": sorted(reader.tags),
    "colours": sorted(reader.colours),
    "cells": reader.cells,
    "images": reader.images,
    "items": [path + " " + " ".join(text.split()) for path, text in reader.items],
    "styles": reader.styles,
    "problems": reader.problems,
}))
