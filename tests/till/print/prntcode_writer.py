#!/usr/bin/python3
# Writes PRNTCODE.DBF with python3-dbf: argv[1] the table, then one row per argument as
# "NAME|BLANK|FIELD=value|FIELD=value...".
import sys
import dbf

CODES = ['C', 'O', 'B1', 'B0', 'R1', 'R0', 'I1', 'I0', 'D1', 'D0', 'T1', 'T0', 'L']
spec = 'NAME C(24); BLANK N(3,0); ' + '; '.join('%s C(24)' % c for c in CODES)
table = dbf.Table(sys.argv[1], spec, codepage='cp1252', dbf_type='db3')
table.open(mode=dbf.READ_WRITE)
for arg in sys.argv[2:]:
    parts = arg.split('|')
    row = {'name': parts[0], 'blank': int(parts[1]) if parts[1] else None}
    for pair in parts[2:]:
        if not pair:
            continue
        key, value = pair.split('=', 1)
        row[key.lower()] = value
    table.append(row)
table.close()
