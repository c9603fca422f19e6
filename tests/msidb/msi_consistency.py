#!/usr/bin/env python3
"""Checks an installer database from outside, through msiinfo: every table and column
has its _Validation row, required cells are filled, keys are unique, every foreign key
resolves, and every component's key path belongs to it. Prints one line per problem and
exits 1 when there is any."""
import os
import subprocess
import sys
import tempfile

SYSTEM_TABLES = {"_SummaryInformation", "_ForceCodepage", "_Validation", "_Streams",
                 "_Storages", "_Tables", "_Columns"}
# Component attribute bits that say what the key path is.
REGISTRY_KEY_PATH = 0x4
ODBC_KEY_PATH = 0x20


def run(*args):
    # Exporting a table with a stream column writes the streams into a folder named after
    # the table in the current folder: keep them out of the caller's.
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run(["msiinfo", *args], check=True, capture_output=True, cwd=scratch,
                              text=True, encoding="utf-8", errors="replace").stdout


def export(database, table):
    lines = [line.rstrip("\r") for line in run("export", database, table).split("\n")]
    lines = [line for line in lines if line != ""]
    columns = lines[0].split("\t")
    keys = lines[2].split("\t")[1:]
    rows = [dict(zip(columns, line.split("\t"))) for line in lines[3:]]
    return columns, keys, rows


def main(database):
    database = os.path.abspath(database)
    problems = []
    tables = [t for t in run("tables", database).split() if t not in SYSTEM_TABLES]
    data = {t: export(database, t) for t in tables}
    _, _, validation_rows = export(database, "_Validation")
    validation = {(v["Table"], v["Column"]): v for v in validation_rows}

    for table, (columns, keys, rows) in data.items():
        for column in columns:
            if (table, column) not in validation:
                problems.append(f"{table}.{column}: no _Validation row")
        seen = set()
        for row in rows:
            key = tuple(row.get(k, "") for k in keys)
            if key in seen:
                problems.append(f"{table}: key {key} repeated")
            seen.add(key)
            for column in columns:
                rule = validation.get((table, column))
                if rule is None:
                    continue
                value = row.get(column, "")
                if value == "":
                    if rule["Nullable"] == "N":
                        problems.append(f"{table}.{column}: empty in row {key}")
                    continue
                # A file's version column holds a version, or the key of the file whose
                # version it shares.
                if table == "File" and column == "Version" and all(c.isdigit() or c == "." for c in value):
                    continue
                if rule["KeyTable"]:
                    index = int(rule["KeyColumn"] or "1") - 1
                    targets = rule["KeyTable"].split(";")
                    found = False
                    for target in targets:
                        if target not in data:
                            continue
                        target_columns, _, target_rows = data[target]
                        column_name = target_columns[index]
                        if any(r.get(column_name) == value for r in target_rows):
                            found = True
                            break
                    if not found:
                        problems.append(f"{table}.{column} = {value} (row {key}): not found in {rule['KeyTable']}")

    files = {r["File"]: r for r in data.get("File", ([], [], []))[2]}
    registry = {r["Registry"]: r for r in data.get("Registry", ([], [], []))[2]}
    for component in data["Component"][2]:
        key_path = component.get("KeyPath", "")
        if key_path == "":
            continue
        attributes = int(component["Attributes"] or "0")
        name = component["Component"]
        if attributes & REGISTRY_KEY_PATH:
            owner = registry.get(key_path, {}).get("Component_")
        elif attributes & ODBC_KEY_PATH:
            owner = name  # checked as a foreign key above
        else:
            owner = files.get(key_path, {}).get("Component_")
        if owner != name:
            problems.append(f"Component {name}: key path {key_path} belongs to {owner}")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
