#!/usr/bin/env python3
"""The check that names in the shared data folder are opened only through core's shared-file helper.

usage: raw_file_guard.py ROOT ALLOW

Reads every .cpp and .h under ROOT/src and fails, naming file, line and call, on each use of a raw
file interface: open(2) by path (`::open`, `open(path, O_...)`, `OpenRetrying` outside the helper),
`fopen`, `QFile`/`QSaveFile` (their name codecs and flags aside), a `QDir` listing, `std::ifstream`/
`ofstream`/`fstream`, a `QImageReader` or a media player's `setSource` given a path, `load` of a
`QPixmap`/`QImage` by path, `stat`/`lstat`. Lines the ALLOW file names pass.

ALLOW: `reason: <text>` starts a group; each entry below it is `<path from ROOT>: <text>`, passing
the lines of that file that hold the text (spaces as in the source, leading ones dropped). Every
entry stands under a reason; `#` starts a comment. Entries that match nothing are listed as stale
(not a failure: a line converted elsewhere leaves one behind until its entry is dropped).

A light reading, not a compiler: string literals are blanked and `//` comments dropped first.
"""
import os
import re
import sys

RAW = [
    ('open(2) by path', re.compile(r'(?<![\w:])::open\(|(?<![\w.>:])open\([^;]*\bO_(?:RDONLY|WRONLY|RDWR)\b')),
    ('OpenRetrying by path', re.compile(r'\bOpenRetrying\(')),
    ('fopen', re.compile(r'\bf(?:re)?open\(')),
    ('QFile', re.compile(r'\bQ(?:Save)?File\b(?!::(?:encodeName|decodeName|[A-Z]\w*)\b)')),
    ('QDir listing', re.compile(r'\.entry(?:Info)?List\(|\bQDirIterator\b')),
    ('std::fstream', re.compile(r'\bstd::(?:i|o)?fstream\b')),
    ('QImageReader by path', re.compile(r'\bQImageReader\b(?:\s+\w+)?\s*[({](?!\s*&)(?!\s*[)}])')),
    ('QMovie by path', re.compile(r'\bQMovie\b(?:\s+\w+)?\s*[({](?!\s*&)(?!\s*[)}])')),
    ('media source by path', re.compile(r'\bsetSource\(')),
    ('stat by path', re.compile(r'(?<![\w.>:])(?:::)?l?stat\(')),
]
IMAGE_VARIABLE = re.compile(r'\b(?:QPixmap|QImage)\s+(\w+)\s*[;({=]')
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
HELPER = ('src/core/UnixFile.h', 'src/core/UnixFile.cpp')


def read_allow(path):
    entries = []
    reason = None
    problems = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            stripped = line.strip()
            if not stripped or stripped.startswith('#'):
                continue
            if stripped.startswith('reason:'):
                reason = stripped[len('reason:'):].strip()
                if not reason:
                    problems.append(f'{path}:{number}: a reason without text')
                continue
            name, sep, text = stripped.partition(': ')
            if not sep or not text.strip():
                problems.append(f'{path}:{number}: not "<path>: <text>": {stripped}')
            elif reason is None:
                problems.append(f'{path}:{number}: an entry before any reason: {stripped}')
            else:
                entries.append({'file': name, 'text': text.strip(), 'where': f'{path}:{number}', 'used': False})
    return entries, problems


def code_of(line):
    code = STRING.sub('""', line)
    cut = code.find('//')
    return code[:cut] if cut >= 0 else code


def hits(root):
    for folder, dirs, files in os.walk(os.path.join(root, 'src')):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            images = sorted(set(IMAGE_VARIABLE.findall(STRING.sub('""', text))))
            image_load = re.compile(r'\b(?:' + '|'.join(images) + r')\.load\((?!\))') if images else None
            for number, line in enumerate(text.splitlines(), 1):
                stripped = line.strip()
                if stripped.startswith(('//', '*', '/*', '#include')):
                    continue
                code = code_of(line)
                kinds = [kind for kind, pattern in RAW if pattern.search(code)]
                if image_load and image_load.search(code):
                    kinds.append('image load by path')
                if rel in HELPER:
                    kinds = []
                if kinds:
                    yield rel, number, stripped, kinds


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, allow = sys.argv[1], sys.argv[2]
    entries, problems = read_allow(allow)
    for problem in problems:
        print(problem)
    refused = 0
    for rel, number, line, kinds in hits(root):
        allowed = [e for e in entries if e['file'] == rel and e['text'] in line]
        for e in allowed:
            e['used'] = True
        if not allowed:
            refused += 1
            print(f'{rel}:{number}: raw {", ".join(kinds)}: {line}')
    for e in entries:
        if not e['used']:
            print(f'note: {e["where"]}: stale, matches no line: {e["file"]}: {e["text"]}')
    if refused:
        print(f'{refused} raw file calls outside the shared-file helper: open a shared-folder name through '
              'core/UnixFile.h (SharedFolder, OpenRegularFile, ReadRegularFile), or name the line in '
              f'{allow} under its reason')
    return 1 if refused or problems else 0


if __name__ == '__main__':
    sys.exit(main())
