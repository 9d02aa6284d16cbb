#!/usr/bin/python3
# Appends rows to an existing DBF table with python3-dbf: argv[1] the table, then one row per
# argument as "FIELD=value|FIELD=value...": dates as YYYYMMDD, numbers as decimal text. A text
# value written "FIELD=>value" is stored right-aligned in its field, as the till stores transaction
# numbers (python3-dbf drops leading blanks, so those bytes are put in place afterwards).
import datetime
import decimal
import struct
import sys

import dbf

path = sys.argv[1]
table = dbf.Table(path, codepage='cp1252')
table.open(mode=dbf.READ_WRITE)
kinds = {}
for name in table.field_names:
    kind = table.field_info(name).field_type
    kinds[name.lower()] = (chr(kind) if isinstance(kind, int) else str(kind)).upper()
first = len(table)
aligned = []  # (record, field, text)
for n, arg in enumerate(sys.argv[2:]):
    row = {}
    for pair in arg.split('|'):
        if not pair:
            continue
        key, value = pair.split('=', 1)
        key = key.lower()
        kind = kinds[key]
        if kind == 'D':
            row[key] = datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8]))
        elif kind == 'N':
            row[key] = decimal.Decimal(value) if '.' in value else int(value)
        elif kind == 'L':
            row[key] = value in ('T', 't', 'Y', 'y')
        elif value.startswith('>'):
            aligned.append((first + n, key, value[1:]))
        else:
            row[key] = value
    table.append(row)
table.close()

if aligned:
    with open(path, 'r+b') as f:
        head = f.read(32)
        header_length, record_length = struct.unpack('<HH', head[8:12])
        fields = {}
        offset = 1
        while True:
            d = f.read(32)
            if not d or d[0] == 0x0D:
                break
            name = d[:11].split(b'\0')[0].decode().lower()
            fields[name] = (offset, d[16])
            offset += d[16]
        for record, key, text in aligned:
            at, length = fields[key]
            f.seek(header_length + record * record_length + at)
            f.write(text.encode('cp1252').rjust(length)[:length])
