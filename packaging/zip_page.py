#!/usr/bin/env python3
"""Zips a folder with every entry stamped with one time and nothing else of the builder's:
no access or change times, no owners, entries in order. Called by web_zip.cmake.
    zip_page.py ZIP FOLDER EPOCH"""
import os
import sys
import time
import zipfile

zip_path, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip cannot say a time before 1980
names = sorted(
    os.path.relpath(os.path.join(root, name), folder)
    for root, _, files in os.walk(folder)
    for name in files)
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, stamp)
        entry.external_attr = 0o644 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(folder, name), "rb") as data:
            archive.writestr(entry, data.read())
