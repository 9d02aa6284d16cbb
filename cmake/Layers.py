#!/usr/bin/env python3
"""The layering check of the configure step (cmake/Norvik.cmake, norvik_layers).

--table: the libraries and programs lowest first, a name a line ('#' starts a comment). --targets: one
line a library or program the configure made from src/, "name|folder|links". The link lines are the
one list of what each target uses. Fails (exit 1, one line an arrow) when a target is missing from the
table, links a project library not named above it in the table, or when a file of its folder includes
a header of a project library that is neither its own nor one it links through any depth of the link
lines, includes a header by a path with "..", names a folder of src/ in angle brackets (project
headers are included by their path from src/ in quotes), or when a .cpp of its folder defines a member
of a class that another library defines (a class lives in one library: the one whose folder holds its
definition), or when a file of its folder names by a forward declaration (`class X;` or `struct X;` at the
start of a line) a class defined only in libraries it does not link (a library above it: a lower library
that needs it owns an interface instead)."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
# A class or struct defined at the start of a line (namespace scope; nested ones belong to theirs).
CLASS = re.compile(r'^(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?'
                   r'(?::[^;{()]*)?\{', re.M)
# A forward declaration at the start of a line (namespace scope).
FORWARD = re.compile(r'^(?:class|struct)\s+([A-Za-z_]\w*)\s*;', re.M)
# An out-of-line member definition at the start of a line: [return type] [Outer::]Class::member( ; the
# class is the outermost one named (a nested class lives with its outer one).
MEMBER = re.compile(r'^(?!(?:return|if|else|for|while|switch|using|namespace|typedef)\b)'
                    r'[A-Za-z_][\w:<>,\s*&~]*?\b((?:[A-Za-z_]\w*::)+)'
                    r'(~?\w+|operator[^\s(]*|operator\(\))\s*\(', re.M)


def read_order(path):
    order = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        for name in line.split('#', 1)[0].split():
            if name.endswith(':'):
                sys.exit(f'{path}:{number}: a name a line, lowest first, expected')
            order.setdefault(name, len(order))
    return order


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        for used in targets.get(todo.pop(), ('', []))[1]:
            if used in targets and used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--table', required=True)
    p.add_argument('--targets', required=True)
    p.add_argument('--root', required=True)
    a = p.parse_args()
    order = read_order(a.table)
    targets = {}
    for line in open(a.targets, encoding='utf-8'):
        if line.strip():
            name, folder, links = line.rstrip('\n').split('|')
            targets[name] = (folder, [l for l in links.split(';') if l])
    owner = {folder: name for name, (folder, _) in targets.items()}
    project = {d for d in os.listdir(a.root) if os.path.isdir(os.path.join(a.root, d))}
    errors = []
    texts = {}
    homes = {}
    for name, (folder, _) in targets.items():
        here = os.path.join(a.root, folder)
        for file in sorted(os.listdir(here)):
            if file.endswith(('.h', '.cpp')):
                text = open(os.path.join(here, file), encoding='utf-8', errors='replace').read()
                texts[(name, file)] = text
                for cls in CLASS.findall(text):
                    homes.setdefault(cls, set()).add(name)
    for name, (folder, links) in sorted(targets.items()):
        if name not in order:
            errors.append(f'{name} ({folder}) is not in {a.table}')
            continue
        for link in links:
            if link in targets and order.get(link, len(order)) >= order[name]:
                errors.append(f'{name} -> {link}: not an allowed link ({link} is not named above {name})')
        usable = closure(targets, name) | {name}
        here = os.path.join(a.root, folder)
        for file in sorted(os.listdir(here)):
            if not file.endswith(('.h', '.cpp')):
                continue
            text = texts[(name, file)]
            if file.endswith('.cpp'):
                for scope, member in sorted(set(MEMBER.findall(text))):
                    cls = next((c for c in scope.split('::') if c in homes), None)
                    home = homes.get(cls, {name})
                    if name not in home:
                        errors.append(f'{name}: {folder}/{file} defines {scope}{member}: {cls} is a class '
                                      f'of {" and ".join(sorted(home))}')
            for cls in sorted(set(FORWARD.findall(text))):
                home = homes.get(cls, set())
                if home and not home & usable:
                    errors.append(f'{name}: {folder}/{file} declares {cls}: {cls} is a class of '
                                  f'{" and ".join(sorted(home))}, which {name} does not link')
            for include in ANGLED.findall(text):
                if include.split('/')[0] in project and '/' in include:
                    errors.append(f'{name}: {folder}/{file} includes <{include}>: a project header in angle '
                                  'brackets')
            for include in INCLUDE.findall(text):
                if '..' in include.split('/'):
                    errors.append(f'{name}: {folder}/{file} includes "{include}": a path with ".."')
                    continue
                if os.path.exists(os.path.join(here, include)):
                    continue
                used = owner.get(os.path.dirname(include))
                if used and used not in usable:
                    errors.append(f'{name} -> {used}: {folder}/{file} includes "{include}"')
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
