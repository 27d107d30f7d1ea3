#!/usr/bin/env bash
# Installs the Khronos glTF-Validator (npm package gltf-validator) into BUILD/node, where the
# glTF tests of that build look for it.
#   tests/gltf/install-validator.sh [BUILD]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${1:-build}/node"
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save gltf-validator@2.0.0-dev.3.10
