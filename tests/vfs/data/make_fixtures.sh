#!/bin/sh
# Makes the archives and gzip streams of other tools that the vfs tests read.
# Run once in this folder; the results are committed, so that the tests need
# none of these tools.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/Tree/Sub"
printf 'first line\r\nsecond line\r\n' > "$tmp/Tree/Readme.txt"
i=0; : > "$tmp/Tree/Sub/Numbers.dat"
while [ $i -lt 400 ]; do echo "number $i of the tool-made member" >> "$tmp/Tree/Sub/Numbers.dat"; i=$((i+1)); done
printf 'stored as it is' > "$tmp/Tree/Stored.txt"
touch -t 200103041506.08 "$tmp/Tree/Readme.txt" "$tmp/Tree/Sub/Numbers.dat" "$tmp/Tree/Stored.txt"
here=$(pwd)
# Info-ZIP: folder entries, extra fields of different lengths in local and
# central headers; then the same as zip64.
(cd "$tmp/Tree" && TZ=UTC zip -q -X- -r "$here/infozip.zip" Readme.txt Sub && TZ=UTC zip -q -0 "$here/infozip.zip" Stored.txt)
(cd "$tmp/Tree" && TZ=UTC zip -q -fz -r "$here/infozip64.zip" Readme.txt Sub Stored.txt)
python3 - "$tmp/Tree" <<'PY'
import gzip, sys, zipfile, zlib, struct
tree = sys.argv[1]
numbers = open(tree + "/Sub/Numbers.dat", "rb").read()
readme = open(tree + "/Tree/Readme.txt" if False else tree + "/Readme.txt", "rb").read()
# Python's zipfile, written to a stream that cannot seek: data descriptors
# behind every member, zero sizes in the local headers.
class NoSeek:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open("python_stream.zip", "wb") as raw:
    with zipfile.ZipFile(NoSeek(raw), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("Sub/Numbers.dat", (2001, 3, 4, 15, 6, 8)), numbers, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("Readme.txt", (2001, 3, 4, 15, 6, 8)), readme, zipfile.ZIP_DEFLATED)
# gzip with a file name and a time stamp; two members one after the other.
open("named.gz", "wb").write(gzip.compress(numbers, mtime=987654321))
with open("two_members.gz", "wb") as f:
    f.write(gzip.compress(numbers[:5000], mtime=1))
    f.write(gzip.compress(numbers[5000:], mtime=2))
# Every optional header field: extra, name, comment and header CRC.
def member(data, flags):
    h = bytearray(b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", 1) + b"\x00\x03")
    if flags & 4: h += struct.pack("<H", 6) + b"AB\x02\x00xy"
    if flags & 8: h += b"numbers.dat\x00"
    if flags & 16: h += b"a comment\x00"
    if flags & 2: h += struct.pack("<H", zlib.crc32(bytes(h)) & 0xFFFF)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return bytes(h) + c.compress(data) + c.flush() + struct.pack("<II", zlib.crc32(data), len(data))
open("all_fields.gz", "wb").write(member(numbers, 4 | 8 | 16 | 2))
PY
# The gzip tool itself, with the original name kept.
cp "$tmp/Tree/Sub/Numbers.dat" "$tmp/numbers.dat"
gzip -9 -N -c "$tmp/numbers.dat" > gzip_tool.gz
