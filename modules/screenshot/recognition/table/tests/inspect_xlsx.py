# Reads the workbook with Python's zipfile and ElementTree only: the archive and its CRCs, that
# every part is well-formed XML, that content types and relationships lead from the package
# root to the worksheet, and the worksheet's rows and inline-string cells. With "--openpyxl" it
# also opens the workbook the way a spreadsheet library does.
import json, sys, zipfile, posixpath
import xml.etree.ElementTree as ET

CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"
SS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

path = sys.argv[1]
out = {"problems": []}
problems = out["problems"]
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
    out["names"] = [i.filename for i in infos]
    out["crcBad"] = z.testzip()
    out["headers"] = sorted({json.dumps([i.compress_type, i.create_version, i.extract_version, i.flag_bits,
                                         list(i.date_time), i.external_attr, len(i.extra), len(i.comment),
                                         i.compress_size == i.file_size]) for i in infos})
    parts = {i.filename: z.read(i) for i in infos}
out["sizes"] = {n: len(b) for n, b in parts.items()}
out["sheetXml"] = parts.get("xl/worksheets/sheet1.xml", b"").decode("utf-8")

trees = {}
for name, data in parts.items():
    try:
        trees[name] = ET.fromstring(data)
    except ET.ParseError as e:
        problems.append("not well-formed: %s: %s" % (name, e))

def content_type(name):
    types = trees.get("[Content_Types].xml")
    if types is None:
        return None
    for o in types.findall(CT + "Override"):
        if o.get("PartName") == "/" + name:
            return o.get("ContentType")
    ext = name.rsplit(".", 1)[-1]
    for d in types.findall(CT + "Default"):
        if d.get("Extension") == ext:
            return d.get("ContentType")
    return None

types = trees.get("[Content_Types].xml")
if types is not None:
    for o in types.findall(CT + "Override"):
        if o.get("PartName", "")[1:] not in parts:
            problems.append("override without part: " + o.get("PartName", ""))
for name in parts:
    if name != "[Content_Types].xml" and content_type(name) is None:
        problems.append("no content type: " + name)

def relationships(source_dir, rels_name):
    rels = trees.get(rels_name)
    found = {}
    if rels is None:
        problems.append("missing " + rels_name)
        return found
    for r in rels.findall(PR + "Relationship"):
        target = posixpath.normpath(posixpath.join(source_dir, r.get("Target", "")))
        if target not in parts:
            problems.append("relationship to a missing part: " + target)
        found[r.get("Id")] = (r.get("Type"), target)
    return found

root_rels = relationships("", "_rels/.rels")
docs = [t for (kind, t) in root_rels.values() if kind == REL + "officeDocument"]
if len(docs) != 1:
    problems.append("office documents: %d" % len(docs))
workbook_name = docs[0] if docs else "xl/workbook.xml"
if content_type(workbook_name) != "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml":
    problems.append("workbook content type: %s" % content_type(workbook_name))
book_dir = posixpath.dirname(workbook_name)
book_rels = relationships(book_dir, posixpath.join(book_dir, "_rels", posixpath.basename(workbook_name) + ".rels"))
sheet_names = []
workbook = trees.get(workbook_name)
if workbook is not None:
    for s in workbook.iter(SS + "sheet"):
        kind, target = book_rels.get(s.get(R + "id"), (None, None))
        if kind != REL + "worksheet":
            problems.append("sheet %s has no worksheet relationship" % s.get("name"))
            continue
        if content_type(target) != "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml":
            problems.append("worksheet content type: %s" % content_type(target))
        sheet_names.append([s.get("name"), target])
out["sheets"] = sheet_names

rows, cells = [], []
sheet = trees.get(sheet_names[0][1]) if sheet_names else None
if sheet is not None:
    for row in sheet.iter(SS + "row"):
        rows.append(row.get("r"))
        for c in row.findall(SS + "c"):
            if c.get("t") != "inlineStr":
                problems.append("cell %s of type %s" % (c.get("r"), c.get("t")))
            if c.find(SS + "f") is not None:
                problems.append("cell %s holds a formula" % c.get("r"))
            text = "".join(t.text or "" for t in c.iter(SS + "t"))
            cells.append([c.get("r"), text])
out["rows"] = rows
out["cells"] = cells

if "--openpyxl" in sys.argv:
    try:
        import warnings, openpyxl
    except ImportError:
        out["openpyxl"] = None
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            wb = openpyxl.load_workbook(path)
        ws = wb.worksheets[0]
        out["openpyxl"] = {
            "sheets": wb.sheetnames,
            "cells": [[ws.cell(row=r, column=c).coordinate, ws.cell(row=r, column=c).value or ""]
                      for (r, c) in sorted(ws._cells)],
            "types": sorted({ws._cells[k].data_type for k in ws._cells if ws._cells[k].value}),
        }
print(json.dumps(out))
