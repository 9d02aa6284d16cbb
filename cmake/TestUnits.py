#!/usr/bin/env python3
"""Test programs compiled together, several to a unit (cmake/Norvik.cmake, norvik_compile_tests).

usage: TestUnits.py --manifest FILE --out-dir DIR --size N

g++ redoes, in every unit, the templates its precompiled header leaves pending: seconds a unit, far more
than a test file itself costs. So the programs that take the same header and options share a unit of
at most N programs. Each program's files sit in a namespace of their own (its anonymous namespaces, test
classes and helpers meet no other program's), the headers all of them include come first, outside
every namespace, and a namespace of the project a file opens (`namespace norvik::test {`) sees the
project's own of that name through a using-directive.

The manifest has a line a program: "name<TAB>key<TAB>source;source<TAB>NAME=VALUE;NAME". A program
compiles in a unit of its own when it cannot sit in a namespace: a file declares a Qt metatype (a
specialisation the global namespace must hold) or defines the classes of a header beside it
(Foo.cpp with Foo.h), or a file of it is also another program's. The definitions a program sets itself are set again before its files.

Prints a line a unit, "unit<TAB>file<TAB>program,program", and a line a program left alone,
"alone<TAB>program". A unit file is written only when its text changes."""
import argparse
import os
import re

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef)\b')
END = re.compile(r'^\s*#\s*endif\b')
MOC = re.compile(r'^\s*#\s*include\s*"[^"]+\.moc"', re.M)
OPENS = re.compile(r'^\s*namespace\s+([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*\{', re.M)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def alone(sources):
    for source in sources:
        if 'Q_DECLARE_METATYPE' in read(source) or os.path.exists(os.path.splitext(source)[0] + '.h'):
            return True
    return False


def hoisted(source):
    """The file's unconditional includes, quoted ones found beside it made absolute; not its moc file."""
    lines, depth = [], 0
    for line in read(source).splitlines():
        if CONDITION.match(line):
            depth += 1
        elif END.match(line):
            depth -= 1
        m = INCLUDE.match(line)
        if not m or depth or m.group(2).endswith('.moc'):
            continue
        if m.group(1) == '<':
            lines.append('#include <%s>' % m.group(2))
            continue
        beside = os.path.normpath(os.path.join(os.path.dirname(source), m.group(2)))
        lines.append('#include "%s"' % (beside if os.path.exists(beside) else m.group(2)))
    return lines


def define(item):
    name, eq, value = item.partition('=')
    return name, (value if eq else None)


def unit_text(programs):
    names = []
    for _, _, definitions in programs:
        for item in definitions:
            name, _ = define(item)
            if name not in names:
                names.append(name)
    out = ['// Made by cmake/TestUnits.py: test programs compiled together, syntax only.']
    first = {}
    for _, _, definitions in programs:
        for item in definitions:
            first.setdefault(*define(item))
    for name in names:
        out += ['#undef %s' % name, '#define %s %s' % (name, first[name] or '')]
    seen = set()
    for _, sources, _ in programs:
        for source in sources:
            for line in hoisted(source):
                if line not in seen:
                    seen.add(line)
                    out.append(line)
    for program, sources, definitions in programs:
        space = 'norvik_unit_' + re.sub(r'\W', '_', program)
        out.append('')
        out += ['#undef %s' % name for name in names]
        for item in definitions:
            name, value = define(item)
            out.append('#define %s %s' % (name, value or ''))
        opened = set()
        for source in sources:
            for qualified in OPENS.findall(read(source)):
                parts = qualified.split('::')
                for n in range(1, len(parts) + 1):
                    opened.add('::'.join(parts[:n]))
        for qualified in sorted(opened):
            out.append('namespace %s {}' % qualified)
            out.append('namespace %s::%s { using namespace ::%s; }' % (space, qualified, qualified))
        out.append('namespace %s {' % space)
        out += ['#include "%s"' % source for source in sources]
        out.append('} // namespace %s' % space)
    return '\n'.join(out) + '\n'


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--manifest', required=True)
    p.add_argument('--out-dir', required=True)
    p.add_argument('--size', type=int, required=True)
    a = p.parse_args()
    programs, uses = [], {}
    for line in read(a.manifest).splitlines():
        if not line.strip():
            continue
        program, key, sources, definitions = (line.split('\t') + ['', '', ''])[:4]
        sources = [s for s in sources.split(';') if s]
        definitions = [d for d in definitions.split(';') if d]
        programs.append((program, key, sources, definitions))
        for source in sources:
            uses[source] = uses.get(source, 0) + 1
    groups = {}
    for program, key, sources, definitions in programs:
        # A file two programs compile is compiled for each, so neither shares a unit.
        if alone(sources) or any(uses[s] > 1 for s in sources):
            print('alone\t%s' % program)
            continue
        groups.setdefault(key, []).append((program, sources, definitions))
    os.makedirs(a.out_dir, exist_ok=True)
    count = 0
    for key in sorted(groups):
        chunk, names = [], set()
        units = []
        for program in groups[key]:
            # moc names its file after the source: two moc'd sources of one name cannot share a unit.
            bases = {os.path.basename(s) for s in program[1] if MOC.search(read(s))}
            if len(chunk) == a.size or bases & names:
                units.append(chunk)
                chunk, names = [], set()
            chunk.append(program)
            names |= bases
        units.append(chunk)
        for chunk in units:
            path = os.path.join(a.out_dir, 'tests_%02d.cpp' % count)
            count += 1
            text = unit_text(chunk)
            if not os.path.exists(path) or read(path) != text:
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            print('unit\t%s\t%s' % (path, ','.join(p for p, _, _ in chunk)))


if __name__ == '__main__':
    main()
