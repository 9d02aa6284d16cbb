#!/usr/bin/python3
"""Reads DBF tables with python3-dbf for the table tests.

table_dump.py PATH...  for each table a line "#" + PATH, the field specs NAME;T;LEN;DEC joined by "|",
                       then one line per record: "*" (deleted) or " ", then each value as hex (C without
                       trailing blanks, N with its decimals, D YYYYMMDD, L T/F, M the bytes), tab-separated
"""
import sys

import dbf


def spec(table, name):
    info = table.field_info(name)
    ftype = chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type)
    return '%s;%s;%d;%d' % (name.upper(), ftype.upper(), info.length, info.decimal)


def value(record, name, ftype, dec):
    v = record[name]
    if v is None:
        return b''
    if ftype == 'C':
        return v.encode('cp1252').rstrip(b' ')
    if ftype == 'M':
        return v.encode('cp1252')
    if ftype == 'N':
        return ('%.*f' % (dec, v)).encode()
    if ftype == 'D':
        return v.strftime('%Y%m%d').encode()
    if ftype == 'L':
        return b'T' if v else b'F'
    raise ValueError(ftype)


def dump(path):
    table = dbf.Table(path, codepage='cp1252')
    table.open(dbf.READ_ONLY)
    specs = [spec(table, n) for n in table.field_names]
    out = ['#' + path, '|'.join(specs)]
    for record in table:
        cells = ['*' if dbf.is_deleted(record) else ' ']
        for n, s in zip(table.field_names, specs):
            _, ftype, _, dec = s.split(';')
            cells.append(value(record, n, ftype, int(dec)).hex())
        out.append('\t'.join(cells))
    table.close()
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    for p in sys.argv[1:]:
        dump(p)
