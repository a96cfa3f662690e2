#!/usr/bin/env python3
"""Every include of a core library is its own folder's or one of the libraries it links.

Reads each src/core/<folder>/CMakeLists.txt (add_library and target_link_libraries) and
checks every #include "core/..." and "gui/..." of the folder's files against them, so a
wrong arrow between the core's libraries fails here even where the linker would not notice.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else '.'
core = os.path.join(root, 'src', 'core')
target_of, links = {}, {}
for dirpath, _, names in os.walk(core):
    if 'CMakeLists.txt' not in names or dirpath == core:
        continue
    folder = os.path.relpath(dirpath, core)
    text = open(os.path.join(dirpath, 'CMakeLists.txt'), encoding='utf-8').read()
    m = re.search(r'add_library\((\w+)', text)
    if not m:
        continue
    target_of[folder] = m.group(1)
    m = re.search(r'target_link_libraries\(\w+ ([^)]*)\)', text)
    links[target_of[folder]] = set(re.findall(r'lettrovia_\w+', m.group(1) if m else ''))
folder_of = {t: f for f, t in target_of.items()}


def reach(target, seen):
    for t in links.get(target, ()):
        if t not in seen:
            seen.add(t)
            reach(t, seen)
    return seen


faults = []
for folder, target in sorted(target_of.items()):
    allowed = {folder} | {folder_of[t] for t in reach(target, set()) if t in folder_of}
    for name in sorted(os.listdir(os.path.join(core, folder))):
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.join('src/core', folder, name)
        for n, line in enumerate(open(os.path.join(root, path), encoding='utf-8', errors='replace'), 1):
            m = re.match(r'\s*#\s*include\s*"((core|gui)/[^"]+)"', line)
            if not m:
                continue
            if m.group(2) == 'gui':
                faults.append('%s:%d: a core file includes a window: %s' % (path, n, m.group(1)))
                continue
            to = os.path.dirname(m.group(1))[len('core/'):]
            if to not in allowed:
                faults.append('%s:%d: %s (%s) may not use %s' % (path, n, target, folder, m.group(1)))
for fault in faults:
    print(fault)
print('%d core libraries, %d faults' % (len(target_of), len(faults)))
sys.exit(1 if faults or not target_of else 0)
