#!/usr/bin/env python3
"""The build's check that the till's and the programs' sources hold no process-global objects.

usage: NoGlobals.py --library NAME --root DIR --allow FILE --stamp FILE --files LIST

Reads the files named in LIST (one path a line) and fails, naming each, on:
  - an `extern` object declaration;
  - an object or pointer defined at namespace scope that can change;
  - a static data member that can change;
  - a function-local static that can change (a singleton, a cache, a counter);
  - Q_GLOBAL_STATIC.
Constants pass: `constexpr`, and `const` objects and arrays whose pointers are const too
(`const char *const Names[]`). FILE lists the globals still allowed, one a line: `Name` anywhere, or
`path Name` in that file only (path from DIR); `#` starts a comment. Touches the stamp when all pass.

A light reading of C++, not a compiler: comments, strings and preprocessor lines are blanked, then
braces are matched to tell namespaces, classes and function bodies apart. An object made with
parentheses at namespace scope (`Type name(args);`) reads as a function declaration and passes.
"""
import argparse
import os
import re
import sys

KEYWORD_STARTS = ('using', 'typedef', 'friend', 'static_assert', 'namespace', 'class', 'struct',
                  'enum', 'union', 'return', 'template', 'concept', 'requires', 'Q_OBJECT',
                  'Q_GADGET', 'Q_NAMESPACE')
LABEL = re.compile(r'^\s*(?:Q_[A-Z_]+\s+)*(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS'
                   r'|Q_OBJECT|Q_GADGET|default|case\s+[^:]+)\s*:(?!:)\s*')
MACRO_HEAD = re.compile(r'^\s*Q_[A-Z_]+\s*(?:\([^()]*\))?\s*')


