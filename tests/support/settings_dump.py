#!/usr/bin/python3
"""Reads a settings or setup table with python3-dbf, independently of the till's DBF engine.

settings_dump.py PATH prints a line of field specs NAME;T;LEN;DEC joined by "|", then one line per
live record with its values joined by tabs (C without trailing blanks, N as text), in CP1252.
With several paths the tables follow each other, each after a line holding only a form feed.

settings_dump.py --serve answers requests on stdin until EOF, so one interpreter serves a whole test
program. A request is a line with the number of paths, then one path per line. The answer is a line
"OK <n>" followed by exactly the n bytes the plain run prints for those paths, or "ERR <n>" followed
by an n-byte message when a table cannot be read; the reader keeps serving after an error.
"""
import os
import sys

import dbf


def dump(path):
    table = dbf.Table(path, codepage='cp1252')
    table.open(dbf.READ_ONLY)
    try:
        specs = []
        for name in table.field_names:
            info = table.field_info(name)
            ftype = chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type)
            specs.append('%s;%s;%d;%d' % (name.upper(), ftype.upper(), info.length, info.decimal))
        lines = ['|'.join(specs)]
        for record in table:
            if dbf.is_deleted(record):
                continue
            values = []
            for i, spec in enumerate(specs):
                value = record[i]
                if value is None:
                    values.append('')
                elif spec.split(';')[1] == 'N':
                    values.append('%.*f' % (int(spec.split(';')[3]), value))
                else:
                    values.append(str(value).rstrip(' '))
            lines.append('\t'.join(values))
    finally:
        table.close()
    return ('\n'.join(lines) + '\n').encode('cp1252')


def dump_all(paths):
    if len(paths) == 1:
        return dump(paths[0])
    return b''.join(b'\f\n' + dump(path) for path in paths)


def answer(out, status, body):
    out.write(b'%s %d\n' % (status, len(body)) + body)
    out.flush()


def serve():
    source = sys.stdin.buffer
    out = sys.stdout.buffer
    while True:
        line = source.readline()
        if not line:
            return
        try:
            count = int(line)
        except ValueError:
            answer(out, b'ERR', b'bad request line %r' % line)
            continue
        paths = []
        for _ in range(count):
            path = source.readline()
            if not path.endswith(b'\n'):
                return
            paths.append(os.fsdecode(path[:-1]))
        try:
            body = dump_all(paths)
        except Exception as error:  # any unreadable table is the caller's failure, not the reader's
            answer(out, b'ERR', ('%s: %s' % (type(error).__name__, error)).encode('utf-8', 'replace'))
            continue
        answer(out, b'OK', body)


def main(args):
    if args == ['--serve']:
        serve()
        return
    sys.stdout.buffer.write(dump_all(args))


if __name__ == '__main__':
    main(sys.argv[1:])
