"""A plain streaming importer of FreePBX call records, the yardstick of
freepbx_import_bench: reads the `cdr` rows with PyMySQL's unbuffered cursor
(each row as the server sends it, none held), classifies each leg
(direction, extension, trunk) and stores them with sqlite3's executemany,
fed row by row, in one transaction into the `calls` table of an empty
brevlin.db.

    freepbx_import_plain.py HOST PORT USER PASSWORD DATABASE SQLITE_FILE

Prints the number of legs stored.
"""

import datetime
import re
import sqlite3
import sys

import pymysql
import pymysql.cursors

EXT_MAX_LEN = 4
HEX_SUFFIX = re.compile(r"-[0-9a-fA-F]+$")


def is_ext(s):
    return s.isdigit() and 0 < len(s) <= EXT_MAX_LEN


def trunk(channel):
    if not channel or channel.startswith("Local/"):
        return ""
    ch = channel.split("/", 1)[-1].split(";", 1)[0]
    return HEX_SUFFIX.sub("", ch)


def classify(src, dst, channel, dstchannel):
    if is_ext(src) and is_ext(dst):
        return "internal", src, ""
    if is_ext(src):
        return "out", src, trunk(dstchannel)
    dest = trunk(dstchannel)
    return "in", dest if is_ext(dest) else dst, trunk(channel)


def utc(local):
    return local.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def legs(cur):
    for calldate, src, dst, duration, billsec, disposition, uniqueid, channel, dstchannel, linkedid, seq in cur:
        direction, ext, tr = classify(src, dst, channel, dstchannel)
        start = calldate.astimezone()
        yield (f"fpbx:{uniqueid}:{int(start.timestamp())}:{billsec}:{seq}", ext, src, dst, direction, utc(start),
               duration, billsec, disposition, 0.0, "", "", tr, f"fpbx:{linkedid}" if linkedid else "", 0)


def main():
    host, port, user, password, database, target = sys.argv[1:7]
    src_db = pymysql.connect(host=host, port=int(port), user=user, password=password, database=database,
                             charset="utf8mb4", cursorclass=pymysql.cursors.SSCursor)
    out = sqlite3.connect(target)
    with src_db.cursor() as cur, out:
        cur.execute("SELECT calldate, src, dst, duration, billsec, disposition, uniqueid, channel, dstchannel, "
                    "linkedid, sequence FROM cdr WHERE calldate > %s ORDER BY calldate, sequence",
                    (datetime.datetime(2000, 1, 1),))
        out.executemany("INSERT OR IGNORE INTO calls (unique_id, ext, src, dst, direction, start_time, duration, "
                        "billsec, status, cost, dst_name, operator, trunk, linked_id, private) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", legs(cur))
    src_db.close()
    print(out.execute("SELECT COUNT(*) FROM calls").fetchone()[0])
    out.close()


if __name__ == "__main__":
    main()
