#!/usr/bin/python3
"""An independent JSON web token issuer and verifier (PyJWT) for HttpKit's tests.

  jwt_peer.py sign ALG KEY CLAIMS_JSON [KID]   prints a token
  jwt_peer.py verify ALG KEY TOKEN             prints the claims as JSON, exit 1 if refused
  jwt_peer.py jwk KEYFILE KID                  prints the public key as a JSON web key

KEY is a PEM file (private to sign, private or public to verify) for RS*/ES*,
the secret itself for HS*.
"""
import json
import sys

import jwt
from cryptography.hazmat.primitives import serialization


def load_key(alg, key, private):
    if alg.startswith("HS"):
        return key
    with open(key, "rb") as handle:
        data = handle.read()
    if private:
        return serialization.load_pem_private_key(data, password=None)
    try:
        return serialization.load_pem_public_key(data)
    except ValueError:
        return serialization.load_pem_private_key(data, password=None).public_key()


def main(argv):
    command = argv[1]
    if command == "sign":
        alg, key, claims = argv[2], argv[3], json.loads(argv[4])
        headers = {"kid": argv[5]} if len(argv) > 5 else None
        print(jwt.encode(claims, load_key(alg, key, True), algorithm=alg, headers=headers))
        return 0
    if command == "verify":
        alg, key, token = argv[2], argv[3], argv[4]
        try:
            claims = jwt.decode(token, load_key(alg, key, False), algorithms=[alg],
                                options={"verify_aud": False})
        except jwt.PyJWTError as error:
            print(type(error).__name__)
            return 1
        print(json.dumps(claims, sort_keys=True, separators=(",", ":")))
        return 0
    if command == "jwk":
        public = load_key("RS256", argv[2], False)
        algorithm = (jwt.algorithms.RSAAlgorithm if hasattr(public, "public_numbers") and
                     hasattr(public.public_numbers(), "n") else jwt.algorithms.ECAlgorithm)
        key = json.loads(algorithm.to_jwk(public))
        key.pop("key_ops", None)
        key["use"] = "sig"
        key["kid"] = argv[3]
        print(json.dumps(key))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