def blank(text):
    """Comments, string and character literals and preprocessor lines as spaces (newlines kept)."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c in ' \t':
            out.append(c)
            i += 1
            continue
        if at_line_start and c == '#':
            # Up to the end of the line, with its continuations.
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append(' \n')
                    i += 2
                    continue
                out.append(' ')
                i += 1
            continue
        at_line_start = False
        if c == '\n':
            at_line_start = True
            out.append(c)
            i += 1
        elif text.startswith('//', i):
            while i < n and text[i] != '\n':
                out.append(' ')
                i += 1
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:end]))
            i = end
        elif c.isalpha() or c == '_':
            m = re.compile(r'\w+').match(text, i)
            word = m.group(0)
            i = m.end()
            quote = text[i] if i < n else ''
            if word in ('R', 'LR', 'uR', 'UR', 'u8R') and quote == '"':
                m = re.compile(r'"([^(\s]*)\(').match(text, i)
                if m:
                    close = ')' + m.group(1) + '"'
                    end = text.find(close, m.end())
                    end = n if end < 0 else end + len(close)
                    out.append('""' + re.sub(r'[^\n]', ' ', text[i:end]))
                    i = end
                    continue
            if word in ('L', 'u', 'U', 'u8') and quote in ('"', "'"):
                out.append(' ' * len(word))
            else:
                out.append(word)
        elif c.isdigit():
            # A number, with its digit separators (1'000) and exponent signs.
            m = re.compile(r"\d(?:[eEpP][+-]|[\w.'])*").match(text, i)
            out.append(m.group(0).replace("'", ' '))
            i = m.end()
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * max(0, min(j, n) - i - 1) + (c if j < n else ''))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def strip_templates(text):
    """text without leading `template <...>` heads."""
    while True:
        m = re.match(r'\s*template\s*<', text)
        if not m:
            return text
        depth = 1
        i = m.end()
        while i < len(text) and depth:
            depth += {'<': 1, '>': -1}.get(text[i], 0)
            i += 1
        text = text[i:]


def clean(stmt):
    stmt = ' '.join(stmt.split())
    while True:
        before = stmt
        stmt = LABEL.sub('', stmt)
        stmt = re.sub(r'^\s*\[\[[^\]]*\]\]\s*', '', stmt)
        stmt = strip_templates(stmt).strip()
        if stmt == before:
            return stmt


def declarator(stmt):
    """The part before the initializer."""
    for k, ch in enumerate(stmt):
        if ch in '={':
            return stmt[:k].strip()
    return stmt.strip()


def constant(stmt):
    decl = declarator(stmt)
    words = set(re.findall(r'\w+', decl))
    if 'constexpr' in words:
        return True
    if 'const' not in words:
        return False
    # A pointer is constant only when const follows its last star.
    star = max(decl.rfind('*'), decl.rfind('&'))
    if star < 0 or decl[star] == '&':
        return True
    return re.match(r'\s*const\b', decl[star + 1:]) is not None


def name_of(stmt):
    decl = re.sub(r'(\s*\[[^\]]*\])+$', '', declarator(stmt))
    names = re.findall(r'[A-Za-z_]\w*', decl)
    # A declaration has a type and a name.
    if len(names) < 2 or not re.search(r'[\w>*&]\s*[*&]*\s*[A-Za-z_][\w:]*$', decl):
        return None
    return names[-1]


def function_like(stmt):
    """Whether stmt declares a function: parentheses before any initializer, outside template
    arguments (std::function<void()> Hook is an object)."""
    if re.search(r'\boperator\b', stmt):
        return True
    equals = stmt.find('=')
    head = stmt if equals < 0 else stmt[:equals]
    while True:
        shorter = re.sub(r'<[^<>]*>', '', head)
        if shorter == head:
            break
        head = shorter
    return '(' in head


class Scanner:
    def __init__(self, path, text):
        self.path = path
        self.text = blank(text)
        self.found = []  # (line, name, kind)

    def line_of(self, pos):
        return self.text.count('\n', 0, pos) + 1

    def statement(self, scope, stmt, pos):
        stmt = clean(stmt)
        if not stmt:
            return
        m = re.match(r'Q_GLOBAL_STATIC\w*\s*\(\s*[^,]+,\s*(\w+)', stmt)
        if m:
            self.found.append((self.line_of(pos), m.group(1), 'Q_GLOBAL_STATIC'))
            return
        stmt = MACRO_HEAD.sub('', stmt) if scope != 'func' else stmt
        words = re.findall(r'\w+', stmt)
        if not words:
            return
        if scope == 'func':
            if words[0] not in ('static', 'thread_local') or constant(stmt):
                return
            kind = 'function-local static'
        elif scope == 'class':
            if not ({'static', 'thread_local'} & set(words)) or function_like(stmt) or constant(stmt):
                return
            kind = 'static member'
        else:
            if words[0] in KEYWORD_STARTS or function_like(stmt) or constant(stmt):
                return
            kind = 'extern object' if words[0] == 'extern' else 'namespace-scope object'
        name = name_of(stmt)
        if name:
            self.found.append((self.line_of(pos), name, kind))

    def skip_braces(self, i):
        """The index after the brace that closes the one at i."""
        depth = 0
        while i < len(self.text):
            depth += {'{': 1, '}': -1}.get(self.text[i], 0)
            i += 1
            if depth == 0:
                break
        return i

    def scan(self):
        scopes = ['ns']
        pending = []
        start = 0
        i = 0
        text = self.text
        while i < len(text):
            c = text[i]
            scope = scopes[-1]
            if c == '{':
                stmt = clean(''.join(pending))
                head = MACRO_HEAD.sub('', stmt)
                if scope == 'func':
                    if re.match(r'(static|thread_local)\b', stmt):
                        pending.append('{}')
                        i = self.skip_braces(i)
                        continue
                    scopes.append('func')
                elif re.match(r'(inline\s+)?namespace\b', head) or re.match(r'extern\s*""\s*$', head):
                    scopes.append('ns')
                elif re.match(r'(typedef\s+)?(class|struct|union|enum)\b', head) and '(' not in head \
                        and '=' not in head:
                    scopes.append('class')
                elif not head or function_like(head):
                    # A function body (or a block after a constructor's member initializers).
                    scopes.append('func')
                else:
                    pending.append('{}')
                    i = self.skip_braces(i)
                    continue
                pending = []
                start = i + 1
            elif c == '}':
                if len(scopes) > 1:
                    scopes.pop()
                pending = []
                start = i + 1
            elif c == ':' and text[i + 1:i + 2] != ':' and text[i - 1:i] != ':' \
                    and LABEL.fullmatch(' '.join(''.join(pending).split()) + ':'):
                # An access label ends nothing but starts what follows.
                pending = []
                start = i + 1
            elif c == ';':
                self.statement(scope, ''.join(pending), start)
                pending = []
                start = i + 1
            else:
                if not pending and c.isspace():
                    start = i + 1
                else:
                    pending.append(c)
            i += 1
        return self.found


def read_allowed(path):
    anywhere = set()
    in_file = set()
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].split()
            if len(line) == 1:
                anywhere.add(line[0])
            elif len(line) == 2:
                in_file.add((line[0], line[1]))
    return anywhere, in_file


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--library', required=True)
    parser.add_argument('--root', required=True)
    parser.add_argument('--allow', required=True)
    parser.add_argument('--stamp')
    parser.add_argument('--files', required=True)
    args = parser.parse_args()
    anywhere, in_file = read_allowed(args.allow)
    with open(args.files, encoding='utf-8') as f:
        files = [line.strip() for line in f if line.strip()]
    refused = []
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as f:
            found = Scanner(path, f.read()).scan()
        rel = os.path.relpath(path, args.root)
        for line, name, kind in found:
            if name in anywhere or (rel, name) in in_file:
                continue
            refused.append(f'  {rel}:{line}: {name} ({kind})')
    if refused:
        print(f'{args.library} must not hold process-global objects (hand them through constructors; '
              f'{os.path.relpath(args.allow, args.root)} lists those still allowed):', file=sys.stderr)
        print('\n'.join(refused), file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, 'w', encoding='utf-8'):
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
