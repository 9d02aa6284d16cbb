#!/usr/bin/python3
"""Reads a settings or setup table with python3-dbf, independently of the till's DBF engine.

settings_dump.py PATH prints a line of field specs NAME;T;LEN;DEC joined by "|", then one line per
live record with its values joined by tabs (C without trailing blanks, N as text), in CP1252.
With several paths the tables follow each other, each after a line holding only a form feed.
"""
import sys

import dbf


def dump(path):
    table = dbf.Table(path, codepage='cp1252')
    table.open(dbf.READ_ONLY)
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
    table.close()
    sys.stdout.buffer.write(('\n'.join(lines) + '\n').encode('cp1252'))


def main(paths):
    if len(paths) == 1:
        dump(paths[0])
        return
    for path in paths:
        sys.stdout.buffer.write(b'\f\n')
        dump(path)


if __name__ == '__main__':
    main(sys.argv[1:])
