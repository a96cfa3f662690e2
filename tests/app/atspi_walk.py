#!/usr/bin/python3
"""atspi_walk.py PID: walks the windows the process PID shows, as a screen reader sees them
through AT-SPI, and fails on an interactive element without a name or without a role.

Prints one line per problem with the element's path, then a count; exits 0 when all is well,
1 on a problem, 2 when the process shows no window.
"""
import sys

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PAGE_TAB_LIST,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_LINK,
    pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_TEXT,
}
NO_ROLE = {pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def actions(node):
    try:
        return node.queryAction().nActions
    except NotImplementedError:
        return 0


def label(node):
    return "%s %r" % (node.getRoleName(), node.name or "")


def walk(node, path, problems, counts):
    state = node.getState()
    if not state.contains(pyatspi.STATE_SHOWING):
        return
    role = node.getRole()
    here = path + [label(node)]
    if role in NO_ROLE:
        # A part a user can reach or act on must say what it is; a size grip need not.
        if state.contains(pyatspi.STATE_FOCUSABLE) or actions(node):
            problems.append("no role: " + " > ".join(here))
    elif role in INTERACTIVE and (role != pyatspi.ROLE_TEXT or state.contains(pyatspi.STATE_FOCUSABLE)):
        counts[0] += 1
        if not (node.name or "").strip():
            problems.append("no name: " + " > ".join(here))
    for child in node:
        if child is not None:
            walk(child, here, problems, counts)


def main():
    app = application(int(sys.argv[1]))
    if app is None:
        print("the process is not on the accessibility bus")
        return 2
    problems, counts, windows = [], [0], 0
    for window in app:
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            windows += 1
            walk(window, [], problems, counts)
    for problem in problems:
        print(problem)
    print("%d windows, %d interactive elements, %d problems" % (windows, counts[0], len(problems)))
    if windows == 0:
        return 2
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
