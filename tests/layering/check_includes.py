"""Reads every #include "..." of the sources and checks the layering.

A folder may include only the folders its library links (the table below,
kept in step with the CMake files), and no two components (a header with
its source file) use each other, directly or through others. Prints each fault and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")

# What each folder's library may use, besides itself.
ALLOWED = {
    "platform": set(),
    "gui": {"platform"},
    "data": {"platform"},
    "connect": {"data", "platform"},
    "writers": {"data", "platform"},
    "spreadsheet": {"platform"},
    "job": {"writers", "data", "platform"},
    "controls": {"platform"},
    "dialogs": {"controls", "data", "platform"},
    "login": {"controls", "connect", "data", "platform"},
    "extract": {"controls", "dialogs", "job", "writers", "data", "platform"},
    "cli": {"job", "connect", "spreadsheet", "writers", "data", "platform"},
    "app": {"connect", "controls", "extract", "job", "login", "gui", "data", "platform", "spreadsheet"},
}
SOURCE = re.compile(r"\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources():
    for folder in ALLOWED:
        base = os.path.join(ROOT, folder)
        for dirpath, _, names in os.walk(base):
            for name in names:
                if SOURCE.search(name):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, ROOT).replace(os.sep, "/")


def resolve(including, name):
    """The repository path an include names, or None for generated and outside files."""
    for candidate in (name, os.path.join(os.path.dirname(including), name).replace(os.sep, "/")):
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return os.path.normpath(candidate).replace(os.sep, "/")
    return None


def component(path):
    return os.path.splitext(path)[0]


def main():
    faults = []
    graph = {}
    for path in sorted(sources()):
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            text = f.read()
        folder = path.split("/")[0]
        edges = graph.setdefault(component(path), [])
        for name in INCLUDE.findall(text):
            target = resolve(path, name)
            if target is None:
                continue
            if component(target) != component(path):
                edges.append(component(target))
            used = target.split("/")[0]
            if used != folder and used not in ALLOWED.get(folder, set()):
                faults.append("%s includes %s: %s may not use %s" % (path, target, folder, used))

    # Circles between components: a depth-first walk that meets a file on its own path.
    state = {}

    def walk(node, path):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                circle = path[path.index(nxt):] + [nxt]
                faults.append("include circle: " + " -> ".join(circle))
            elif nxt not in state:
                walk(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            walk(node, [node])

    for fault in faults:
        print(fault)
    print("%d components read, %d faults" % (len(graph), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
