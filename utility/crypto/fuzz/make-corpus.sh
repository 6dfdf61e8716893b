#!/bin/bash
# Writes the readers' seed corpus with the openssl tool as the independent
# encoder: the enciphered-stream seeds are the format word (version 1, with
# or without the digest flag) and AES-128-CBC with PKCS#7 padding under the
# harness's fixed key and vector; the first byte also picks the Base64 set
# that decodes the same bytes.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus && mkdir corpus
key=07070707070707070707070707070707
iv=09090909090909090909090909090909
cipher() { openssl enc -aes-128-cbc -K "$key" -iv "$iv"; }
text='Product structure of a small assembly, enciphered for the local cache.'
{ printf '\x00\x01\x00\x00\x00'; printf '%s' "$text" | cipher; } > corpus/stream
{ printf '\x1f\x01\x00\x00\x00'; printf '' | cipher; } > corpus/empty-stream
{ printf '\x02\x01\x00\x00\x80'; { printf '%s' "$text"; printf '%s' "$text" | openssl dgst -md5 -binary; } | cipher; } > corpus/stream-with-digest
{ printf '\x01'; printf '%s' "$text" | base64 -w0; } > corpus/base64
{ printf '\x03'; printf '%s' "$text" | base64 -w0 | tr '+/' '-_' | tr -d '='; } > corpus/base64-url
