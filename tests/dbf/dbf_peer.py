#!/usr/bin/python3
"""Independent DBF reader and writer for the interop tests, over python3-dbf.

dump PATH         prints the table: a line of field specs NAME;T;LEN;DEC joined by "|", then one line
                  per record: "*" or " ", then each field's value as hex, all joined by tabs
                  (C without trailing blanks, N with its decimals, D YYYYMMDD, L T/F, M the bytes;
                  an empty value is empty)
write PATH INPUT  creates a dBase III table from INPUT, which has the same form as a dump
"""
import datetime
import sys

import dbf

CODEPAGE = 'cp1252'


def field_specs(table):
    specs = []
    for name in table.field_names:
        info = table.field_info(name)
        ftype = chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type)
        specs.append('%s;%s;%d;%d' % (name.upper(), ftype.upper(), info.length, info.decimal))
    return specs


def encode(value, spec):
    _, ftype, _, dec = spec.split(';')
    if value is None:
        return b''
    if ftype == 'C':
        return value.encode(CODEPAGE).rstrip(b' ')
    if ftype == 'N':
        return ('%.*f' % (int(dec), value)).encode()
    if ftype == 'D':
        return value.strftime('%Y%m%d').encode()
    if ftype == 'L':
        return b'T' if value else b'F'
    if ftype == 'M':
        return value.encode(CODEPAGE)
    raise ValueError(ftype)


def dump(path):
    table = dbf.Table(path, codepage=CODEPAGE)
    table.open(dbf.READ_ONLY)
    specs = field_specs(table)
    out = ['|'.join(specs)]
    for record in table:
        values = [encode(record[i], specs[i]).hex() for i in range(len(specs))]
        out.append('\t'.join(['*' if dbf.is_deleted(record) else ' '] + values))
    table.close()
    sys.stdout.write('\n'.join(out) + '\n')


def decode(text, spec):
    _, ftype, _, dec = spec.split(';')
    raw = bytes.fromhex(text)
    if ftype in 'CM':
        return raw.decode(CODEPAGE)
    if raw == b'':
        return None
    if ftype == 'N':
        return int(raw) if dec == '0' else float(raw)
    if ftype == 'D':
        return datetime.date(int(raw[0:4]), int(raw[4:6]), int(raw[6:8]))
    if ftype == 'L':
        return raw == b'T'
    raise ValueError(ftype)


def write(path, input_path):
    with open(input_path, encoding='ascii') as f:
        lines = f.read().split('\n')
    specs = lines[0].split('|')
    layout = []
    for spec in specs:
        name, ftype, length, dec = spec.split(';')
        if ftype == 'C':
            layout.append('%s C(%s)' % (name, length))
        elif ftype == 'N':
            layout.append('%s N(%s,%s)' % (name, length, dec))
        else:
            layout.append('%s %s' % (name, ftype))
    table = dbf.Table(path, '; '.join(layout), dbf_type='db3', codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    for line in lines[1:]:
        if not line:
            continue
        parts = line.split('\t')
        table.append(tuple(decode(parts[i + 1], specs[i]) for i in range(len(specs))))
        if parts[0] == '*':
            dbf.delete(table[-1])
    table.close()


if __name__ == '__main__':
    if sys.argv[1] == 'dump':
        dump(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
