#!/usr/bin/python3
"""Checks a Windows executable's resources from Linux: the icon group, the manifest, the version
block. Prints what it found; exits non-zero on the first difference from what we ship."""
import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP_ID = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
VERSION_STRINGS = {
    "FileVersion": "1.0.0",
    "ProductVersion": "1.0.0",
    "ProductName": "ClipSqueeze",
    "FileDescription": "ClipSqueeze",
    "CompanyName": "clipsqueeze",
}
MANIFEST_DEPENDENCY = (
    'type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" '
    'processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"'
)

failures = []


def check(condition, text):
    print(("  ok   " if condition else "  FAIL ") + text)
    if not condition:
        failures.append(text)


def resources(pe):
    """{(type, name): [(language, sublanguage, bytes)]}"""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                found.setdefault((rtype.id, name.id), []).append((lang.data.lang, lang.data.sublang, data))
    return found


def main(path):
    pe = pefile.PE(path)
    found = resources(pe)
    print(f"Resources of {path}:")
    for (rtype, name), entries in sorted(found.items(), key=lambda item: (item[0][0] or 0, item[0][1] or 0)):
        for lang, sublang, data in entries:
            print(f"  type {rtype:>2}  id {name:>5}  language {lang}/{sublang}  {len(data)} bytes")
    check(all(lang == 0 and sub == 0 for entries in found.values() for lang, sub, _ in entries),
          "every resource is language neutral (0/0)")

    print(f"Icon group {ICON_GROUP_ID}:")
    group = found.get((RT_GROUP_ICON, ICON_GROUP_ID))
    check(group is not None, f"icon group {ICON_GROUP_ID} exists")
    if group:
        data = group[0][2]
        _, _, count = struct.unpack_from("<HHH", data, 0)
        sizes = []
        for i in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
            width = width or 256
            image = found.get((RT_ICON, icon_id), [(0, 0, b"")])[0][2]
            is_png = image.startswith(PNG_SIGNATURE)
            png_size = struct.unpack_from(">II", image, 16) if is_png else None
            print(f"    image {i + 1}: {width}x{height or 256}, {bits} bit, {size} bytes, "
                  f"{'PNG ' + 'x'.join(map(str, png_size)) if is_png else 'not PNG'}")
            check(bits == 32 and is_png and png_size == (width, width),
                  f"image {i + 1} is a 32-bit {width} px PNG")
            sizes.append(width)
        check(sizes == ICON_SIZES, f"sizes in order {ICON_SIZES} (found {sizes})")

    print("Manifest:")
    manifest = found.get((RT_MANIFEST, 1))
    check(manifest is not None, "manifest resource 1 exists")
    if manifest:
        text = manifest[0][2].decode("utf-8")
        print("    " + text.strip().replace("\n", "\n    "))
        check(MANIFEST_DEPENDENCY in " ".join(text.split()), "declares Common-Controls 6.0.0.0, any architecture and language")

    print("Version block:")
    fixed = pe.VS_FIXEDFILEINFO[0]
    file_version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    product_version = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF, fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
    print(f"    fixed part: file {'.'.join(map(str, file_version))}, product {'.'.join(map(str, product_version))}")
    check(file_version == (1, 0, 0, 0) and product_version == (1, 0, 0, 0), "fixed versions 1.0.0.0")
    tables = [table for info in pe.FileInfo[0] if info.Key == b"StringFileInfo" for table in info.StringTable]
    check(len(tables) == 1 and tables[0].LangID == b"000004b0", "one string table, language neutral, code page 1200 (000004b0)")
    strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()} if tables else {}
    for key, value in strings.items():
        print(f"    {key} = {value}")
    check(strings == VERSION_STRINGS, "strings are exactly " + ", ".join(f"{k}={v}" for k, v in VERSION_STRINGS.items()))
    translations = [var.entry for info in pe.FileInfo[0] if info.Key == b"VarFileInfo" for var in info.Var]
    print(f"    Translation = {translations}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], "translation 0x0000 / 1200")

    if failures:
        print(f"{len(failures)} resource check(s) failed")
        return 1
    print("All resource checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
