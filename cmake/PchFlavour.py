#!/usr/bin/env python3
"""Which precompiled header each source file compiled alone takes (cmake/Norvik.cmake,
norvik_compile_alone): the lightest one that holds every Qt header the file reaches.

usage: PchFlavour.py --root SRC --values HEADERS --core-dir QTCORE FILE...

Follows the file's quoted includes (from its own folder, then from SRC) through any depth and collects
the angle-bracket headers they reach. Prints one line a file, "flavour|file": "std" when no Qt header
is reached, "values" when every Qt header reached is one of --values (';'-separated), "core" when
every one is a header of the folder --core-dir (Qt Core's), else "full" (the flavour of the file's
target). A quoted include that
cannot be found (a generated header) counts as full."""
import argparse
import os
import re

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--root', required=True)
    p.add_argument('--values', required=True)
    p.add_argument('--core-dir', required=True)
    p.add_argument('files', nargs='*')
    a = p.parse_args()
    values = set(a.values.split(';'))
    reached = {}

    def includes(path):
        if path not in reached:
            angled, quoted = set(), set()
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for kind, name in INCLUDE.findall(text):
                if kind == '<':
                    angled.add(name)
                    continue
                for base in (os.path.dirname(path), a.root):
                    candidate = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        quoted.add(candidate)
                        break
                else:
                    angled.add('"' + name)
            reached[path] = (angled, quoted)
        return reached[path]

    for source in a.files:
        seen, todo, angled = {source}, [source], set()
        while todo:
            more_angled, quoted = includes(todo.pop())
            angled |= more_angled
            for q in quoted - seen:
                seen.add(q)
                todo.append(q)
        qt = {h for h in angled if h.startswith(('Q', '"'))}
        if not qt:
            flavour = 'std'
        elif qt <= values:
            flavour = 'values'
        elif all(os.path.isfile(os.path.join(a.core_dir, h)) for h in qt):
            flavour = 'core'
        else:
            flavour = 'full'
        print(f'{flavour}|{source}')


if __name__ == '__main__':
    main()
