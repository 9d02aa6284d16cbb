#!/usr/bin/python3
# Appends rows to an existing DBF table with python3-dbf: argv[1] the table, then one row per
# argument as "FIELD=value|FIELD=value...": dates as YYYYMMDD, numbers as decimal text.
import datetime
import decimal
import sys

import dbf

table = dbf.Table(sys.argv[1], codepage='cp1252')
table.open(mode=dbf.READ_WRITE)
kinds = {}
for name in table.field_names:
    info = table.field_info(name)
    kind = info.field_type
    kinds[name.lower()] = chr(kind) if isinstance(kind, int) else str(kind)
for arg in sys.argv[2:]:
    row = {}
    for pair in arg.split('|'):
        if not pair:
            continue
        key, value = pair.split('=', 1)
        key = key.lower()
        kind = kinds[key].upper()
        if kind == 'D':
            row[key] = datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8]))
        elif kind == 'N':
            row[key] = decimal.Decimal(value) if '.' in value else int(value)
        elif kind == 'L':
            row[key] = value in ('T', 't', 'Y', 'y')
        else:
            row[key] = value
    table.append(row)
table.close()
