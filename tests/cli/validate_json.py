#!/usr/bin/env python3
"""Runs tessaline-cli --format json with every kind of option the document's
shape could depend on and validates each document against the repository's
JSON Schema (data/tessaline-output.schema.json).

    validate_json.py CLI SCHEMA TEST_DATA CLI_DATA

Exit status 0 when every document is valid, 1 otherwise, 77 (skipped) when
python3-jsonschema is not installed."""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup installs it)")
    sys.exit(77)

cli, schema_path, test_data, cli_data = sys.argv[1:5]
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

k3 = os.path.join(cli_data, "k3.txt")
battery25 = os.path.join(test_data, "batteries", "battery25.txt")
rounded20 = os.path.join(test_data, "rounded20.txt")
folder = tempfile.mkdtemp()
scores = os.path.join(folder, "scores.txt")
with open(scores, "w") as f:
    f.write("Vocabulary 35 T\nDigit Span 67 index\nCoding 0.6\n")
whole = os.path.join(folder, "whole.txt")
with open(whole, "w") as f:
    f.write("9\n4\n11\n")
# Names that are no UTF-8 (a Latin-1 file) and that need escaping.
latin1 = os.path.join(folder, "latin1.txt")
with open(latin1, "wb") as f:
    f.write(b'Caf\xe9,"Quote ""q""",Back\\slash\n1\n0.5 1\n0.25 -0.1 1\n')

cases = {
    "one level": [k3],
    "all levels": ["--level", "all", k3],
    "a profile": ["--scores", scores, k3],
    "a profile at all levels": ["--level", "all", "--scores", scores, k3],
    "tests chosen by name": ["--tests", "25,Coding,1", battery25],
    "a repaired matrix": ["--repair", "--repair-limit", "0.3", rounded20],
    "a criterion alone": ["--cutoff", "9", k3],
    "a criterion beside a level, rules, an ability band": [
        "--level", "3", "--cutoff", "below-average", "--at-or-below", "--weaknesses-only", "--rule", "2:9",
        "--rule", "1:2:deviations", "--ability-correlations", "0.5,0.55,0.6", "--ability-band", "70:79",
        "--ability-scale", "index", k3],
    "rules alone, one ability": ["--rule", "2:5", "--ability-correlations", "0.5,0.5,0.5", "--ability", "-1", k3],
    "names outside UTF-8 and to escape": [latin1],
    "whole scores, a criterion alone, an ability": [
        "--scores", whole, "--scale", "scaled", "--cutoff", "9", "--ability-correlations", "0.5,0.5,0.5",
        "--ability", "85", "--ability-scale", "index", k3],
    "the metric, domains, a normative sample": [
        "--metric", "T", "--domain", "A=1,2", "--domain", "B=2,3", "--rule", "2:16:any-domain",
        "--rule", "1:9:differences:domain=B", "--normative-n", "300", "--norms-from-sample", k3],
}
failures = 0
for name, args in cases.items():
    run = subprocess.run([cli, "--format", "json", "--trials", "2000", *args], capture_output=True)
    if run.returncode != 0:
        print(f"{name}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
        failures += 1
        continue
    document = json.loads(run.stdout.decode("utf-8"))
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors[:5]:
        print(f"{name}: {'/'.join(map(str, error.path))}: {error.message[:300]}")
    failures += bool(errors)
    # The one shape: the same top-level keys, a list of runs, whatever the options.
    if list(document) != ["format_version", "program_version", "tests", "runs"]:
        print(f"{name}: top-level keys {list(document)}")
        failures += 1
print(f"validate_json: {len(cases) - failures} of {len(cases)} documents valid")
sys.exit(1 if failures else 0)
