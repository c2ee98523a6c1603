#!/usr/bin/env bash
# Draws the pictures of the documents from their text sources:
# docs/architecture.dot into docs/architecture.png (Graphviz, installed
# when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/wine.sh  # as_root
if ! command -v dot >/dev/null 2>&1; then
  echo "Installing: graphviz"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends graphviz >/dev/null
fi
dot -Tpng -Gdpi=110 docs/architecture.dot -o docs/architecture.png
echo "docs/architecture.png drawn from docs/architecture.dot ($(dot -V 2>&1))"
