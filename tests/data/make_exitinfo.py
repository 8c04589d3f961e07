#!/usr/bin/env python3
"""Writes the drop-file fixtures used by the tests.

exitinfo_record.bin: one 476-byte record. Bytes the door does not interpret
hold (offset * 7 + 3) mod 256, so any change to them shows. The named fields:
  BaudRate 2400, UserName "John Smith" (length 10, then 'X' filler),
  Location with a length byte of 200 (more than its 25 characters),
  Password "SECRET", DataPhone "555-1234", HomePhone "555-9876",
  Flags 01 80 00 FF, SecurityLevel 10, TimeLimit 60, UserRecordNumber -2.
exitinfo_tail.bin: the same record followed by a 300-byte tail
(bytes 255 down to 0, then 0 to 43).
"""
import os
import struct

record = bytearray((i * 7 + 3) % 256 for i in range(476))


def put_string(offset, capacity, text, length=None, filler=b"X"):
    data = text.encode("ascii")
    record[offset] = len(data) if length is None else length
    body = (data + filler * capacity)[:capacity]
    record[offset + 1:offset + 1 + capacity] = body


struct.pack_into("<H", record, 0, 2400)
put_string(241, 35, "John Smith")
put_string(277, 25, "Springfield, Anytown USA!", length=200)
put_string(303, 15, "SECRET")
put_string(319, 12, "555-1234")
put_string(332, 12, "555-9876")
record[361:365] = bytes([0x01, 0x80, 0x00, 0xFF])
struct.pack_into("<H", record, 373, 10)
struct.pack_into("<H", record, 435, 60)
struct.pack_into("<h", record, 445, -2)

tail = bytes(range(255, -1, -1)) + bytes(range(44))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "exitinfo_record.bin"), "wb") as f:
    f.write(record)
with open(os.path.join(here, "exitinfo_tail.bin"), "wb") as f:
    f.write(record + tail)
