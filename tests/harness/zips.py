"""Zip files for the page's drops: by Python's zipfile, by Info-ZIP's zip, and raw ones whose
fields may lie."""

import io
import struct
import subprocess
import zipfile
import zlib

from harness.common import check, need


def zip_of(files, extra=b""):
    """A zip of `files` by Python's zipfile, each entry with the `extra` field in both headers."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.extra = extra
            archive.writestr(info, data)
    return buffer.getvalue()


def zip_by_info_zip(folder, work):
    """A zip of what `folder` holds, made by Info-ZIP's zip, whose local headers carry a
    timestamp and an owner field that its central directory gives shorter."""
    archive = work / "by-zip.zip"
    zip_tool = need("zip", "the dropped zips are made with Info-ZIP's zip")
    subprocess.run([zip_tool, "-q", "-r", str(archive), "."], cwd=folder, check=True)
    data = archive.read_bytes()
    check(int.from_bytes(data[28:30], "little") > 0, "zip wrote no extra field in its first local header")
    return data


def deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def raw_zip(entries):
    """A zip file of (name, packed bytes, method, size, flags) entries, every field as given, so
    that it may lie; a name_length given as a sixth field is written instead of the name's."""
    out, central = bytearray(), bytearray()
    for name, packed, method, size, flags, *name_length in entries:
        length = name_length[0] if name_length else len(name)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, 0, len(packed), size,
                           len(name), 0) + name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0, 0,
                               len(packed), size, length, 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    return bytes(out + central + end)
