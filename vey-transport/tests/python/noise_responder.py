#!/usr/bin/python3
"""An independent Noise_NK_25519_ChaChaPoly_BLAKE2s responder (and, for the fixed vector, initiator)
built on dissononce, to check the client's own handshake and transport keys.

  noise_responder.py serve STATIC_SECRET_HEX
      binds UDP 127.0.0.1:0 and prints the port; answers one handshake message (48 bytes) with its
      response, then answers one transport message (8-byte little-endian nonce, ciphertext) with
      "echo:" + its plaintext sealed under nonce + 1000; exits after that or after 10 s.
  noise_responder.py vector
      prints a fixed-key exchange as name=hex lines.
"""
import socket
import struct
import sys

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.keypair import KeyPair
from dissononce.dh.x25519.private import PrivateKey
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.blake2s import Blake2sHash
from dissononce.processing.handshakepatterns.interactive.NK import NKHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState


class FixedDH(X25519DH):
    """Draws its ephemeral keys from a list, for a reproducible exchange."""

    def __init__(self, secrets):
        super().__init__()
        self.secrets = list(secrets)

    def generate_keypair(self, privatekey=None):
        if privatekey is None and self.secrets:
            privatekey = PrivateKey(self.secrets.pop(0))
        return super().generate_keypair(privatekey)


def handshake(dh):
    return HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)


def seal(cipher, nonce, plaintext):
    cipher.set_nonce(nonce)
    return cipher.encrypt_with_ad(b"", plaintext)


def opened(cipher, nonce, ciphertext):
    cipher.set_nonce(nonce)
    return cipher.decrypt_with_ad(b"", ciphertext)


def serve(static_hex):
    dh = X25519DH()
    static = dh.generate_keypair(PrivateKey(bytes.fromhex(static_hex)))
    responder = handshake(dh)
    responder.initialize(NKHandshakePattern(), False, b"", s=static)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10)
    print(sock.getsockname()[1], flush=True)
    message, peer = sock.recvfrom(2048)
    responder.read_message(message, bytearray())
    response = bytearray()
    # The split's first cipher carries the initiator's messages, the second the responder's.
    from_initiator, to_initiator = responder.write_message(b"", response)
    sock.sendto(bytes(response), peer)
    data, peer = sock.recvfrom(2048)
    (nonce,) = struct.unpack("<Q", data[:8])
    plaintext = opened(from_initiator, nonce, bytes(data[8:]))
    sock.sendto(struct.pack("<Q", nonce + 1000) + seal(to_initiator, nonce + 1000, b"echo:" + plaintext), peer)


def vector():
    static_secret = bytes(range(1, 33))
    initiator_ephemeral = bytes(range(33, 65))
    responder_ephemeral = bytes(range(65, 97))
    static = X25519DH().generate_keypair(PrivateKey(static_secret))
    initiator = handshake(FixedDH([initiator_ephemeral]))
    initiator.initialize(NKHandshakePattern(), True, b"", rs=static.public)
    responder = handshake(FixedDH([responder_ephemeral]))
    responder.initialize(NKHandshakePattern(), False, b"", s=static)
    first = bytearray()
    initiator.write_message(b"", first)
    responder.read_message(bytes(first), bytearray())
    second = bytearray()
    _, responder_send = responder.write_message(b"", second)
    initiator_send, _ = initiator.read_message(bytes(second), bytearray())
    lines = {
        "static_secret": static_secret,
        "static_public": static.public.data,
        "initiator_ephemeral": initiator_ephemeral,
        "responder_ephemeral": responder_ephemeral,
        "first": bytes(first),
        "second": bytes(second),
        "client_sealed_nonce_7": seal(initiator_send, 7, b"orders"),
        "server_sealed_nonce_9": seal(responder_send, 9, b"state"),
    }
    for name, value in lines.items():
        print(f"{name}={value.hex()}")


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
    else:
        vector()
