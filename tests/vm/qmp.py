#!/usr/bin/env python3
"""Sends QMP commands to a QEMU monitor socket and prints each reply.

Usage: qmp.py SOCKET COMMAND [JSON_ARGUMENTS] [COMMAND [JSON_ARGUMENTS]]...
Exits with 1 when QEMU answers a command with an error.
"""
import json
import socket
import sys


def main():
    path, rest = sys.argv[1], sys.argv[2:]
    commands = []
    while rest:
        name, rest = rest[0], rest[1:]
        args = {}
        if rest and rest[0].startswith("{"):
            args, rest = json.loads(rest[0]), rest[1:]
        commands.append((name, args))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(10)
    sock.connect(path)
    replies = sock.makefile("r")

    def reply():
        while True:  # events (DEVICE_DELETED ...) come in between
            message = json.loads(replies.readline())
            if "event" in message:
                print(json.dumps(message))
            else:
                return message

    reply()  # the greeting
    sock.sendall(b'{"execute": "qmp_capabilities"}\n')
    reply()
    status = 0
    for name, args in commands:
        sock.sendall(json.dumps({"execute": name, "arguments": args}).encode() + b"\n")
        answer = reply()
        print(json.dumps(answer))
        if "error" in answer:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
